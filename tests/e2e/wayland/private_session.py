"""A compositor of the tests' own in a private mount and network namespace
whose /tmp is its own, so that the XWayland it starts cannot meet other
tests' X servers by display number or abstract socket. Its clients join
that namespace (nsenter). The runtime directory is bound back into the
private /tmp at its own path, so the tests reach its sockets from outside
as well."""

import os
import shutil
import signal
import subprocess
import tempfile
import time

from harness import processes

# The start of the namespace's shell script, with the runtime directory in
# $RD; the compositor's own lines follow.
PRIVATE_TMP = r"""
set -e
mount --bind "$RD" /mnt
mount -t tmpfs tmpfs /tmp
mkdir -m 1777 /tmp/.X11-unix
mkdir -p "$RD"
mount --move /mnt "$RD"
"""


def unavailable(tools):
    """Why this machine cannot run such a session with these tools, or None."""
    if os.geteuid() != 0:
        return "a private mount namespace needs root"
    for tool in tools + ("Xwayland", "unshare", "nsenter"):
        if shutil.which(tool) is None:
            return f"{tool} is not installed (tools/install-deps linux-package)"
    if not os.path.isdir("/mnt"):
        return "no /mnt to stage the runtime directory on"
    probe = subprocess.run(["unshare", "-m", "-n", "true"], capture_output=True)
    if probe.returncode != 0:
        return "unshare is refused here: " + probe.stderr.decode().strip()
    return None


class PrivateSession:
    """A subclass starts the compositor with launch() and says its clients'
    environment(); close() ends it all."""

    def __init__(self, prefix):
        self.runtime = tempfile.mkdtemp(prefix=prefix)
        os.chmod(self.runtime, 0o700)
        self.compositor = None
        self.log = open(os.path.join(self.runtime, "compositor.log"), "wb")
        self.children = []

    def launch(self, script, env):
        # Every exec keeps the pid: its namespaces are the ones to join. A
        # process group of its own, so that what it starts (a bus, the
        # compositor under it, XWayland) ends with it.
        self.compositor = subprocess.Popen(
            ["unshare", "-m", "-n", "--propagation", "private", "sh", "-c",
             PRIVATE_TMP + script],
            env=dict(os.environ, RD=self.runtime, **env), stdout=self.log,
            stderr=subprocess.STDOUT, start_new_session=True)

    def client_user(self):
        """setpriv's arguments for the user the clients run as; none: root."""
        return []

    def enter(self):
        command = ["nsenter", "-t", str(self.compositor.pid), "-m", "-n"]
        user = self.client_user()
        return command + (["setpriv"] + user if user else [])

    def x_displays(self):
        listing = subprocess.run(self.enter() + ["ls", "/tmp/.X11-unix"], capture_output=True)
        return sorted(listing.stdout.decode().split())

    def process_named(self, name):
        """The pid of the process called name (its comm) that the compositor's
        launch started, itself included."""
        children = {}
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/stat") as stat:
                    parent = int(stat.read().rsplit(")", 1)[1].split()[1])
            except OSError:
                continue
            children.setdefault(parent, []).append(int(pid))
        pending = [self.compositor.pid]
        while pending:
            pid = pending.pop()
            try:
                with open(f"/proc/{pid}/comm") as comm:
                    if comm.read().strip() == name:
                        return pid
            except OSError:
                pass
            pending += children.get(pid, [])
        raise LookupError(f"no process {name} in the session")

    def compositor_log(self):
        self.log.flush()
        with open(self.log.name, errors="replace") as log:
            return log.read()[-4000:]

    def wait_until_up(self, ready, timeout, name):
        """Polls ready() until it holds; fails if the compositor ends first."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.compositor.poll() is not None:
                raise RuntimeError(f"{name} ended at start:\n" + self.compositor_log())
            if ready():
                return
            time.sleep(0.1)
        raise TimeoutError(f"{name} did not come up within {timeout} s:\n" +
                           self.compositor_log())

    def environment(self):
        raise NotImplementedError

    def _signal_group(self, number):
        try:
            os.killpg(self.compositor.pid, number)
        except ProcessLookupError:
            pass

    def staged(self, program):
        """Where a client runs program from: a program of the build's is
        copied into the runtime directory, as the namespace's own /tmp hides
        a build under /tmp, and the clients' user may not reach into the
        build's folders."""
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
        """A client of the session, in its namespace."""
        argv = [self.staged(argv[0])] + list(argv[1:])
        env = self.environment()
        env.update(self._sanitizer_options())
        env.update(extra_env or {})
        command = self.enter() + ["env", "-i"] + [f"{k}={v}" for k, v in env.items()] + argv
        process = subprocess.Popen(command, stdin=stdin, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        self.children.append(process)
        return process

    def _sanitizer_options(self):
        """ThreadSanitizer's options of the tests' own environment, for a
        build made with it, their suppressions staged where the clients
        reach them."""
        options = os.environ.get("TSAN_OPTIONS")
        if not options:
            return {}
        words = []
        for word in options.split():
            name, _, value = word.partition("=")
            words.append(f"suppressions={self.staged(value)}" if name == "suppressions"
                         else word)
        return {"TSAN_OPTIONS": " ".join(words)}

    def close(self):
        for child in reversed(self.children):
            processes.stop(child)
        if self.compositor is not None:
            self._signal_group(signal.SIGTERM)
            processes.stop(self.compositor)
            self._signal_group(signal.SIGKILL)
        self.log.close()
        shutil.rmtree(self.runtime, ignore_errors=True)


class BusSession(PrivateSession):
    """A session whose compositor runs inside a session bus of its own that
    writes the bus's address to $RD/bus: KWin's and GNOME's."""

    def bus_and_displays_up(self):
        """Whether the bus, XWayland and the Wayland socket are there; once
        they are, self.bus and self.x_display name them."""
        bus = os.path.join(self.runtime, "bus")
        x_displays = self.x_displays()
        if not (os.path.exists(bus) and x_displays and
                os.path.exists(os.path.join(self.runtime, self.wayland_display))):
            return False
        with open(bus) as address:
            self.bus = address.read().strip()
        self.x_display = ":" + x_displays[0][1:]
        return True

    def run(self, argv, check=True):
        """A command in the session, to its end; its output."""
        env = self.environment()
        command = self.enter() + ["env", "-i"] + [f"{k}={v}" for k, v in env.items()] + argv
        run = subprocess.run(command, capture_output=True, text=True, timeout=15)
        if check and run.returncode != 0:
            raise RuntimeError(f"{argv}: {run.stderr}")
        return run.stdout

    def gdbus(self, *arguments, check=True):
        """gdbus on the session's bus: its command, then its arguments."""
        return self.run(["gdbus", arguments[0], "--session", *arguments[1:]], check=check)

    def has_name(self, name):
        reply = self.gdbus("call", "-d", "org.freedesktop.DBus", "-o", "/org/freedesktop/DBus",
                           "-m", "org.freedesktop.DBus.NameHasOwner", name, check=False)
        return reply.strip() == "(true,)"
