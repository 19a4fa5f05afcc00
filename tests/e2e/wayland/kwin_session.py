"""A headless KWin (kwin_wayland --virtual) of the tests' own, with XWayland
and a session bus of its own, and what runs in it.

KWin and its clients run as root in a private namespace (private_session).
KWin offers its fake
input only to programs whose desktop file, in the session's
XDG_DATA_HOME, allows it: allow() writes one.
"""

import os
import shutil
import time

import private_session

NAMESPACE_SCRIPT = r"""
exec env -i PATH=/usr/bin:/bin HOME="$RD" XDG_RUNTIME_DIR="$RD" XDG_DATA_HOME="$RD/data" \
  LANG=C.UTF-8 QT_LOGGING_RULES=kwin_scripting.debug=true dbus-run-session -- sh -c \
  'echo "$DBUS_SESSION_BUS_ADDRESS" > "$XDG_RUNTIME_DIR/bus.tmp" &&
   mv "$XDG_RUNTIME_DIR/bus.tmp" "$XDG_RUNTIME_DIR/bus" &&
   exec "$XDG_RUNTIME_DIR/kwin_wayland" --virtual --width 1280 --height 800 --xwayland \
     --socket wayland-kwin'
"""


def unavailable():
    """Why this machine cannot run the session, or None."""
    return private_session.unavailable(("kwin_wayland", "dbus-run-session", "gdbus"))


class KwinSession(private_session.BusSession):
    """Start with start(); end with close()."""

    def __init__(self):
        super().__init__("banmacro-kwin-")
        os.makedirs(os.path.join(self.runtime, "data", "applications"))
        # A plain copy: the packaged binary's file capability may be refused
        # in a container. Its Qt platform plugin wants the name kept.
        shutil.copy(shutil.which("kwin_wayland"), os.path.join(self.runtime, "kwin_wayland"))
        self.wayland_display = "wayland-kwin"

    def allow(self, program):
        """KWin's fake input for program, by its desktop file."""
        program = self.staged(program)
        name = os.path.basename(program)
        with open(os.path.join(self.runtime, "data", "applications", name + ".desktop"),
                  "w") as entry:
            entry.write("[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" +
                        program + "\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n")

    def start(self):
        self.launch(NAMESPACE_SCRIPT, {})

        self.wait_until_up(lambda: (self.bus_and_displays_up() and
                                    self.has_name("org.kde.kglobalaccel")), 30, "kwin")

    def environment(self):
        return {"PATH": "/usr/bin:/bin", "HOME": self.runtime, "XDG_RUNTIME_DIR": self.runtime,
                "XDG_DATA_HOME": os.path.join(self.runtime, "data"),
                "WAYLAND_DISPLAY": self.wayland_display, "DISPLAY": self.x_display,
                "DBUS_SESSION_BUS_ADDRESS": self.bus, "XDG_CURRENT_DESKTOP": "KDE",
                "LANG": "C.UTF-8"}

    def kglobalaccel(self, method, *arguments):
        return self.gdbus("call", "-d", "org.kde.kglobalaccel", "-o", "/kglobalaccel", "-m",
                          "org.kde.KGlobalAccel." + method, *arguments)

    def run_script(self, text):
        """A KWin script, run once and unloaded."""
        path = os.path.join(self.runtime, "script.js")
        with open(path, "w") as script:
            script.write(text)
        self.gdbus("call", "-d", "org.kde.KWin", "-o", "/Scripting", "-m",
                   "org.kde.kwin.Scripting.loadScript", path, "banmacro-tests")
        self.gdbus("call", "-d", "org.kde.KWin", "-o", "/Scripting", "-m",
                   "org.kde.kwin.Scripting.start")
        self.gdbus("call", "-d", "org.kde.KWin", "-o", "/Scripting", "-m",
                   "org.kde.kwin.Scripting.unloadScript", "banmacro-tests")

    def window_classes(self):
        """The resource class of every window, through the log a script leaves."""
        return self._script_answer("workspace.clientList()"
                                   ".map(function (c) { return c.resourceClass; }).join(\",\")"
                                   ).split(",")

    def active_class(self):
        """The resource class of the window with the focus, or ""."""
        return self._script_answer("(workspace.activeClient ? "
                                   "workspace.activeClient.resourceClass : \"\")")

    def _script_answer(self, expression):
        """What a script's expression gives, through the log it leaves."""
        marker = f"banmacro-answer-{time.monotonic_ns()}"
        self.run_script('print("' + marker + ' " + ' + expression + ');\n')
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            for line in self.compositor_log().splitlines():
                if marker in line:
                    return line.split(marker, 1)[1].strip()
            time.sleep(0.05)
        return ""

    def wait_for_window(self, name, timeout=15):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if name in self.window_classes():
                return
            time.sleep(0.1)
        raise TimeoutError(f"no window {name} within {timeout} s:\n{self.compositor_log()}")
