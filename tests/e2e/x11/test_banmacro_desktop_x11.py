"""The Linux program against what the rest of the desktop does: another
client holding the whole keyboard, a person's pace on the hotkeys during
automatic mode, keyboard map changes, keys held by other programs, a server
without XTEST, a second start, and a window that keeps repainting a long
text.

Counts are shortened unless BANMACRO_SOAK=full (make soak).
"""

import os
import random
import statistics
import subprocess
import tempfile
import time
import unittest

from harness import stats
from harness.waiting import wait_until
from harness import settings
from harness.settings import soak
from harness.x11_session import Program, SelectionOwner
from harness.xlib_client import MOD2_INDEX, MOD3_INDEX, RepaintChurn, XClient
from harness.xvfb import Xvfb
from test_banmacro_x11 import (GESTURE_EVENTS, PROGRAM, WAIT, E2ETestCase,
                               gesture_starts, shape, without_hotkey_releases)

SELECTION_OWNER = settings.X11_SELECTION_OWNER


def clicks(events):
    return [e for e in events if e.type == "ButtonPress"]


def cut_gestures(events):
    """Gestures that lack keys: a right click with fewer than eight key
    events before the next click or the end."""
    starts = [i for i, e in enumerate(events) if e.type == "ButtonPress"] + [len(events)]
    return sum(1 for a, b in zip(starts, starts[1:]) if b - a < GESTURE_EVENTS)


class KeyboardHeldElsewhereTest(E2ETestCase):
    """Another client holds the whole keyboard, as a popup menu, a game or a
    screen locker does: the hotkeys still work, each press once."""

    def test_f1_f2_and_f5_work_while_another_client_holds_the_keyboard(self):
        for period in (100, 1):
            with self.subTest(period=period):
                self.session.set_interval(str(period))
                self.session.point_at_target(300, 700)
                self.x.grab_keyboard()
                try:
                    # The click reaches the target; the keys, like any key
                    # now, go to the client that holds the keyboard.
                    mark = self.target.mark()
                    for _ in range(3):
                        self.press("F5")
                    self.target.wait_for(mark, 6, WAIT)
                    self.target.wait_quiet(0.3, WAIT)
                    self.assertEqual(len(clicks(self.target.events_since(mark))), 3,
                                     "one gesture per F5 press")

                    self.press("F1")
                    if period == 100:
                        self.assertPeriod(self.run_automatic(1.0), 100, 1.0)
                    else:
                        mark = self.target.mark()
                        self.assertGreaterEqual(len(self.target.wait_for(mark, 100, WAIT)), 100)
                    stopped = self.press("F2")
                    self.assertStopsAfter(stopped, period)
                finally:
                    self.x.ungrab_keyboard()

                # Once the grab is gone it stays stopped, and a press is one
                # gesture, though both the grab and the raw event report it.
                time.sleep(0.2)
                mark = self.target.mark()
                self.assertGestures(self.press_f5_as_a_person(mark), 300, 700, 1)
                self.assertEqual(clicks(self.target.events_since(mark)),
                                 clicks(self.target.events_since(mark))[:1])


class PersonPaceTest(E2ETestCase):
    """Hotkeys held as a person holds them, 30 to 80 ms, while automatic mode
    sends gestures: no gesture loses a key to the program's own grab."""

    HOLDS = soak(200, 30)

    def test_f1_held_30_to_80_ms_during_automatic_mode(self):
        chance = random.Random(11)
        for period in ("1", "7", "20"):
            with self.subTest(period=period):
                self.session.set_interval(period)
                self.session.point_at_target(500, 900)
                mark = self.target.mark()
                for _ in range(self.HOLDS):
                    self.x.key_down("F1")
                    time.sleep(chance.uniform(0.030, 0.080))
                    self.x.key_up("F1")
                    time.sleep(chance.uniform(0.005, 0.030))
                self.press("F2")
                self.assertTrue(self.target.wait_quiet(0.5, WAIT), "gestures go on after F2")
                events = without_hotkey_releases(self.target.events_since(mark))
                print(f"{self.HOLDS} holds of F1 at {period} ms: {len(clicks(events))} gestures, "
                      f"{cut_gestures(events)} without all their keys", flush=True)
                self.assertGreater(len(gesture_starts(events)), self.HOLDS)
                self.assertGestures(events, 500, 900, len(gesture_starts(events)))

    def test_f5_auto_repeat_during_automatic_mode_at_1_ms(self):
        # As in the gesture tests: F5 repeats as on a keyboard of its own.
        self.x.set_auto_repeat_rate(250, 30)
        for key in ("Right", "Up", "Return"):
            self.x.set_key_auto_repeat(key, False)
        self.session.set_interval("1")
        self.session.point_at_target(250, 650)
        mark = self.target.mark()
        self.press("F1")
        holds = soak(5, 1)
        for _ in range(holds):
            self.x.key_down("F5")
            time.sleep(1.0)
            self.x.key_up("F5")
        # With F5 up only the ticks make gestures: automatic mode still runs.
        ticks_alone = self.target.mark()
        time.sleep(0.5)
        self.press("F2")
        self.assertTrue(self.target.wait_quiet(0.5, WAIT), "gestures go on after F2")
        events = without_hotkey_releases(self.target.events_since(mark))
        print(f"F5 auto-repeat at 1 ms: {len(clicks(events))} gestures, "
              f"{cut_gestures(events)} without all their keys", flush=True)
        # A gesture takes tens of milliseconds at a window without a menu (its
        # keys wait for what the click may open), so half a second holds
        # several even on a busy machine.
        after = without_hotkey_releases(self.target.events_since(ticks_alone))
        self.assertGreater(len(clicks(after)), 2, "automatic mode did not run")
        self.assertGestures(events, 250, 650, len(gesture_starts(events)))


