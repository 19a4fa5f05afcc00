"""A private X server with the program under test and a recording target window.

Xvfb picks a free display number itself (-displayfd), so the tests never touch
the user's display and run beside any other X server on the machine.
"""

import collections
import os
import queue
import select
import shutil
import subprocess
import sys
import tempfile
import threading
import time

from xlib_client import XClient

SCREEN_WIDTH, SCREEN_HEIGHT = 1280, 1024
START_TIMEOUT = 20.0

Event = collections.namedtuple(
    "Event", "type detail root_x root_y x y state server_ms monotonic_ns")


def read_line(stream, timeout, what):
    ready, _, _ = select.select([stream], [], [], timeout)
    if not ready:
        raise TimeoutError(f"no {what} within {timeout} s")
    line = stream.readline()
    if not line:
        raise RuntimeError(f"{what}: the process closed its output")
    return line.decode().rstrip("\n")


class _Lines:
    """A process's output, read line by line on a thread of its own."""

    def __init__(self, stream, on_line=None):
        self._queue = queue.Queue()
        self._on_line = on_line or self._queue.put
        self._thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self._thread.start()

    def _read(self, stream):
        for raw in stream:
            self._on_line(raw.decode().rstrip("\n"))
        self._queue.put(None)

    def join(self, timeout):
        """Waits until the stream has ended and every line is handled."""
        self._thread.join(timeout)
        if self._thread.is_alive():
            raise TimeoutError(f"the output did not end within {timeout} s")

    def next(self, timeout, what):
        try:
            line = self._queue.get(timeout=timeout)
        except queue.Empty:
            raise TimeoutError(f"no {what} within {timeout} s") from None
        if line is None:
            raise RuntimeError(f"{what}: the process closed its output")
        return line


class Xvfb:
    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
             f"{SCREEN_WIDTH}x{SCREEN_HEIGHT}x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end, "rb") as numbers:
            self.display = ":" + read_line(numbers, START_TIMEOUT, "display number from Xvfb")

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class Recorder:
    """The target window; collects its events from a reader thread."""

    def __init__(self, executable, display):
        self.process = subprocess.Popen([executable], env={**os.environ, "DISPLAY": display},
                                        stdout=subprocess.PIPE)
        self._events = []
        self._changed = threading.Condition()
        self._ready = queue.Queue()
        self._lines = _Lines(self.process.stdout, self._take)
        try:
            self.window = int(self._ready.get(timeout=START_TIMEOUT).split()[1])
        except queue.Empty:
            raise TimeoutError("the recorder did not get ready") from None

    def _take(self, line):
        fields = line.split()
        if fields[0] == "ready":
            self._ready.put(line)
            return
        # Interned: a flood keeps hundreds of thousands of these.
        event = Event(sys.intern(fields[0]), sys.intern(fields[1]), *map(int, fields[2:6]),
                      int(fields[6], 16), int(fields[7]), int(fields[8]))
        with self._changed:
            self._events.append(event)
            self._changed.notify_all()

    def mark(self):
        """A position in the event stream, for events_since."""
        with self._changed:
            return len(self._events)

    def events_since(self, mark):
        with self._changed:
            return list(self._events[mark:])

    def wait_until(self, mark, done, timeout):
        """Waits until done(events after mark) holds; returns those events."""
        with self._changed:
            self._changed.wait_for(lambda: done(self._events[mark:]), timeout)
            return list(self._events[mark:])

    def wait_for(self, mark, count, timeout):
        """Waits until `count` events follow `mark`; returns the events so far."""
        return self.wait_until(mark, lambda events: len(events) >= count, timeout)

    def wait_quiet(self, quiet, timeout):
        """Waits until no event has come for `quiet` seconds; False if that
        did not happen within `timeout`."""
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                seen = len(self._events)
                if not self._changed.wait_for(lambda: len(self._events) != seen, quiet):
                    return True
                if time.monotonic() > deadline:
                    return False

    def stop(self):
        self.process.kill()
        self.process.wait(timeout=10)
        self.process.stdout.close()


