#!/usr/bin/python3
"""Peers for the end-to-end tests of the program on the session bus.

hung-owner: takes the program's name and never answers a call (nothing reads its connection).
ends-when-asked: takes the program's name and ends, without replying, at the first call to it.
hung-bus PATH: a socket at PATH that accepts connections and never says a word.
hung-tcp-bus: the same on a free TCP port of the loopback address; prints "listening PORT".
slow-bus PATH UPSTREAM SECONDS: a socket at PATH in front of the bus socket at UPSTREAM that
    passes nothing on either way until SECONDS after it started: a bus slow to answer at login.
reclaims SECONDS: takes the program's name and serves it: the property Percent, and FreeNow and
    FreeNowAmount, which reply with a report line after SECONDS while it goes on answering.
stops-when-asked: the same, but once asked to reclaim it answers nothing at all any more (a
    program stopped, or hung, after the ping).
big-call BYTES: calls FreeNowAmount with a text of BYTES bytes; prints the reply or error name.
take-over BYTES: queues for the program's name, then drops the owner's connection with a call of
    BYTES bytes, so that the name comes to this peer; prints "owned" once it does, and holds it.
flood COUNT BYTES: sends COUNT calls of FreeNowAmount with a text of BYTES bytes each, asking no
    reply; prints "sent" when all are out.
calls COUNT SECONDS: reads the property Percent COUNT times at once and waits for the replies,
    at most SECONDS, and once some came, until a second passes without one; prints how many were
    answered, refused (LimitsExceeded) and still waiting.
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
    if path is None:
        server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        server.bind(("127.0.0.1", 0))
        server.listen(16)
        print("listening", server.getsockname()[1], flush=True)
    else:
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        server.bind(path)
        server.listen(16)
        print("listening", flush=True)
    kept = []
    while True:
        connection, _ = server.accept()
        kept.append(connection)


def serve(reclaim_seconds, stop_when_asked):
    import dbus
    import dbus.mainloop.glib
    import dbus.service
    from gi.repository import GLib
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    state = {"stopped": False}

    class Program(dbus.service.Object):
        @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss",
                             out_signature="v", async_callbacks=("ok", "err"))
        def Get(self, interface, name, ok, err):
            if not state["stopped"]:
                ok(dbus.Int32(50, variant_level=1))

        def reclaim(self, ok):
            print("asked", flush=True)
            if stop_when_asked:
                state["stopped"] = True
                return
            GLib.timeout_add(int(reclaim_seconds * 1000),
                             lambda: ok("freed 0.0 GB in %.2f s: available 1.0 -> 1.0 GB" %
                                        reclaim_seconds) and False)

        @dbus.service.method(NAME, in_signature="", out_signature="s",
                             async_callbacks=("ok", "err"))
        def FreeNow(self, ok, err):
            self.reclaim(ok)

        @dbus.service.method(NAME, in_signature="s", out_signature="s",
                             async_callbacks=("ok", "err"))
        def FreeNowAmount(self, megabytes, ok, err):
            self.reclaim(ok)

    Program(bus, "/org/veltoquorvin/Quorvin")
    reply = bus.request_name(NAME, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    print("owned" if reply == dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER else "refused", flush=True)
    GLib.MainLoop().run()


def slow_bus(path, upstream, seconds):
    import threading
    opens = time.monotonic() + seconds

    def copy(source, target):
        time.sleep(max(0, opens - time.monotonic()))
        try:
            while True:
                data = source.recv(65536)
                if not data:
                    break
                target.sendall(data)
        except OSError:
            pass
        for s in (source, target):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    server.listen(16)
    print("listening", flush=True)
    while True:
        client, _ = server.accept()
        bus = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        bus.connect(upstream)
        threading.Thread(target=copy, args=(client, bus), daemon=True).start()
        threading.Thread(target=copy, args=(bus, client), daemon=True).start()


def big_call(size):
    import dbus
    bus = dbus.SessionBus()
    program = bus.get_object(NAME, "/org/veltoquorvin/Quorvin", introspect=False)
    try:
        reply = program.FreeNowAmount("9" * size, dbus_interface=NAME, timeout=60)
        print("reply", str(reply)[:80], flush=True)
    except dbus.DBusException as e:
        print("error", e.get_dbus_name(), flush=True)


def take_over(size):
    import dbus
    bus = dbus.SessionBus()
    reply = bus.request_name(NAME, 0)
    print("queued" if reply == dbus.bus.REQUEST_NAME_REPLY_IN_QUEUE else "reply %d" % reply,
          flush=True)
    program = bus.get_object(NAME, "/org/veltoquorvin/Quorvin", introspect=False)
    try:
        program.FreeNowAmount("9" * size, dbus_interface=NAME, timeout=60)
    except dbus.DBusException as e:
        print("error", e.get_dbus_name(), flush=True)
    for _ in range(100):
        if bus.get_name_owner(NAME) == bus.get_unique_name():
            print("owned", flush=True)
            time.sleep(3600)
        time.sleep(0.1)
    print("not owned", flush=True)


def flood(count, size):
    import dbus
    bus = dbus.SessionBus()
    program = bus.get_object(NAME, "/org/veltoquorvin/Quorvin", introspect=False)
    text = "9" * size
    for _ in range(count):
        program.FreeNowAmount(text, dbus_interface=NAME, ignore_reply=True)
    bus.flush()
    print("sent", flush=True)


def calls(count, seconds):
    import dbus
    import dbus.mainloop.glib
    from gi.repository import GLib
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    program = bus.get_object(NAME, "/org/veltoquorvin/Quorvin", introspect=False)
    seen = {"answered": 0, "refused": 0, "other": 0}
    last = {"reply": None}
    loop = GLib.MainLoop()

    def done(kind):
        seen[kind] += 1
        last["reply"] = time.monotonic()
        if sum(seen.values()) == count:
            loop.quit()

    def quiet():
        if last["reply"] is not None and time.monotonic() - last["reply"] > 1:
            loop.quit()
        return True

    def failed(e):
        done("refused" if e.get_dbus_name() == "org.freedesktop.DBus.Error.LimitsExceeded"
             else "other")

    for _ in range(count):
        program.Get(NAME, "Percent", dbus_interface="org.freedesktop.DBus.Properties",
                    reply_handler=lambda _v: done("answered"), error_handler=failed,
                    timeout=seconds + 60)
    GLib.timeout_add(int(seconds * 1000), loop.quit)
    GLib.timeout_add(200, quiet)
    loop.run()
    print("answered %d refused %d other %d waiting %d" % (
        seen["answered"], seen["refused"], seen["other"], count - sum(seen.values())), flush=True)


if __name__ == "__main__":
    what = sys.argv[1]
    if what == "hung-owner":
        hung_owner()
    elif what == "ends-when-asked":
        ends_when_asked()
    elif what == "hung-bus":
        hung_bus(sys.argv[2])
    elif what == "hung-tcp-bus":
        hung_bus(None)
    elif what == "reclaims":
        serve(float(sys.argv[2]), False)
    elif what == "stops-when-asked":
        serve(0, True)
    elif what == "slow-bus":
        slow_bus(sys.argv[2], sys.argv[3], float(sys.argv[4]))
    elif what == "big-call":
        big_call(int(sys.argv[2]))
    elif what == "calls":
        calls(int(sys.argv[2]), float(sys.argv[3]))
    elif what == "take-over":
        take_over(int(sys.argv[2]))
    elif what == "flood":
        flood(int(sys.argv[2]), int(sys.argv[3]))
    else:
        sys.exit("unknown peer " + what)
