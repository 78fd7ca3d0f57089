#include "platform/linux/bus_address.h"

#include "platform/linux/libdbus.h"

#include <QList>
#include <QtGlobal>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace quorvin {

namespace {

// An address that no transport takes: libdbus refuses it at once, and starts nothing.
constexpr const char* kNoBus = "disabled:";
const char* const kVariable = "DBUS_SESSION_BUS_ADDRESS";

// DBUS_SESSION_BUS_ADDRESS as the session gave it, once settleSessionBus() has written its own.
struct Given {
    bool settled = false;
    bool rewritten = false;
    std::optional<QByteArray> value; // nothing where it was unset
};
Given& given() {
    static Given g;
    return g;
}

std::optional<QByteArray> givenVariable() {
    if (given().settled)
        return given().value;
    if (!qEnvironmentVariableIsSet(kVariable))
        return std::nullopt;
    return qgetenv(kVariable);
}

bool isAutolaunch(const QByteArray& entry) {
    return entry.startsWith("autolaunch:");
}

// One check of a bus; shared by the thread that makes it and the caller that waits for it.
struct Check {
    bool done = false;
    bool answered = false;
    bool abandoned = false;
};
std::mutex checks;
std::condition_variable checked;
// The addresses of checks left waiting on a bus that has not answered; each leaves when its
// check ends.
QList<QByteArray> leftWaiting;

} // namespace

std::optional<QByteArray> sessionBusAddress() {
    const std::optional<QByteArray> set = givenVariable();
    if (set && !set->isEmpty()) {
        QList<QByteArray> kept;
        for (const QByteArray& entry : set->split(';'))
            if (!entry.isEmpty() && !isAutolaunch(entry))
                kept << entry;
        if (kept.isEmpty())
            return std::nullopt;
        return kept.join(';');
    }
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return std::nullopt;
    const QByteArray socket = runtime + "/bus";
    struct stat st {};
    if (::stat(socket.constData(), &st) != 0 || !S_ISSOCK(st.st_mode))
        return std::nullopt;
    return "unix:path=" + socket.toPercentEncoding("/");
}

bool busAnswers(const QByteArray& address, int timeoutMs) {
    std::unique_lock lock(checks);
    if (leftWaiting.contains(address))
        return false;
    auto check = std::make_shared<Check>();
    std::thread([check, address] {
        const bool answered = libdbus::connectAndHello(address.constData());
        const std::lock_guard done(checks);
        check->done = true;
        check->answered = answered;
        if (check->abandoned)
            leftWaiting.removeOne(address);
        checked.notify_all();
    }).detach();
    if (checked.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return check->done; }))
        return check->answered;
    check->abandoned = true;
    leftWaiting << address;
    return false;
}

std::optional<QByteArray> settleSessionBus(int timeoutMs) {
    Given& g = given();
    if (!g.settled) {
        g.value = givenVariable();
        g.settled = true;
    }
    std::optional<QByteArray> address = sessionBusAddress();
    if (address && !busAnswers(*address, timeoutMs))
        address.reset();
    const QByteArray written = address.value_or(QByteArray(kNoBus));
    qputenv(kVariable, written);
    g.rewritten = g.value != written;
    return address;
}

bool sessionBusAddressRewritten() {
    return given().rewritten;
}

QProcessEnvironment programEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!given().settled)
        return environment;
    if (given().value)
        environment.insert(QLatin1String(kVariable), QString::fromLocal8Bit(*given().value));
    else
        environment.remove(QLatin1String(kVariable));
    return environment;
}

} // namespace quorvin
