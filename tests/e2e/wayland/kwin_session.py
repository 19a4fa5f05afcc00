"""A headless KWin (kwin_wayland --virtual) of the tests' own, with XWayland
and a session bus of its own, and what runs in it.

KWin runs in a private mount namespace whose /tmp is its own, so that
XWayland's display number and its abstract socket cannot meet other tests'
X servers; its clients join that namespace (nsenter). The runtime directory
is bound back into the private /tmp at its own path. KWin offers its fake
input only to programs whose desktop file, in the session's
XDG_DATA_HOME, allows it: allow() writes one.
"""

import os
import shutil
import subprocess
import tempfile
import time

from harness import processes

NAMESPACE_SCRIPT = r"""
set -e
mount --bind "$RD" /mnt
mount -t tmpfs tmpfs /tmp
mkdir -m 1777 /tmp/.X11-unix
mkdir -p "$RD"
mount --move /mnt "$RD"
exec env -i PATH=/usr/bin:/bin HOME="$RD" XDG_RUNTIME_DIR="$RD" XDG_DATA_HOME="$RD/data" \
  LANG=C.UTF-8 QT_LOGGING_RULES=kwin_scripting.debug=true dbus-run-session -- sh -c \
  'echo "$DBUS_SESSION_BUS_ADDRESS" > "$XDG_RUNTIME_DIR/bus.tmp" &&
   mv "$XDG_RUNTIME_DIR/bus.tmp" "$XDG_RUNTIME_DIR/bus" &&
   exec "$XDG_RUNTIME_DIR/kwin_wayland" --virtual --width 1280 --height 800 --xwayland \
     --socket wayland-kwin'
"""


def unavailable():
    """Why this machine cannot run the session, or None."""
    if os.geteuid() != 0:
        return "a private mount namespace needs root"
    for tool in ("kwin_wayland", "Xwayland", "dbus-run-session", "gdbus", "unshare", "nsenter"):
        if shutil.which(tool) is None:
            return f"{tool} is not installed (tools/install-deps linux-package)"
    if not os.path.isdir("/mnt"):
        return "no /mnt to stage the runtime directory on"
    probe = subprocess.run(["unshare", "-m", "-n", "true"], capture_output=True)
    if probe.returncode != 0:
        return "unshare is refused here: " + probe.stderr.decode().strip()
    return None


class KwinSession:
    """Start with start(); end with close()."""

    def __init__(self):
        self.runtime = tempfile.mkdtemp(prefix="banmacro-kwin-")
        os.chmod(self.runtime, 0o700)
        os.makedirs(os.path.join(self.runtime, "data", "applications"))
        # A plain copy: the packaged binary's file capability may be refused
        # in a container. Its Qt platform plugin wants the name kept.
        shutil.copy(shutil.which("kwin_wayland"), os.path.join(self.runtime, "kwin_wayland"))
        self.kwin = None
        self.log = open(os.path.join(self.runtime, "kwin.log"), "wb")
        self.children = []
        self.wayland_display = "wayland-kwin"

    def allow(self, program):
        """KWin's fake input for program, by its desktop file."""
        name = os.path.basename(program)
        with open(os.path.join(self.runtime, "data", "applications", name + ".desktop"),
                  "w") as entry:
            entry.write("[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" +
                        program + "\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n")

    def start(self):
        env = dict(os.environ, RD=self.runtime)
        self.kwin = subprocess.Popen(
            ["unshare", "-m", "-n", "--propagation", "private", "sh", "-c", NAMESPACE_SCRIPT],
            env=env, stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if self.kwin.poll() is not None:
                raise RuntimeError("kwin ended at start:\n" + self.kwin_log())
            bus = os.path.join(self.runtime, "bus")
            socket = os.path.join(self.runtime, self.wayland_display)
            x_displays = self._x_displays()
            if os.path.exists(bus) and os.path.exists(socket) and x_displays:
                with open(bus) as address:
                    self.bus = address.read().strip()
                self.x_display = ":" + x_displays[0][1:]
                if self._has_name("org.kde.kglobalaccel"):
                    return
            time.sleep(0.1)
        raise TimeoutError("kwin did not come up within 30 s:\n" + self.kwin_log())

    def _x_displays(self):
        listing = subprocess.run(self._enter() + ["ls", "/tmp/.X11-unix"], capture_output=True)
        return sorted(listing.stdout.decode().split())

    def _enter(self):
        return ["nsenter", "-t", str(self.kwin.pid), "-m", "-n"]

    def _has_name(self, name):
        reply = self.gdbus("call", "-d", "org.freedesktop.DBus", "-o", "/org/freedesktop/DBus",
                           "-m", "org.freedesktop.DBus.NameHasOwner", name, check=False)
        return reply.strip() == "(true,)"

    def kwin_log(self):
        self.log.flush()
        with open(self.log.name, errors="replace") as log:
            return log.read()[-4000:]

    def environment(self):
        return {"PATH": "/usr/bin:/bin", "HOME": self.runtime, "XDG_RUNTIME_DIR": self.runtime,
                "XDG_DATA_HOME": os.path.join(self.runtime, "data"),
                "WAYLAND_DISPLAY": self.wayland_display, "DISPLAY": self.x_display,
                "DBUS_SESSION_BUS_ADDRESS": self.bus, "XDG_CURRENT_DESKTOP": "KDE",
                "LANG": "C.UTF-8"}

    def spawn(self, argv, extra_env=None, stdin=None):
        """A client of the session, in its namespace."""
        env = self.environment()
        env.update(extra_env or {})
        command = self._enter() + ["env", "-i"] + [f"{k}={v}" for k, v in env.items()] + argv
        process = subprocess.Popen(command, stdin=stdin, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        self.children.append(process)
        return process

    def gdbus(self, *arguments, check=True):
        """gdbus on the session's bus; its answer."""
        command = self._enter() + ["env", "DBUS_SESSION_BUS_ADDRESS=" + self.bus,
                                   "gdbus"] + list(arguments[:1]) + ["--session"] + \
            list(arguments[1:])
        run = subprocess.run(command, capture_output=True, text=True, timeout=15)
        if check and run.returncode != 0:
            raise RuntimeError(f"gdbus {arguments}: {run.stderr}")
        return run.stdout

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
        marker = f"banmacro-windows-{time.monotonic_ns()}"
        self.run_script('print("' + marker + ' " + workspace.clientList()'
                        '.map(function (c) { return c.resourceClass; }).join(","));\n')
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            for line in self.kwin_log().splitlines():
                if marker in line:
                    return line.split(marker, 1)[1].strip().split(",")
            time.sleep(0.05)
        return []

    def wait_for_window(self, name, timeout=15):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if name in self.window_classes():
                return
            time.sleep(0.1)
        raise TimeoutError(f"no window {name} within {timeout} s:\n{self.kwin_log()}")

    def close(self):
        for child in reversed(self.children):
            processes.stop(child)
        processes.stop(self.kwin)
        self.log.close()
        shutil.rmtree(self.runtime, ignore_errors=True)
