"""Unit tests of the harness's own rules: the percentile, the gesture's
shape, the waits, reading output and ending a process."""

import io
import subprocess
import threading
import time
import unittest

from harness import gesture, processes, waiting
from harness.stats import percentile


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


if __name__ == "__main__":
    unittest.main()
