"""End-to-end tests of the Linux program on a private Xvfb.

Each test starts its own X server, a recording target window over the whole
screen (x11_input_recorder) and the real program on top of it, then acts as
the user: rests the pointer on the target, types into the interval box,
presses the hotkeys through XTest, and reads what reached the target.

Needs BANMACRO and X11_INPUT_RECORDER (the executables) and E2E_ARTIFACTS (a
folder for the screenshot) in the environment; CTest sets them.
"""

import os
import signal
import pathlib
import statistics
import subprocess
import time
import unittest

from harness import gesture, settings
from harness.gesture import LENGTH as GESTURE_EVENTS
from harness.x11_session import Program, Session
from harness.xlib_client import ANY_MODIFIER, BAD_ACCESS, LOCK_MASK

PROGRAM = settings.BANMACRO
RECORDER = settings.X11_INPUT_RECORDER
ARTIFACTS = settings.ARTIFACTS

HOTKEYS = {"F1", "F2", "F5"}
WAIT = 10.0  # only catches hangs


def gesture_at(x, y):
    """What one gesture delivers: the right button at (x, y), then each key down and up."""
    return gesture.shape(
        lambda down: ("ButtonPress" if down else "ButtonRelease", "3", x, y),
        lambda key, down: ("KeyPress" if down else "KeyRelease", key, None, None))


def without_hotkey_releases(events):
    """The program's output. A hotkey's own key-up is the user's: the
    keyboard never showed the press to the focused window, and drops the
    release; should the core grab take the press instead, the release
    reaches the focused window once the program has let that grab go."""
    return [e for e in events if not (e.type == "KeyRelease" and e.detail in HOTKEYS)]


def shape(events):
    """Type, detail, and the position for button events."""
    return [(e.type, e.detail, e.root_x, e.root_y) if e.type.startswith("Button")
            else (e.type, e.detail, None, None) for e in events]


def gesture_starts(events):
    return [e.monotonic_ns for e in events if e.type == "ButtonPress"]


class E2ETestCase(unittest.TestCase):
    before_program = None
    program_env = None

    def setUp(self):
        self.assertTrue(PROGRAM and RECORDER, "BANMACRO and X11_INPUT_RECORDER must be set")
        self.session = Session(PROGRAM, RECORDER, type(self).before_program,
                               type(self).program_env)
        self.addCleanup(self.session.close)
        self.x = self.session.x
        self.target = self.session.target

    def press(self, key):
        """Taps a hotkey; returns when it was pressed (CLOCK_MONOTONIC, ns)."""
        pressed = time.monotonic_ns()
        self.x.tap(key)
        return pressed

    def press_f5_as_a_person(self, mark):
        """Holds F5 down until its gesture has reached the target, as a
        person's key press lasts longer than the program takes."""
        self.x.key_down("F5")
        self.target.wait_for(mark, GESTURE_EVENTS, WAIT)
        self.x.key_up("F5")
        self.target.wait_quiet(0.3, WAIT)
        return self.target.events_since(mark)

    def assertGestures(self, events, x, y, count):
        """`events` are exactly `count` gestures at (x, y), one after another."""
        self.assertEqual(shape(without_hotkey_releases(events)), gesture_at(x, y) * count)

    def wait_for_gesture_end(self):
        """Returns right after the next whole gesture has arrived."""
        def whole(events):
            starts = [i for i, e in enumerate(events) if e.type == "ButtonPress"]
            return bool(starts) and len(events) - starts[0] >= GESTURE_EVENTS
        self.target.wait_until(self.target.mark(), whole, WAIT)

    def run_automatic(self, seconds):
        """Lets automatic mode run; returns the gestures' start times."""
        mark = self.target.mark()
        time.sleep(seconds)
        return gesture_starts(self.target.events_since(mark))

    def assertPeriod(self, starts, period_ms, seconds):
        """Gestures came about every period_ms, as many as `seconds` holds."""
        expected = seconds * 1000 / period_ms
        self.assertGreaterEqual(len(starts), 0.6 * expected, "too few gestures")
        self.assertLessEqual(len(starts), 1.4 * expected + 1, "too many gestures")
        gaps = [(b - a) / 1e6 for a, b in zip(starts, starts[1:])]
        self.assertAlmostEqual(statistics.median(gaps), period_ms, delta=0.25 * period_ms)

    def assertRepeatsThenStops(self, period_ms, seconds):
        """F1 repeats at period_ms for `seconds`, then F2 stops it."""
        self.press("F1")
        self.assertPeriod(self.run_automatic(seconds), period_ms, seconds)
        self.assertStopsAfter(self.press("F2"), period_ms)

    def assertStopsAfter(self, pressed_ns, period_ms):
        """No gesture starts later than one period after the stop was pressed."""
        self.assertTrue(self.target.wait_quiet(0.5, WAIT), "gestures go on after F2")
        late = [t for t in gesture_starts(self.target.events_since(0))
                if t > pressed_ns + period_ms * 1e6 + 50e6]
        self.assertEqual(late, [])