def wait_for_hotkey(test, key):
    """Presses `key` until it gives a gesture, as the program takes its grabs
    again after a map change on its own thread; returns the mark after it."""
    deadline = time.monotonic() + WAIT
    while time.monotonic() < deadline:
        mark = test.target.mark()
        test.x.tap(key)
        if test.target.wait_until(mark, lambda events: clicks(events), 0.1):
            test.target.wait_quiet(0.2, WAIT)
            return test.target.mark()
    test.fail(f"{key} gave no gesture after the keyboard map changed")


class KeyboardMapTest(E2ETestCase):
    """The hotkeys follow the keyboard map when keys move and lock keys move
    to other modifier bits."""

    def test_f5_moved_to_another_keycode_works_there_and_its_old_keycode_is_a_key(self):
        old = self.x.keycode("F5")
        new = self.x.free_keycodes()[0]
        self.x.map_key(new, "F5")
        self.x.map_key(old, "F13")
        self.session.point_at_target(900, 500)
        wait_for_hotkey(self, "F5")

        mark = self.target.mark()
        self.press("F13")
        self.target.wait_quiet(0.3, WAIT)
        self.assertEqual(shape(self.target.events_since(mark)),
                         [("KeyPress", "F13", None, None), ("KeyRelease", "F13", None, None)])
        self.assertGestures(self.press_f5_as_a_person(self.target.mark()), 900, 500, 1)

    def test_num_lock_moved_to_another_modifier_bit(self):
        self.assertEqual(self.x.modifier_mask("Num_Lock"), 1 << MOD2_INDEX)
        self.x.move_modifier("Num_Lock", MOD2_INDEX, MOD3_INDEX)
        self.x.tap("Num_Lock")  # on, now as Mod3
        self.session.point_at_target(910, 510)
        try:
            wait_for_hotkey(self, "F5")
            self.assertGestures(self.press_f5_as_a_person(self.target.mark()), 910, 510, 1)
        finally:
            self.x.tap("Num_Lock")


class GestureKeyMissingTest(E2ETestCase):
    """Return taken off the keyboard map, as a remapping tool can do while
    the program runs."""

    def take_return_off_the_map(self):
        self.x.map_key(self.x.keycode("Return"), None)
        self.session.point_at_target(930, 530)

    def return_is_on_the_map(self):
        with XClient(self.session.xvfb.display) as fresh:  # a map of its own, read now
            try:
                fresh.keycode("Return")
                return True
            except ValueError:
                return False

    def test_a_gesture_key_the_map_lacks_goes_on_a_keycode_lent_for_the_gesture(self):
        self.take_return_off_the_map()
        for _ in range(2):
            self.assertGestures(self.press_f5_as_a_person(self.target.mark()), 930, 530, 1)
            wait_until(lambda: not self.return_is_on_the_map(), WAIT, "the lent keycode back")

    def test_with_no_keycode_free_to_lend_it_goes_without_it_and_says_so_once(self):
        self.take_return_off_the_map()
        for code in self.x.free_keycodes():
            self.x.map_key(code, "F20")
        for _ in range(2):
            mark = self.target.mark()
            self.x.key_down("F5")
            self.target.wait_for(mark, 6, WAIT)  # the click, Right, Up
            self.x.key_up("F5")
            self.target.wait_quiet(0.5, WAIT)
            keys = [e.detail for e in self.target.events_since(mark) if e.type == "KeyPress"]
            self.assertEqual(keys, ["Right", "Up"])
        self.x.request_close(self.session.program.window)
        self.assertEqual(self.session.program.stderr(),
                         ["banmacro: Return is not on the keyboard map and no keycode is free to "
                          "lend it: the gesture goes without it"])


