#!/usr/bin/python3
"""A fake ModemManager for quillmodem's tests, on the bus at
$DBUS_SYSTEM_BUS_ADDRESS: the object manager, modems with the Messaging
interface, SMS objects with their properties, and a control interface
(org.quillmoor.FakeModemManager at /org/quillmoor/FakeModemManager) through
which a test receives messages, completes them, removes and adds modems,
makes sending fail and deleting hang, and reads what happened.

Usage: fake_modemmanager.py READY_FILE  (the file is written once the name is owned)
"""
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

MM = "org.freedesktop.ModemManager1"
MM_PATH = "/org/freedesktop/ModemManager1"
MESSAGING = MM + ".Modem.Messaging"
MODEM = MM + ".Modem"
SMS = MM + ".Sms"
PROPS = "org.freedesktop.DBus.Properties"
OBJECT_MANAGER = "org.freedesktop.DBus.ObjectManager"
CONTROL = "org.quillmoor.FakeModemManager"

STATE_RECEIVING, STATE_RECEIVED, STATE_SENT = 2, 3, 5
PDU_DELIVER, PDU_SUBMIT = 1, 2


class Sms(dbus.service.Object):
    def __init__(self, manager, path, props):
        super().__init__(manager.bus, path)
        self.manager = manager
        self.path = path
        self.props = props
        self.all = dbus.Dictionary(props, signature="sv")

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.props[name]

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.all

    @dbus.service.signal(PROPS, signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass

    @dbus.service.method(SMS, in_signature="", out_signature="")
    def Send(self):
        self.manager.calls.append("Send " + self.path)
        if self.manager.send_failures > 0:
            self.manager.send_failures -= 1
            raise dbus.exceptions.DBusException("no network", name=MM + ".Error.Core.Failed")
        self.props["State"] = dbus.UInt32(STATE_SENT)
        self.all = dbus.Dictionary(self.props, signature="sv")
        self.manager.sent.append((str(self.props["Number"]), str(self.props["Text"])))

    def change(self, changed):
        self.props.update(changed)
        self.all = dbus.Dictionary(self.props, signature="sv")
        self.PropertiesChanged(SMS, dbus.Dictionary(changed, signature="sv"), dbus.Array([], signature="s"))


class Modem(dbus.service.Object):
    def __init__(self, manager, path):
        super().__init__(manager.bus, path)
        self.manager = manager
        self.path = path
        self.messages = {}  # path -> Sms, in the order received

    @dbus.service.method(MESSAGING, in_signature="", out_signature="ao")
    def List(self):
        return dbus.Array(list(self.messages), signature="o")

    @dbus.service.method(MESSAGING, in_signature="a{sv}", out_signature="o")
    def Create(self, properties):
        self.manager.calls.append("Create " + str(properties.get("number", "")))
        sms = self.manager.new_sms(self, {
            "Number": dbus.String(properties.get("number", "")),
            "Text": dbus.String(properties.get("text", "")),
            "Timestamp": dbus.String(""),
            "State": dbus.UInt32(0),
            "PduType": dbus.UInt32(PDU_SUBMIT),
        })
        self.Added(sms.path, False)
        return sms.path

    @dbus.service.method(MESSAGING, in_signature="o", out_signature="", async_callbacks=("reply", "error"))
    def Delete(self, path, reply, error):
        self.manager.calls.append("Delete " + path)
        if self.manager.delete_hangs:
            self.manager.hanging.append(reply)  # never answered
            return
        sms = self.messages.pop(str(path), None)
        if sms is not None:
            sms.remove_from_connection()
            self.Deleted(path)
            reply()
            return
        error(dbus.exceptions.DBusException("no such SMS", name=MM + ".Error.Core.NotFound"))

    @dbus.service.signal(MESSAGING, signature="ob")
    def Added(self, path, received):
        pass

    @dbus.service.signal(MESSAGING, signature="o")
    def Deleted(self, path):
        pass


class Manager(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, MM_PATH)
        self.bus = bus
        self.modems = {}
        self.next_modem = 0
        self.next_sms = 0
        self.calls = []
        self.sent = []
        self.send_failures = 0
        self.delete_hangs = False
        self.hanging = []
        self.control = Control(self)

    def new_sms(self, modem, props):
        path = "%s/SMS/%d" % (MM_PATH, self.next_sms)
        self.next_sms += 1
        sms = Sms(self, path, props)
        modem.messages[path] = sms
        return sms

    def interfaces(self):
        return dbus.Dictionary({MODEM: dbus.Dictionary({}, signature="sv"),
                                MESSAGING: dbus.Dictionary({}, signature="sv")}, signature="sa{sv}")

    @dbus.service.method(OBJECT_MANAGER, in_signature="", out_signature="a{oa{sa{sv}}}")
    def GetManagedObjects(self):
        return dbus.Dictionary({path: self.interfaces() for path in self.modems}, signature="oa{sa{sv}}")

    @dbus.service.signal(OBJECT_MANAGER, signature="oa{sa{sv}}")
    def InterfacesAdded(self, path, interfaces):
        pass

    @dbus.service.signal(OBJECT_MANAGER, signature="oas")
    def InterfacesRemoved(self, path, interfaces):
        pass


class Control(dbus.service.Object):
    def __init__(self, manager):
        super().__init__(manager.bus, "/org/quillmoor/FakeModemManager")
        self.manager = manager

    @dbus.service.method(CONTROL, in_signature="", out_signature="o")
    def AddModem(self):
        m = self.manager
        path = "%s/Modem/%d" % (MM_PATH, m.next_modem)
        m.next_modem += 1
        m.modems[path] = Modem(m, path)
        m.InterfacesAdded(path, m.interfaces())
        return path

    @dbus.service.method(CONTROL, in_signature="o", out_signature="")
    def RemoveModem(self, path):
        m = self.manager
        modem = m.modems.pop(path)
        m.InterfacesRemoved(path, dbus.Array([MODEM, MESSAGING], signature="s"))
        for sms in modem.messages.values():
            sms.remove_from_connection()
        modem.remove_from_connection()

    @dbus.service.method(CONTROL, in_signature="osssb", out_signature="o")
    def Receive(self, modem_path, number, text, timestamp, complete):
        modem = self.manager.modems[modem_path]
        sms = self.manager.new_sms(modem, {
            "Number": dbus.String(number),
            "Text": dbus.String(text),
            "Timestamp": dbus.String(timestamp),
            "State": dbus.UInt32(STATE_RECEIVED if complete else STATE_RECEIVING),
            "PduType": dbus.UInt32(PDU_DELIVER),
        })
        modem.Added(sms.path, True)
        return sms.path

    @dbus.service.method(CONTROL, in_signature="ous", out_signature="")
    def ReceiveMany(self, modem_path, count, text):
        """A burst: `count` received messages "TEXT N", a second apart. It
        returns at once; the messages arrive from the main loop a few at a
        time, as a modem hands them to ModemManager, which answers calls
        between them instead of holding them off for the whole burst."""
        arrived = [0]

        def arrive():
            first = arrived[0]
            arrived[0] = min(first + 10, count)
            for i in range(first, arrived[0]):
                stamp = "2026-12-18T%02d:%02d:%02dZ" % (i // 3600 % 24, i // 60 % 60, i % 60)
                self.Receive(modem_path, "+3630111", "%s %d" % (text, i), stamp, True)
            return arrived[0] < count  # called again while some are still to come

        GLib.idle_add(arrive)

    @dbus.service.method(CONTROL, in_signature="os", out_signature="")
    def Complete(self, sms_path, text):
        for modem in self.manager.modems.values():
            sms = modem.messages.get(str(sms_path))
            if sms is not None:
                sms.change({"Text": dbus.String(text), "State": dbus.UInt32(STATE_RECEIVED)})

    @dbus.service.method(CONTROL, in_signature="u", out_signature="")
    def FailSends(self, count):
        self.manager.send_failures = count

    @dbus.service.method(CONTROL, in_signature="b", out_signature="")
    def HangDeletes(self, hang):
        self.manager.delete_hangs = hang

    @dbus.service.method(CONTROL, in_signature="", out_signature="as")
    def Calls(self):
        return dbus.Array(self.manager.calls, signature="s")

    @dbus.service.method(CONTROL, in_signature="", out_signature="as")
    def Sent(self):
        return dbus.Array([number + "|" + text for number, text in self.manager.sent], signature="s")

    @dbus.service.method(CONTROL, in_signature="o", out_signature="u")
    def MessageCount(self, modem_path):
        return dbus.UInt32(len(self.manager.modems[modem_path].messages))


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    import os
    bus = dbus.bus.BusConnection(os.environ["DBUS_SYSTEM_BUS_ADDRESS"])
    manager = Manager(bus)
    name = dbus.service.BusName(MM, bus)
    with open(sys.argv[1] + ".tmp", "w") as ready:
        ready.write("ready\n")
    os.rename(sys.argv[1] + ".tmp", sys.argv[1])
    loop = GLib.MainLoop()
    loop.run()
    del name, manager


if __name__ == "__main__":
    main()
