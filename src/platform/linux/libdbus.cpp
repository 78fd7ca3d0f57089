#include "platform/linux/libdbus.h"

#include <cstdio>
#include <dlfcn.h>
#include <string>

namespace quorvin::libdbus {

namespace {

// libdbus's DBusError, of which only its address and its size are needed here: it holds two
// pointers, a few flag bits and another pointer.
struct Error {
    alignas(void*) unsigned char bytes[8 * sizeof(void*)];
};

struct Functions {
    void (*setMaxMessageSize)(void*, long) = nullptr;
    void (*setMaxReceivedSize)(void*, long) = nullptr;
    void (*errorInit)(Error*) = nullptr;
    void (*errorFree)(Error*) = nullptr;
    void* (*openPrivate)(const char*, Error*) = nullptr;
    unsigned (*busRegister)(void*, Error*) = nullptr;
    void (*close)(void*) = nullptr;
    void (*unref)(void*) = nullptr;
};

template <typename F>
void find(void* library, F& function, const char* name, std::string& missing) {
    function = reinterpret_cast<F>(::dlsym(RTLD_DEFAULT, name));
    if (!function && library)
        function = reinterpret_cast<F>(::dlsym(library, name));
    if (!function)
        missing += (missing.empty() ? "" : ", ") + std::string(name);
}

const Functions& functions() {
    static const Functions found = [] {
        Functions f;
        // QtDBus normally brings libdbus in with it; a QtDBus that loads it only on first use
        // has not done so yet when the bus is first checked.
        void* library = ::dlsym(RTLD_DEFAULT, "dbus_connection_open_private")
                            ? nullptr
                            : ::dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_GLOBAL);
        std::string missing;
        find(library, f.setMaxMessageSize, "dbus_connection_set_max_message_size", missing);
        find(library, f.setMaxReceivedSize, "dbus_connection_set_max_received_size", missing);
        find(library, f.errorInit, "dbus_error_init", missing);
        find(library, f.errorFree, "dbus_error_free", missing);
        find(library, f.openPrivate, "dbus_connection_open_private", missing);
        find(library, f.busRegister, "dbus_bus_register", missing);
        find(library, f.close, "dbus_connection_close", missing);
        find(library, f.unref, "dbus_connection_unref", missing);
        if (!missing.empty())
            std::fprintf(stderr,
                         "quorvin: libdbus does not offer %s: the session bus's connection is "
                         "neither limited nor checked before use\n",
                         missing.c_str());
        return f;
    }();
    return found;
}

} // namespace

bool limitConnection(void* connection, long mostMessageBytes, long mostHeldBytes) {
    const Functions& f = functions();
    if (!connection || !f.setMaxMessageSize || !f.setMaxReceivedSize)
        return false;
    f.setMaxMessageSize(connection, mostMessageBytes);
    f.setMaxReceivedSize(connection, mostHeldBytes);
    return true;
}

bool connectAndHello(const char* address) {
    const Functions& f = functions();
    if (!f.errorInit || !f.errorFree || !f.openPrivate || !f.busRegister || !f.close || !f.unref)
        return false;
    Error error;
    f.errorInit(&error);
    void* connection = f.openPrivate(address, &error);
    bool answered = false;
    if (connection) {
        answered = f.busRegister(connection, &error) != 0;
        f.close(connection);
        f.unref(connection);
    }
    f.errorFree(&error);
    return answered;
}

} // namespace quorvin::libdbus
