"""What the native recorder window got, for the Wayland tests: its button
and key lines gathered on a thread, and the gesture found in them."""

import os
import threading
import time

F1, F2, F5 = 59, 60, 63

from harness import processes

GESTURE = [("button", 273), ("key", 106), ("key", 103), ("key", 28), ("key", 28)]
GESTURE_LINES = [(kind, code, state) for kind, code in GESTURE
                 for state in ("pressed", "released")]


MS = 1_000_000  # the recorder's times are in nanoseconds


class RecordedGestures:
    """A mixin for a unittest.TestCase: record(process) starts gathering."""

    # How much later than sent an event may reach the recorder: the gap
    # between two events shrinks by as much when the first one is late. On
    # two busy CPUs sway handed the press on 11 ms late, KWin (which draws
    # on the CPU here) some 15 ms; a program under ThreadSanitizer sends
    # late itself, up to some 45 ms.
    delivery_slack_ms = int(os.environ.get("WAYLAND_DELIVERY_SLACK_MS", "25"))

    def record(self, recorder):
        self.events = []
        self.dialog_events = []  # those of them that the recorder's dialog got
        self.events_changed = threading.Condition()
        self.recorder_lines = processes.Lines(recorder.stdout, self._on_recorder_line)

    def _on_recorder_line(self, line):
        words = line.split()
        if words and words[0] in ("button", "key"):
            event = (words[0], int(words[1]), words[2], int(words[3]))
            with self.events_changed:
                self.events.append(event)
                if words[4:] == ["dialog"]:
                    self.dialog_events.append(event)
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

    def assert_one_paced_gesture(self, item_wait_ms=150):
        """After F5: exactly one gesture, the button held as a hand holds it,
        and the menu's and the dialog's waits kept: the keys after the click,
        and the last Enter after the one that runs the item, come no sooner.
        item_wait_ms: the wait after the item where the recorder shows no
        menu and opens no window (the desktop's bound for it)."""
        self.wait_for_gestures(1, 10)
        time.sleep(0.5)  # nothing more comes
        events = self.gesture_events()
        self.assertEqual(self.gestures_in(events), 1)
        click_pressed, click_released, right_pressed = events[0][3], events[1][3], events[2][3]
        first_enter, last_enter = events[6][3], events[8][3]
        slack = self.delivery_slack_ms
        # The program's hold, wait for the menu and wait for the dialog.
        self.assertGreaterEqual(click_released - click_pressed, (60 - slack) * MS)
        self.assertGreaterEqual(right_pressed - click_released, (60 - slack) * MS)
        self.assertGreaterEqual(last_enter - first_enter, (item_wait_ms - slack) * MS)

    def assert_f1_repeats_and_f2_stops(self, press):
        """press(code): the person's key. The box holds 2000 ms at start."""
        press(F1)
        started = time.monotonic()
        self.wait_for_gestures(2, 10)
        self.assertGreaterEqual(time.monotonic() - started, 3.5)
        press(F2)
        stopped_with = len(self.gesture_events())
        time.sleep(4.5)  # two periods and more
        events = self.gesture_events()
        # A gesture under way when F2 came ends; no other starts.
        self.assertLessEqual(len(events) - stopped_with, len(GESTURE_LINES))
        self.assertIn(self.gestures_in(events), (2, 3))
