"""What the desktop tests read and drive through the X tools a person has at
hand (xprop, xwininfo, xdotool, ImageMagick's import), and a window manager
of Debian's started on the tests' private Xvfb."""

import ctypes
import ctypes.util
import os
import re
import select
import shutil
import subprocess
import tempfile
import threading
import time

from harness import waiting

WAIT = 10.0  # only catches hangs


def run(display, *command, timeout=WAIT):
    return subprocess.run(list(command), capture_output=True, text=True, timeout=timeout,
                          check=True, env={**os.environ, "DISPLAY": display}).stdout


_x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
for _name, _restype, _argtypes in [
        ("XOpenDisplay", ctypes.c_void_p, [ctypes.c_char_p]),
        ("XCloseDisplay", ctypes.c_int, [ctypes.c_void_p]),
        ("XDefaultRootWindow", ctypes.c_ulong, [ctypes.c_void_p]),
        ("XSelectInput", ctypes.c_int, [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]),
        ("XFlush", ctypes.c_int, [ctypes.c_void_p]),
        ("XPending", ctypes.c_int, [ctypes.c_void_p]),
        ("XNextEvent", ctypes.c_int, [ctypes.c_void_p, ctypes.c_void_p]),
        ("XConnectionNumber", ctypes.c_int, [ctypes.c_void_p])]:
    getattr(_x11, _name).restype = _restype
    getattr(_x11, _name).argtypes = _argtypes


class _WindowEvent(ctypes.Structure):
    """The common head of CreateNotify, ConfigureNotify and MapNotify; the
    geometry fields are read only for the first two."""
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("parent", ctypes.c_ulong),
                ("window", ctypes.c_ulong), ("x", ctypes.c_int), ("y", ctypes.c_int),
                ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int)]


class _AnyEvent(ctypes.Union):
    _fields_ = [("event", _WindowEvent), ("pad", ctypes.c_long * 24)]


CREATE_NOTIFY, MAP_NOTIFY, CONFIGURE_NOTIFY = 16, 19, 22
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19


class TopLevelHistory:
    """Every geometry each child of the root has had, as the server reports
    it (CreateNotify, ConfigureNotify), and when it was mapped: what a window
    manager's frames went through, however briefly."""

    def __init__(self, display):
        self._display = _x11.XOpenDisplay(display.encode())
        if not self._display:
            raise RuntimeError(f"cannot open display {display}")
        _x11.XSelectInput(self._display, _x11.XDefaultRootWindow(self._display),
                          SUBSTRUCTURE_NOTIFY_MASK)
        _x11.XFlush(self._display)
        self._events = []
        self._lock = threading.Lock()
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()

    def _read(self):
        fd = _x11.XConnectionNumber(self._display)
        event = _AnyEvent()
        while not self._stop.is_set():
            if not _x11.XPending(self._display):
                select.select([fd], [], [], 0.05)
                continue
            _x11.XNextEvent(self._display, ctypes.byref(event))
            e = event.event
            if e.type in (CREATE_NOTIFY, CONFIGURE_NOTIFY):
                b = e.border_width
                # ConfigureNotify names the window after the event window.
                window = e.window
                with self._lock:
                    self._events.append(("geometry", window,
                                         (e.x, e.y, e.width + 2 * b, e.height + 2 * b)))
            elif e.type == MAP_NOTIFY:
                with self._lock:
                    self._events.append(("mapped", e.window, None))

    def since_mapped(self, window):
        """The outer geometries of `window` from the moment it was first mapped:
        the one it had then, and every one after."""
        with self._lock:
            events = [(kind, g) for kind, w, g in self._events if w == window]
        seen, current = [], None
        for kind, g in events:
            if kind == "geometry":
                current = g
                if seen:
                    seen.append(g)
            elif not seen and current is not None:
                seen.append(current)
        return seen

    def stop(self):
        self._stop.set()
        self._thread.join(WAIT)
        _x11.XCloseDisplay(self._display)


def wait_until(predicate, timeout=WAIT, what="the condition"):
    return waiting.wait_until(predicate, timeout, what)


def prop(display, window, name, form=None):
    """One property as xprop prints it, the name and '=' left off; None when unset."""
    command = ["xprop", "-id", str(window)]
    if form:
        command += ["-f", name, form]
    out = run(display, *command, name).strip()
    if "not found" in out or "no such atom" in out:
        return None
    return out.split("=", 1)[1].strip() if "=" in out else out.split(":", 1)[1].strip()


def root_prop(display, name):
    out = run(display, "xprop", "-root", name).strip()
    if "not found" in out or "no such atom" in out:
        return None
    return out.split("=", 1)[-1].split("#")[-1].strip()


