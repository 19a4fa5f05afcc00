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

from harness import processes
from harness.line_target import LineTarget
from harness.waiting import wait_for_saved
from harness.window_manager import WindowManager
from harness.x11_session import START_TIMEOUT, Program
from harness.xlib_client import XClient
from harness.xvfb import Xvfb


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

    def __init__(self, source, x, home, mode):
        env = session_env(x.display, home)
        super().__init__(subprocess.Popen(
            ["java", "-cp", swing_classes(source), "SwingMenuTarget", mode], env=env,
            stdout=subprocess.PIPE))
        self.next_line(START_TIMEOUT * 3)  # ready: a Java start takes a while
        found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                                "swing-target"], env=env, capture_output=True, text=True,
                               timeout=START_TIMEOUT).stdout.split()
        self.window = int(found[-1])
        self.x, self.y, _, _ = x.geometry(self.window)

    def text_point(self):
        return self.x + 200, self.y + 150


class QtPlainWindow(LineTarget):
    """qt_plain_window: a Qt window with no context menu."""

    def __init__(self, executable, x):
        super().__init__(subprocess.Popen([executable], env={**os.environ, "DISPLAY": x.display},
                                          stdout=subprocess.PIPE))
        fields = self.next_line(START_TIMEOUT).split()
        self.window = int(fields[1])
        self._x = x

    def centre(self):
        x, y, _, _ = self._x.geometry(self.window)
        return x + 200, y + 150


class TkMenuTarget(LineTarget):
    """tk_menu_target.tcl under Debian's wish: a Tk text widget whose popup
    menu's items each open a message box."""

    def __init__(self, script, x, geometry):
        super().__init__(subprocess.Popen(["wish", script, geometry],
                                          env={**os.environ, "DISPLAY": x.display},
                                          stdin=subprocess.PIPE, stdout=subprocess.PIPE))
        fields = self.next_line(START_TIMEOUT, "the Tk target's ready line").split()
        self.window = int(fields[1], 16)
        self.x, self.y, self.width, self.height = map(int, fields[2:6])

    def centre(self):
        return self.x + self.width // 2, self.y + self.height // 2

    def unpost(self):
        self.process.stdin.write(b"unpost\n")
        self.process.stdin.flush()

    def state(self, timeout=10.0):
        """(whether the menu is mapped, the window holding the application's
        grab or "-"), once Tk has handled everything before; the lines
        that came meanwhile are returned with it."""
        self.process.stdin.write(b"state\n")
        self.process.stdin.flush()
        lines = []
        while True:
            line = self.next_line(timeout, "the Tk target's state")
            if line.startswith("state "):
                _, mapped, grab = line.split()
                return mapped == "1", grab, lines
            lines.append(line)


class FileManager:
    """PCManFM (GTK) showing a folder with one file, in a home of its own.
    The last item of its folder's context menu is Folder Properties, which
    opens a dialog whose OK takes Enter."""

    def __init__(self, x, home):
        folder = pathlib.Path(home) / "folder"
        folder.mkdir()
        (folder / "notes.txt").write_text("notes\n")
        self.env = session_env(x.display, home)
        self.process = subprocess.Popen(["pcmanfm", str(folder)], env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid",
                                str(self.process.pid)], env=self.env, capture_output=True,
                               text=True, timeout=START_TIMEOUT).stdout.split()
        self.window = int(found[-1])
        self.x, self.y, self.width, self.height = x.geometry(self.window)

    def empty_list_point(self):
        """A point in the file list clear of its one file: the folder's own menu."""
        return self.x + self.width - 60, self.y + self.height - 60

    def windows(self):
        return visible_windows(self.env, self.process.pid)

    def stop(self):
        processes.stop(self.process, gently=False)


class Editor:
    """A real editor from Debian with one document, in a home of its own."""

    def __init__(self, command, x, text, home):
        self.path = pathlib.Path(home) / "document.txt"
        self.path.write_text(text)
        env = session_env(x.display, home)
        self.process = subprocess.Popen(command + [str(self.path)], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        found = subprocess.run(
            ["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(self.process.pid)],
            env=env, capture_output=True, text=True, timeout=START_TIMEOUT).stdout.split()
        self.window = int(found[-1])
        self.x, self.y, self.width, self.height = x.geometry(self.window)

    def text_area_point(self):
        """A point well inside the text area, below the menu bar and toolbar."""
        return self.x + self.width // 2, self.y + self.height * 2 // 3

    def saved_text(self, x, timeout=10.0):
        """Closes what the gesture left open (Escape), saves (Ctrl+S), and
        returns the document once saved whole."""
        before = self.path.stat()
        for _ in range(2):
            x.tap("Escape")
            time.sleep(0.2)
        x.chord("Control_L", "s")
        return wait_for_saved(self.path, before, timeout)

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
            self.wm = self.push(WindowManager("openbox", self.display)) \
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
