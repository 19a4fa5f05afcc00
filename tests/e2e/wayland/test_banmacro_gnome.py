"""The program in a headless GNOME Shell: hotkeys through the program's
GNOME Shell extension, or without it through custom shortcuts that GNOME's
media keys daemon runs, the gesture through Mutter's remote desktop into a
native Wayland window of the tests' own, and the menus and windows that the
extension sees, at a GTK 3 window's real menu and dialog."""

import os
import shutil
import signal
import time
import unittest

from editor_text import EditorText
from gnome_session import GnomeSession, unavailable
from gtk_menu_gestures import APP_ID, GtkMenuGestures
from harness import processes
from program_end import ProgramEnd
from recorded_gestures import F1, F2, F5, MS, RecordedGestures
from second_start import SecondStart
from sway_session import InputSender

BANMACRO = os.environ.get("BANMACRO")
RECORDER = os.environ.get("WAYLAND_INPUT_RECORDER")
SENDER = os.environ.get("WAYLAND_INPUT_SENDER")
SIGHTINGS = "banmacro@banmacro.github.io"

LEFT_SHIFT = 42
MEDIA_KEYS = "org.gnome.settings-daemon.plugins.media-keys"
ENTRY = MEDIA_KEYS + ".custom-keybinding:/org/gnome/settings-daemon/plugins/media-keys/" \
    "custom-keybindings/"


# The line that starts a run whose hotkeys are the extension's.
THROUGH_EXTENSION = ("banmacro: Wayland session (GNOME): hotkeys, menus and windows through "
                     "banmacro's GNOME Shell extension, input through Mutter's remote desktop; "
                     "GNOME does not tell where the pointer is, so the click goes where it rests")


class GnomeTestCase(RecordedGestures, unittest.TestCase):
    # The program's extension, as GnomeSession takes it: "enabled" (the
    # hotkeys are its), or "absent" (they are custom shortcuts).
    sightings = "enabled"
    media_keys = True

    def setUp(self):
        why = unavailable()
        if why:
            self.skipTest(why)
        self.session = GnomeSession(self.sightings)
        self.addCleanup(self.session.close)
        self.session.start(self.media_keys)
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
        self.assertIn(THROUGH_EXTENSION, self.stderr_lines)
        # The shell's own shortcuts, none in GNOME's settings.
        self.assertEqual(self.custom_shortcuts(), "@as []")
        self.sender.press(F5)
        self.assert_one_paced_gesture()


class CustomShortcutsGestureTest(GnomeTestCase):
    sightings = "absent"

    def test_f5_through_a_custom_shortcut_sends_the_whole_gesture(self):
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
    def test_exit_gives_the_keys_back(self):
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


class CustomShortcutsExitTest(ExitTest):
    sightings = "absent"


class KilledRun(ProgramEnd):
    """SIGKILL, whichever holds the keys: the extension lets them go as the
    program leaves the bus, the watcher takes custom shortcuts out."""

    shortcuts_in_settings = 0  # banmacro's F5 shortcuts while a run holds the keys

    def test_after_a_sigkill_f5_reaches_the_window_within_a_second(self):
        self.assert_f5_back_within_a_second(self.f5_reached_the_window)
        self.assert_watcher_done_within_a_second()
        self.assertEqual(self.custom_shortcuts(), "@as []")
        self.assertEqual(self.session.gsettings("get", ENTRY + "banmacro-f5/", "binding"), "''")

    def test_a_start_right_after_a_sigkill_keeps_its_keys(self):
        # The killed run's keys are let go meanwhile: the new run's stay.
        self.kill_program()
        self.start_program()
        self.session.arrange("banmacro-recorder", self.sender)
        self.sender.press(F5)
        self.wait_for_gestures(1, 10)
        self.assertEqual(self.custom_shortcuts().count("banmacro-f5"), self.shortcuts_in_settings)


class KilledRunTest(KilledRun, GnomeTestCase):
    def test_a_run_killed_with_its_watcher_gives_the_keys_back_all_the_same(self):
        watchers = self.watchers()
        self.assertEqual(len(watchers), 1)
        os.kill(watchers[0], signal.SIGKILL)
        self.assert_f5_back_within_a_second(self.f5_reached_the_window)
        self.assertEqual(self.custom_shortcuts(), "@as []")


