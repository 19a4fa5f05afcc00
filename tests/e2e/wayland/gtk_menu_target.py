"""gtk_menu_target: a GTK 3 window whose context menu's last item opens a
dialog, for the end-to-end tests of the gesture on a real toolkit's menu.

A right click anywhere in the window pops up a menu (First, a submenu,
Properties). Properties, the last item, opens a modal dialog after
--dialog-ms N milliseconds (0: at once; -1: the item opens nothing), whose
default button takes an Enter. With no item selected, Right does nothing
and Up picks Properties: the gesture's keys run it and confirm its dialog.

One line a record on standard output, flushed at once, each with the
CLOCK_MONOTONIC time in nanoseconds that the end-to-end recorder uses too:
  ready                       the window is drawn
  menu-shown <ns> | menu-hidden <ns>
  item <name> <ns>            a menu item ran
  dialog-shown <ns> | dialog-focused <ns>
  dialog-confirmed <ns>       the dialog's default button took an Enter
  dialog-closed <ns>          the dialog went any other way
  key <name> <ns>             a key reached the main window itself: one that
                              beat the menu
The app id is "banmacro-gtk-target", or --app-id's. Runs until killed.
"""

import argparse
import sys
import time

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def say(*words):
    print(*words, time.monotonic_ns(), flush=True)


class Target:
    def __init__(self, dialog_ms):
        self.dialog_ms = dialog_ms
        self.window = Gtk.Window(title="banmacro GTK target")
        self.window.set_default_size(640, 480)
        self.window.connect("destroy", Gtk.main_quit)
        self.window.connect("key-press-event", self.on_key)
        self.window.connect("button-press-event", self.on_button)
        self.window.add_events(Gdk.EventMask.BUTTON_PRESS_MASK | Gdk.EventMask.KEY_PRESS_MASK)
        self.window.add(Gtk.Label(label="right-click here"))
        self.menu = self.make_menu()
        self.dialog = None
        self.window.connect("map-event", lambda *_: say("ready") or False)
        self.window.show_all()

    def make_menu(self):
        menu = Gtk.Menu()
        first = Gtk.MenuItem(label="First")
        first.connect("activate", lambda _: say("item", "first"))
        menu.append(first)
        more = Gtk.MenuItem(label="More")
        submenu = Gtk.Menu()
        for name in ("one", "two"):
            item = Gtk.MenuItem(label=name.capitalize())
            item.connect("activate", lambda _, name=name: say("item", name))
            submenu.append(item)
        more.set_submenu(submenu)
        menu.append(more)
        properties = Gtk.MenuItem(label="Properties")
        properties.connect("activate", self.on_properties)
        menu.append(properties)
        menu.connect("show", lambda _: say("menu-shown"))
        menu.connect("hide", lambda _: say("menu-hidden"))
        menu.show_all()
        return menu

    def on_button(self, _widget, event):
        if event.button == 3 and event.type == Gdk.EventType.BUTTON_PRESS:
            self.menu.popup_at_pointer(event)
            return True
        return False

    def on_key(self, _widget, event):
        say("key", Gdk.keyval_name(event.keyval))
        return False

    def on_properties(self, _item):
        say("item", "properties")
        if self.dialog_ms < 0:
            return
        GLib.timeout_add(self.dialog_ms, self.open_dialog)

    def open_dialog(self):
        dialog = Gtk.Dialog(title="Properties", transient_for=self.window, modal=True)
        dialog.add_button("Cancel", Gtk.ResponseType.CANCEL)
        ok = dialog.add_button("OK", Gtk.ResponseType.OK)
        ok.set_can_default(True)
        ok.grab_default()
        dialog.set_default_response(Gtk.ResponseType.OK)
        dialog.get_content_area().add(Gtk.Label(label="Apply?"))
        dialog.connect("show", lambda _: say("dialog-shown"))
        dialog.connect("focus-in-event", lambda *_: say("dialog-focused") or False)
        dialog.connect("response", self.on_response)
        dialog.show_all()
        ok.grab_focus()
        self.dialog = dialog
        return False  # once

    def on_response(self, dialog, response):
        say("dialog-confirmed" if response == Gtk.ResponseType.OK else "dialog-closed")
        dialog.destroy()
        self.dialog = None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dialog-ms", type=int, default=0)
    parser.add_argument("--app-id", default="banmacro-gtk-target")
    options = parser.parse_args()
    GLib.set_prgname(options.app_id)
    Target(options.dialog_ms)
    Gtk.main()


if __name__ == "__main__":
    sys.exit(main())
