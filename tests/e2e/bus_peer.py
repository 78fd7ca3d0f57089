#!/usr/bin/python3
"""Peers for the end-to-end tests of the program on the session bus.

hung-owner: takes the program's name and never answers a call (nothing reads its connection).
ends-when-asked: takes the program's name and ends, without replying, at the first call to it.
hung-bus PATH: a socket at PATH that accepts connections and never says a word.
big-call BYTES: calls FreeNowAmount with a text of BYTES bytes; prints the reply or error name.
"""
import socket
import sys
import time

NAME = "org.veltoquorvin.Quorvin"


def hung_owner():
    import dbus
    bus = dbus.SessionBus()
    reply = bus.request_name(NAME, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    print("owned" if reply == dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER else "refused", flush=True)
    time.sleep(3600)


def ends_when_asked():
    import os
    import dbus
    import dbus.mainloop.glib
    from gi.repository import GLib
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()

    def on_message(_bus, message):
        if isinstance(message, dbus.lowlevel.MethodCallMessage) and message.get_destination() in (
                NAME, bus.get_unique_name()):
            print("asked", message.get_member(), flush=True)
            os._exit(0)
        return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED

    bus.add_message_filter(on_message)
    reply = bus.request_name(NAME, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    print("owned" if reply == dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER else "refused", flush=True)
    GLib.MainLoop().run()


def hung_bus(path):
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    server.listen(16)
    print("listening", flush=True)
    kept = []
    while True:
        connection, _ = server.accept()
        kept.append(connection)


def big_call(size):
    import dbus
    bus = dbus.SessionBus()
    program = bus.get_object(NAME, "/org/veltoquorvin/Quorvin", introspect=False)
    try:
        reply = program.FreeNowAmount("9" * size, dbus_interface=NAME, timeout=60)
        print("reply", str(reply)[:80], flush=True)
    except dbus.DBusException as e:
        print("error", e.get_dbus_name(), flush=True)


if __name__ == "__main__":
    what = sys.argv[1]
    if what == "hung-owner":
        hung_owner()
    elif what == "ends-when-asked":
        ends_when_asked()
    elif what == "hung-bus":
        hung_bus(sys.argv[2])
    elif what == "big-call":
        big_call(int(sys.argv[2]))
    else:
        sys.exit("unknown peer " + what)
