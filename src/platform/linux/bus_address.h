#pragma once
// Which session bus a process uses, settled before anything connects to one. libdbus, left to
// itself, starts a bus daemon of its own where the address is unset and an X display is named
// (autolaunch), and waits without end for a bus that accepted the connection and never answers.
#include <QByteArray>
#include <optional>

namespace quorvin {

// How long the bus may take to answer the handshake.
inline constexpr int kBusAnswerMs = 3000;

// The session bus's address: DBUS_SESSION_BUS_ADDRESS, else the user's bus socket in
// XDG_RUNTIME_DIR; nothing where neither names a bus. Never an autolaunch: entries of that kind
// are dropped.
std::optional<QByteArray> sessionBusAddress();

// Whether the bus at the address (a list as in the variable) completes authentication and
// answers Hello within timeoutMs. Transports other than Unix sockets are not tried and count as
// answering.
bool busAnswers(const QByteArray& address, int timeoutMs);

// Settles the process's session bus: the address found, when its bus answers, else none at all,
// written back to DBUS_SESSION_BUS_ADDRESS so that every connection of the process (the
// toolkit's own too) follows it. Call before the application object is made. Returns whether
// there is a bus.
bool settleSessionBus(int timeoutMs = kBusAnswerMs);

} // namespace quorvin