class GestureTest(E2ETestCase):
    def test_f5_sends_one_gesture_to_the_window_under_the_pointer(self):
        self.session.point_at_target(321, 234)
        mark = self.target.mark()
        # At start the repeat timer is stopped: nothing comes by itself.
        self.assertFalse(self.target.wait_for(mark, 1, 0.5))
        events = self.press_f5_as_a_person(mark)
        self.assertGestures(events, 321, 234, 1)
        # The target covers the screen from (0, 0): window and root positions agree.
        self.assertEqual([(e.x, e.y) for e in events if e.type.startswith("Button")],
                         [(321, 234)] * 2)

    def test_each_press_clicks_where_the_pointer_rests_at_that_press(self):
        # The press itself says where the pointer is: a position kept from an
        # earlier press, or the pointer moved back to it, lands elsewhere.
        for x, y in ((321, 234), (1000, 150), (40, 960), (321, 234)):
            with self.subTest(at=(x, y)):
                self.session.point_at_target(x, y)
                events = self.press_f5_as_a_person(self.target.mark())
                self.assertGestures(events, x, y, 1)
                self.assertEqual(self.x.pointer()[:2], (x, y), "the pointer moved")

    def test_f5_with_num_lock_and_caps_lock_on(self):
        self.session.point_at_target(500, 700)
        locks = self.x.modifier_mask("Num_Lock") | self.x.modifier_mask("Caps_Lock")
        self.assertNotEqual(locks, 0)
        mark = self.target.mark()
        self.x.tap("Num_Lock")
        self.x.tap("Caps_Lock")
        self.target.wait_for(mark, 4, WAIT)  # the lock keys' own presses and releases
        self.assertEqual(self.x.pointer()[2] & locks, locks, "the locks did not lock")
        events = self.press_f5_as_a_person(self.target.mark())
        self.assertGestures(events, 500, 700, 1)
        self.assertTrue(all(e.state & locks == locks for e in events))

    def test_each_auto_repeat_press_is_one_gesture(self):
        self.session.point_at_target(40, 60)
        mark = self.target.mark()
        # A held key repeats as further presses with no release between them.
        for presses in range(1, 4):
            self.x.key_down("F5")
            self.target.wait_for(mark, presses * GESTURE_EVENTS, WAIT)
        self.x.key_up("F5")
        self.target.wait_quiet(0.3, WAIT)
        self.assertGestures(self.target.events_since(mark), 40, 60, 3)

    def test_each_of_many_quick_presses_is_answered(self):
        # Each press follows as soon as the last gesture has landed, often while
        # the program is still flushing it: no press may wait unread in the
        # connection until another one comes.
        self.session.point_at_target(80, 90)
        whole = lambda events: len(without_hotkey_releases(events)) >= GESTURE_EVENTS
        for press in range(2000):
            mark = self.target.mark()
            self.x.tap("F5")
            events = self.target.wait_until(mark, whole, 2.0)
            self.assertTrue(whole(events), f"press {press} was not answered")