class CustomShortcutsKilledRunTest(KilledRun, GnomeTestCase):
    sightings = "absent"
    shortcuts_in_settings = 1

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
    """Another program's keys stay its own: a custom shortcut of its in
    GNOME's settings (F2), and, where the extension takes the keys, a
    shortcut it has in the shell itself (F1)."""

    OTHERS = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/"
    # Taken, and what the program says of it.
    TAKEN = (("F2", "the custom shortcut \"Other program\" holds it in GNOME's settings"),
             ("F1", "GNOME Shell has a shortcut on it already"))
    # After the other program's shortcut, in GNOME's settings: nothing where
    # the extension takes the keys.
    after_others = "]"

    def before_program(self):
        for key, value in (("name", "Other program"), ("command", "true"), ("binding", "F2")):
            self.session.gsettings("set", MEDIA_KEYS + ".custom-keybinding:" + self.OTHERS, key,
                                   value)
        self.session.gsettings("set", MEDIA_KEYS, "custom-keybindings", f"['{self.OTHERS}']")
        if any(key == "F1" for key, _ in self.TAKEN):
            self.session.wait_for_grabs((F2,))
            self.assertNotEqual(self.session.eval("global.display.grab_accelerator('F1', 0)"), 0)

    def test_a_key_another_holds_is_one_line_and_the_rest_works(self):
        for key, why in self.TAKEN:
            self.assertIn(f"banmacro: {key} cannot be bound: {why}", self.stderr_lines)
        self.assertFalse(any("F5 cannot" in line for line in self.stderr_lines),
                         self.stderr_lines)
        self.sender.press(F5)
        self.wait_for_gestures(1, 10)
        # The other shortcut stays, and stays first.
        self.assertTrue(self.custom_shortcuts().startswith(f"['{self.OTHERS}'{self.after_others}"),
                        self.custom_shortcuts())


class CustomShortcutsTakenKeyTest(TakenKeyTest):
    sightings = "absent"
    TAKEN = TakenKeyTest.TAKEN[:1]
    after_others = ", "


class WithoutDaemonTest(unittest.TestCase):
    """Without GNOME's media keys daemon custom shortcuts do nothing."""

    def setUp(self):
        why = unavailable()
        if why:
            self.skipTest(why)
        self.session = GnomeSession("absent")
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


class ExtensionWithoutDaemonTest(GnomeTestCase):
    """The extension's keys need no media keys daemon."""

    media_keys = False

    def test_f5_works_and_nothing_is_said_of_the_daemon(self):
        self.assertIn(THROUGH_EXTENSION, self.stderr_lines)
        self.assertFalse([line for line in self.stderr_lines if "gsd-media-keys" in line],
                         self.stderr_lines)
        self.sender.press(F5)
        self.assert_one_paced_gesture()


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


class GtkMenuTestCase(GtkMenuGestures, unittest.TestCase):
    """F5 over a GTK 3 window's context menu, natively on Wayland, with the
    program's extension as `sightings` says; what the program reports it saw
    (BANMACRO_SIGHTING_REPORT) is gathered with its CLOCK_MONOTONIC times."""

    sightings = "enabled"

    def setUp(self):
        why = unavailable()
        if why:
            self.skipTest(why)
        self.session = GnomeSession(self.sightings)
        self.addCleanup(self.session.close)
        self.session.start()
        self.sender = InputSender(self.session, SENDER)
        self.sender.send("nudge")
        self.sender.press(LEFT_SHIFT)
        self.start_target()
        self.session.wait_for_window(APP_ID)
        self.sighted = []  # (kind, ns, application)
        self.stderr_lines = []
        self.program = self.session.spawn([BANMACRO], {"BANMACRO_SIGHTING_REPORT": "1"})
        processes.Lines(self.program.stdout, self._on_program_output)
        processes.Lines(self.program.stderr, self._on_program_line)
        self.session.wait_for_window("banmacro")
        self.session.wait_for_grabs((F1, F2, F5))
        self.session.arrange(APP_ID, self.sender)
        time.sleep(0.3)  # the focus where the tests put it

    def _on_program_output(self, line):
        words = line.split(" ", 3)
        if words[0] == "sighting":
            with self.target_changed:
                self.sighted.append((words[1], int(words[2]), words[3] if len(words) > 3 else ""))
                self.target_changed.notify_all()
        return True

    def _on_program_line(self, line):
        self.stderr_lines.append(line)
        return True

    def wait_for_sighting(self, since, predicate, timeout, what):
        """Until predicate(a sighting) holds for one from the since-th on."""
        deadline = time.monotonic() + timeout
        with self.target_changed:
            while not any(predicate(*sighting) for sighting in self.sighted[since:]):
                left = deadline - time.monotonic()
                if left <= 0:
                    self.fail(f"no {what} within {timeout} s: {self.sighted}")
                self.target_changed.wait(left)

    def focus(self, wm_class):
        self.session.eval(f"""
          global.get_window_actors().forEach(a => {{
            if (a.meta_window.get_wm_class() == "{wm_class}")
              a.meta_window.activate(global.get_current_time()); }}); true""")


