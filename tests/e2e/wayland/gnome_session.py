"""A headless GNOME Shell (gnome-shell --headless) of the tests' own, with
XWayland, a session bus and a stand-in system bus of its own, GNOME's
media keys daemon (which runs the custom shortcuts), and what runs in it.

GNOME Shell and its clients run as root in a private namespace
(private_session). The tests move windows and the pointer through the
shell's Eval, which a small extension of the tests' own unlocks; the
program itself uses nothing of it. The program's own extension (its window
sightings) is staged beside it as a user's extension, enabled before the
shell starts, disabled, or left out.
"""

import json
import os
import re
import shutil
import time

import private_session
from harness import processes

EXTENSION = "banmacro-tests@localhost"
SIGHTINGS = "banmacro@banmacro.github.io"
SIGHTINGS_SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "src", "wayland", "gnome", "shell-extension")

NAMESPACE_SCRIPT = r"""
dbus-daemon --session --nofork --address="unix:path=$RD/system_bus" &
exec env -i PATH=/usr/bin:/bin HOME="$RD" XDG_RUNTIME_DIR="$RD" LANG=C.UTF-8 \
  DBUS_SYSTEM_BUS_ADDRESS="unix:path=$RD/system_bus" XDG_CURRENT_DESKTOP=GNOME \
  XDG_SESSION_TYPE=wayland EXTENSIONS="$EXTENSIONS" dbus-run-session -- sh -c '
   gsettings set org.gnome.shell enabled-extensions "$EXTENSIONS" &&
   gsettings set org.gnome.shell disable-user-extensions false &&
   echo "$DBUS_SESSION_BUS_ADDRESS" > "$XDG_RUNTIME_DIR/bus.tmp" &&
   mv "$XDG_RUNTIME_DIR/bus.tmp" "$XDG_RUNTIME_DIR/bus" &&
   exec gnome-shell --wayland --headless --virtual-monitor 1280x800 \
     --wayland-display wayland-gnome'
"""

# Lets the tests' Eval calls run (GNOME Shell refuses them otherwise), and
# keeps the shell out of its overview at start, where it would take the keys.
EXTENSION_SCRIPT = """
const Main = imports.ui.main;
function init() {
  return {
    enable() {
      global.context.unsafe_mode = true;
      if (!Main.layoutManager._startingUp) return;
      const hasOverview = Main.sessionMode.hasOverview;
      Main.sessionMode.hasOverview = false;
      Main.layoutManager.connect("startup-complete", () => {
        Main.sessionMode.hasOverview = hasOverview;
      });
    },
    disable() { global.context.unsafe_mode = false; },
  };
}
"""

MEDIA_KEYS = "/usr/libexec/gsd-media-keys"


def unavailable():
    """Why this machine cannot run the session, or None."""
    why = private_session.unavailable(("gnome-shell", "dbus-run-session", "dbus-daemon",
                                       "gsettings", "gdbus"))
    if why is None and not os.path.exists(MEDIA_KEYS):
        why = "gsd-media-keys is not installed (tools/install-deps linux-package)"
    return why


