#pragma once
// Which session bus a process uses, settled before anything connects to one. libdbus, left to
// itself, starts a bus daemon of its own where the address is unset and an X display is named
// (autolaunch), and waits without end for a bus that accepted the connection and never answers.
#include <QByteArray>
#include <QProcessEnvironment>
#include <optional>

namespace quorvin {

// How long the bus may take to answer at start.
inline constexpr int kBusAnswerMs = 3000;

// The session bus's address as the session gave it: DBUS_SESSION_BUS_ADDRESS (as it was before
// settleSessionBus() wrote it), else the user's bus socket in XDG_RUNTIME_DIR; nothing where
// neither names a bus. Never an autolaunch: entries of that kind are dropped.
std::optional<QByteArray> sessionBusAddress();

// Whether the bus at the address (a list as in the variable, of any kind libdbus knows) takes a
// connection and answers Hello within timeoutMs. The check is libdbus's own connection, on a
// thread of its own: one left waiting on a bus that never answers is left behind, and while it
// waits, the next check of that address says no at once rather than leave another behind.
bool busAnswers(const QByteArray& address, int timeoutMs);

// Settles the process's session bus: the address found, when its bus answers, else none at all.
// DBUS_SESSION_BUS_ADDRESS is written so that the toolkit's own connections follow the choice
// (none of them waits on a bus that does not answer); programs started from here get the
// session's own value back through programEnvironment(). Call before the application object is
// made. Returns the address of the bus to use, or nothing.
std::optional<QByteArray> settleSessionBus(int timeoutMs = kBusAnswerMs);

// Whether settleSessionBus() changed DBUS_SESSION_BUS_ADDRESS from what the session gave.
bool sessionBusAddressRewritten();

// The environment for a program started from here: this process's, with
// DBUS_SESSION_BUS_ADDRESS as the session gave it (unset where it was unset).
QProcessEnvironment programEnvironment();

} // namespace quorvin
