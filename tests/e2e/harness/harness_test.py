"""Unit tests of the harness's own rules: the percentile, the gesture's
shape, the waits (also for a file another process saves), reading output
and ending a process, a target's event log, and where the X client says
windows are."""

import io
import os
import subprocess
import tempfile
import threading
import time
import unittest

from harness import gesture, processes, waiting
from harness.line_target import LineTarget
from harness.stats import percentile
from harness.xlib_client import XClient, XError, _x11
from harness.xvfb import Xvfb


class PercentileTest(unittest.TestCase):
    def test_nearest_rank(self):
        hundred = list(range(100, 0, -1))  # 1..100, unsorted
        cases = [(hundred, 0.90, 90), (hundred, 0.99, 99), (hundred, 0.5, 50),
                 (hundred, 0.001, 1), (hundred, 1.0, 100), (hundred, 0.0, 1),
                 (list(range(1, 100)), 0.99, 99),  # 99 values: p99 is the largest
                 ([7.5], 0.9, 7.5), ([3, 1, 2], 0.5, 2), ([1, 2, 3, 4], 0.5, 2)]
        for values, fraction, expected in cases:
            with self.subTest(n=len(values), fraction=fraction):
                self.assertEqual(percentile(values, fraction), expected)


class GestureTest(unittest.TestCase):
    def test_shape_is_the_button_then_each_key_down_and_up(self):
        events = gesture.shape(lambda down: ("button", down), lambda key, down: (key, down))
        self.assertEqual(events, [("button", True), ("button", False),
                                  ("Right", True), ("Right", False), ("Up", True), ("Up", False),
                                  ("Return", True), ("Return", False),
                                  ("Return", True), ("Return", False)])
        self.assertEqual(len(events), gesture.LENGTH)
        self.assertEqual(set(gesture.VIRTUAL_KEYS), set(gesture.KEYS))


class WaitQuietTest(unittest.TestCase):
    def test_returns_once_nothing_changed_for_the_quiet_time(self):
        count = [0]

        def tick():
            for _ in range(10):
                time.sleep(0.02)
                count[0] += 1

        thread = threading.Thread(target=tick)
        started = time.monotonic()
        thread.start()
        self.assertTrue(waiting.wait_quiet(lambda: count[0], 0.5, 10))
        thread.join()
        self.assertEqual(count[0], 10, "returned while it was still changing")
        self.assertGreaterEqual(time.monotonic() - started, 0.2 + 0.5)

    def test_false_when_it_keeps_changing_past_the_timeout(self):
        self.assertFalse(waiting.wait_quiet(time.monotonic_ns, 0.1, 0.3))

    def test_wait_until_returns_the_value_or_times_out(self):
        self.assertEqual(waiting.wait_until(lambda: [1], 1, "a list"), [1])
        with self.assertRaisesRegex(TimeoutError, "nothing"):
            waiting.wait_until(lambda: None, 0.05, "nothing")


class WaitForSavedTest(unittest.TestCase):
    """Another process saves the file in steps, each after a pause of 0.15 s,
    well inside the quiet time; the wait returns the text of the last step."""

    def saved(self, steps, quiet=0.6):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "text.txt")
            with open(path, "w") as file:
                file.write("before\n")
            before = os.stat(path)

            def save():
                for step in steps:
                    time.sleep(0.15)
                    step(path)

            thread = threading.Thread(target=save)
            thread.start()
            try:
                return waiting.wait_for_saved(path, before, 5, quiet)
            finally:
                thread.join()

    def test_truncated_then_written_in_parts_or_renamed_over(self):
        def truncate(path):
            open(path, "w").close()

        def append(text):
            def write(path):
                with open(path, "a") as file:
                    file.write(text)
            return write

        def rename_over(path):
            with open(path + ".new", "w") as file:
                file.write("renamed\n")
            os.replace(path + ".new", path)

        cases = [("truncated, then written", [truncate, append("after\n")], "after\n"),
                 ("written in two parts", [truncate, append("aft"), append("er\n")], "after\n"),
                 ("the same text again", [truncate, append("before\n")], "before\n"),
                 ("renamed over", [rename_over], "renamed\n")]
        for name, steps, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.saved(steps), expected)

    def test_a_file_left_empty_or_unsaved_times_out(self):
        for steps in ([], [lambda path: open(path, "w").close()]):
            with self.subTest(steps=len(steps)):
                with self.assertRaisesRegex(TimeoutError, "was not saved whole"):
                    with tempfile.TemporaryDirectory() as folder:
                        path = os.path.join(folder, "text.txt")
                        with open(path, "w") as file:
                            file.write("before\n")
                        before = os.stat(path)
                        for step in steps:
                            step(path)
                        waiting.wait_for_saved(path, before, 0.5)