class GnomeSession(private_session.BusSession):
    """Start with start(); end with close()."""

    def __init__(self, sightings="enabled"):
        """sightings: the program's extension "enabled", "disabled" or
        "absent"."""
        super().__init__("banmacro-gnome-")
        extensions = os.path.join(self.runtime, ".local", "share", "gnome-shell", "extensions")
        extension = os.path.join(extensions, EXTENSION)
        os.makedirs(extension)
        with open(os.path.join(extension, "metadata.json"), "w") as metadata:
            json.dump({"uuid": EXTENSION, "name": "banmacro tests",
                       "description": "Lets the tests drive the shell",
                       "shell-version": ["43", "44"]}, metadata)
        with open(os.path.join(extension, "extension.js"), "w") as script:
            script.write(EXTENSION_SCRIPT)
        self.enabled = [EXTENSION]
        self.extensions = extensions
        if sightings != "absent":
            self.install_sightings()
        if sightings == "enabled":
            self.enabled.append(SIGHTINGS)
        self.wayland_display = "wayland-gnome"

    def install_sightings(self):
        """The program's extension, where the shell looks for a user's: before
        start(), or after it as a package installed meanwhile."""
        shutil.copytree(SIGHTINGS_SOURCE, os.path.join(self.extensions, SIGHTINGS))

    def start(self, media_keys=True):
        """media_keys: start GNOME's media keys daemon, as a session does."""
        self.launch(NAMESPACE_SCRIPT, {"EXTENSIONS": json.dumps(self.enabled)})

        self.wait_until_up(lambda: self.bus_and_displays_up() and self._evaluates(), 60,
                           "gnome-shell")
        self.wait_until_up(lambda: self.eval("Main.layoutManager._startingUp || "
                                             "Main.overview.visible ? (Main.overview.hide(), "
                                             "false) : Main.modalCount == 0"),
                           30, "gnome-shell's desktop")
        if not media_keys:
            return
        self.media_keys = self.spawn([MEDIA_KEYS])
        processes.Lines(self.media_keys.stdout)
        processes.Lines(self.media_keys.stderr)
        self.wait_until_up(lambda: self.has_name("org.gnome.SettingsDaemon.MediaKeys"), 30,
                           "gsd-media-keys")

    def grabbed(self, code):
        """Whether a key (a Linux input code) with no modifier is some
        shortcut's in the shell."""
        return self.eval(f"global.display.get_keybinding_action({code + 8}, 0)") != 0

    def wait_for_grabs(self, codes, grabbed=True, timeout=15):
        """Until the shell grabs each key for a shortcut (or lets each go)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if all(self.grabbed(code) == grabbed for code in codes):
                return
            time.sleep(0.1)
        raise TimeoutError(f"keys {codes} not {'grabbed' if grabbed else 'let go'} in time")

    def _evaluates(self):
        try:
            return self.eval("1 + 1") == 2
        except RuntimeError:
            return False

    def x_authority(self):
        names = [name for name in os.listdir(self.runtime)
                 if name.startswith(".mutter-Xwaylandauth.")]
        return os.path.join(self.runtime, names[0]) if names else ""

    def environment(self):
        return {"PATH": "/usr/bin:/bin", "HOME": self.runtime, "XDG_RUNTIME_DIR": self.runtime,
                "WAYLAND_DISPLAY": self.wayland_display, "DISPLAY": self.x_display,
                "XAUTHORITY": self.x_authority(), "DBUS_SESSION_BUS_ADDRESS": self.bus,
                "DBUS_SYSTEM_BUS_ADDRESS": "unix:path=" + os.path.join(self.runtime,
                                                                        "system_bus"),
                "XDG_CURRENT_DESKTOP": "GNOME", "XDG_SESSION_TYPE": "wayland",
                "LANG": "C.UTF-8"}

    def gsettings(self, *arguments):
        return self.run(["gsettings"] + list(arguments)).strip()

    def eval(self, script):
        """A script in the shell; its result, decoded."""
        reply = self.gdbus("call", "-d", "org.gnome.Shell", "-o", "/org/gnome/Shell", "-m",
                           "org.gnome.Shell.Eval", script)
        # (true, 'json') or (false, 'why'), quoted as GVariant text
        ok, _, text = reply.strip()[1:-1].partition(", ")
        text = re.sub(r"\\(.)", r"\1", text.strip()[1:-1])
        if ok != "true":
            raise RuntimeError(f"the shell did not run {script!r}: {text}")
        return json.loads(text) if text else None

    def windows(self):
        """(class, focused) of every window."""
        listed = self.eval("global.get_window_actors().map(a => "
                           "[a.meta_window.get_wm_class(), a.meta_window.has_focus()])")
        return [tuple(entry) for entry in listed]

    def wait_for_window(self, name, timeout=15):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if any(n == name for n, _ in self.windows()):
                return
            time.sleep(0.1)
        raise TimeoutError(f"no window {name} within {timeout} s:\n{self.compositor_log()}")

    def arrange(self, target, sender):
        """target fills the screen's left part with the focus and the pointer
        on it; the program's window goes to the right edge, away from it. The
        pointer is warped there once the windows have moved, and sender (the
        person's pointer) nudges it: a warp alone gives no window the pointer."""
        self.eval("""
          const now = global.get_current_time();
          global.get_window_actors().forEach(a => {
            const w = a.meta_window;
            if (w.get_wm_class() == "TARGET") {
              w.move_resize_frame(true, 0, 0, 900, 800);
              w.activate(now);
            } else if (w.get_wm_class() == "banmacro") {
              const r = w.get_frame_rect();
              w.move_frame(true, 1280 - r.width, 0);
            }
          });
          true""".replace("TARGET", target))
        time.sleep(0.3)
        self.eval("imports.gi.Clutter.get_default_backend().get_default_seat()"
                  ".warp_pointer(450, 400); true")
        sender.send("nudge")