def window_info(display, window):
    info = run(display, "xwininfo", "-id", str(window))
    fields = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line)
    return {k: v.strip() for k, v in fields.items()}


def geometry(display, window):
    """x, y, width and height on the screen, its border included."""
    f = window_info(display, window)
    border = int(f["Border width"])
    return (int(f["Absolute upper-left X"]) - border, int(f["Absolute upper-left Y"]) - border,
            int(f["Width"]) + 2 * border, int(f["Height"]) + 2 * border)


def settled_geometry(display, window, quiet=0.2, timeout=WAIT):
    """The geometry of `window`'s frame once it has not changed for `quiet`
    seconds: Openbox animates minimising and restoring, the frame shrinking
    and growing."""
    deadline = time.monotonic() + timeout
    last, since = None, time.monotonic()
    while True:
        now = geometry(display, top_level(display, window))
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= quiet:
            return now
        if time.monotonic() > deadline:
            raise TimeoutError(f"the frame kept changing for {timeout} s, last {now}")
        time.sleep(0.02)


def top_level(display, window):
    """The child of the root that holds `window`: a window manager's frame."""
    while True:
        tree = run(display, "xwininfo", "-tree", "-id", str(window))
        root = int(re.search(r"Root window id: (0x[0-9a-f]+)", tree).group(1), 16)
        parent = int(re.search(r"Parent window id: (0x[0-9a-f]+)", tree).group(1), 16)
        if parent == root:
            return window
        window = parent


def descendants(display, window):
    """(id, x, y, width, height) on the screen of each window inside `window`."""
    tree = run(display, "xwininfo", "-tree", "-id", str(window))
    found = []
    for match in re.finditer(r"^\s+(0x[0-9a-f]+) .*?(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)",
                             tree, re.M):
        found.append((int(match.group(1), 16), int(match.group(4)), int(match.group(5)),
                      int(match.group(2)), int(match.group(3))))
    return found


def is_viewable(display, window):
    return window_info(display, window).get("Map State") == "IsViewable"


def screenshot(display, path, rect):
    """The screen's pixels in rect (x, y, width, height) to a PNG; returns them
    as rows of (r, g, b)."""
    x, y, w, h = rect
    run(display, "import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", str(path),
        timeout=60)
    return rgb_rows(path)


def rgb_rows(path, channels="rgb"):
    """An image's pixels as rows of tuples, one value a channel."""
    raw = subprocess.run(["convert", str(path), "-depth", "8", f"{channels}:-"],
                         capture_output=True, check=True, timeout=60).stdout
    size = subprocess.run(["identify", "-format", "%w %h", str(path)], capture_output=True,
                          text=True, check=True, timeout=60).stdout.split()
    w, h, n = int(size[0]), int(size[1]), len(channels)
    return [[tuple(raw[(r * w + c) * n:(r * w + c) * n + n]) for c in range(w)] for r in range(h)]


def _framed_probe(display, timeout):
    """True once a window manager has put a frame around a new window. A
    window mapped while a manager is still starting may be left unframed, so
    each probe window has a short while before the next one is tried."""
    env = {**os.environ, "DISPLAY": display}
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        probe = subprocess.Popen(["xmessage", "-name", "wmprobe", "probe"],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        try:
            def framed():
                found = subprocess.run(["xdotool", "search", "--classname", "wmprobe"],
                                       capture_output=True, text=True, timeout=WAIT,
                                       env=env).stdout.split()
                return any(top_level(display, int(w)) != int(w) for w in found)
            try:
                return wait_until(framed, timeout=2.0, what="a frame around a probe window")
            except TimeoutError:
                continue
        finally:
            probe.kill()
            probe.wait()
    raise TimeoutError(f"no frame around a probe window within {timeout} s")


class WindowManager:
    """openbox or fluxbox on `display`, with a fresh home so that no user
    configuration reaches it; ready once it has put a frame around a probe
    window, as a manager that has long been running would at once."""

    def __init__(self, name, display):
        self.name = name
        self._home = tempfile.mkdtemp(prefix=f"{name}-home-")
        self.process = subprocess.Popen(
            [name], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            env={**os.environ, "DISPLAY": display, "HOME": self._home,
                 "XDG_CONFIG_HOME": os.path.join(self._home, ".config")})
        try:
            wait_until(lambda: self.process.poll() is not None
                       or root_prop(display, "_NET_SUPPORTING_WM_CHECK"),
                       what=f"{name} to start")
            if self.process.poll() is not None:
                raise RuntimeError(f"{name} exited with status {self.process.returncode}")
            _framed_probe(display, WAIT)
        except BaseException:
            self.stop()
            raise

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self._home, ignore_errors=True)
