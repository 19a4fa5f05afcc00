"""The program in a headless KWin: hotkeys through kglobalaccel, the gesture
through KWin's fake input into a native Wayland window of the tests' own."""

import os
import shutil
import time
import unittest

from editor_text import EditorText
from harness import processes
from kwin_session import KwinSession, unavailable
from program_end import ProgramEnd
from recorded_gestures import F1, F2, F5, MS, RecordedGestures
from second_start import SecondStart
from sway_session import InputSender

BANMACRO = os.environ.get("BANMACRO")
RECORDER = os.environ.get("WAYLAND_INPUT_RECORDER")
SENDER = os.environ.get("WAYLAND_INPUT_SENDER")

QT_F5 = "0x01000034"

# The target fills the screen's left part, under the pointer, which rests
# at the screen's middle; the program's window goes to the right edge, away
# from it; the target has the focus.
ARRANGE = """
workspace.clientList().forEach(function (c) {
  if (c.resourceClass == "TARGET") {
    c.frameGeometry = {x: 0, y: 0, width: 900, height: 800};
    workspace.activeClient = c;
  } else if (c.resourceClass == "banmacro") {
    c.frameGeometry = {x: 1280 - c.width, y: 0, width: c.width, height: c.height};
  }
});
"""


class KwinTestCase(RecordedGestures, unittest.TestCase):
    allowed = True  # the program's desktop file lets it have KWin's fake input
    recorder_arguments = ()

    def setUp(self):
        why = unavailable()
        if why:
            self.skipTest(why)
        self.session = KwinSession()
        self.addCleanup(self.session.close)
        self.session.allow(SENDER)
        if self.allowed:
            self.session.allow(BANMACRO)
        self.session.start()
        self.recorder = self.session.spawn([RECORDER, *self.recorder_arguments])
        self.record(self.recorder)
        self.session.wait_for_window("banmacro-recorder")
        self.sender = InputSender(self.session, SENDER)
        self.before_program()
        self.stderr_lines = []
        self.program = self.session.spawn([BANMACRO])
        self.program_lines = processes.Lines(self.program.stderr, self._on_program_line)
        processes.Lines(self.program.stdout)
        self.session.wait_for_window("banmacro")
        self.session.run_script(ARRANGE.replace("TARGET", "banmacro-recorder"))
        self.sender.send("sync")

    def before_program(self):
        """What a test sets up in the session before the program starts."""

    def gesture_events(self):
        """What reached the window but the hotkeys' releases: KWin keeps a
        shortcut's press from the window, not its release."""
        return [event for event in self.recorded()
                if not (event[0] == "key" and event[1] in (F1, F2, F5) and
                        event[2] == "released")]

    def _on_program_line(self, line):
        self.stderr_lines.append(line)
        return True


class GestureTest(KwinTestCase):
    def test_f5_sends_the_whole_gesture_to_the_focused_native_window(self):
        self.assertIn("banmacro: Wayland session (KWin): hotkeys through kglobalaccel, input "
                      "through KWin's fake input", self.stderr_lines)
        # F5's press was kglobalaccel's.
        self.sender.press(F5)
        self.assert_one_paced_gesture()


class SlowDialogTest(KwinTestCase):
    # The item's window comes 300 ms after its Enter: past the fixed wait
    # other compositors get, within the bound of a watched one.
    recorder_arguments = ("--dialog-ms", "300")

    def test_the_last_enter_waits_for_the_dialog_a_kwin_script_sees(self):
        self.assertFalse(any("not watched" in line for line in self.stderr_lines),
                         self.stderr_lines)
        self.sender.press(F5)
        self.wait_for_gestures(1, 10)
        time.sleep(0.3)
        # The dialog took the focus and the last Enter, and only it.
        self.assertEqual([(k, c, s) for k, c, s, _ in self.dialog_events],
                         [("key", 28, "pressed"), ("key", 28, "released")])
        events = self.gesture_events()
        first_enter, last_enter = events[6][3], events[8][3]
        self.assertGreaterEqual(last_enter - first_enter, 300 * MS)
        # Soon after the dialog has the focus, not at the 500 ms bound.
        self.assertLess(last_enter - first_enter, 450 * MS)


class AutomaticModeTest(KwinTestCase):
    def test_f1_repeats_at_the_boxs_interval_and_f2_stops(self):
        self.assert_f1_repeats_and_f2_stops(self.sender.press)


