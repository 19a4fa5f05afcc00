"""A private X display with Wine on it, and the processes the Windows tests run there.

WineSession starts a private Xvfb (or uses a display it is given), prepares
the Wine prefix for a desktop without a window manager, and starts Windows
programs in it. Recorder speaks the command protocol of
win32_input_recorder.exe and collects the input it records, on the suites'
one reader of a target's lines.
Every wait has a timeout.
"""
import contextlib
import os
import re
import shutil
import subprocess
import tempfile
import time

from harness import processes, settings
from harness.line_target import LineTarget
from harness.waiting import wait_until
from harness.xvfb import Xvfb

# Debian packages that provide each tool the tests use.
TOOL_PACKAGES = {
    "Xvfb": "xvfb",
    "wine": "wine, wine64 and wine32:i386",
    "wineserver": "wine",
    "import": "imagemagick",
    "convert": "imagemagick",
    "localedef": "locales",
}

SCREEN = (1024, 768)


class MissingTool(RuntimeError):
    pass


def require_tools():
    """Names the package to install for each tool that is missing."""
    missing = [f"{tool} (Debian package {pkg})" for tool, pkg in TOOL_PACKAGES.items()
               if shutil.which(tool) is None]
    if missing:
        raise MissingTool("missing: " + ", ".join(missing) + "; run tools/install-deps windows")


