#!/usr/bin/env python3
"""Long runs of banmacro.exe under Wine: automatic mode at a 1 ms period, and
F5 pressed many times as fast as the gestures arrive.

The runs are short as `make test` makes them (5 s, 300 presses) unless
BANMACRO_SOAK=full (make soak: 60 s, 10,000 presses); SOAK_FLOOD_SECONDS and
SOAK_PRESSES in the environment set either count. The figures measured are
printed as lines starting "figure:". The settings are those of
test_windows_program.
"""
import statistics
import time
import unittest

from harness import settings
from harness.gesture import LENGTH as GESTURE_LENGTH
from harness.waiting import wait_quiet, wait_until
from harness.wine_session import WineSession, fields
from test_windows_program import (VK_F1, VK_F2, VK_F5, WM_MOUSEMOVE, MacroCase, decode,
                                  describe, expected_gesture)

FLOOD_SECONDS = settings.number("SOAK_FLOOD_SECONDS", settings.soak(60.0, 5.0))
PRESSES = settings.number("SOAK_PRESSES", settings.soak(10000, 300))
# Presses that may wait for their gesture at once: enough that hotkeys queue
# up behind a gesture being sent, few enough that the queue stays short.
PRESSES_AHEAD = 4
# Allowed growth of the program's memory from the end of the warm-up to the
# end of the flood: four pages. The program allocates nothing per gesture, so
# a leak grows with their number: 16 KiB is about 3 bytes a gesture over the
# 48 s after the full run's warm-up (some 4,800 gestures under Wine), 40 over
# the short run's 4 s. Growth measured in both: none.
MEMORY_SLACK = 16 * 1024
VK_END, VK_BACK = 0x23, 0x08


def figure(text):
    print("figure: " + text, flush=True)


def gesture_events(events, hotkeys, pointer):
    """The gesture events among the recorded ones: without the key-ups of the
    hotkeys pressed and without the mouse moves at the pointer that Wine
    reports for SetCursorPos (as MacroCase.what_arrived)."""
    kept = []
    for event in events:
        described = describe(event)
        if described[0] == "WM_KEYUP" and described[1] in hotkeys and described[2] == 0xC0000001:
            continue
        if described == (WM_MOUSEMOVE,) + pointer:
            continue
        kept.append(described)
    return kept


def first_difference(arrived, expected):
    """The index of the first event in which the two lists differ, or None."""
    for index, (a, b) in enumerate(zip(arrived, expected)):
        if a != b:
            return index
    return None if len(arrived) == len(expected) else min(len(arrived), len(expected))


class SoakCase(MacroCase):
    def memory(self):
        reply = self.recorder.reply("memory")
        self.assertEqual(reply["ok"], "1", reply)
        return {k: int(v) for k, v in reply.items() if k != "ok"}

    def assert_whole_gestures(self, arrived, count):
        """arrived is exactly count gestures, one after the other."""
        expected = expected_gesture(*self.pointer) * count
        index = first_difference(arrived, expected)
        if index is not None:
            start = max(0, index - GESTURE_LENGTH)
            self.fail(f"{len(arrived)} gesture events for {count} gestures; the first difference "
                      f"is event {index} (gesture {index // GESTURE_LENGTH}): arrived "
                      f"{arrived[start:index + GESTURE_LENGTH]}, expected "
                      f"{expected[start:index + GESTURE_LENGTH]}")

    def wait_quiet(self, seconds, timeout):
        """Waits until no event has arrived for that long."""
        self.assertTrue(wait_quiet(self.recorder.mark, seconds, timeout),
                        f"no {seconds} s without input within {timeout} s")

    def macro_window(self):
        """The macro's window and its interval box, as the recorder describes them."""
        lines = self.recorder.command("inspect")
        window = fields(next(line for line in lines if line.startswith("window ")))
        children = [fields(line) for line in lines if line.startswith("child ")]
        edit = next(child for child in children if decode(child["class"]).lower() == "edit")
        return window, edit

    def type_interval(self, text):
        """Clicks into the interval box and types text over what it holds, as
        a person does; returns what the box holds afterwards."""
        window, edit = self.macro_window()
        ox, oy = (int(v) for v in window["origin"].split(","))
        x, y, width, height = (int(v) for v in edit["rect"].split(","))
        self.recorder.reply(f"click {ox + x + width // 2} {oy + y + height // 2}")
        # Wine hands the focus over a little later, without a window manager.
        wait_until(lambda: self.macro_window()[0]["focus"] == edit["id"], 10,
                   "the focus in the interval box")
        for vk in [VK_END] + [VK_BACK] * len(decode(edit["text"])) + [ord(c) for c in text]:
            self.press(vk)
        try:
            wait_until(lambda: decode(self.macro_window()[1]["text"]) == text, 10, "the typing")
        except TimeoutError:
            pass
        return decode(self.macro_window()[1]["text"])


