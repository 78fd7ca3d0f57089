// Which session bus the program uses: never one started for it, never one that does not answer,
// whatever kind of address names it; and the programs it starts get the session's own address.
#include "platform/linux/bus_address.h"
#include "support/private_bus.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace quorvin;
using quorvin::test::PrivateBus;

namespace {

// Sets environment variables for one test and puts them back after it.
class Environment {
public:
    void set(const char* name, const QByteArray& value) {
        saved_.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~Environment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            it->wasSet ? qputenv(it->name, it->value) : qunsetenv(it->name);
    }

private:
    struct Saved {
        const char* name;
        QByteArray value;
        bool wasSet;
    };
    std::vector<Saved> saved_;
};

// A socket that takes connections into its backlog and never says a word: a hung bus daemon.
class SilentListener {
public:
    // On a Unix socket at `path` (a name in the abstract namespace where `abstract`).
    SilentListener(const QByteArray& path, bool abstract) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::memcpy(a.sun_path + (abstract ? 1 : 0), path.constData(),
                    static_cast<size_t>(path.size()));
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) +
                                                   (abstract ? 1 : 0) + path.size());
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), length), 0);
        EXPECT_EQ(::listen(fd_, 8), 0);
    }
    // On TCP, on a free port of the loopback address.
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t length = sizeof a;
        EXPECT_EQ(::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length), 0);
        port_ = ntohs(a.sin_port);
        EXPECT_EQ(::listen(fd_, 8), 0);
    }
    ~SilentListener() { ::close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

TEST(SessionBusAddress, TheVariableElseTheUsersSocketAndNeverAnAutolaunch) {
    QTemporaryDir runtime;
    Environment env;
    env.set("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());

    env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus");
    EXPECT_EQ(sessionBusAddress(), QByteArray("unix:path=/run/user/1000/bus"));
    env.set("DBUS_SESSION_BUS_ADDRESS", "autolaunch:;unix:abstract=/tmp/dbus-x");
    EXPECT_EQ(sessionBusAddress(), QByteArray("unix:abstract=/tmp/dbus-x"));
    env.set("DBUS_SESSION_BUS_ADDRESS", "autolaunch:");
    EXPECT_EQ(sessionBusAddress(), std::nullopt);

    // Unset: the user's bus socket where there is one, else none (libdbus would autolaunch).
    env.set("DBUS_SESSION_BUS_ADDRESS", QByteArray());
    EXPECT_EQ(sessionBusAddress(), std::nullopt);
    const SilentListener bus(runtime.filePath("bus").toLocal8Bit(), false);
    EXPECT_EQ(sessionBusAddress(), "unix:path=" + runtime.filePath("bus").toLocal8Bit());
}

// Every kind of address libdbus takes is tried as libdbus would: one that accepts the connection
// and never answers is no bus once the time is up, one with nothing behind it no bus at once.
TEST(SessionBusAddress, EveryKindOfAddressThatDoesNotAnswerIsNoBus) {
    QTemporaryDir dir;
    const SilentListener onPath(dir.filePath("bus").toLocal8Bit(), false);
    const QByteArray abstractName = "quorvin-test-" + QByteArray::number(::getpid());
    const SilentListener onAbstract(abstractName, true);
    const SilentListener onTcp;
    QFile nonce(dir.filePath("nonce"));
    ASSERT_TRUE(nonce.open(QIODevice::WriteOnly));
    nonce.write(QByteArray(16, 'n'));
    nonce.close();
    const QByteArray port = QByteArray::number(onTcp.port());

    const QByteArray silent[] = {
        "unix:path=" + dir.filePath("bus").toLocal8Bit(),
        "unix:abstract=" + abstractName,
        "tcp:host=127.0.0.1,port=" + port,
        "nonce-tcp:host=127.0.0.1,port=" + port + ",noncefile=" + nonce.fileName().toLocal8Bit(),
        // A program that speaks for the bus (ssh to another machine's bus) and says nothing.
        "unixexec:path=/bin/sleep,argv1=5",
    };
    for (const QByteArray& address : silent) {
        QElapsedTimer took;
        took.start();
        EXPECT_FALSE(busAnswers(address, 300)) << address.constData();
        // Not libdbus's own 25 s or for ever: the limit asked for, give or take a loaded machine.
        EXPECT_LT(took.elapsed(), 10'000) << address.constData();
        // Asked again while the first check still waits, the same address says no at once.
        EXPECT_FALSE(busAnswers(address, 300)) << address.constData();
    }
    const QByteArray nothingThere[] = {
        "unix:path=" + dir.filePath("none").toLocal8Bit(),
        "tcp:host=127.0.0.1,port=1",
        "nonce-tcp:host=127.0.0.1,port=" + port + ",noncefile=" + dir.filePath("no").toLocal8Bit(),
        "unix:path=" + dir.filePath("none").toLocal8Bit() + ";tcp:host=127.0.0.1,port=1",
    };
    for (const QByteArray& address : nothingThere)
        EXPECT_FALSE(busAnswers(address, 3'000)) << address.constData();
}

TEST(SessionBusAddress, ARealBusAnswersOnEveryTransportAndInAList) {
    const PrivateBus onUnix;
    const PrivateBus onTcp(PrivateBus::Listen::Tcp);
    ASSERT_TRUE(onTcp.address().startsWith(QLatin1String("tcp:"))) << onTcp.address().toStdString();
    for (const QString& address : {onUnix.address(), onTcp.address(),
                                   QStringLiteral("unix:path=/nonexistent/bus;") + onTcp.address()})
        EXPECT_TRUE(busAnswers(address.toLocal8Bit(), 10'000)) << address.toStdString();
}

// The process's own variable follows the choice, so that the toolkit's connections never wait
// on a bus that does not answer; a program started from here gets what the session gave.
TEST(SessionBusAddress, SettledTheProcessFollowsTheChoiceAndProgramsGetTheSessionsAddress) {
    QTemporaryDir dir;
    const SilentListener hung(dir.filePath("bus").toLocal8Bit(), false);
    const QByteArray given = "unix:path=" + dir.filePath("bus").toLocal8Bit();
    Environment env;
    env.set("DBUS_SESSION_BUS_ADDRESS", given);

    EXPECT_EQ(settleSessionBus(300), std::nullopt);
    EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), QByteArray("disabled:"));
    EXPECT_TRUE(sessionBusAddressRewritten());
    EXPECT_EQ(programEnvironment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")),
              QString::fromLocal8Bit(given));
    // The address to try again later is still the session's.
    EXPECT_EQ(sessionBusAddress(), given);
}

TEST(SessionBusAddress, AnUnsetVariableStaysUnsetForProgramsStartedHere) {
    const PrivateBus bus;
    QTemporaryDir runtime;
    // The user's bus socket: a link to the private bus's.
    const QString socket =
        bus.address().section(QLatin1Char('='), 1).section(QLatin1Char(','), 0, 0);
    ASSERT_TRUE(bus.address().startsWith(QLatin1String("unix:path=")))
        << bus.address().toStdString();
    ASSERT_EQ(::symlink(socket.toLocal8Bit().constData(),
                        runtime.filePath("bus").toLocal8Bit().constData()),
              0);
    Environment env;
    env.set("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    env.set("DBUS_SESSION_BUS_ADDRESS", QByteArray());

    const std::optional<QByteArray> chosen = settleSessionBus(10'000);
    EXPECT_EQ(chosen, "unix:path=" + runtime.filePath("bus").toLocal8Bit());
    EXPECT_FALSE(programEnvironment().contains(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")));
}

} // namespace
