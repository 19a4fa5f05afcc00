"""F5 over gtk_menu_target's window, for the Wayland tests: what the target
reported of each gesture (its menu, its item, its dialog), and the checks
that the last Enter confirms the dialog the item opens, or, where the item
opens nothing, that the gesture ends soon after its menu went."""

import os
import statistics
import threading
import time

from harness import processes

TARGET = os.path.join(os.path.dirname(os.path.abspath(__file__)), "gtk_menu_target.py")
APP_ID = "banmacro-gtk-target"
ESCAPE, F5 = 1, 63
MS = 1_000_000  # the target's times are CLOCK_MONOTONIC nanoseconds

# An item that opens nothing: F5 to the last key within twice what X11
# takes at such a target (about 52 ms), in the median of the gestures, so
# that one gesture slowed by a busy machine does not decide.
NOTHING_OPENED_MS = 104


class GtkMenuGestures:
    """A mixin for a unittest.TestCase with self.session and self.sender (the
    person's keyboard): start_target() first, before the program."""

    dialog_ms = 300  # the target's --dialog-ms
    gestures = 5     # counted after the learning one

    def start_target(self):
        self.target_records = []
        self.target_changed = threading.Condition()
        self.target = self.session.spawn(
            ["/usr/bin/python3", self.session.staged(TARGET), "--dialog-ms", str(self.dialog_ms)],
            {"GDK_BACKEND": "wayland"})
        processes.Lines(self.target.stdout, self._on_target_line)
        processes.Lines(self.target.stderr)

    def _on_target_line(self, line):
        words = line.split()
        if len(words) >= 2 and words[-1].isdigit():
            with self.target_changed:
                self.target_records.append((" ".join(words[:-1]), int(words[-1])))
                self.target_changed.notify_all()
        return True

    def records_since(self, start_ns):
        with self.target_changed:
            return [(name, ns) for name, ns in self.target_records if ns >= start_ns]

    def wait_for_record(self, start_ns, names, timeout):
        """The first of names the target reported since start_ns, or None."""
        deadline = time.monotonic() + timeout
        with self.target_changed:
            while True:
                for name, ns in self.target_records:
                    if ns >= start_ns and name in names:
                        return name, ns
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.target_changed.wait(left)

    def gesture(self, ends, timeout=5):
        """F5, then what the target reported until one of ends (and a moment
        more); with when F5 went."""
        start = time.monotonic_ns()
        self.sender.press(F5)
        self.wait_for_record(start, ends, timeout)
        time.sleep(0.3)  # nothing more comes
        return start, self.records_since(start)

    def close_what_was_left(self, start):
        """A gesture whose last Enter missed the dialog leaves it open once it
        comes: Escape closes it."""
        if self.wait_for_record(start, ("dialog-focused",), 5):
            self.sender.press(ESCAPE)
            self.assertIsNotNone(self.wait_for_record(start, ("dialog-closed",), 5),
                                 self.records_since(start))

    def assert_every_dialog_confirmed(self):
        # The first gesture at the application may miss a dialog this slow:
        # the program learns from it.
        start, records = self.gesture(("dialog-confirmed", "dialog-closed"))
        if not any(name == "dialog-confirmed" for name, _ in records):
            self.close_what_was_left(start)
        time.sleep(0.5)
        for counted in range(self.gestures):
            start, records = self.gesture(("dialog-confirmed",))
            names = [name for name, _ in records]
            if "dialog-confirmed" not in names:
                self.close_what_was_left(start)  # for the gestures after it
            with self.subTest(gesture=counted):
                # The item ran, its dialog took the focus and the last Enter;
                # no key reached the main window.
                self.assertIn("item properties", names, records)
                self.assertIn("dialog-confirmed", names, records)
                self.assertLess(names.index("dialog-focused"), names.index("dialog-confirmed"),
                                records)
                self.assertFalse([name for name in names if name.startswith("key ")], records)
            time.sleep(0.5)

    def assert_the_gesture_ends_soon_after_the_menu(self):
        took = []
        for counted in range(self.gestures):
            start, records = self.gesture(("key Return",))
            names = [name for name, _ in records]
            # The keys ran the item (none reached the window before it), and
            # the last Enter, with nothing to take it, reached the window.
            self.assertEqual([name for name in names if name.startswith(("item", "key"))],
                             ["item properties", "key Return"], records)
            took.append((dict(records)["key Return"] - start) / MS)
            time.sleep(0.5)
        self.assertLess(statistics.median(took), NOTHING_OPENED_MS, took)