class AutoRepeatTest(E2ETestCase):
    """The X server's own repeat of a held F5, each repeat a gesture. The
    gestures must keep up with the repeat's 60 ms, so the suite runs alone."""

    def test_holding_f5_gives_one_gesture_per_repeat_of_the_server(self):
        # The X server's own auto-repeat of a held key. In Xvfb the user's F5
        # and the gesture's keys come from one XTest keyboard, and a keyboard
        # repeats only the last repeating key pressed on it: Right would end
        # F5's repeat. So the gesture's keys, never held anyway, are kept
        # from repeating, and F5 repeats as it does on a keyboard of its own.
        # The interval leaves room for a whole gesture at a window with no
        # menu (its keys wait about 26 ms for a menu that might come), so
        # that each repeat finds the last gesture done.
        delay_ms, interval_ms = 250, 60
        self.x.set_auto_repeat_rate(delay_ms, interval_ms)
        for key in sorted(set(gesture.KEYS)):
            self.x.set_key_auto_repeat(key, False)
        self.session.point_at_target(40, 60)
        mark = self.target.mark()
        self.x.key_down("F5")
        time.sleep(1.5)
        self.x.key_up("F5")
        released = self.x.server_time()  # the server has handled the release
        self.target.wait_quiet(0.3, WAIT)
        events = self.target.events_since(mark)

        starts = [e.server_ms for e in events if e.type == "ButtonPress"]
        self.assertEqual([e for e in events if e.detail == "F5"], [],
                         "F5 reached the focused window")
        # The press, then one repeat after the delay and one every interval
        # until the release: one gesture each, whole, none cut into another.
        repeats = (released - starts[0] - delay_ms) // interval_ms + 1
        self.assertGreater(repeats, 10)
        self.assertLessEqual(abs(len(starts) - (1 + repeats)), 1, "a gesture per repeat")
        self.assertGestures(events, 40, 60, len(starts))
        gaps = [b - a for a, b in zip(starts[1:], starts[2:])]
        self.assertAlmostEqual(statistics.median(gaps), interval_ms, delta=interval_ms * 0.2)


class WaylandSessionTest(E2ETestCase):
    # A Wayland session that asks Qt for its Wayland platform, which this
    # machine does not even have: the program runs on X all the same.
    program_env = {"WAYLAND_DISPLAY": "wayland-none", "XDG_SESSION_TYPE": "wayland",
                   "QT_QPA_PLATFORM": "wayland"}

    def test_runs_as_an_x_client(self):
        self.session.point_at_target(900, 100)
        events = self.press_f5_as_a_person(self.target.mark())
        self.assertGestures(events, 900, 100, 1)


