#!/usr/bin/python3
"""The screen saver as the end-to-end tests watch it.

screen_saver.py service   A stand-in org.freedesktop.ScreenSaver on the
                          session bus of DBUS_SESSION_BUS_ADDRESS: answers
                          Inhibit and UnInhibit as a desktop does and prints
                          each call as one JSON line.
screen_saver.py x-state   The X server's screen saver on DISPLAY, from
                          XScreenSaverQueryInfo: its state (off, on,
                          disabled) and the input's idle time in ms.
"""
import ctypes
import ctypes.util
import json
import sys

INTERFACE = """<node><interface name="org.freedesktop.ScreenSaver">
  <method name="Inhibit"><arg direction="in" type="s"/><arg direction="in" type="s"/>
    <arg direction="out" type="u"/></method>
  <method name="UnInhibit"><arg direction="in" type="u"/></method>
</interface></node>"""


def service():
    from gi.repository import Gio, GLib
    cookies = iter(range(1, 1 << 31))
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)

    def call(connection, sender, path, interface, method, args, invocation):
        if method == "Inhibit":
            cookie = next(cookies)
            print(json.dumps({"call": method, "application": args[0], "reason": args[1],
                              "cookie": cookie, "sender": sender}), flush=True)
            invocation.return_value(GLib.Variant("(u)", (cookie,)))
        else:
            print(json.dumps({"call": method, "cookie": args[0], "sender": sender}), flush=True)
            invocation.return_value(None)

    def acquired(connection, name):
        connection.register_object("/org/freedesktop/ScreenSaver", node.interfaces[0], call)

    def owned(connection, name):
        print(json.dumps({"call": "ready"}), flush=True)

    Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.ScreenSaver", Gio.BusNameOwnerFlags.NONE,
                     acquired, owned, lambda *_: sys.exit(1))
    GLib.MainLoop().run()


class Info(ctypes.Structure):
    _fields_ = [("window", ctypes.c_ulong), ("state", ctypes.c_int), ("kind", ctypes.c_int),
                ("til_or_since", ctypes.c_ulong), ("idle", ctypes.c_ulong), ("event_mask", ctypes.c_ulong)]


def x_state():
    x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
    xss = ctypes.cdll.LoadLibrary(ctypes.util.find_library("Xss"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xss.XScreenSaverQueryInfo.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(Info)]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    info = Info()
    xss.XScreenSaverQueryInfo(display, x11.XDefaultRootWindow(display), ctypes.byref(info))
    print(json.dumps({"state": {0: "off", 1: "on", 3: "disabled"}.get(info.state, str(info.state)),
                      "idle": info.idle}))


if __name__ == "__main__":
    {"service": service, "x-state": x_state}[sys.argv[1]]()