class SelectionOwner:
    """Another program that holds `text` on the clipboard (x11_selection_owner);
    with chunk > 0 it hands longer texts over by the incremental protocol."""

    def __init__(self, executable, display, text, chunk=0):
        self._folder = tempfile.mkdtemp(prefix="selection-")
        path = os.path.join(self._folder, "text")
        with open(path, "w", encoding="utf-8") as file:
            file.write(text)
        self.process = subprocess.Popen([executable, path, str(chunk)],
                                        env={**os.environ, "DISPLAY": display},
                                        stdout=subprocess.PIPE)
        self._lines = _Lines(self.process.stdout)
        if self._lines.next(START_TIMEOUT, "the selection owner's ready line") != "ready":
            raise RuntimeError("the selection owner did not get ready")

    def next_served(self, timeout):
        """Bytes handed over by the next completed conversion to UTF8_STRING."""
        return int(self._lines.next(timeout, "a completed clipboard transfer").split()[1])

    def stop(self):
        self.process.kill()
        self.process.wait(timeout=10)
        self.process.stdout.close()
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
        self._stderr_lines = _Lines(self.process.stderr, self._stderr.append)
        self.report = {}
        lines = _Lines(self.process.stdout)
        while "gap" not in self.report:
            fields = lines.next(START_TIMEOUT, "geometry report from the program").split()
            if fields[0] == "control":
                self.report.setdefault("stack", []).append(fields[1])
                fields = fields[1:]
            self.report[fields[0]] = [int(f) for f in fields[1:]]
        self.window = self.report["id"][0]

    def client_origin(self):
        x, y, _, _ = self.report["client"]
        return x, y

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
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(timeout=10)
        self.process.stdout.close()
        self._stderr_lines.join(10)
        self.process.stderr.close()
        shutil.rmtree(self._runtime, ignore_errors=True)
        if self._stderr:  # for the test's log, where it went before it was collected
            sys.stderr.write("".join(f"{line}\n" for line in self._stderr))


class Session:
    """Xvfb, the recording target over the whole screen, and the program on top."""

    def __init__(self, program, recorder, before_program=None, program_env=None):
        self._stack = []
        try:
            self.xvfb = self._push(Xvfb())
            self.x = self._push(XClient(self.xvfb.display), "close")
            if before_program:
                before_program(self.x)
            self.target = self._push(Recorder(recorder, self.xvfb.display))
            self.program = self._push(Program(program, self.xvfb.display, program_env))
        except BaseException:
            self.close()
            raise

    def _push(self, thing, closer="stop"):
        self._stack.append(getattr(thing, closer))
        return thing

    def close(self):
        while self._stack:
            self._stack.pop()()

    def point_at_target(self, x=200, y=150):
        """The user rests the pointer on the target and gives it the focus."""
        wx, wy, ww, wh = self.program.report["window"]
        assert not (wx <= x < wx + ww and wy <= y < wy + wh), "that is the program's window"
        self.x.warp(x, y)
        self.x.focus(self.target.window)

    def set_interval(self, text, pointer_back=None):
        """Clicks into the interval box, selects all and types `text`; with
        pointer_back, moves the pointer there before typing."""
        self._click_into_interval_box()
        if pointer_back:
            self.x.warp(*pointer_back)
        self.x.chord("Control_L", "a")
        self.x.type_text(text)
        self.ping_widgets()  # the box has taken every key typed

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
        """Returns once the interval box has handled every key typed into it
        before. Qt answers a ping as soon as it reads it, before its widgets
        have the input read with it, and the hotkeys are served on a thread
        of the program's own: a ping alone does not tell that F1 would read
        what was typed. The box selects all on Ctrl+A and then claims the
        PRIMARY selection, after the keys before it."""
        self.x.ping(self.program.window, timeout)
        self.x.claim_of_primary_after(lambda: self.x.chord("Control_L", "a"), timeout)

    def _click_into_interval_box(self):
        ex, ey, ew, eh = self.program.report["编辑框1"]
        cx, cy = self.program.client_origin()
        self.x.warp(cx + ex + ew // 2, cy + ey + eh // 2)
        self.x.focus(self.program.window)  # a window manager gives the clicked window the focus
        self.x.click(1)
