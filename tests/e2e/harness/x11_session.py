"""The Linux program on a private X server, with a recording target window
over the whole screen and another program that holds the clipboard."""

import collections
import contextlib
import os
import shutil
import subprocess
import sys
import tempfile
import time

from harness import processes
from harness.line_target import LineTarget
from harness.xlib_client import XClient
from harness.xvfb import Xvfb

START_TIMEOUT = 20.0

Event = collections.namedtuple(
    "Event", "type detail root_x root_y x y state server_ms monotonic_ns")


class Recorder(LineTarget):
    """The target window (x11_input_recorder): each input event it reports is
    kept as an Event."""

    def __init__(self, executable, display, on_event=None, keep=True):
        """on_event, if given, sees each event as it arrives, on the reader
        thread; with keep=False that is all, and the events are not kept."""
        super().__init__(subprocess.Popen([executable], env={**os.environ, "DISPLAY": display},
                                          stdout=subprocess.PIPE), on_event, keep)
        try:
            ready = self.next_line(START_TIMEOUT, "the recorder's ready line").split()
        except BaseException:
            self.stop()
            raise
        if ready[0] != "ready":
            self.stop()
            raise RuntimeError(f"the recorder began with {ready}")
        self.window = int(ready[1])

    def event_of(self, line):
        fields = line.split()
        if fields[0] == "ready":
            return None
        # Interned: a flood keeps hundreds of thousands of these.
        return Event(sys.intern(fields[0]), sys.intern(fields[1]), *map(int, fields[2:6]),
                     int(fields[6], 16), int(fields[7]), int(fields[8]))


class SelectionOwner(LineTarget):
    """Another program that holds `text` on the clipboard (x11_selection_owner);
    with chunk > 0 it hands longer texts over by the incremental protocol."""

    def __init__(self, executable, display, text, chunk=0):
        self._folder = tempfile.mkdtemp(prefix="selection-")
        path = os.path.join(self._folder, "text")
        with open(path, "w", encoding="utf-8") as file:
            file.write(text)
        super().__init__(subprocess.Popen([executable, path, str(chunk)],
                                          env={**os.environ, "DISPLAY": display},
                                          stdout=subprocess.PIPE))
        try:
            ready = self.next_line(START_TIMEOUT, "the selection owner's ready line")
        except BaseException:
            self.stop()
            raise
        if ready != "ready":
            self.stop()
            raise RuntimeError("the selection owner did not get ready")

    def next_served(self, timeout):
        """Bytes handed over by the next completed conversion to UTF8_STRING."""
        return int(self.next_line(timeout, "a completed clipboard transfer").split()[1])

    def stop(self):
        super().stop()
        shutil.rmtree(self._folder, ignore_errors=True)


class Program:
    """The program under test, started with its geometry report on. Its
    standard error is collected; it runs in a desktop session's private
    runtime folder, so Qt has nothing to say about a missing one."""

    def __init__(self, executable, display, env=None):
        self._runtime = tempfile.mkdtemp(prefix="runtime-")  # mode 0700, as Qt wants it
        self.process = subprocess.Popen(
            [executable], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            env={**os.environ, "XDG_RUNTIME_DIR": self._runtime, **(env or {}),
                 "DISPLAY": display, "BANMACRO_GEOMETRY_REPORT": "1"})
        self._stderr = []
        self._stderr_lines = processes.Lines(self.process.stderr, self._keep_stderr)
        self._stdout_lines = processes.Lines(self.process.stdout)
        self.report = {}
        try:
            while "gap" not in self.report:
                fields = self._stdout_lines.next(START_TIMEOUT,
                                                 "geometry report from the program").split()
                if fields[0] == "family":  # the label's face, a name with spaces
                    self.report["family"] = " ".join(fields[1:])
                    continue
                if fields[0] == "control":
                    self.report.setdefault("stack", []).append(fields[1])
                    fields = fields[1:]
                self.report[fields[0]] = [int(f) for f in fields[1:]]
        except BaseException:
            self.stop()
            raise
        self.window = self.report["id"][0]

    def _keep_stderr(self, line):
        self._stderr.append(line)
        return True

    def stderr(self, timeout=10.0):
        """Everything the program wrote to standard error, once it has ended."""
        self.process.wait(timeout=timeout)
        self._stderr_lines.join(timeout)
        return list(self._stderr)

    def rss_kib(self):
        """Resident memory (VmRSS) in KiB."""
        with open(f"/proc/{self.process.pid}/status", encoding="ascii") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        raise RuntimeError("no VmRSS in /proc")

    def stop(self):
        processes.stop(self.process, gently=False)
        self._stdout_lines.close()
        self._stderr_lines.close()
        shutil.rmtree(self._runtime, ignore_errors=True)
        if self._stderr:  # for the test's log, where it went before it was collected
            sys.stderr.write("".join(f"{line}\n" for line in self._stderr))


