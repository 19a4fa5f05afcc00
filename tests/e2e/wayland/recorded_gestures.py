"""What the native recorder window got, for the Wayland tests: its button
and key lines gathered on a thread, and the gesture found in them."""

import threading
import time

from harness import processes

GESTURE = [("button", 273), ("key", 106), ("key", 103), ("key", 28), ("key", 28)]
GESTURE_LINES = [(kind, code, state) for kind, code in GESTURE
                 for state in ("pressed", "released")]


class RecordedGestures:
    """A mixin for a unittest.TestCase: record(process) starts gathering."""

    def record(self, recorder):
        self.events = []
        self.events_changed = threading.Condition()
        self.recorder_lines = processes.Lines(recorder.stdout, self._on_recorder_line)

    def _on_recorder_line(self, line):
        words = line.split()
        if words and words[0] in ("button", "key"):
            with self.events_changed:
                self.events.append((words[0], int(words[1]), words[2], int(words[3])))
                self.events_changed.notify_all()
        return True

    def wait_until(self, predicate, timeout):
        deadline = time.monotonic() + timeout
        with self.events_changed:
            while not predicate():
                left = deadline - time.monotonic()
                if left <= 0:
                    return False
                self.events_changed.wait(left)
        return True

    def gestures_in(self, events):
        """How many whole gestures the events hold, in order; fails on any other."""
        lines = [(kind, code, state) for kind, code, state, _ in events]
        self.assertEqual(len(lines) % len(GESTURE_LINES), 0, lines)
        for start in range(0, len(lines), len(GESTURE_LINES)):
            self.assertEqual(lines[start:start + len(GESTURE_LINES)], GESTURE_LINES, lines)
        return len(lines) // len(GESTURE_LINES)

    def wait_for_gestures(self, count, timeout):
        whole = count * len(GESTURE_LINES)
        self.assertTrue(self.wait_until(lambda: len(self.gesture_events()) >= whole, timeout),
                        f"{len(self.events)} events, not {whole}: {self.events}")

    def recorded(self):
        with self.events_changed:
            return list(self.events)

    def gesture_events(self):
        """What of the recorded events can be the gesture's: all of them here."""
        return self.recorded()
