"""The program in a headless GNOME Shell: hotkeys through custom shortcuts
that GNOME's media keys daemon runs, the gesture through Mutter's remote
desktop into a native Wayland window of the tests' own."""

import os
import shutil
import signal
import time
import unittest

from editor_text import EditorText
from gnome_session import GnomeSession, unavailable
from harness import processes
from program_end import ProgramEnd
from recorded_gestures import F1, F2, F5, RecordedGestures
from second_start import SecondStart
from sway_session import InputSender

BANMACRO = os.environ.get("BANMACRO")
RECORDER = os.environ.get("WAYLAND_INPUT_RECORDER")
SENDER = os.environ.get("WAYLAND_INPUT_SENDER")

LEFT_SHIFT = 42
MEDIA_KEYS = "org.gnome.settings-daemon.plugins.media-keys"
ENTRY = MEDIA_KEYS + ".custom-keybinding:/org/gnome/settings-daemon/plugins/media-keys/" \
    "custom-keybindings/"


class GnomeTestCase(RecordedGestures, unittest.TestCase):
    def setUp(self):
        why = unavailable()
        if why:
            self.skipTest(why)
        self.session = GnomeSession()
        self.addCleanup(self.session.close)
        self.session.start()
        # The person's keyboard and pointer first: a headless shell has no
        # input devices, and a window made before them has no pointer and
        # no keyboard to get events from.
        self.sender = InputSender(self.session, SENDER)
        self.sender.send("nudge")
        self.sender.press(LEFT_SHIFT)
        self.recorder = self.session.spawn([RECORDER])
        self.record(self.recorder)
        self.session.wait_for_window("banmacro-recorder")
        self.before_program()
        self.start_program()
        self.session.arrange("banmacro-recorder", self.sender)
        self.assertTrue(self.wait_until(self._pointer_and_keyboard_in, 10),
                        self.recorder_lines_seen())

    def start_program(self):
        self.stderr_lines = []
        self.program = self.session.spawn([BANMACRO])
        self.program_lines = processes.Lines(self.program.stderr, self._on_program_line)
        processes.Lines(self.program.stdout)
        self.session.wait_for_window("banmacro")
        self.session.wait_for_grabs((F1, F2, F5))

    def before_program(self):
        """What a test sets up in the session before the program starts."""

    def _on_recorder_line(self, line):
        with self.events_changed:
            self.focus_lines = getattr(self, "focus_lines", []) + [line.split()[0]]
        return super()._on_recorder_line(line)

    def _pointer_and_keyboard_in(self):
        seen = getattr(self, "focus_lines", [])
        return "pointer-enter" in seen and "keyboard-enter" in seen

    def recorder_lines_seen(self):
        return getattr(self, "focus_lines", [])

    def gesture_events(self):
        """What reached the window but the hotkeys' releases: GNOME keeps a
        shortcut's press from the window, not its release."""
        return [event for event in self.recorded()
                if not (event[0] == "key" and event[1] in (F1, F2, F5, LEFT_SHIFT) and
                        event[2] == "released")]

    def custom_shortcuts(self):
        return self.session.gsettings("get", MEDIA_KEYS, "custom-keybindings")

    def _on_program_line(self, line):
        self.stderr_lines.append(line)
        return True


class GestureTest(GnomeTestCase):
    def test_f5_sends_the_whole_gesture_to_the_focused_native_window(self):
        self.assertIn("banmacro: Wayland session (GNOME): hotkeys through GNOME's custom "
                      "shortcuts, input through Mutter's remote desktop; GNOME does not tell "
                      "where the pointer is, so the click goes where it rests, and a menu is "
                      "given fixed times (see the README)", self.stderr_lines)
        self.assertEqual(self.session.gsettings("get", ENTRY + "banmacro-f5/", "binding"),
                         "'F5'")
        self.assertEqual(self.session.gsettings("get", ENTRY + "banmacro-f5/", "command"),
                         "\"'/usr/bin/gdbus' call --session --dest org.banmacro.Hotkeys "
                         "--object-path /org/banmacro/Hotkeys --method "
                         "org.banmacro.Hotkeys.Press F5\"")
        # F5's press was GNOME's: its shortcut's command handed it on.
        self.sender.press(F5)
        self.assert_one_paced_gesture()


class AutomaticModeTest(GnomeTestCase):
    def test_f1_repeats_at_the_boxs_interval_and_f2_stops(self):
        self.assert_f1_repeats_and_f2_stops(self.sender.press)


class ExitTest(GnomeTestCase):
    def test_exit_takes_the_shortcuts_out_and_gives_the_keys_back(self):
        self.session.eval('global.get_window_actors().forEach(a => {'
                          '  if (a.meta_window.get_wm_class() == "banmacro")'
                          '    a.meta_window.delete(global.get_current_time()); }); true')
        self.assertEqual(self.program.wait(timeout=15), 0)
        self.program_lines.join(10)
        self.assertEqual(self.custom_shortcuts(), "@as []")
        self.assertEqual(self.session.gsettings("get", ENTRY + "banmacro-f5/", "binding"), "''")
        # F5 is nobody's: it reaches the focused window as a key like any other.
        self.session.wait_for_grabs((F1, F2, F5), grabbed=False)
        self.session.arrange("banmacro-recorder", self.sender)
        self.sender.press(F5)
        self.assertTrue(self.wait_until(lambda: len(self.events) >= 2, 5), self.events)
        self.assertEqual([(k, c, s) for k, c, s, _ in self.recorded()],
                         [("key", F5, "pressed"), ("key", F5, "released")])


