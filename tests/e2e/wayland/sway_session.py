"""A headless sway of the tests' own, with XWayland, and what runs in it.

Sway refuses to run as root: it runs as an unprivileged user (nobody), with
an XDG_RUNTIME_DIR that user owns, in a private mount and network namespace
whose /tmp is its own, so that XWayland's display number and its abstract
socket cannot meet other tests' X servers. Its clients join that namespace
(nsenter) as the same user. The runtime directory is bound back into the
private /tmp at its own path, so the tests reach the Wayland and IPC
sockets from outside as well.
"""

import glob
import json
import os
import pwd
import shutil
import socket
import struct
import subprocess
import tempfile
import time

from harness import processes

USER = "nobody"

NAMESPACE_SCRIPT = r"""
set -e
mount --bind "$RD" /mnt
mount -t tmpfs tmpfs /tmp
mkdir -m 1777 /tmp/.X11-unix
mkdir -p "$RD"
mount --move /mnt "$RD"
exec setpriv --reuid="$RUN_UID" --regid="$RUN_GID" --clear-groups env -i \
  PATH=/usr/bin:/bin HOME="$RD" XDG_RUNTIME_DIR="$RD" WLR_BACKENDS=headless \
  WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman sway -c "$RD/config"
"""


def unavailable():
    """Why this machine cannot run the session, or None."""
    if os.geteuid() != 0:
        return "a private mount namespace and setpriv need root"
    for tool in ("sway", "Xwayland", "unshare", "nsenter", "setpriv"):
        if shutil.which(tool) is None:
            return f"{tool} is not installed (tools/install-deps linux-package)"
    if not os.path.isdir("/mnt"):
        return "no /mnt to stage the runtime directory on"
    probe = subprocess.run(["unshare", "-m", "-n", "true"], capture_output=True)
    if probe.returncode != 0:
        return "unshare is refused here: " + probe.stderr.decode().strip()
    return None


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


class SwaySession:
    """Start with start(config_lines); end with close()."""

    def __init__(self):
        self.user = pwd.getpwnam(USER)
        self.runtime = tempfile.mkdtemp(prefix="banmacro-sway-")
        os.chown(self.runtime, self.user.pw_uid, self.user.pw_gid)
        os.chmod(self.runtime, 0o700)
        self.sway = None
        self.log = open(os.path.join(self.runtime, "sway.log"), "wb")
        self.children = []

    def start(self, config_lines=()):
        with open(os.path.join(self.runtime, "config"), "w") as config:
            config.write("xwayland enable\n")
            for line in config_lines:
                config.write(line.replace("$RUNTIME", self.runtime) + "\n")
        env = dict(os.environ, RD=self.runtime, RUN_UID=str(self.user.pw_uid),
                   RUN_GID=str(self.user.pw_gid))
        # Every exec keeps the pid: it is sway's, and its namespaces are the ones to join.
        self.sway = subprocess.Popen(
            ["unshare", "-m", "-n", "--propagation", "private", "sh", "-c", NAMESPACE_SCRIPT],
            env=env, stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if self.sway.poll() is not None:
                raise RuntimeError("sway ended at start:\n" + self.sway_log())
            sockets = glob.glob(os.path.join(self.runtime, "sway-ipc.*.sock"))
            displays = [p for p in glob.glob(os.path.join(self.runtime, "wayland-*"))
                        if not p.endswith(".lock")]
            x_displays = self._x_displays()
            if sockets and displays and x_displays:
                self.swaysock = sockets[0]
                self.wayland_display = os.path.basename(displays[0])
                self.x_display = ":" + x_displays[0][1:]
                return
            time.sleep(0.1)
        raise TimeoutError("sway did not come up within 20 s:\n" + self.sway_log())

    def _x_displays(self):
        listing = subprocess.run(self._enter() + ["ls", "/tmp/.X11-unix"], capture_output=True)
        return sorted(listing.stdout.decode().split())

    def _enter(self):
        return ["nsenter", "-t", str(self.sway.pid), "-m", "-n", "setpriv",
                f"--reuid={self.user.pw_uid}", f"--regid={self.user.pw_gid}", "--clear-groups"]

    def sway_log(self):
        self.log.flush()
        with open(self.log.name, errors="replace") as log:
            return log.read()[-4000:]

    def _staged(self, program):
        """A program of the build's, copied into the runtime directory: the
        namespace's own /tmp hides a build under /tmp, and the session's
        user may not reach into the build's folders."""
        if not os.path.isabs(program) or program.startswith("/usr/"):
            return program
        folder = os.path.join(self.runtime, "bin")
        os.makedirs(folder, mode=0o755, exist_ok=True)
        staged = os.path.join(folder, os.path.basename(program))
        if not os.path.exists(staged):
            shutil.copy2(program, staged)
            os.chmod(staged, 0o755)
        return staged

    def spawn(self, argv, extra_env=None, stdin=None):
        """A client of the session, as its user, in its namespace."""
        argv = [self._staged(argv[0])] + list(argv[1:])
        env = {"PATH": "/usr/bin:/bin", "HOME": self.runtime, "XDG_RUNTIME_DIR": self.runtime,
               "WAYLAND_DISPLAY": self.wayland_display, "SWAYSOCK": self.swaysock,
               "DISPLAY": self.x_display, "LANG": "C.UTF-8"}
        env.update(extra_env or {})
        command = self._enter() + ["env", "-i"] + [f"{k}={v}" for k, v in env.items()] + argv
        process = subprocess.Popen(command, stdin=stdin, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        self.children.append(process)
        return process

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

    def wait_for_window(self, name, timeout=15):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if any(n == name for n, _ in self.windows()):
                return
            time.sleep(0.05)
        raise TimeoutError(f"no window {name} within {timeout} s")

    def close(self):
        for child in reversed(self.children):
            processes.stop(child)
        processes.stop(self.sway)
        self.log.close()
        shutil.rmtree(self.runtime, ignore_errors=True)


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