class ExitTest(KwinTestCase):
    def test_exit_gives_the_keys_back(self):
        # Closed as a person closes it: through its window.
        self.session.run_script('workspace.clientList().forEach(function (c) {\n'
                                '  if (c.resourceClass == "banmacro") c.closeWindow();\n'
                                '});\n')
        self.assertEqual(self.program.wait(timeout=15), 0)
        self.program_lines.join(10)
        # F5 is nobody's: it reaches the focused window as a key like any other.
        self.sender.press(F5)
        self.assertTrue(self.wait_until(lambda: len(self.events) >= 2, 5), self.events)
        self.assertEqual([(k, c, s) for k, c, s, _ in self.recorded()],
                         [("key", F5, "pressed"), ("key", F5, "released")])
        self.assertEqual(self.session.kglobalaccel("getGlobalShortcutsByKey", QT_F5).strip(),
                         "(@a(ssssssaiai) [],)")


class KilledRunTest(ProgramEnd, KwinTestCase):
    def test_after_a_sigkill_f5_reaches_the_window_within_a_second(self):
        self.assert_f5_back_within_a_second(self.f5_reached_the_window)
        self.assert_watcher_done_within_a_second()
        self.assertEqual(self.session.kglobalaccel("getGlobalShortcutsByKey", QT_F5).strip(),
                         "(@a(ssssssaiai) [],)")
        self.assertEqual(self.session.gdbus("call", "-d", "org.kde.KWin", "-o", "/Scripting",
                                            "-m", "org.kde.kwin.Scripting.isScriptLoaded",
                                            "banmacro-window-watch").strip(), "(false,)")


class CompositorLossTest(ProgramEnd, KwinTestCase):
    def test_kwin_killed_is_one_line_and_status_1(self):
        self.assert_compositor_loss_is_one_line("kwin_wayland")


class SecondStartTest(SecondStart, KwinTestCase):
    def focused_class(self):
        return self.session.active_class()

    def test_a_second_start_brings_the_first_forward_and_leaves(self):
        self.assert_a_second_start_brings_the_first_forward(BANMACRO)


class TakenKeyTest(KwinTestCase):
    OTHERS = "['other-program', 'its-f2', 'Other Program', 'Its F2']"

    def before_program(self):
        self.session.kglobalaccel("doRegister", self.OTHERS)
        self.session.kglobalaccel("setShortcut", self.OTHERS, "[0x01000031]", "6")

    def test_a_key_another_program_holds_is_one_line_and_the_rest_works(self):
        self.assertIn("banmacro: F2 cannot be bound: another program holds it as a global "
                      "shortcut", self.stderr_lines)
        self.assertFalse(any("F1 cannot" in line or "F5 cannot" in line
                             for line in self.stderr_lines), self.stderr_lines)
        self.sender.press(F5)
        self.wait_for_gestures(1, 10)
        # The other program keeps its key.
        self.assertIn("('its-f2', 'Its F2', 'other-program', 'Other Program'",
                      self.session.kglobalaccel("getGlobalShortcutsByKey", "0x01000031"))


class RefusedInputTest(KwinTestCase):
    allowed = False

    def test_without_fake_input_one_line_and_the_hotkeys_still_work(self):
        refusal = [line for line in self.stderr_lines if "the gesture does nothing" in line]
        self.assertEqual(refusal, [
            "banmacro: Wayland session (KWin): hotkeys through kglobalaccel, but KWin does not "
            "offer org_kde_kwin_fake_input to this program: the gesture does nothing "
            "(see the README)"])
        # F5 is the program's all the same: the window gets nothing, and the
        # program keeps running.
        self.sender.press(F5)
        time.sleep(1)
        self.assertEqual(self.gesture_events(), [])
        self.assertIsNone(self.program.poll())


class NativeGtkEditorTest(EditorText, unittest.TestCase):
    """F5 over l3afpad's text (editor_text says what it does there)."""

    def setUp(self):
        why = unavailable() or (None if shutil.which("l3afpad") else "l3afpad is not installed")
        if why:
            self.skipTest(why)
        self.session = KwinSession()
        self.addCleanup(self.session.close)
        self.session.allow(SENDER)
        self.session.allow(BANMACRO)
        self.session.start()
        self.start_editor_and_program(SENDER, BANMACRO)
        self.session.run_script(ARRANGE.replace("TARGET", "l3afpad"))
        self.sender.send("sync")


if __name__ == "__main__":
    unittest.main()