class FloodTest(SoakCase):
    def test_a_1_ms_period_then_f2_stops_at_once_and_the_window_still_takes_typing(self):
        seconds = FLOOD_SECONDS
        self.set_interval("1")
        started = self.press(VK_F1)
        warm_up = max(1.0, seconds * 0.2)
        end = time.monotonic() + seconds
        pings = []

        def ping_until(deadline):
            while time.monotonic() < deadline:
                time.sleep(0.5)
                reply = self.recorder.reply("ping 5000", timeout=30)
                self.assertEqual(reply["ok"], "1", "the program did not answer during the flood")
                pings.append(int(reply["us"]) / 1000)

        ping_until(time.monotonic() + warm_up)
        before = self.memory()
        ping_until(end)
        after = self.memory()
        stopped = self.press(VK_F2)
        self.wait_quiet(1.0, 30)

        events = self.recorder.events_from_time(started)
        arrived = gesture_events(events, (VK_F1, VK_F2), self.pointer)
        count = len(arrived) // GESTURE_LENGTH
        self.assert_whole_gestures(arrived, count)
        starts = self.gesture_starts(started)
        gaps = [(b - a) / 1000 for a, b in zip(starts, starts[1:])]
        figure(f"flood: {count} gestures in {seconds:g} s at period 1, median gap "
               f"{statistics.median(gaps):.2f} ms")
        # The timer's own minimum sets the pace (10 ms under Wine, the clock
        # tick on Windows); a period raised on the way would show as more.
        self.assertLess(statistics.median(gaps), 50)

        # The key-up of F2 follows its key-down in the one input stream: what
        # comes after it is at most the rest of the gesture under way then.
        f2_up = next(i for i, e in enumerate(events)
                     if describe(e) == ("WM_KEYUP", VK_F2, 0xC0000001))
        after_f2 = gesture_events(events[f2_up + 1:], (), self.pointer)
        self.assertLessEqual(len(after_f2), GESTURE_LENGTH, "a gesture started after F2")
        last = int(events[-1]["t"])
        last_gesture = int(next(e for e in reversed(events)
                                if describe(e) != ("WM_KEYUP", VK_F2, 0xC0000001))["t"])
        figure(f"flood: F2 to the last event {(last - stopped) / 1000:.2f} ms; "
               f"{len(after_f2)} gesture events after F2's key-up; the last gesture event "
               f"{(last_gesture - stopped) / 1000:+.2f} ms from F2")
        figure(f"flood: ping during the flood median {statistics.median(pings):.2f} ms, "
               f"max {max(pings):.2f} ms over {len(pings)}")
        figure(f"flood: memory after {warm_up:g} s of warm-up: private {before['pagefile']} B, "
               f"peak working set {before['peakworking']} B; at the end: private "
               f"{after['pagefile']} B, peak working set {after['peakworking']} B")
        self.assertLessEqual(after["pagefile"] - before["pagefile"], MEMORY_SLACK)
        self.assertLessEqual(after["peakworking"] - before["peakworking"], MEMORY_SLACK)

        self.assertEqual(self.recorder.reply("ping 5000")["ok"], "1")
        self.assertEqual(self.type_interval("250"), "250")
        self.pointer = self.recorder.take_focus()
        retuned = self.press(VK_F1)
        self.assert_period(self.wait_gestures(retuned, 5, 20), 250)
        self.press(VK_F2)


class ManyPressesTest(SoakCase):
    def test_every_f5_press_makes_one_whole_gesture(self):
        count = PRESSES
        reply = self.recorder.reply(f"presses {VK_F5} {count} {PRESSES_AHEAD}",
                                    timeout=60 + count * 0.1)
        self.wait_quiet(0.5, 30)
        arrived = gesture_events(self.recorder.events_from_time(int(reply["t0"])), (VK_F5,),
                                 self.pointer)
        seconds = (int(reply["t1"]) - int(reply["t0"])) / 1e6
        figure(f"presses: {reply['sent']} F5 presses sent, {reply['arrived']} gestures received "
               f"({len(arrived)} gesture events) in {seconds:.1f} s, "
               f"{int(reply['arrived']) / seconds:.0f} gestures/s")
        self.assertEqual(reply["stalled"], "0", "gestures stopped arriving")
        self.assertEqual(int(reply["sent"]), count)
        self.assert_whole_gestures(arrived, count)


def setUpModule():
    # One Wine session for all the tests here: it takes seconds to start.
    SoakCase.session = unittest.enterModuleContext(WineSession())


if __name__ == "__main__":
    unittest.main()