class KeyAddedLaterTest(E2ETestCase):
    @staticmethod
    def before_program(x):
        x.map_key(x.keycode("F5"), None)

    def test_f5_missing_at_start_works_once_the_map_has_it(self):
        self.x.map_key(self.x.free_keycodes()[0], "F5")
        self.session.point_at_target(920, 520)
        wait_for_hotkey(self, "F5")
        self.assertGestures(self.press_f5_as_a_person(self.target.mark()), 920, 520, 1)
        self.x.request_close(self.session.program.window)
        self.assertEqual(self.session.program.stderr(),
                         ["banmacro: F5 is not on the keyboard map: it works once the map has it"])


class KeyHeldAtStartTest(E2ETestCase):
    @staticmethod
    def before_program(x):
        x.grab_key("F1", 0)

    def test_one_line_names_the_key_another_program_holds(self):
        self.x.request_close(self.session.program.window)
        self.assertEqual(self.session.program.stderr(),
                         ["banmacro: F1 cannot be taken: another program holds it"])


class KeyHeldAfterMapChangeTest(E2ETestCase):
    def test_one_line_when_a_hotkey_moves_onto_a_key_another_program_holds(self):
        taken = self.x.free_keycodes()[0]
        self.x.map_key(taken, "F13")
        with XClient(self.session.xvfb.display) as other:
            other.grab_key("F13", 0)
            old = self.x.keycode("F5")
            self.x.map_key(taken, "F5")
            self.x.map_key(old, None)
            line = "banmacro: F5 cannot be taken: another program holds it"
            deadline = time.monotonic() + WAIT
            while line not in self.session.program._stderr and time.monotonic() < deadline:
                time.sleep(0.02)
            self.x.request_close(self.session.program.window)
            self.assertEqual(self.session.program.stderr(), [line])


class NoXTestTest(unittest.TestCase):
    def test_a_server_without_xtest_is_one_line_and_status_1(self):
        with Xvfb(extra_args=["-extension", "XTEST"]) as xvfb, \
                tempfile.TemporaryDirectory(prefix="runtime-") as runtime:
            display = xvfb.display
            run = subprocess.run([PROGRAM], capture_output=True, text=True, timeout=WAIT,
                                 env={**os.environ, "DISPLAY": display, "XDG_RUNTIME_DIR": runtime})
        self.assertEqual(run.returncode, 1)
        self.assertEqual(run.stderr.splitlines(),
                         [f'banmacro: X display "{display}" has no XTEST extension: '
                          "the gesture cannot be sent"])


class SecondStartTest(E2ETestCase):
    def test_a_second_start_brings_the_running_window_to_the_front_and_ends_with_0(self):
        program = self.session.program.window
        self.x.raise_window(self.target.window)
        stack = self.x.stacking()
        self.assertLess(stack.index(program), stack.index(self.target.window))

        display = self.session.xvfb.display
        with tempfile.TemporaryDirectory(prefix="runtime-") as runtime:
            second = subprocess.run([PROGRAM], capture_output=True, text=True, timeout=WAIT,
                                    env={**os.environ, "DISPLAY": display,
                                         "XDG_RUNTIME_DIR": runtime})
        self.assertEqual(second.returncode, 0)
        self.assertEqual(second.stderr.splitlines(),
                         [f'banmacro: already running on X display "{display}": '
                          "its window is brought to the front"])
        stack = self.x.stacking()
        self.assertGreater(stack.index(program), stack.index(self.target.window))

        # The first one goes on as before.
        self.session.point_at_target(333, 444)
        self.assertGestures(self.press_f5_as_a_person(self.target.mark()), 333, 444, 1)


class ForeignClaimTest(unittest.TestCase):
    """Another client owns the selection a running program claims its display
    with, and names a window that is not a running program's: a start says
    so, takes the claim and runs; a start after it finds that one."""

    def setUp(self):
        self.assertTrue(PROGRAM, "BANMACRO must be set")
        self.xvfb = Xvfb()
        self.addCleanup(self.xvfb.stop)
        self.x = XClient(self.xvfb.display)
        self.addCleanup(self.x.close)

    def test_a_claim_naming_no_window_of_the_program_is_taken_over(self):
        display = self.xvfb.display
        own = self.x.window_over(0, 0, 10, 10)
        for names, window, why in [("its own window", own, "without a class"),
                                   ("a window id no one has", 0x7abcdef, "not there")]:
            with self.subTest(names=names):
                self.x.claim_selection("_BANMACRO_RUNNING", "_BANMACRO_WINDOW", window)
                program = Program(PROGRAM, display)
                try:
                    with tempfile.TemporaryDirectory(prefix="runtime-") as runtime:
                        third = subprocess.run([PROGRAM], capture_output=True, text=True,
                                               timeout=WAIT, env={**os.environ, "DISPLAY": display,
                                                                  "XDG_RUNTIME_DIR": runtime})
                    self.assertEqual((third.returncode, third.stderr.splitlines()),
                                     (0, [f'banmacro: already running on X display "{display}": '
                                          "its window is brought to the front"]))
                finally:
                    program.stop()
                self.assertEqual(program.stderr(), [
                    f'banmacro: another program claims to be this one on X display "{display}", '
                    f"but the window it names ({window:#x}) is {why}: starting anyway"])


