#pragma once
// The few functions of libdbus that QtDBus does not offer: a connection's limits, and a
// connection of its own that checks whether a bus answers. Looked up in the libdbus that QtDBus
// uses, which is loaded already, else loaded by its name; a function that cannot be found is said
// once on stderr, and what needs it is not done.
namespace quorvin::libdbus {

struct Connection; // libdbus's DBusConnection

// Sets libdbus's limits on a connection: the largest message it takes (a larger one ends the
// connection) and how many bytes of messages may be held unread or unfreed before it stops
// reading. False where libdbus does not offer them.
bool limitConnection(void* connection, long mostMessageBytes, long mostHeldBytes);

// Connects to the bus at the address (a list as in DBUS_SESSION_BUS_ADDRESS: libdbus tries its
// entries in order, of every kind it knows) and says Hello, as QtDBus would; closes the
// connection again. Blocks for as long as the bus takes, which for a bus that accepts and never
// answers is for ever. False when it could not connect or the bus refused, and where libdbus
// does not offer the functions (said once on stderr).
bool connectAndHello(const char* address);

} // namespace quorvin::libdbus
