"""What the gesture meets in real use: a window manager, windows with context
menus (x11_menu_target) and real editors from Debian, on a private Xvfb.
"""

import functools
import os
import pathlib
import shutil
import subprocess
import tempfile
import time

import desktop_tools
from harness import processes
from harness.menu_target import LineTarget
from harness.waiting import wait_until
from harness.x11_session import START_TIMEOUT, Program
from harness.xlib_client import XClient
from harness.xvfb import Xvfb


def window_origin(display, window):
    """Where a window's top-left corner is on the root, as the server has it
    now (a window manager may have moved it, and holds it in its frame)."""
    x, y, _, _ = desktop_tools.geometry(display, window)
    return x, y


class WindowManager:
    """Openbox with its default configuration, managing the display."""

    def __init__(self, display, home):
        self.display = display
        self.process = subprocess.Popen(
            ["openbox"], env={**os.environ, "DISPLAY": display, "HOME": home,
                              "XDG_CONFIG_HOME": os.path.join(home, ".config")},
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(self._running, START_TIMEOUT, "the window manager")

    def _running(self):
        if self.process.poll() is not None:
            raise RuntimeError("openbox ended at start")
        out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                             env={**os.environ, "DISPLAY": self.display},
                             capture_output=True, text=True, timeout=10).stdout
        return "window id" in out

    def stop(self):
        processes.stop(self.process, gently=False)


def session_env(display, home):
    """The environment of a real application in a home of its own."""
    return {**os.environ, "DISPLAY": display, "HOME": home, "LANG": "C.UTF-8",
            "XDG_CONFIG_HOME": os.path.join(home, ".config"), "XDG_RUNTIME_DIR": home,
            "NO_AT_BRIDGE": "1"}


def visible_windows(env, pid):
    """The titles of a process's visible top-level windows, sorted."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], env=env,
                           capture_output=True, text=True, timeout=10).stdout.split()
    return sorted(subprocess.run(["xdotool", "getwindowname", window], env=env,
                                 capture_output=True, text=True, timeout=10).stdout.strip()
                  for window in found)


@functools.cache
def swing_classes(source):
    """SwingMenuTarget compiled with the JDK from Debian, once per run."""
    folder = tempfile.mkdtemp(prefix="swing-target-")
    subprocess.run(["javac", "-d", folder, source], check=True, timeout=120)
    return folder


class SwingTarget(LineTarget):
    """The Java Swing window of SwingMenuTarget; "dialog" makes its last
    item open a confirmation dialog."""

    def __init__(self, source, display, home, mode):
        env = session_env(display, home)
        super().__init__(["java", "-cp", swing_classes(source), "SwingMenuTarget", mode], env)
        self.next_line(START_TIMEOUT * 3)  # ready: a Java start takes a while
        found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                                "swing-target"], env=env, capture_output=True, text=True,
                               timeout=START_TIMEOUT).stdout.split()
        self.window = int(found[-1])
        self.x, self.y = window_origin(display, self.window)

    def text_point(self):
        return self.x + 200, self.y + 150


class QtPlainWindow(LineTarget):
    """qt_plain_window: a Qt window with no context menu."""

    def __init__(self, executable, display):
        super().__init__([executable], {**os.environ, "DISPLAY": display})
        fields = self.next_line(START_TIMEOUT).split()
        self.window = int(fields[1])

    def centre(self, display):
        x, y = window_origin(display, self.window)
        return x + 200, y + 150


class FileManager:
    """PCManFM (GTK) showing a folder with one file, in a home of its own.
    The last item of its folder's context menu is Folder Properties, which
    opens a dialog whose OK takes Enter."""

    def __init__(self, display, home):
        folder = pathlib.Path(home) / "folder"
        folder.mkdir()
        (folder / "notes.txt").write_text("notes\n")
        self.env = session_env(display, home)
        self.process = subprocess.Popen(["pcmanfm", str(folder)], env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid",
                                str(self.process.pid)], env=self.env, capture_output=True,
                               text=True, timeout=START_TIMEOUT).stdout.split()
        self.window = int(found[-1])
        self.x, self.y = window_origin(display, self.window)
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", str(self.window)],
                                  env=self.env, capture_output=True, text=True,
                                  timeout=10).stdout
        fields = dict(line.split("=", 1) for line in geometry.split())
        self.width, self.height = int(fields["WIDTH"]), int(fields["HEIGHT"])

    def empty_list_point(self):
        """A point in the file list clear of its one file: the folder's own menu."""
        return self.x + self.width - 60, self.y + self.height - 60

    def windows(self):
        return visible_windows(self.env, self.process.pid)

    def stop(self):
        processes.stop(self.process, gently=False)


class Editor:
    """A real editor from Debian with one document, in a home of its own."""

    def __init__(self, command, display, text, home):
        self.path = pathlib.Path(home) / "document.txt"
        self.path.write_text(text)
        env = {**os.environ, "DISPLAY": display, "HOME": home, "LANG": "C.UTF-8",
               "XDG_CONFIG_HOME": os.path.join(home, ".config"),
               "XDG_RUNTIME_DIR": home, "NO_AT_BRIDGE": "1"}
        self.process = subprocess.Popen(command + [str(self.path)], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        found = subprocess.run(
            ["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(self.process.pid)],
            env=env, capture_output=True, text=True, timeout=START_TIMEOUT).stdout.split()
        self.window = int(found[-1])
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", str(self.window)],
                                  env=env, capture_output=True, text=True,
                                  timeout=10).stdout
        fields = dict(line.split("=", 1) for line in geometry.split())
        self.x, self.y = int(fields["X"]), int(fields["Y"])
        self.width, self.height = int(fields["WIDTH"]), int(fields["HEIGHT"])

    def text_area_point(self):
        """A point well inside the text area, below the menu bar and toolbar."""
        return self.x + self.width // 2, self.y + self.height * 2 // 3

    def saved_text(self, x, timeout=10.0):
        """Closes what the gesture left open (Escape), saves (Ctrl+S), and
        returns the document as saved."""
        before = self.path.stat().st_mtime_ns
        for _ in range(2):
            x.tap("Escape")
            time.sleep(0.2)
        x.chord("Control_L", "s")
        wait_until(lambda: self.path.stat().st_mtime_ns != before, timeout, "the saved document")
        time.sleep(0.2)  # the write may come in parts
        return self.path.read_text()

    def stop(self):
        processes.stop(self.process, gently=False)


class Desktop:
    """Xvfb, optionally Openbox, and whatever the test adds; all closed together."""

    def __init__(self, with_window_manager):
        self._stack = []
        self.home = tempfile.mkdtemp(prefix="desktop-home-")
        self._stack.append(lambda: shutil.rmtree(self.home, ignore_errors=True))
        try:
            self.xvfb = self.push(Xvfb())
            self.display = self.xvfb.display
            self.x = self.push(XClient(self.display), "close")
            self.wm = self.push(WindowManager(self.display, self.home)) \
                if with_window_manager else None
        except BaseException:
            self.close()
            raise

    def push(self, thing, closer="stop"):
        self._stack.append(getattr(thing, closer))
        return thing

    def program(self, executable):
        return self.push(Program(executable, self.display))

    def close(self):
        while self._stack:
            self._stack.pop()()
