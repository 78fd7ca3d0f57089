#pragma once
// A session bus of the test's own (dbus-daemon with the session bus's configuration), which
// activates nothing, so that no service of the machine answers on it. It listens on a Unix socket,
// or on TCP on the loopback address.
#include <QDBusConnection>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quorvin::test {

class PrivateBus {
public:
    enum class Listen { Unix, Tcp };
    explicit PrivateBus(Listen listen = Listen::Unix) {
        QFile session(QStringLiteral("/usr/share/dbus-1/session.conf"));
        EXPECT_TRUE(session.open(QIODevice::ReadOnly))
            << "dbus-daemon: run scripts/deps.sh --tests";
        QByteArray text = session.readAll();
        text.replace("<standard_session_servicedirs />", "");
        EXPECT_FALSE(text.contains("servicedir"));
        if (listen == Listen::Tcp) {
            const qsizetype from = text.indexOf("<listen>");
            const qsizetype to = text.indexOf("</listen>");
            EXPECT_TRUE(from >= 0 && to > from);
            text.replace(from, to + 9 - from,
                         "<listen>tcp:host=127.0.0.1,bind=127.0.0.1,port=0</listen>"
                         "<auth>ANONYMOUS</auth><allow_anonymous/>");
        }
        config_ = dir_.filePath(QStringLiteral("bus.conf"));
        QFile file(config_);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                       QStringLiteral("--config-file=") + config_});
        EXPECT_TRUE(daemon_.waitForStarted(5000)) << "dbus-daemon: run scripts/deps.sh --tests";
        EXPECT_TRUE(daemon_.waitForReadyRead(5000));
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus() {
        daemon_.terminate();
        daemon_.waitForFinished(5000);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const QString& address() const { return address_; }
    // A connection of its own under `name`.
    QDBusConnection connect(const QString& name) const {
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    QTemporaryDir dir_;
    QString config_;
    QProcess daemon_;
    QString address_;
};

} // namespace quorvin::test