class LinesTest(unittest.TestCase):
    def test_lines_not_taken_wait_for_next_and_the_end_is_reported(self):
        taken = []

        def take(line):
            if line.startswith("event"):
                taken.append(line)
                return True
            return False

        lines = processes.Lines(io.BytesIO(b"event 1\nready 5\nevent 2\n"), take)
        self.assertEqual(lines.next(5, "the ready line"), "ready 5")
        with self.assertRaisesRegex(RuntimeError, "closed its output"):
            lines.next(5, "another line")
        self.assertEqual(taken, ["event 1", "event 2"])


class StopTest(unittest.TestCase):
    def test_a_process_that_ignores_sigterm_is_killed(self):
        process = subprocess.Popen(["sh", "-c", "trap '' TERM; echo up; sleep 30"],
                                   stdout=subprocess.PIPE, stdin=subprocess.PIPE)
        self.assertEqual(process.stdout.readline(), b"up\n")
        began = time.monotonic()
        processes.stop(process, timeout=0.5)
        self.assertEqual(process.returncode, -9)
        self.assertLess(time.monotonic() - began, 5)
        self.assertTrue(process.stdin.closed)
        process.stdout.close()


class NumberedTarget(LineTarget):
    """Lines "e N" are events (N), the others wait for next_line."""

    def event_of(self, line):
        return int(line.split()[1]) if line.startswith("e ") else None


def printing(text):
    return subprocess.Popen(["printf", text], stdout=subprocess.PIPE)


class LineTargetTest(unittest.TestCase):
    def target(self, text, **options):
        target = NumberedTarget(printing(text), **options)
        self.addCleanup(target.stop)
        return target

    def test_events_go_to_the_log_and_the_other_lines_wait_in_order(self):
        seen = []
        target = self.target("e 1\nready\ne 2\nnote\ne 3\n", on_event=seen.append)
        self.assertEqual(target.next_line(5), "ready")
        self.assertEqual(target.next_line(5), "note")
        self.assertEqual(target.wait_for(0, 3, 5), [1, 2, 3])
        self.assertEqual(seen, [1, 2, 3])
        self.assertEqual(target.events_since(1), [2, 3])

    def test_with_keep_false_only_on_event_sees_them(self):
        seen = []
        target = self.target("e 1\ne 2\nend\n", on_event=seen.append, keep=False)
        self.assertEqual(target.next_line(5), "end")
        self.assertEqual((seen, target.mark(), target.events_since(0)), ([1, 2], 0, []))

    def test_a_mark_taken_before_forget_still_holds(self):
        target = NumberedTarget(subprocess.Popen(
            ["sh", "-c", "echo e 1; echo end; sleep 0.3; echo e 2"], stdout=subprocess.PIPE))
        self.addCleanup(target.stop)
        self.assertEqual(target.next_line(5), "end")  # e 1 is in by now
        before = target.mark()
        self.assertEqual(before, 1)
        target.forget()
        self.assertEqual(target.events_since(before), [])
        self.assertEqual(target.wait_for(before, 1, 5), [2])
        self.assertEqual((target.mark(), target.events_since(0)), (2, [2]))


class XClientGeometryTest(unittest.TestCase):
    """Where windows are, as the server has them: a window of 200 x 150 with
    a border of 5, made at (100, 120) (its outer corner), and one inside it."""

    @classmethod
    def setUpClass(cls):
        cls.xvfb = Xvfb()
        cls.x = XClient(cls.xvfb.display)
        d = cls.x._display
        cls.outer = _x11.XCreateSimpleWindow(d, cls.x.root, 100, 120, 200, 150, 5, 0, 0)
        cls.inner = _x11.XCreateSimpleWindow(d, cls.outer, 10, 20, 30, 40, 2, 0, 0)
        _x11.XMapWindow(d, cls.inner)
        cls.x.sync()

    @classmethod
    def tearDownClass(cls):
        cls.x.close()
        cls.xvfb.stop()

    def test_geometry_top_level_descendants_and_map_state(self):
        x = self.x
        self.assertFalse(x.is_viewable(self.inner), "mapped inside an unmapped window")
        x.map_raised(self.outer)
        x.sync()
        self.assertTrue(x.is_viewable(self.inner))
        self.assertEqual(x.geometry(self.outer), (100, 120, 210, 160))
        # The inner one's outer corner: inside the outer's border, at (10, 20).
        self.assertEqual(x.geometry(self.inner), (115, 145, 34, 44))
        self.assertEqual(x.top_level(self.inner), self.outer)
        self.assertEqual(x.descendants(self.outer), [(self.inner, 115, 145, 30, 40)])

    def test_a_window_that_is_gone_is_an_error_not_the_end_of_the_process(self):
        gone = _x11.XCreateSimpleWindow(self.x._display, self.x.root, 0, 0, 10, 10, 0, 0, 0)
        _x11.XDestroyWindow(self.x._display, gone)
        self.x.sync()
        for read in (self.x.geometry, self.x.is_viewable, self.x.top_level):
            with self.subTest(read=read.__name__):
                with self.assertRaises(XError):
                    read(gone)
        self.assertEqual(self.x.geometry(self.outer)[2:], (210, 160), "the connection goes on")


if __name__ == "__main__":
    unittest.main()
