"""A headless sway of the tests' own, with XWayland and a session bus of
its own, and what runs in it.

Sway refuses to run as root: it runs as an unprivileged user (nobody), with
an XDG_RUNTIME_DIR that user owns, in a private namespace (private_session);
its clients join it as the same user. The bus starts the accessibility bus
when a client first asks for it, as a desktop session's does.
"""

import glob
import json
import os
import pwd
import socket
import struct
import subprocess
import time

import private_session
from harness import processes

USER = "nobody"

NAMESPACE_SCRIPT = r"""
exec setpriv --reuid="$RUN_UID" --regid="$RUN_GID" --clear-groups env -i \
  PATH=/usr/bin:/bin HOME="$RD" XDG_RUNTIME_DIR="$RD" WLR_BACKENDS=headless \
  WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman dbus-run-session -- sh -c \
  'echo "$DBUS_SESSION_BUS_ADDRESS" > "$XDG_RUNTIME_DIR/bus.tmp" &&
   mv "$XDG_RUNTIME_DIR/bus.tmp" "$XDG_RUNTIME_DIR/bus" &&
   exec sway -c "$XDG_RUNTIME_DIR/config"'
"""


def unavailable():
    """Why this machine cannot run the session, or None."""
    return private_session.unavailable(("sway", "setpriv", "dbus-run-session", "gdbus"))


def ipc_message(sock, kind, payload=""):
    """One i3-ipc request on sock and its reply, decoded."""
    body = payload.encode()
    sock.sendall(b"i3-ipc" + struct.pack("=II", len(body), kind) + body)
    header = _read_exactly(sock, 14)
    length, _ = struct.unpack("=II", header[6:])
    return json.loads(_read_exactly(sock, length))


def _read_exactly(sock, count):
    data = b""
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            raise RuntimeError("sway closed its IPC socket")
        data += chunk
    return data


class SwaySession(private_session.BusSession):
    """Start with start(config_lines); end with close()."""

    def __init__(self):
        super().__init__("banmacro-sway-")
        self.user = pwd.getpwnam(USER)
        os.chown(self.runtime, self.user.pw_uid, self.user.pw_gid)

    def start(self, config_lines=()):
        with open(os.path.join(self.runtime, "config"), "w") as config:
            config.write("xwayland enable\n")
            for line in config_lines:
                config.write(line.replace("$RUNTIME", self.runtime) + "\n")
        self.launch(NAMESPACE_SCRIPT, {"RUN_UID": str(self.user.pw_uid),
                                       "RUN_GID": str(self.user.pw_gid)})

        def ready():
            sockets = glob.glob(os.path.join(self.runtime, "sway-ipc.*.sock"))
            displays = [p for p in glob.glob(os.path.join(self.runtime, "wayland-*"))
                        if not p.endswith(".lock")]
            if not (sockets and displays):
                return False
            self.swaysock = sockets[0]
            self.wayland_display = os.path.basename(displays[0])
            return self.bus_and_displays_up()
        self.wait_until_up(ready, 20, "sway")

    def client_user(self):
        return [f"--reuid={self.user.pw_uid}", f"--regid={self.user.pw_gid}", "--clear-groups"]

    def environment(self):
        return {"PATH": "/usr/bin:/bin", "HOME": self.runtime, "XDG_RUNTIME_DIR": self.runtime,
                "WAYLAND_DISPLAY": self.wayland_display, "SWAYSOCK": self.swaysock,
                "DISPLAY": self.x_display, "DBUS_SESSION_BUS_ADDRESS": self.bus,
                "LANG": "C.UTF-8"}

    def ipc(self, kind, payload=""):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as sock:
            sock.settimeout(5)
            sock.connect(self.swaysock)
            return ipc_message(sock, kind, payload)

    def command(self, text):
        replies = self.ipc(0, text)
        if not all(reply.get("success") for reply in replies):
            raise RuntimeError(f"sway refused {text!r}: {replies}")

    def windows(self):
        """(app_id or X class, focused) of every window in the tree."""
        found = []

        def walk(node):
            if node.get("type") in ("con", "floating_con") and node.get("pid"):
                name = node.get("app_id") or node.get("window_properties", {}).get("class")
                found.append((name, node.get("focused")))
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(self.ipc(4))
        return found

    def urgent(self, name):
        """Whether the window of that app id or X class is marked urgent."""
        found = []

        def walk(node):
            window_name = node.get("app_id") or node.get("window_properties", {}).get("class")
            if window_name == name and node.get("urgent"):
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(self.ipc(4))
        return bool(found)

    def wait_for_window(self, name, timeout=15):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if any(n == name for n, _ in self.windows()):
                return
            time.sleep(0.05)
        raise TimeoutError(f"no window {name} within {timeout} s")


class InputSender:
    """The tests' own keyboard (wayland_input_sender), for the person's keys."""

    def __init__(self, session, program):
        self.process = session.spawn([program], stdin=subprocess.PIPE)
        self.lines = processes.Lines(self.process.stdout)
        if self.lines.next(10, "the input sender's start") != "ready":
            raise RuntimeError("the input sender did not start")

    def send(self, command):
        self.process.stdin.write((command + "\n").encode())
        self.process.stdin.flush()
        answer = self.lines.next(10, f"the answer to {command!r}")
        if answer != "ok":
            raise RuntimeError(f"{command!r}: {answer}")

    def press(self, code):
        self.send(f"key {code}")