class WineSession:
    """Xvfb and the Wine environment around it; use it as a context manager.
    By default in the suites' folders (settings.ARTIFACTS, settings.WINE_PREFIX)
    and on an Xvfb of its own; with `display`, on that display."""

    def __init__(self, work_dir=None, prefix=None, chinese=True, display=None, env=None):
        self.work_dir = os.path.abspath(work_dir or settings.ARTIFACTS)
        prefix = prefix or settings.WINE_PREFIX
        if not prefix:
            raise RuntimeError("no Wine prefix: E2E_WINE_PREFIX is not set")
        self.prefix = os.path.abspath(prefix)
        self.chinese = chinese
        self.display = display
        self.extra_env = dict(env or {})
        self.env = None
        self._stack = contextlib.ExitStack()

    def __enter__(self):
        with self._stack:
            self._start()
            self._stack = self._stack.pop_all()
        return self

    def __exit__(self, *exc):
        self._stack.close()

    def _start(self):
        require_tools()
        os.makedirs(self.work_dir, exist_ok=True)
        if self.display is None:
            self.display = self._stack.enter_context(Xvfb(*SCREEN)).display
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("WAYLAND_DISPLAY", "LANG", "LANGUAGE") and not k.startswith("LC_")}
        self.env.update({
            "DISPLAY": self.display,
            "WINEPREFIX": self.prefix,
            "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": "mscoree,mshtml=",
            "LANG": "C.UTF-8",
        })
        self.env.update(self.extra_env)
        if self.chinese:
            # The program is made for a Chinese Windows: code page 936 and its
            # fonts. LOCPATH holds the locale compiled for these tests.
            locales = os.path.join(self.work_dir, "locales")
            self._compile_locale(locales)
            self.env.update({"LOCPATH": locales, "LANG": "zh_CN.UTF-8"})
        if not os.path.isfile(os.path.join(self.prefix, "system.reg")):
            raise RuntimeError(f"no Wine prefix in {self.prefix}: run tools/wine-prefix first")
        # A server left by an earlier user of the prefix ran without this display.
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=60)
        self._stack.callback(subprocess.run, ["wineserver", "-k"], env=self.env, timeout=60,
                             stderr=subprocess.DEVNULL)
        # No window manager runs here: Wine draws the frames itself.
        self.run_windows(["reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Decorated",
                          "/d", "N", "/f"])

    @staticmethod
    def _compile_locale(locales):
        target = os.path.join(locales, "zh_CN.UTF-8")
        if os.path.isdir(target):
            return
        if not os.path.isfile("/usr/share/i18n/locales/zh_CN"):
            raise MissingTool("missing: the zh_CN locale source (Debian package locales); "
                              "run tools/install-deps windows")
        os.makedirs(locales, exist_ok=True)
        # Suites beside each other may compile it at once: each in a folder
        # of its own, the first one done renamed into place.
        folder = tempfile.mkdtemp(prefix="zh_CN-", dir=locales)
        try:
            subprocess.run(["localedef", "-i", "zh_CN", "-f", "UTF-8", folder], check=True,
                           timeout=120, stdout=subprocess.DEVNULL)
            try:
                os.rename(folder, target)
            except OSError:
                if not os.path.isdir(target):
                    raise
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def run_windows(self, argv, timeout=60):
        """Runs a Windows program to its end; returns its exit code."""
        return subprocess.run(["wine"] + argv, env=self.env, timeout=timeout,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode

    def start(self, exe, **kwargs):
        return subprocess.Popen(["wine", exe], env=self.env, **kwargs)

    def screenshot(self, path):
        subprocess.run(["import", "-display", self.display, "-window", "root", path], check=True,
                       timeout=60)

    @staticmethod
    def pixel(path, x, y):
        """The (r, g, b) of one pixel of a saved picture."""
        out = subprocess.run(["convert", path, "-format", f"%[fx:int(255*p{{{x},{y}}}.r)],"
                              f"%[fx:int(255*p{{{x},{y}}}.g)],%[fx:int(255*p{{{x},{y}}}.b)]",
                              "info:"], check=True, timeout=60, capture_output=True, text=True)
        return tuple(int(v) for v in out.stdout.split(","))

    @staticmethod
    def darkest(path, x, y, width, height):
        """The lowest of the r, g, b values in a rectangle of a saved picture."""
        out = subprocess.run(["convert", path, "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                              "-format", "%[fx:int(255*minima)]", "info:"], check=True,
                             timeout=60, capture_output=True, text=True)
        return int(out.stdout)


# The folders of a prefix that hold only Wine's own DLLs, which nothing writes
# once the prefix is made.
DLL_FOLDERS = ("system32", "syswow64", "winsxs")


def clone_prefix(base, target):
    """A copy of the Wine prefix `base` at `target` (on the same file system):
    the DLL folders hard-linked, everything else copied, so that what a run
    writes in the copy (its registry first) stays there."""
    base = os.path.abspath(base)
    shutil.rmtree(target, ignore_errors=True)
    windows = os.path.join(base, "drive_c", "windows")

    def copy(source, destination):
        shared = any(os.path.commonpath([source, os.path.join(windows, folder)]) ==
                     os.path.join(windows, folder) for folder in DLL_FOLDERS)
        if shared:
            os.link(source, destination)
        else:
            shutil.copy2(source, destination)

    shutil.copytree(base, target, symlinks=True, copy_function=copy)
    return target


FIELD = re.compile(r"(\w+)=(\S+)")


def fields(line):
    return dict(FIELD.findall(line))


class Recorder(LineTarget):
    """win32_input_recorder.exe, driven through its stdin and read from its
    stdout: each input message it reports is kept as a dict of its fields."""

    def __init__(self, session, exe, on_event=None):
        """on_event, if given, sees each input message as it arrives, on the
        reader thread."""
        self.notes = []
        super().__init__(session.start(exe, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                       stderr=subprocess.DEVNULL, text=True, bufsize=1),
                         on_event)
        try:
            self._expect("ready", timeout=60)
        except BaseException:
            self.close()
            raise

    def event_of(self, line):
        if line.startswith("event "):
            return fields(line)
        return None

    def _take(self, line):
        if line.startswith("note "):
            self.notes.append(line)
            return True
        return super()._take(line)

    def _expect(self, head, timeout=20):
        deadline = time.monotonic() + timeout
        collected = []
        while True:
            try:
                line = self.next_line(max(0.0, deadline - time.monotonic()), f"'{head}'")
            except (TimeoutError, RuntimeError) as error:
                raise type(error)(f"{error} from the recorder; got {collected}") from None
            collected.append(line)
            if line.startswith(head):
                return collected

    def command(self, text, timeout=20):
        """Sends one command; returns the lines up to its reply, the reply last."""
        self.process.stdin.write(text + "\n")
        self.process.stdin.flush()
        return self._expect("reply " + text.split(" ")[0], timeout)

    def reply(self, text, timeout=20):
        return fields(self.command(text, timeout)[-1])

    def take_focus(self, timeout=30):
        """Focus and pointer on the recorder, until that lasts; returns the
        pointer. Without a window manager, Wine learns of X focus changes late:
        a window just shown can take the focus back a moment after the recorder
        took it."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            focus = self.reply("focus")
            steady = 0
            while steady < 5 and self.has_focus():
                steady += 1
                time.sleep(0.1)
            if steady == 5:
                return int(focus["x"]), int(focus["y"])
        raise TimeoutError("the recorder cannot keep the focus")

    def has_focus(self):
        state = self.reply("foreground")
        return (state["foreground"], state["focus"]) == ("1", "1")

    def events_from_time(self, t):
        """The input messages stamped at `t` (the recorder's clock) or later."""
        return [e for e in self.events_since(0) if int(e["t"]) >= t]

    def close(self):
        if self.process.poll() is None:
            try:
                self.command("quit", timeout=10)
                self.process.wait(timeout=10)
            except (TimeoutError, RuntimeError, OSError, subprocess.TimeoutExpired):
                pass
        self.stop()


class Program:
    """banmacro.exe, started and waited for until its window shows."""

    def __init__(self, session, exe, recorder):
        self.process = session.start(exe, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: recorder.reply("find").get("found") == "1", 60,
                   "the macro's window")

    def wait_exit(self, timeout=30):
        return self.process.wait(timeout=timeout)

    def kill(self):
        processes.stop(self.process, gently=False)


def main(argv=None):
    """Runs one Windows program under Wine on a private display, in the Wine
    prefix and folder that E2E_WINE_PREFIX and E2E_ARTIFACTS name; exits with
    its code."""
    import argparse
    parser = argparse.ArgumentParser(description=main.__doc__)
    parser.add_argument("--timeout", type=float, default=300)
    parser.add_argument("--english", action="store_true",
                        help="run in an English locale (code page 1252) instead of a Chinese one")
    parser.add_argument("program", nargs=argparse.REMAINDER)
    args = parser.parse_args(argv)
    if not args.program:
        parser.error("no program given")
    with WineSession(chinese=not args.english) as session:
        completed = subprocess.run(["wine"] + args.program, env=session.env,
                                   timeout=args.timeout)
    return completed.returncode


if __name__ == "__main__":
    raise SystemExit(main())