class FewFileDescriptorsTest(unittest.TestCase):
    def test_too_low_a_limit_is_one_line_and_status_1(self):
        # Below the check, Qt and GLib would trap (SIGTRAP) or hang in the start.
        self.assertTrue(PROGRAM, "BANMACRO must be set")
        with Xvfb() as xvfb, tempfile.TemporaryDirectory(prefix="runtime-") as runtime:
            env = {**os.environ, "DISPLAY": xvfb.display, "XDG_RUNTIME_DIR": runtime}
            for limit in (9, 10, 11, 12, 13, 20):
                with self.subTest(limit=limit):
                    run = subprocess.run(["prlimit", f"--nofile={limit}", PROGRAM],
                                         capture_output=True, text=True, timeout=WAIT, env=env)
                    self.assertEqual(run.returncode, 1)
                    self.assertRegex(run.stderr, r"\Abanmacro: too few file descriptors: the "
                                     rf"program needs \d+ more than it starts with, and the limit "
                                     rf"of {limit} leaves \d+ \(raise it, as with ulimit -n\)\n\Z")


class RepaintTest(E2ETestCase):
    """A megabyte in the focused box, the window covered and uncovered every
    0.3 s: each repaint lays the whole text out, and the repeat clock must
    not wait for it."""

    MEGABYTE = 1 << 20
    SECONDS = soak(10.0, 3.0)
    # Measured on this machine (16 CPUs, busy; and under taskset -c 0,1):
    # the first tick 157 to 167 ms after F1 (reading a megabyte takes a few
    # milliseconds), 183 ms once in a loaded CI run, p99 of the interval
    # error 0.2 to 9.2 ms. With the clock on the widgets' thread: 168 ms and
    # 202 ms. The repaints' share is what counts: the first tick is held to
    # the one measured just before with no repaints.
    FIRST_TICK_LATE_MS = 25
    INTERVAL_ERROR_MS = 10

    def test_ticks_keep_time_while_the_window_repaints_a_megabyte(self):
        owner = SelectionOwner(SELECTION_OWNER, self.session.xvfb.display,
                               "150" + "x" * self.MEGABYTE)
        try:
            self.session.paste_interval(owner, WAIT)
        finally:
            owner.stop()
        self.session.point_at_target(600, 800)
        self.x.focus(self.session.program.window)  # the box keeps the focus and blinks

        # The first tick with no repaints, the megabyte in the box all the
        # same: what F1 costs on this machine now, busy or not.
        mark = self.target.mark()
        pressed = self.press("F1")
        time.sleep(0.5)
        self.press("F2")
        self.target.wait_quiet(0.5, WAIT)
        quiet_first_ms = (gesture_starts(self.target.events_since(mark))[0] - pressed) / 1e6

        with RepaintChurn(self.session.xvfb.display,
                          *self.x.geometry(self.session.program.window)):
            time.sleep(0.5)
            mark = self.target.mark()
            pressed = self.press("F1")
            time.sleep(self.SECONDS)
            self.press("F2")
        self.target.wait_quiet(0.5, WAIT)
        starts = gesture_starts(self.target.events_since(mark))
        first_ms = (starts[0] - pressed) / 1e6
        errors = sorted(abs((b - a) / 1e6 - 150) for a, b in zip(starts, starts[1:]))
        p99 = stats.percentile(errors, 0.99)
        print(f"repaint: first tick {first_ms:.1f} ms after F1 ({quiet_first_ms:.1f} with no "
              f"repaints), interval error p99 {p99:.2f} ms, "
              f"median {statistics.median(errors):.2f} ms over {len(errors)} intervals",
              flush=True)
        self.assertGreaterEqual(first_ms, 150 - 1)
        self.assertLess(first_ms, quiet_first_ms + self.FIRST_TICK_LATE_MS)
        self.assertLess(p99, self.INTERVAL_ERROR_MS)


if __name__ == "__main__":
    unittest.main()
