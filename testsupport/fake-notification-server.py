#!/usr/bin/python3
"""A notification server for tests: owns org.freedesktop.Notifications on the
session bus in $DBUS_SESSION_BUS_ADDRESS and writes every Notify call as one
JSON line to LOG.

  fake-notification-server.py --log FILE --ready FILE [--capabilities a,b]
                              [--never-answer] [--fail] [--invoke KEY]

--ready: created once the name is owned. --never-answer: no call is ever
answered. --fail: Notify answers with an error. --invoke KEY: right after
answering a Notify, the server emits ActionInvoked(id, KEY), as if the user
had pressed that button.
"""
import argparse
import json

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"


class Server(dbus.service.Object):
    def __init__(self, bus, options):
        super().__init__(bus, PATH)
        self.options = options
        self.next_id = 1

    def log(self, entry):
        with open(self.options.log, "a", encoding="utf-8") as out:
            out.write(json.dumps(entry, ensure_ascii=False) + "\n")

    @dbus.service.method(NAME, in_signature="", out_signature="as",
                         async_callbacks=("reply", "error"))
    def GetCapabilities(self, reply, error):
        self.log({"call": "GetCapabilities"})
        if not self.options.never_answer:
            reply([c for c in self.options.capabilities.split(",") if c])

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u",
                         async_callbacks=("reply", "error"))
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints,
               expire_timeout, reply, error):
        self.log({"call": "Notify", "app_name": str(app_name), "replaces_id": int(replaces_id),
                  "app_icon": str(app_icon), "summary": str(summary), "body": str(body),
                  "actions": [str(a) for a in actions],
                  "hints": {str(k): bool(v) if isinstance(v, dbus.Boolean) else str(v)
                            for k, v in hints.items()},
                  "expire_timeout": int(expire_timeout)})
        if self.options.never_answer:
            return
        if self.options.fail:
            error(dbus.exceptions.DBusException("the server failed", name=NAME + ".Error.Failed"))
            return
        notification = self.next_id
        self.next_id += 1
        reply(dbus.UInt32(notification))
        if self.options.invoke:
            self.ActionInvoked(dbus.UInt32(notification), self.options.invoke)

    @dbus.service.method(NAME, in_signature="u", out_signature="")
    def CloseNotification(self, notification):
        self.log({"call": "CloseNotification", "id": int(notification)})

    @dbus.service.method(NAME, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("fake", "quillmoor tests", "1", "1.2")

    @dbus.service.signal(NAME, signature="us")
    def ActionInvoked(self, notification, key):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    parser.add_argument("--ready", required=True)
    parser.add_argument("--capabilities", default="body,actions")
    parser.add_argument("--never-answer", action="store_true")
    parser.add_argument("--fail", action="store_true")
    parser.add_argument("--invoke", default="")
    options = parser.parse_args()

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    server = Server(bus, options)
    open(options.ready, "w").close()
    GLib.MainLoop().run()
    del name, server


if __name__ == "__main__":
    main()
