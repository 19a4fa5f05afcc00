"""The program in a headless sway: hotkeys through sway's bindings, the
gesture into a native Wayland window of the tests' own, and into a GTK 3
editor running natively."""

import os
import shutil
import time
import unittest

from editor_text import EditorText
from harness import processes
from program_end import ProgramEnd
from recorded_gestures import F2, F5, RecordedGestures
from second_start import SecondStart
from sway_session import InputSender, SwaySession, unavailable

BANMACRO = os.environ.get("BANMACRO")
RECORDER = os.environ.get("WAYLAND_INPUT_RECORDER")
SENDER = os.environ.get("WAYLAND_INPUT_SENDER")

CONTROL_MASK = 4


class SwayTestCase(RecordedGestures, unittest.TestCase):
    config_lines = ()

    def setUp(self):
        why = unavailable()
        if why:
            self.skipTest(why)
        self.session = SwaySession()
        self.addCleanup(self.session.close)
        self.session.start(self.config_lines)
        self.recorder = self.session.spawn([RECORDER])
        self.record(self.recorder)
        self.session.wait_for_window("banmacro-recorder")
        self.sender = InputSender(self.session, SENDER)
        self.stderr_lines = []
        self.program = self.session.spawn([BANMACRO])
        self.program_lines = processes.Lines(self.program.stderr, self._on_program_line)
        self.session.wait_for_window("banmacro")
        # The program's window took the focus: the recorder gets it back,
        # and the pointer rests on it, away from the program's window.
        self.session.command('[app_id="banmacro-recorder"] focus')
        self.session.command("seat seat0 cursor set 1100 650")
        self.sender.send("sync")

    def _on_program_line(self, line):
        self.stderr_lines.append(line)
        return True

    def close_program(self):
        self.session.command('[class="banmacro"] kill')
        self.assertEqual(self.program.wait(timeout=15), 0)
        self.program_lines.join(10)


class GestureTest(SwayTestCase):
    def test_f5_sends_the_whole_gesture_to_the_focused_native_window(self):
        self.assertIn("banmacro: Wayland session (sway): hotkeys through sway's IPC, input "
                      "through virtual keyboard and pointer", self.stderr_lines)
        # F5 itself was sway's and never reaches the window.
        self.sender.press(F5)
        self.assert_one_paced_gesture()


class AutomaticModeTest(SwayTestCase):
    def test_f1_repeats_at_the_boxs_interval_and_f2_stops(self):
        self.assert_f1_repeats_and_f2_stops(self.sender.press)


class SecondStartTest(SecondStart, SwayTestCase):
    def focused_class(self):
        return next((name for name, focused in self.session.windows() if focused), None)

    def brought_forward(self):
        # focus_on_window_activation is "urgent" unless the config says
        # otherwise: sway marks the window rather than focus it.
        return self.focused_class() == "banmacro" or self.session.urgent("banmacro")

    def test_a_second_start_brings_the_first_forward_and_leaves(self):
        self.assert_a_second_start_brings_the_first_forward(BANMACRO)


class UsersBindingTest(SwayTestCase):
    # The user's own F2 leaves a mark; F5 is bound to nothing.
    config_lines = ("bindsym F2 exec touch $RUNTIME/users-f2",)

    def test_the_users_binding_is_said_held_and_put_back_and_ours_released_on_exit(self):
        mark = os.path.join(self.session.runtime, "users-f2")
        self.assertTrue(any("F2 is bound in sway's config to \"exec touch" in line
                            for line in self.stderr_lines), self.stderr_lines)
        self.sender.press(F2)
        self.sender.press(F5)  # a gesture: F2 and F5 are the program's
        self.wait_for_gestures(1, 10)
        time.sleep(0.5)
        self.assertFalse(os.path.exists(mark))

        self.close_program()
        self.events.clear()
        self.sender.press(F2)
        deadline = time.monotonic() + 5
        while not os.path.exists(mark) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertTrue(os.path.exists(mark), "the user's F2 binding was not put back")
        # F5 was nobody's before: now it is a key like any other.
        self.sender.press(F5)
        self.assertTrue(self.wait_until(lambda: len(self.events) >= 2, 5), self.events)
        self.assertEqual([(k, c, s) for k, c, s, _ in self.events],
                         [("key", F5, "pressed"), ("key", F5, "released")])
        self.assertFalse(any("could not be given back" in line for line in self.stderr_lines),
                         self.stderr_lines)


class KilledRunTest(ProgramEnd, SwayTestCase):
    # The user's own F5 leaves a mark.
    config_lines = ("bindsym F5 exec touch $RUNTIME/users-f5",)

    def test_after_a_sigkill_the_users_binding_runs_again_within_a_second(self):
        mark = os.path.join(self.session.runtime, "users-f5")
        self.assertTrue(any("F5 is bound in sway's config to \"exec touch" in line
                            for line in self.stderr_lines), self.stderr_lines)
        self.assert_f5_back_within_a_second(lambda: os.path.exists(mark))
        self.assert_watcher_done_within_a_second()


class CompositorLossTest(ProgramEnd, SwayTestCase):
    def test_sway_killed_is_one_line_and_status_1(self):
        self.assert_compositor_loss_is_one_line("sway")


class NativeGtkEditorTest(EditorText, unittest.TestCase):
    """F5 over l3afpad's text (editor_text says what it does there)."""

    def setUp(self):
        why = unavailable() or (None if shutil.which("l3afpad") else "l3afpad is not installed")
        if why:
            self.skipTest(why)
        self.session = SwaySession()
        self.addCleanup(self.session.close)
        self.session.start()
        self.start_editor_and_program(SENDER, BANMACRO, self.session.user)
        # The program's window floats at the middle: the pointer rests on
        # the editor's text, below and left of it.
        self.session.command('[app_id="l3afpad"] focus')
        self.session.command("seat seat0 cursor set 300 500")
        self.sender.send("sync")

    def hold_control(self, held):
        # Sway does not derive the modifiers from a virtual keyboard's keys.
        self.sender.send(f"mods {CONTROL_MASK if held else 0}")


if __name__ == "__main__":
    unittest.main()