class KilledRunTest(ProgramEnd, GnomeTestCase):
    def test_after_a_sigkill_f5_reaches_the_window_within_a_second(self):
        self.assert_f5_back_within_a_second(self.f5_reached_the_window)
        self.assert_watcher_done_within_a_second()
        self.assertEqual(self.custom_shortcuts(), "@as []")
        self.assertEqual(self.session.gsettings("get", ENTRY + "banmacro-f5/", "binding"), "''")

    def test_a_start_right_after_a_sigkill_keeps_its_keys(self):
        # The killed run's watcher takes its shortcuts out meanwhile: the new
        # run waits for it before it puts its own in.
        self.kill_program()
        self.start_program()
        self.session.arrange("banmacro-recorder", self.sender)
        self.sender.press(F5)
        self.wait_for_gestures(1, 10)
        self.assertEqual(self.custom_shortcuts().count("banmacro-f5"), 1)

    def test_a_run_killed_with_its_watcher_is_cleaned_up_by_the_next_run(self):
        watchers = self.watchers()
        self.assertEqual(len(watchers), 1)
        os.kill(watchers[0], signal.SIGKILL)
        self.kill_program()
        # Left behind: they call a bus name that no program owns.
        self.assertIn("banmacro-f5", self.custom_shortcuts())
        self.start_program()
        self.assertEqual(self.custom_shortcuts().count("banmacro-f5"), 1)
        self.session.arrange("banmacro-recorder", self.sender)
        self.sender.press(F5)
        self.wait_for_gestures(1, 10)
        self.program.terminate()
        self.assertEqual(self.program.wait(timeout=15), 0)
        self.assertEqual(self.custom_shortcuts(), "@as []")


class CompositorLossTest(ProgramEnd, GnomeTestCase):
    def test_gnome_shell_killed_is_one_line_and_status_1(self):
        self.assert_compositor_loss_is_one_line("gnome-shell")


class SecondStartTest(SecondStart, GnomeTestCase):
    def focused_class(self):
        return next((name for name, focused in self.session.windows() if focused), None)

    def test_a_second_start_brings_the_first_forward_and_leaves(self):
        self.assert_a_second_start_brings_the_first_forward(BANMACRO)


class TakenKeyTest(GnomeTestCase):
    OTHERS = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/"

    def before_program(self):
        for key, value in (("name", "Other program"), ("command", "true"), ("binding", "F2")):
            self.session.gsettings("set", MEDIA_KEYS + ".custom-keybinding:" + self.OTHERS, key,
                                   value)
        self.session.gsettings("set", MEDIA_KEYS, "custom-keybindings", f"['{self.OTHERS}']")

    def test_a_key_another_shortcut_holds_is_one_line_and_the_rest_works(self):
        self.assertIn('banmacro: F2 cannot be bound: the custom shortcut "Other program" holds '
                      "it in GNOME's settings", self.stderr_lines)
        self.assertFalse(any("F1 cannot" in line or "F5 cannot" in line
                             for line in self.stderr_lines), self.stderr_lines)
        self.sender.press(F5)
        self.wait_for_gestures(1, 10)
        # The other shortcut stays, and stays first.
        self.assertTrue(self.custom_shortcuts().startswith(f"['{self.OTHERS}', "),
                        self.custom_shortcuts())


class WithoutDaemonTest(unittest.TestCase):
    def setUp(self):
        why = unavailable()
        if why:
            self.skipTest(why)
        self.session = GnomeSession()
        self.addCleanup(self.session.close)
        self.session.start(media_keys=False)

    def test_without_the_media_keys_daemon_one_line_says_the_hotkeys_do_nothing(self):
        program = self.session.spawn([BANMACRO])
        lines = []
        processes.Lines(program.stderr, lambda line: lines.append(line) or True)
        self.session.wait_for_window("banmacro")
        deadline = time.monotonic() + 10
        while not any("Wayland session (GNOME)" in line for line in lines):
            self.assertLess(time.monotonic(), deadline, lines)
            time.sleep(0.05)
        self.assertIn("banmacro: GNOME's media keys daemon (gsd-media-keys) is not running: F1, "
                      "F2 and F5 do nothing until it runs", lines)
        # The shortcuts are in the settings all the same, for when it runs.
        self.assertIn("banmacro-f5", self.session.gsettings("get", MEDIA_KEYS,
                                                            "custom-keybindings"))


class NativeGtkEditorTest(EditorText, unittest.TestCase):
    """F5 over l3afpad's text (editor_text says what it does there)."""

    def setUp(self):
        why = unavailable() or (None if shutil.which("l3afpad") else "l3afpad is not installed")
        if why:
            self.skipTest(why)
        self.session = GnomeSession()
        self.addCleanup(self.session.close)
        self.session.start()
        self.start_editor_and_program(SENDER, BANMACRO)
        self.session.wait_for_grabs((F1, F2, F5))
        self.session.arrange("l3afpad", self.sender)
        time.sleep(0.5)  # the window where the tests put it


if __name__ == "__main__":
    unittest.main()
