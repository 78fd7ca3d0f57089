/*
 * Works out the session bus address, tests whether a bus answers there, and records the outcome in
 * the environment for libdbus to find. The test speaks the start of the D-Bus protocol by hand
 * over a non-blocking socket: authentication, then Hello, then a wait for the first bytes of a
 * reply. One deadline covers all entries and steps, so a hung bus cannot hold up the program for
 * longer than the timeout. The settling has to come before the first session bus connection and,
 * as it changes the environment, before other threads use it.
 */
#include "platform/linux/bus_address.h"

#include "platform/linux/unique_fd.h"

#include <QList>
#include <QtGlobal>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace quorvin {

namespace {

// An address that no transport takes: libdbus refuses it at once, and starts nothing.
constexpr const char* kNoBus = "disabled:";

// The value of key in an address entry ("unix:path=/run/user/1000/bus,guid=..."), unescaped.
std::optional<QByteArray> value(const QByteArray& entry, const QByteArray& key) {
    // Unescaping comes after the split, so an escaped comma stays inside its value:
    // "unix:path=/tmp/a%2cb,guid=1" gives "/tmp/a,b" for path.
    const qsizetype colon = entry.indexOf(':');
    for (const QByteArray& pair : entry.mid(colon + 1).split(',')) {
        if (pair.startsWith(key + '='))
            return QByteArray::fromPercentEncoding(pair.mid(key.size() + 1));
    }
    return std::nullopt;
}

using Clock = std::chrono::steady_clock;

// Never negative, because poll() takes a negative timeout as waiting without end. Once time is up,
// poll() still reports what is ready at that instant.
int msLeft(Clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Copes with partial sends by continuing from the count so far. A poll() that times out or fails
// ends the attempt.
bool sendAll(int fd, const QByteArray& bytes, Clock::time_point end) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, msLeft(end)) <= 0)
            return false;
        // Without MSG_NOSIGNAL, a peer that has closed would raise SIGPIPE and end the program
        // instead of giving an error.
        const ssize_t n = ::send(fd, bytes.constData() + sent,
                                 static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (n > 0)
            sent += n;
    }
    return true;
}

// Reads until the bytes received hold done(), the peer closes, or time runs out.
bool receiveUntil(int fd, QByteArray& got, Clock::time_point end, bool (*done)(const QByteArray&)) {
    while (!done(got)) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, msLeft(end)) <= 0)
            return false;
        char buffer[512];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // Zero means the peer has closed. EAGAIN and EINTR go round again, where poll() keeps to
        // the deadline.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            return false;
        if (n > 0)
            got.append(buffer, n);
    }
    return true;
}

// Aligns the message being built to n bytes.
void pad(QByteArray& m, int n) {
    // Counts from the start of m, so a part built on its own keeps its alignment only when it is
    // later placed at a multiple of the same size.
    while (m.size() % n != 0)
        m.append('\0');
}

void appendUint32(QByteArray& m, quint32 v) {
    pad(m, 4);
    m.append(reinterpret_cast<const char*>(&v), 4); // in the machine's order, as flagged
}

// One header field: its code, the signature of its value, and the string value.
void appendField(QByteArray& m, char code, char type, const QByteArray& text) {
    // Each field starts on a multiple of 8. The text's length leaves out its closing NUL: "Hello"
    // takes 4 bytes of code and signature, 4 of length, 5 of text and 1 NUL, 14 in all.
    pad(m, 8);
    m.append(code);
    m.append('\1');
    m.append(type);
    m.append('\0');
    appendUint32(m, static_cast<quint32>(text.size()));
    m.append(text);
    m.append('\0');
}

// The bus's Hello call, which every connection makes first.
QByteArray helloMessage() {
    QByteArray fields;
    appendField(fields, 1, 'o', "/org/freedesktop/DBus");
    appendField(fields, 6, 's', "org.freedesktop.DBus");
    appendField(fields, 2, 's', "org.freedesktop.DBus");
    appendField(fields, 3, 's', "Hello");
    QByteArray m;
    m.append(Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? 'l' : 'B');
    m.append('\1'); // a method call
    m.append('\0');
    m.append('\1');     // protocol version
    appendUint32(m, 0); // no body
    appendUint32(m, 1); // serial
    // The length leaves out the padding at the end: the fields take 110 bytes, so the header ends
    // at 126 and is padded to 128, as required even without a body.
    appendUint32(m, static_cast<quint32>(fields.size()));
    m.append(fields); // starts at 16, aligned to 8 already
    pad(m, 8);
    return m;
}