class SightingsTest(GtkMenuTestCase):
    def test_the_menu_and_the_dialog_are_seen_with_the_targets_id(self):
        self.assertIn(THROUGH_EXTENSION, self.stderr_lines)
        self.assertFalse(any("fixed times" in line for line in self.stderr_lines),
                         self.stderr_lines)
        since = len(self.sighted)
        # A first gesture at this application: its last Enter does not wait
        # for a dialog it does not know of yet.
        start, records = self.gesture(("dialog-focused",))
        said = dict(records)
        self.assertEqual([name for name, _ in records if not name.startswith("key ")],
                         ["menu-shown", "menu-hidden", "item properties", "dialog-shown",
                          "dialog-focused"])
        with self.target_changed:
            ours = [(kind, ns) for kind, ns, app in self.sighted[since:] if app == APP_ID]
        kinds = [kind for kind, _ in ours]
        # The menu came and went, then the dialog, focused and shown in
        # either order.
        self.assertEqual(kinds[:2], ["menu-shown", "menu-gone"], self.sighted)
        self.assertEqual(sorted(kinds[2:4]), ["window-focused", "window-shown"], self.sighted)
        seen = dict(reversed(ours))  # the first of each kind
        # Each soon after the target's own line says so, or before it: the
        # shell knows of a focus before the toolkit has handled it.
        self.assertLess(abs(seen["menu-shown"] - said["menu-shown"]), 100 * MS)
        self.assertLess(abs(seen["menu-gone"] - said["menu-hidden"]), 100 * MS)
        self.assertGreater(seen["window-focused"], said["item properties"])
        self.assertLess(abs(seen["window-focused"] - said["dialog-focused"]), 100 * MS)
        self.assertGreater(seen["window-shown"], said["item properties"])

    def test_a_sighting_from_another_program_than_the_shell_is_dropped(self):
        program = self.session.gdbus("call", "-d", "org.freedesktop.DBus", "-o",
                                     "/org/freedesktop/DBus", "-m",
                                     "org.freedesktop.DBus.GetNameOwner",
                                     "org.banmacro.Hotkeys").strip()[2:-3]
        for destination in (["--dest", program], []):
            self.session.gdbus("emit", "--object-path", "/org/banmacro/WindowSightings",
                               "--signal", "org.banmacro.WindowSightings.Sighted", *destination,
                               "menu-shown", "forged")
        # Then one from the shell, which comes after them.
        since = len(self.sighted)
        self.focus("banmacro")
        self.wait_for_sighting(since, lambda kind, _, app: kind == "window-focused" and
                               app == "banmacro", 5, "the program's window focused")
        self.assertFalse([s for s in self.sighted if s[2] == "forged"], self.sighted)

    def test_the_extension_grabs_no_key_but_the_programs_three(self):
        for accelerator in ("a", "<Control>c", "<Shift>F5", "Return"):
            with self.subTest(accelerator=accelerator):
                with self.assertRaisesRegex(RuntimeError, "NotGrabbable"):
                    self.session.gdbus("call", "-d", "org.gnome.Shell", "-o",
                                       "/org/banmacro/WindowSightings", "-m",
                                       "org.banmacro.WindowSightings.GrabKey", accelerator)
        # The program's own keys are its already: another caller gets none.
        self.assertEqual(self.session.gdbus("call", "-d", "org.gnome.Shell", "-o",
                                            "/org/banmacro/WindowSightings", "-m",
                                            "org.banmacro.WindowSightings.GrabKey",
                                            "F5").strip(), "(false,)")

    def test_the_extension_disabled_and_enabled_again_reports_again(self):
        # As the shell does around a locked screen. Disabled, it lets the
        # keys go.
        self.session.run(["gnome-extensions", "disable", SIGHTINGS])
        self.session.wait_for_grabs((F1, F2, F5), grabbed=False)
        self.session.run(["gnome-extensions", "enable", SIGHTINGS])
        deadline = time.monotonic() + 10
        while "'state': <1.0>" not in self.session.gdbus(
                "call", "-d", "org.gnome.Shell", "-o", "/org/gnome/Shell", "-m",
                "org.gnome.Shell.Extensions.GetExtensionInfo", SIGHTINGS):
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.1)
        # The program asks it again once told; until then a focus goes unseen.
        for turn in range(1000):
            try:
                since = len(self.sighted)
                self.focus((APP_ID, "banmacro")[turn % 2])
                self.wait_for_sighting(since, lambda kind, _, app: kind == "window-focused", 0.3,
                                       "a focus")
                break
            except AssertionError:
                self.assertLess(time.monotonic(), deadline, self.sighted)
        # And takes its keys again.
        self.session.wait_for_grabs((F1, F2, F5))
        self.focus(APP_ID)
        time.sleep(0.3)
        start, records = self.gesture(("item properties",))
        self.assertIn("item properties", [name for name, _ in records], records)


