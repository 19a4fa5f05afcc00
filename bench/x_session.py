"""The benchmark's X side: the XTest driver, and the stream of gestures that a
recording target reports."""

import subprocess
import threading
import time

from harness import gesture, processes, waiting
from harness.x11_session import Recorder

GESTURE_KEYS = set(gesture.KEYS)


class XtestDriver:
    """bench/xtest_driver: one command a line, one answer a line."""

    def __init__(self, executable, env):
        self.process = subprocess.Popen([executable], env=env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE)

    def command(self, line, timeout=10.0):
        self.process.stdin.write((line + "\n").encode())
        self.process.stdin.flush()
        answer = processes.read_line(self.process.stdout, timeout, f"answer to '{line}'")
        if answer.startswith("e "):
            raise RuntimeError(f"xtest_driver: {answer[2:]} (for '{line}')")
        return answer.split()

    def send(self, line, timeout=10.0):
        """Runs a command that answers with its send time; returns that time (ns)."""
        return int(self.command(line, timeout)[1])

    def tap(self, keysym):
        return self.send(f"tap {keysym}")

    def window_of(self, pid):
        """(id, x, y, width, height) of the process's largest mapped window, or None."""
        _, window, x, y, width, height = self.command(f"window {pid}")
        return None if window == "0" else tuple(int(v) for v in (window, x, y, width, height))

    def clocks(self):
        _, mono, raw = self.command("clocks")
        return int(mono), int(raw)

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)


class Gesture:
    __slots__ = ("first_ns", "last_ns", "events")

    def __init__(self, t_ns):
        self.first_ns = t_ns
        self.last_ns = t_ns
        self.events = 1

    @property
    def complete(self):
        return self.events >= gesture.LENGTH


class EventStream:
    """Gestures as a target reports them. Events other than the right button and
    the gesture's keys (hotkeys, clicks and typing of the benchmark's own) are
    left out; a right button press starts a gesture."""

    def __init__(self):
        self.gestures = []
        self.last_event_ns = 0
        self._changed = threading.Condition()

    def add(self, kind, detail, t_ns):
        if kind.startswith("Button"):
            if detail != "3":
                return
        elif detail not in GESTURE_KEYS:
            return
        with self._changed:
            if kind == "ButtonPress":
                self.gestures.append(Gesture(t_ns))
            elif self.gestures:
                current = self.gestures[-1]
                current.events += 1
                current.last_ns = t_ns
            self.last_event_ns = max(self.last_event_ns, t_ns)
            self._changed.notify_all()

    def count(self):
        with self._changed:
            return len(self.gestures)

    def wait_for(self, predicate, timeout):
        """Waits until predicate(gestures) holds; returns whether it did."""
        deadline = time.monotonic() + timeout
        with self._changed:
            while not predicate(self.gestures):
                left = deadline - time.monotonic()
                if left <= 0:
                    return False
                self._changed.wait(left)
            return True

    def gestures_since(self, index):
        with self._changed:
            return list(self.gestures[index:])

    def complete_gesture_after(self, index, timeout):
        """The first gesture from position index on, once it is complete, or None."""
        done = self.wait_for(lambda g: len(g) > index and g[index].complete, timeout)
        return self.gestures_since(index)[0] if done else None

    def wait_quiet(self, quiet_s, timeout):
        """Waits until no gesture event has arrived for quiet_s seconds."""
        return waiting.wait_quiet(lambda: self.last_event_ns, quiet_s, timeout)


def start_x_recorder(executable, display):
    """The full-screen X target window; returns it and its gesture stream."""
    events = EventStream()
    recorder = Recorder(executable, display,
                        on_event=lambda e: events.add(e.type, e.detail, e.monotonic_ns), keep=False)
    return recorder, events
