// Notifications through the notification service on a private session bus, started here.
#include "platform/linux/dbus_notifications.h"
#include "support/private_bus.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

using namespace quorvin;
using quorvin::test::PrivateBus;

namespace {

struct Received {
    QString appName;
    uint replacesId;
    QString icon;
    QString summary;
    QString body;
    QVariantMap hints;
    int timeout;
};

// The service side: records each notification and gives it an id, or refuses while told to.
class RecordingService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    std::vector<Received> received;
    bool refuse = false;

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& icon,
                const QString& summary, const QString& body, const QStringList& /*actions*/,
                const QVariantMap& hints, int timeout) {
        if (refuse) {
            sendErrorReply(QDBusError::Failed, QStringLiteral("refused"));
            return 0;
        }
        received.push_back({appName, replacesId, icon, summary, body, hints, timeout});
        return replacesId ? replacesId : static_cast<uint>(received.size() + 40);
    }
};

// Runs the event loop until `done` or five seconds have passed.
template <class F> bool waitFor(F done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000)
        QTest::qWait(10);
    return done();
}

void notifyThroughThePrivateBus(const PrivateBus& bus) {
    QDBusConnection client = bus.connect(QStringLiteral("client"));
    ASSERT_TRUE(client.isConnected());
    DBusNotifications notifications(client);
    int fallbacks = 0;
    const auto fallback = [&] { ++fallbacks; };

    // Nobody owns the name yet.
    notifications.notify(QStringLiteral("Freed 1.0 GB"), QStringLiteral("body"), fallback);
    EXPECT_TRUE(waitFor([&] { return fallbacks == 1; }));

    QDBusConnection serverBus = bus.connect(QStringLiteral("server"));
    RecordingService service;
    ASSERT_TRUE(serverBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                         QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serverBus.registerService(QStringLiteral("org.freedesktop.Notifications")));

    notifications.notify(QStringLiteral("Freed 1.0 GB"), QStringLiteral("first"), fallback);
    ASSERT_TRUE(waitFor([&] { return service.received.size() == 1; }));
    const Received& first = service.received[0];
    EXPECT_EQ(first.appName, QStringLiteral("Velto Quorvin"));
    EXPECT_EQ(first.icon, QStringLiteral("velto-quorvin"));
    EXPECT_EQ(first.replacesId, 0u);
    EXPECT_EQ(first.summary, QStringLiteral("Freed 1.0 GB"));
    EXPECT_EQ(first.body, QStringLiteral("first"));
    EXPECT_EQ(first.hints.value(QStringLiteral("desktop-entry")).toString(),
              QStringLiteral("velto-quorvin"));
    EXPECT_EQ(first.timeout, -1) << "the desktop decides how long it stays";

    // The reply's id is handed back once it has come.
    QTest::qWait(50);
    notifications.notify(QStringLiteral("Freed 2.0 GB"), QStringLiteral("second"), fallback);
    ASSERT_TRUE(waitFor([&] { return service.received.size() == 2; }));
    EXPECT_EQ(service.received[1].replacesId, 41u);
    EXPECT_EQ(fallbacks, 1);

    // A service that answers with an error has not shown it.
    service.refuse = true;
    notifications.notify(QStringLiteral("Freed 3.0 GB"), QStringLiteral("third"), fallback);
    EXPECT_TRUE(waitFor([&] { return fallbacks == 2; }));

    serverBus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
}

TEST(DBusNotifications, ReplacesItsOwnBubbleAndFallsBackWhenNoServiceAnswers) {
    PrivateBus bus;
    notifyThroughThePrivateBus(bus);
    // Closed once no object holds them any more, as libdbus wants of private connections.
    QDBusConnection::disconnectFromBus(QStringLiteral("server"));
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
}

TEST(DBusNotifications, WithoutABusTheFallbackRunsAtOnce) {
    DBusNotifications notifications(QDBusConnection(QStringLiteral("never connected")));
    int fallbacks = 0;
    notifications.notify(QStringLiteral("s"), QStringLiteral("b"), [&] { ++fallbacks; });
    EXPECT_EQ(fallbacks, 1);
}

} // namespace

#include "test_notifications.moc"
