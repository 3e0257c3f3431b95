#!/usr/bin/python3
"""A stand-in for the desktop portal's Settings interface on the bus in DBUS_SESSION_BUS_ADDRESS.

    fake_portal.py [--version 1|2] [--accent R,G,B] [--scheme N]

Version 1 has only Read (its value wrapped in two variants) and ReadAll; version 2 adds ReadOne.
Prints "ready" once it owns the portal's name, then takes commands on standard input, one a line,
each answered with "ok" after its SettingChanged signal went out:

    accent R G B     set the accent colour (doubles; out-of-range values mean "unset")
    scheme N         set the colour scheme (0 no preference, 1 dark, 2 light)
    drop accent      forget the accent colour (Read then answers NotFound)
"""
import argparse
import sys
import threading

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

BUS_NAME = 'org.freedesktop.portal.Desktop'
PATH = '/org/freedesktop/portal/desktop'
IFACE = 'org.freedesktop.portal.Settings'
NS = 'org.freedesktop.appearance'


def accent_value(rgb):
    return dbus.Struct([dbus.Double(c) for c in rgb], signature='ddd')


class Settings(dbus.service.Object):
    def __init__(self, bus, values):
        super().__init__(bus, PATH)
        self.values = values

    def lookup(self, namespace, key):
        if namespace != NS or key not in self.values:
            raise dbus.exceptions.DBusException('Requested setting not found',
                                                name='org.freedesktop.portal.Error.NotFound')
        return self.values[key]

    @dbus.service.method(IFACE, in_signature='ss', out_signature='v')
    def Read(self, namespace, key):
        value = self.lookup(namespace, key)
        # The deprecated form: a variant inside the reply's variant.
        return dbus.types.Struct(value, signature='ddd', variant_level=2) if key == 'accent-color' \
            else dbus.UInt32(value, variant_level=2)

    @dbus.service.method(IFACE, in_signature='as', out_signature='a{sa{sv}}')
    def ReadAll(self, namespaces):
        return {NS: dbus.Dictionary(self.values, signature='sv')}

    @dbus.service.signal(IFACE, signature='ssv')
    def SettingChanged(self, namespace, key, value):
        pass


class SettingsV2(Settings):
    @dbus.service.method(IFACE, in_signature='ss', out_signature='v')
    def ReadOne(self, namespace, key):
        return self.lookup(namespace, key)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--version', type=int, default=2)
    parser.add_argument('--accent')
    parser.add_argument('--scheme', type=int)
    args = parser.parse_args()

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    values = {}
    if args.accent:
        values['accent-color'] = accent_value(float(c) for c in args.accent.split(','))
    if args.scheme is not None:
        values['color-scheme'] = dbus.UInt32(args.scheme)
    portal = (SettingsV2 if args.version >= 2 else Settings)(bus, values)
    name = dbus.service.BusName(BUS_NAME, bus)  # noqa: F841 (kept while the loop runs)
    loop = GLib.MainLoop()

    def command(line):
        words = line.split()
        if words[:1] == ['accent'] and len(words) == 4:
            values['accent-color'] = accent_value(float(w) for w in words[1:])
            portal.SettingChanged(NS, 'accent-color', values['accent-color'])
        elif words[:1] == ['scheme'] and len(words) == 2:
            values['color-scheme'] = dbus.UInt32(int(words[1]))
            portal.SettingChanged(NS, 'color-scheme', values['color-scheme'])
        elif words == ['drop', 'accent']:
            values.pop('accent-color', None)
        print('ok', flush=True)
        return False

    def read_commands():
        for line in sys.stdin:
            GLib.idle_add(command, line)
        GLib.idle_add(loop.quit)

    threading.Thread(target=read_commands, daemon=True).start()
    print('ready', flush=True)
    loop.run()


if __name__ == '__main__':
    main()
