#!/usr/bin/python3
"""Another program's drag: a small window titled "Drag source" whose whole
area drags the file (or address) given as the first argument, as a file
manager or a browser would. Prints "ready" once it is on screen, "refused
REASON" when no window took the drop, and "ended" when the drag is over."""
import sys

import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk, Gdk  # noqa: E402

uri = sys.argv[1]
window = Gtk.Window(title="Drag source")
window.set_default_size(200, 200)
window.move(0, 0)
area = Gtk.EventBox()
window.add(area)
area.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY | Gdk.DragAction.LINK)
area.drag_source_add_uri_targets()
area.drag_source_add_text_targets()


def data_get(widget, context, selection, info, time):
    selection.set_uris([uri])
    if not selection.get_uris():
        selection.set_text(uri, -1)


area.connect("drag-data-get", data_get)
area.connect("drag-failed", lambda widget, context, result: print("refused", result.value_nick, flush=True) or False)
area.connect("drag-end", lambda *_: print("ended", flush=True))
window.connect("destroy", Gtk.main_quit)
window.connect("map-event", lambda *_: print("ready", flush=True))
window.show_all()
Gtk.main()