class Session:
    """Xvfb, the recording target over the whole screen, and the program on top."""

    def __init__(self, program, recorder, before_program=None, program_env=None):
        with contextlib.ExitStack() as stack:
            self.xvfb = stack.enter_context(Xvfb())
            self.x = stack.enter_context(XClient(self.xvfb.display))
            if before_program:
                before_program(self.x)
            self.target = Recorder(recorder, self.xvfb.display)
            stack.callback(self.target.stop)
            self.program = Program(program, self.xvfb.display, program_env)
            stack.callback(self.program.stop)
            self._stack = stack.pop_all()

    def close(self):
        self._stack.close()

    def point_at_target(self, x=200, y=150):
        """The user rests the pointer on the target and gives it the focus."""
        wx, wy, ww, wh = self.x.geometry(self.program.window)
        assert not (wx <= x < wx + ww and wy <= y < wy + wh), "that is the program's window"
        self.x.warp(x, y)
        self.x.focus(self.target.window)

    def set_interval(self, text, pointer_back=None):
        """Clicks into the interval box, selects all and types `text`; with
        pointer_back, moves the pointer there before typing."""
        set_interval(self.x, self.program, text, pointer_back)

    def paste_interval(self, owner, timeout):
        """Clicks into the interval box, selects all and pastes (Ctrl+V) what
        `owner` (a SelectionOwner) holds. Returns the seconds from Ctrl+V until
        the program, having taken in the whole text, answers a ping."""
        self._click_into_interval_box()
        self.x.chord("Control_L", "a")
        pasted = time.monotonic()
        self.x.chord("Control_L", "v")
        owner.next_served(timeout)
        # Sent now, the ping waits behind the paste's handling.
        self.x.ping(self.program.window, timeout)
        took = time.monotonic() - pasted
        self.ping_widgets(timeout)
        return took

    def ping_widgets(self, timeout=10.0):
        """See ping_widgets below."""
        ping_widgets(self.x, self.program, timeout)

    def _click_into_interval_box(self):
        click_into_interval_box(self.x, self.program)


def set_interval(x, program, text, pointer_back=None):
    """Clicks into the program's interval box, selects all and types `text`;
    with pointer_back, moves the pointer there before typing."""
    click_into_interval_box(x, program)
    if pointer_back:
        x.warp(*pointer_back)
    x.chord("Control_L", "a")
    x.type_text(text)
    ping_widgets(x, program)  # the box has taken every key typed


def ping_widgets(x, program, timeout=10.0):
    """Returns once the interval box has handled every key typed into it
    before. Qt answers a ping as soon as it reads it, before its widgets
    have the input read with it, and the hotkeys are served on a thread
    of the program's own: a ping alone does not tell that F1 would read
    what was typed. The box selects all on Ctrl+A and then claims the
    PRIMARY selection, after the keys before it."""
    x.ping(program.window, timeout)
    x.claim_of_primary_after(lambda: x.chord("Control_L", "a"), timeout)


def click_into_interval_box(x, program):
    ex, ey, ew, eh = program.report["编辑框1"]
    cx, cy, _, _ = x.geometry(program.window)
    x.warp(cx + ex + ew // 2, cy + ey + eh // 2)
    x.focus(program.window)  # a window manager gives the clicked window the focus
    x.click(1)
