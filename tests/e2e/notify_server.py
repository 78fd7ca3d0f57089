#!/usr/bin/python3
"""A desktop notification service for the tests: owns org.freedesktop.Notifications on the
session bus it is started on and writes every notification it receives to a log, one JSON
object a line, instead of showing it.

Usage: notify_server.py <log file> <ready file>
The ready file is made once the name is owned, so the test knows when it may start the program.
"""
import json
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"


class Server(dbus.service.Object):
    def __init__(self, bus, log):
        super().__init__(bus, PATH)
        self.log = log
        self.last_id = 0

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, timeout):
        if replaces_id:
            nid = int(replaces_id)
        else:
            self.last_id += 1
            nid = self.last_id
        entry = {
            "time": time.monotonic(),
            "id": nid,
            "app_name": str(app_name),
            "replaces_id": int(replaces_id),
            "app_icon": str(app_icon),
            "summary": str(summary),
            "body": str(body),
            "desktop_entry": str(hints.get("desktop-entry", "")),
        }
        with open(self.log, "a") as f:
            f.write(json.dumps(entry) + "\n")
        return dbus.UInt32(nid)

    @dbus.service.method(NAME, out_signature="as")
    def GetCapabilities(self):
        return ["body"]

    @dbus.service.method(NAME, in_signature="u")
    def CloseNotification(self, nid):
        pass

    @dbus.service.method(NAME, out_signature="ssss")
    def GetServerInformation(self):
        return ["recording test server", "tests", "1", "1.2"]


def main():
    log, ready = sys.argv[1], sys.argv[2]
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    server = Server(bus, log)
    open(ready, "w").close()
    GLib.MainLoop().run()
    del name, server


if __name__ == "__main__":
    main()
