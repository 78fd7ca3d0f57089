// Which session bus the program uses: never one started for it, never one that does not answer.
#include "platform/linux/bus_address.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace quorvin;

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
    explicit SilentListener(const QString& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const QByteArray p = path.toLocal8Bit();
        std::memcpy(a.sun_path, p.constData(), static_cast<size_t>(p.size()));
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(fd_, 8), 0);
    }
    ~SilentListener() { ::close(fd_); }

private:
    int fd_ = -1;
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
    const SilentListener bus(runtime.filePath("bus"));
    EXPECT_EQ(sessionBusAddress(), "unix:path=" + runtime.filePath("bus").toLocal8Bit());
}

TEST(SessionBusAddress, ABusThatAcceptsAndNeverAnswersIsNoBusAfterTheTimeLimit) {
    QTemporaryDir dir;
    const SilentListener hung(dir.filePath("bus"));
    const QByteArray address = "unix:path=" + dir.filePath("bus").toLocal8Bit();

    QElapsedTimer took;
    took.start();
    EXPECT_FALSE(busAnswers(address, 300));
    EXPECT_GE(took.elapsed(), 250);
    EXPECT_LT(took.elapsed(), 3000);

    // Nothing listening: no bus, at once. A transport that is not tried counts as answering.
    took.restart();
    EXPECT_FALSE(busAnswers("unix:path=" + dir.filePath("none").toLocal8Bit(), 3000));
    EXPECT_LT(took.elapsed(), 1000);
    EXPECT_TRUE(busAnswers("tcp:host=localhost,port=1", 300));

    // Settled, the process's own address says there is none, so nothing connects and waits.
    Environment env;
    env.set("DBUS_SESSION_BUS_ADDRESS", address);
    EXPECT_FALSE(settleSessionBus(300));
    EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), QByteArray("disabled:"));
}

} // namespace