class AutomaticModeTest(E2ETestCase):
    @staticmethod
    def before_program(x):
        x.prepare_characters("１５０")

    def test_f1_repeats_at_the_typed_interval_f1_retunes_and_f2_stops(self):
        self.session.set_interval("250")
        self.session.point_at_target(600, 200)
        self.press("F1")
        self.assertPeriod(self.run_automatic(2.0), 250, 2.0)

        # Type the new interval in the pause right after a gesture, so that
        # none lands in the box while it is being typed.
        self.wait_for_gesture_end()
        self.session.set_interval("80", pointer_back=(600, 200))
        self.session.point_at_target(600, 200)
        self.press("F1")
        self.assertPeriod(self.run_automatic(1.5), 80, 1.5)

        stopped = self.press("F2")
        self.assertStopsAfter(stopped, 80)

    def test_each_tick_clicks_where_the_pointer_rests_then(self):
        self.session.set_interval("150")
        self.session.point_at_target(600, 200)
        self.press("F1")
        for x, y in ((200, 850), (1000, 150)):
            with self.subTest(at=(x, y)):
                # Moved right after a gesture, long before the next tick.
                self.wait_for_gesture_end()
                self.session.point_at_target(x, y)
                mark = self.target.mark()
                events = self.target.wait_for(mark, 2 * GESTURE_EVENTS, WAIT)
                clicks = [(e.root_x, e.root_y) for e in events if e.type.startswith("Button")]
                self.assertEqual(clicks[:4], [(x, y)] * 4)
        self.assertStopsAfter(self.press("F2"), 150)

    def test_full_width_digits_give_the_period_they_stand_for(self):
        self.session.set_interval("１５０")
        self.session.point_at_target(700, 300)
        self.assertRepeatsThenStops(150, 1.5)

    def test_f2_stops_even_at_a_period_of_1_ms(self):
        self.session.set_interval("1")
        self.session.point_at_target(100, 900)
        mark = self.target.mark()
        self.press("F1")
        self.assertGreaterEqual(len(self.target.wait_for(mark, 50 * GESTURE_EVENTS, WAIT)),
                                50 * GESTURE_EVENTS)
        self.press("F2")
        self.assertTrue(self.target.wait_quiet(0.5, WAIT), "gestures go on after F2")
        # Every gesture came whole: a tick never cut into another.
        events = without_hotkey_releases(self.target.events_since(mark))
        self.assertEqual(len(events) % GESTURE_EVENTS, 0)
        self.assertGestures(events, 100, 900, len(events) // GESTURE_EVENTS)


class HotkeyTakenTest(E2ETestCase):
    @staticmethod
    def before_program(x):
        # Another program holds F5, though only with NumLock on.
        x.grab_key("F5", x.modifier_mask("Num_Lock"))

    def test_a_key_held_elsewhere_does_nothing_and_the_others_work(self):
        self.session.set_interval("100")
        self.session.point_at_target(800, 800)
        mark = self.target.mark()
        self.press("F5")
        self.target.wait_quiet(0.5, WAIT)
        # The program took none of F5's variants, so F5 is just a key here.
        self.assertEqual(shape(self.target.events_since(mark)),
                         [("KeyPress", "F5", None, None), ("KeyRelease", "F5", None, None)])

        self.assertRepeatsThenStops(100, 1.0)
        self.assertIsNone(self.session.program.process.poll())


class HotkeyHeldTest(E2ETestCase):
    def test_another_program_cannot_take_a_held_key_and_the_program_keeps_it(self):
        # Another program asks for each hotkey, bare, with lock keys, or with
        # any modifier at all: the X server refuses it every time.
        num_lock = self.x.modifier_mask("Num_Lock")
        for key in sorted(HOTKEYS):
            for modifiers in (0, num_lock, LOCK_MASK, num_lock | LOCK_MASK, ANY_MODIFIER):
                with self.subTest(key=key, modifiers=hex(modifiers)):
                    self.assertEqual(self.x.try_grab_key(key, modifiers), BAD_ACCESS)

        # The program still answers all three.
        self.session.set_interval("100")
        self.session.point_at_target(420, 380)
        self.assertGestures(self.press_f5_as_a_person(self.target.mark()), 420, 380, 1)
        self.assertRepeatsThenStops(100, 1.0)


class WindowTest(E2ETestCase):
    def test_window_layout_and_attributes(self):
        program = self.session.program
        report = program.report
        screen_width, screen_height = self.session.xvfb.size
        origin = ((screen_width - 380) // 2, (screen_height - 250) // 2)

        # As the X server has it: centred, 380 x 250 with no frame around it.
        placed = self.x.geometry(program.window)
        self.assertEqual(placed, origin + (380, 250))
        self.assertEqual(report["window"], list(placed))

        self.assertEqual(report["stack"], ["编辑框1", "标签1"])  # the box on top
        self.assertEqual(report["编辑框1"], [120, 104, 80, 40])
        self.assertEqual(report["标签1"], [48, 24, 295, 161])

        # Twelve lines, none wrapped, all inside the label.
        lines, _, width, height = report["text"]
        self.assertEqual(lines, 12)
        self.assertLessEqual(width, 295)
        self.assertLessEqual(height, 161)
        # The box fills the ninth line's gap and covers neither of its words.
        gap_left, gap_right, line_top, line_bottom = report["gap"]
        self.assertLessEqual(gap_left, 120)
        self.assertGreaterEqual(gap_right, 120 + 80)
        self.assertGreaterEqual(line_top, 104)
        self.assertLessEqual(line_bottom, 104 + 40)

        props = subprocess.run(["xprop", "-id", str(program.window)], capture_output=True,
                               text=True, timeout=WAIT, env=self.display_env(),
                               check=True).stdout
        self.assertIn("program specified minimum size: 380 by 250", props)
        self.assertIn("program specified maximum size: 380 by 250", props)
        self.assertIn('_NET_WM_NAME(UTF8_STRING) = \n', props)
        self.assertIn('WM_NAME(STRING) = \n', props)
        motif = next(l for l in props.splitlines() if l.startswith("_MOTIF_WM_HINTS"))
        decorations = int(motif.split("=")[1].split(",")[2], 16)
        self.assertEqual(decorations & 0x60, 0, "a minimise or maximise button")  # MWM bits
        self.assertTrue(decorations & 0x10, "no window menu")

        ARTIFACTS.mkdir(parents=True, exist_ok=True)
        shot = ARTIFACTS / "main_window.png"
        subprocess.run(["import", "-window", "root", "-crop", "380x250+%d+%d" % origin,
                        "+repage", str(shot)], env=self.display_env(), timeout=60, check=True)
        self.assertGreater(shot.stat().st_size, 0)

    def test_closing_the_window_while_automatic_mode_runs_ends_with_status_0(self):
        self.session.point_at_target()
        self.press("F1")  # 2000 ms, the box's initial text
        self.x.request_close(self.session.program.window)
        self.assertEqual(self.session.program.process.wait(timeout=WAIT), 0)

    def test_a_request_to_end_ends_it_as_closing_the_window_does(self):
        # A logout's SIGHUP or SIGTERM, a terminal's ^C: the usual exit, status 0.
        self.session.point_at_target()
        self.press("F1")
        self.session.program.process.send_signal(signal.SIGTERM)
        self.assertEqual(self.session.program.process.wait(timeout=WAIT), 0)

    def test_the_program_ends_when_another_client_destroys_its_window(self):
        # As xdotool windowclose does it: the window is gone, not asked to close.
        self.session.point_at_target()
        self.press("F1")
        subprocess.run(["xdotool", "windowclose", str(self.session.program.window)],
                       env=self.display_env(), timeout=WAIT, check=True)
        self.assertEqual(self.session.program.process.wait(timeout=WAIT), 0)
        # Its grabs went with it, and a new start is the first again.
        self.assertEqual(self.x.try_grab_key("F5", 0), 0)
        self.x.ungrab_key("F5", 0)
        again = Program(PROGRAM, self.session.xvfb.display)
        self.addCleanup(again.stop)
        self.assertIn("gap", again.report)

    def test_a_frame_that_cannot_be_right_is_not_fitted_to(self):
        # Another client writes the frame extents a window manager would:
        # a left edge of -344, which no frame has.
        window = self.session.program.window
        before = self.x.geometry(window)
        subprocess.run(["xprop", "-id", str(window), "-f", "_NET_FRAME_EXTENTS", "32c", "-set",
                        "_NET_FRAME_EXTENTS", f"{(1 << 32) - 344},0,0,0"],
                       env=self.display_env(), timeout=WAIT, check=True)
        self.x.ping(self.session.program.window, WAIT)
        time.sleep(0.3)  # a move would be queued on the window's thread
        self.assertEqual(self.x.geometry(window), before)

    def display_env(self):
        return {**os.environ, "DISPLAY": self.session.xvfb.display}


def unused_display():
    """A display number that no X server on this machine has."""
    sockets = pathlib.Path("/proc/net/unix").read_text()
    for number in range(7000, 8000):
        if (not pathlib.Path(f"/tmp/.X11-unix/X{number}").exists()
                and not pathlib.Path(f"/tmp/.X{number}-lock").exists()
                and f"/tmp/.X11-unix/X{number}\n" not in sockets):
            return f":{number}"
    raise RuntimeError("no unused display number")


class NoDisplayTest(unittest.TestCase):
    def test_without_a_display_says_which_and_exits_1(self):
        display = unused_display()
        cases = [({"DISPLAY": display}, f'"{display}"'), ({}, "DISPLAY is not set")]
        for extra, named in cases:
            with self.subTest(display=extra.get("DISPLAY")):
                env = {k: v for k, v in os.environ.items()
                       if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
                result = subprocess.run([PROGRAM], env={**env, **extra}, capture_output=True,
                                        text=True, timeout=WAIT)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, "")
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertIn(named, lines[0])


if __name__ == "__main__":
    unittest.main()