// True only when the peer accepts the login and sends at least 16 bytes after Hello. Each failure,
// running out of time included, gives false.
bool unixBusAnswers(const QByteArray& entry, Clock::time_point end) {
    sockaddr_un to{};
    to.sun_family = AF_UNIX;
    socklen_t length = 0;
    if (const auto path = value(entry, "path")) {
        // The longest path must leave one byte for the NUL, which the zeroed structure supplies.
        if (path->size() >= static_cast<qsizetype>(sizeof to.sun_path))
            return false;
        std::memcpy(to.sun_path, path->constData(), static_cast<size_t>(path->size()));
        length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path->size() + 1);
    } else if (const auto name = value(entry, "abstract")) {
        if (name->size() + 1 >= static_cast<qsizetype>(sizeof to.sun_path))
            return false;
        // An abstract name follows a leading NUL and has no terminator: every byte within the
        // length is part of the name, so the length must be exact.
        std::memcpy(to.sun_path + 1, name->constData(), static_cast<size_t>(name->size()));
        length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name->size());
    } else {
        return false;
    }
    const UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.fd() < 0)
        return false;
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&to), length) != 0 &&
        errno != EINPROGRESS && errno != EAGAIN)
        return false;
    // The login carries the hex form of the decimal digits, so uid 1000 is sent as 31303030.
    const QByteArray uid = QByteArray::number(::getuid()).toHex();
    QByteArray got;
    if (!sendAll(socket.fd(), QByteArray(1, '\0') + "AUTH EXTERNAL " + uid + "\r\n", end) ||
        !receiveUntil(socket.fd(), got, end,
                      [](const QByteArray& g) { return g.contains('\n'); }) ||
        !got.startsWith("OK "))
        return false;
    // The OK line alone can be longer than 16 bytes and would otherwise pass for the reply to
    // Hello.
    got.clear();
    // Any reply at all to Hello: the bus answers. The header alone is 16 bytes.
    return sendAll(socket.fd(), QByteArray("BEGIN\r\n") + helloMessage(), end) &&
           receiveUntil(socket.fd(), got, end, [](const QByteArray& g) { return g.size() >= 16; });
}

bool isAutolaunch(const QByteArray& entry) {
    return entry.startsWith("autolaunch:");
}

} // namespace

// A variable that is set decides alone: if it holds nothing but autolaunch entries, the result is
// nothing, and the socket in the runtime folder is not tried. Autolaunch entries are dropped
// because following one may start a new bus.
std::optional<QByteArray> sessionBusAddress() {
    const QByteArray set = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!set.isEmpty()) {
        QList<QByteArray> kept;
        for (const QByteArray& entry : set.split(';'))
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
    // This shows only that a socket file exists; one left behind by a dead bus passes here and
    // fails in busAnswers().
    if (::stat(socket.constData(), &st) != 0 || !S_ISSOCK(st.st_mode))
        return std::nullopt;
    // Slashes stay readable, while commas and semicolons, which would split the address, are
    // escaped; value() undoes this.
    return "unix:path=" + socket.toPercentEncoding("/");
}

bool busAnswers(const QByteArray& address, int timeoutMs) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // libdbus takes the first entry it can connect to.
    for (const QByteArray& entry : address.split(';')) {
        // Other transports are not probed and count as answering.
        if (!entry.startsWith("unix:"))
            return true;
        if (value(entry, "path") || value(entry, "abstract")) {
            if (unixBusAnswers(entry, end))
                return true;
            // A refused entry leads on to the next, but once the shared time is spent the rest are
            // not tried.
            if (msLeft(end) == 0)
                return false;
            continue;
        }
        return true; // a kind of Unix address only libdbus knows how to reach
    }
    return false;
}

bool settleSessionBus(int timeoutMs) {
    const std::optional<QByteArray> address = sessionBusAddress();
    const bool answers = address && busAnswers(*address, timeoutMs);
    // The address is written even when it came from the runtime folder, so libdbus uses the one
    // that was tested. On failure the variable is overwritten, not unset, since libdbus would then
    // fall back to autolaunch.
    qputenv("DBUS_SESSION_BUS_ADDRESS", answers ? *address : QByteArray(kNoBus));
    return answers;
}

} // namespace quorvin