class DialogTest(GtkMenuTestCase):
    dialog_ms = 300

    def test_the_last_enter_confirms_a_dialog_300_ms_after_its_item(self):
        self.assert_every_dialog_confirmed()


class SlowDialogTest(GtkMenuTestCase):
    dialog_ms = 800

    def test_the_last_enter_confirms_a_dialog_800_ms_after_its_item(self):
        self.assert_every_dialog_confirmed()


class ItemOpensNothingTest(GtkMenuTestCase):
    dialog_ms = -1

    def test_the_gesture_ends_soon_after_the_menu_went(self):
        # From F5: the extension hands the key on from inside the shell.
        self.assert_the_gesture_ends_soon_after_the_menu()


class WithoutSightingsTest(unittest.TestCase):
    """Without the program's extension: one line says so, and why."""

    # How the extension is (enabled-extensions names it where "enabled"),
    # and the line.
    CASES = (
        ("absent", "banmacro: GNOME Shell's extension banmacro@banmacro.github.io is not "
                   "installed (banmacro's package installs it): menus and dialogs are given "
                   "fixed times (see the README)"),
        ("installed late", "banmacro: GNOME Shell's extension banmacro@banmacro.github.io was "
                           "installed after this login (GNOME Shell loads it at the next one, "
                           "once enabled with gnome-extensions enable "
                           "banmacro@banmacro.github.io): menus and dialogs are given fixed "
                           "times (see the README)"),
        ("disabled", "banmacro: GNOME Shell's extension banmacro@banmacro.github.io is "
                     "disabled (gnome-extensions enable banmacro@banmacro.github.io enables "
                     "it): menus and dialogs are given fixed times (see the README)"),
    )

    def test_one_line_says_why_the_menus_and_dialogs_are_given_fixed_times(self):
        why = unavailable()
        if why:
            self.skipTest(why)
        for sightings, line in self.CASES:
            with self.subTest(sightings):
                session = GnomeSession("absent" if sightings == "installed late" else sightings)
                try:
                    session.start(media_keys=False)
                    if sightings == "installed late":
                        session.install_sightings()
                    program = session.spawn([BANMACRO])
                    lines = []
                    processes.Lines(program.stderr, lambda got: lines.append(got) or True)
                    session.wait_for_window("banmacro")
                    deadline = time.monotonic() + 10
                    while not any("Wayland session (GNOME)" in got for got in lines):
                        self.assertLess(time.monotonic(), deadline, lines)
                        time.sleep(0.05)
                    self.assertIn(line, lines)
                    self.assertIn("banmacro: Wayland session (GNOME): hotkeys through GNOME's "
                                  "custom shortcuts, input through Mutter's remote desktop; "
                                  "GNOME does not tell where the pointer is, so the click goes "
                                  "where it rests, and a menu is given fixed times (see the "
                                  "README)", lines)
                finally:
                    session.close()


if __name__ == "__main__":
    unittest.main()
