"""The program in a headless GNOME Shell: hotkeys through custom shortcuts
that GNOME's media keys daemon runs, the gesture through Mutter's remote
desktop into a native Wayland window of the tests' own, and the menus and
windows that the program's GNOME Shell extension sees, at a GTK 3 window's
real menu and dialog."""

import os
import shutil
import signal
import threading
import time
import unittest

from editor_text import EditorText
from gnome_session import GnomeSession, unavailable
from harness import processes
from recorded_gestures import F1, F2, F5, MS, RecordedGestures
from second_start import SecondStart
from sway_session import InputSender

BANMACRO = os.environ.get("BANMACRO")
RECORDER = os.environ.get("WAYLAND_INPUT_RECORDER")
SENDER = os.environ.get("WAYLAND_INPUT_SENDER")
GTK_TARGET = os.path.join(os.path.dirname(os.path.abspath(__file__)), "gtk_menu_target.py")
GTK_APP_ID = "banmacro-gtk-target"
SIGHTINGS = "banmacro@banmacro.github.io"

LEFT_SHIFT = 42
ENTER = 28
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
                      "shortcuts, input through Mutter's remote desktop, menus and windows seen "
                      "through banmacro's GNOME Shell extension; GNOME does not tell where the "
                      "pointer is, so the click goes where it rests", self.stderr_lines)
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


class KilledRunTest(GnomeTestCase):
    def test_a_killed_runs_shortcuts_are_taken_out_by_the_next_run(self):
        self.program.send_signal(signal.SIGKILL)
        self.program.wait(timeout=10)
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


class GtkTargetTestCase(unittest.TestCase):
    """The program over gtk_menu_target (a GTK 3 window whose menu's last
    item opens a dialog dialog_ms after it ran, or nothing at -1), with the
    program's extension as `sightings` says; what the target says and what
    the program reports it saw (BANMACRO_SIGHTING_REPORT) are gathered with
    their CLOCK_MONOTONIC times."""

    dialog_ms = 300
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
        self.changed = threading.Condition()
        self.target_lines = []  # (words, ns)
        self.sighted = []  # (kind, ns, application)
        self.stderr_lines = []
        target = self.session.spawn(["/usr/bin/python3", GTK_TARGET, "--dialog-ms",
                                     str(self.dialog_ms)], {"GDK_BACKEND": "wayland"})
        processes.Lines(target.stdout, self._on_target_line)
        processes.Lines(target.stderr)
        self.session.wait_for_window(GTK_APP_ID)
        self.program = self.session.spawn([BANMACRO], {"BANMACRO_SIGHTING_REPORT": "1"})
        processes.Lines(self.program.stdout, self._on_program_output)
        processes.Lines(self.program.stderr, self._on_program_line)
        self.session.wait_for_window("banmacro")
        self.session.wait_for_grabs((F1, F2, F5))
        self.session.arrange(GTK_APP_ID, self.sender)
        time.sleep(0.3)  # the focus where the tests put it

    def _on_target_line(self, line):
        words = line.split()
        if len(words) >= 2 and words[-1].isdigit():
            with self.changed:
                self.target_lines.append((tuple(words[:-1]), int(words[-1])))
                self.changed.notify_all()
        return True

    def _on_program_output(self, line):
        words = line.split(" ", 3)
        if words[0] == "sighting":
            with self.changed:
                self.sighted.append((words[1], int(words[2]), words[3] if len(words) > 3 else ""))
                self.changed.notify_all()
        return True

    def _on_program_line(self, line):
        with self.changed:
            self.stderr_lines.append(line)
            self.changed.notify_all()
        return True

    def wait_for(self, predicate, timeout, what):
        deadline = time.monotonic() + timeout
        with self.changed:
            while not predicate():
                left = deadline - time.monotonic()
                if left <= 0:
                    self.fail(f"no {what} within {timeout} s: target {self.target_lines}, "
                              f"sighted {self.sighted}, stderr {self.stderr_lines}")
                self.changed.wait(left)

    def said(self, *words, since=0):
        """The target's times for a line, from the since-th line on."""
        return [ns for said, ns in self.target_lines[since:] if said == words]

    def gesture(self, ends, timeout=5):
        """F5 once, until the target says `ends` (and a little quiet after);
        the target's lines of it and F5's time."""
        since = len(self.target_lines)
        sent = time.monotonic_ns()
        self.sender.press(F5)
        self.wait_for(lambda: self.said(*ends, since=since), timeout, " ".join(ends))
        time.sleep(0.2)
        with self.changed:
            return self.target_lines[since:], sent


class SightingsTest(GtkTargetTestCase):
    def test_the_menu_and_the_dialog_are_seen_with_the_targets_id(self):
        self.assertTrue(any("menus and windows seen through banmacro's GNOME Shell extension"
                            in line for line in self.stderr_lines), self.stderr_lines)
        self.assertFalse(any("fixed times" in line for line in self.stderr_lines),
                         self.stderr_lines)
        since = len(self.sighted)
        # A first gesture at this application: its last Enter does not wait
        # for a dialog it does not know of yet.
        lines, _ = self.gesture(("dialog-focused",))
        said = {words[0]: ns for words, ns in lines}
        self.assertEqual([words for words, _ in lines if words[0] != "key"],
                         [("menu-shown",), ("menu-hidden",), ("item", "properties"),
                          ("dialog-shown",), ("dialog-focused",)])
        self.wait_for(lambda: len(self.sighted) - since >= 4, 2, "four sightings")
        ours = [(kind, ns) for kind, ns, app in self.sighted[since:] if app == GTK_APP_ID]
        kinds = [kind for kind, _ in ours]
        # The menu came and went, then the dialog (focused and shown in
        # either order); the dialog's confirmation may focus the main window.
        self.assertEqual(kinds[:2], ["menu-shown", "menu-gone"], self.sighted)
        self.assertEqual(sorted(kinds[2:4]), ["window-focused", "window-shown"], self.sighted)
        seen = {}
        for kind, ns in ours:
            seen.setdefault(kind, ns)
        # Each soon after the target's own line says so, or before it: the
        # shell knows of a focus before the toolkit has handled it.
        self.assertLess(abs(seen["menu-shown"] - said["menu-shown"]), 100 * MS)
        self.assertLess(abs(seen["menu-gone"] - said["menu-hidden"]), 100 * MS)
        self.assertGreater(seen["window-focused"], said["item"])
        self.assertLess(abs(seen["window-focused"] - said["dialog-focused"]), 100 * MS)
        self.assertGreater(seen["window-shown"], said["item"])

    def test_a_sighting_from_another_program_than_the_shell_is_dropped(self):
        program = self.session.gdbus("call", "-d", "org.freedesktop.DBus", "-o",
                                     "/org/freedesktop/DBus", "-m",
                                     "org.freedesktop.DBus.GetNameOwner",
                                     "org.banmacro.Hotkeys").strip()[2:-3]
        for destination in (program, None):
            target = ["--dest", program] if destination else []
            self.session.gdbus("emit", "--object-path", "/org/banmacro/WindowSightings",
                               "--signal", "org.banmacro.WindowSightings.Sighted", *target,
                               "menu-shown", "forged")
        # Then one from the shell, which comes after them.
        since = len(self.sighted)
        self.focus("banmacro")
        self.wait_for(lambda: any(kind == "window-focused" and app == "banmacro"
                                  for kind, _, app in self.sighted[since:]), 5,
                      "the program's window focused")
        self.assertFalse([s for s in self.sighted if s[2] == "forged"], self.sighted)

    def test_the_extension_disabled_and_enabled_again_reports_again(self):
        # As the shell does around a locked screen.
        for verb in ("disable", "enable"):
            self.session.run(["gnome-extensions", verb, SIGHTINGS])
        self.wait_for_extension_state(1)
        deadline = time.monotonic() + 10
        for turn in range(1000):
            since = len(self.sighted)
            self.focus((GTK_APP_ID, "banmacro")[turn % 2])
            time.sleep(0.3)
            with self.changed:
                if any(kind == "window-focused" for kind, _, _ in self.sighted[since:]):
                    break
            self.assertLess(time.monotonic(), deadline, self.sighted)

    def focus(self, wm_class):
        self.session.eval(f"""
          global.get_window_actors().forEach(a => {{
            if (a.meta_window.get_wm_class() == "{wm_class}")
              a.meta_window.activate(global.get_current_time()); }}); true""")

    def wait_for_extension_state(self, state):
        deadline = time.monotonic() + 10
        while f"'state': <{float(state)}>" not in self.session.gdbus(
                "call", "-d", "org.gnome.Shell", "-o", "/org/gnome/Shell", "-m",
                "org.gnome.Shell.Extensions.GetExtensionInfo", SIGHTINGS):
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.1)


class LateDialog:
    """For a GtkTargetTestCase whose item's dialog comes dialog_ms after it
    ran: the first gesture learns how long this application's item took
    (its last Enter may go before the dialog, which the person then
    confirms); the next ones wait for the dialog and confirm it."""

    def test_after_one_gesture_the_last_enter_confirms_the_dialog(self):
        since = len(self.target_lines)
        lines, _ = self.gesture(("dialog-focused",))
        self.assertIn(("item", "properties"), [words for words, _ in lines])
        time.sleep(0.3)
        if not self.said("dialog-confirmed", since=since):
            self.sender.press(ENTER)  # the person's
            self.wait_for(lambda: self.said("dialog-confirmed", since=since), 5,
                          "the person's confirmation")
        for trial in range(5):
            with self.subTest(trial=trial):
                lines, _ = self.gesture(("dialog-confirmed",))
                said = dict(lines)
                self.assertEqual([words for words, _ in lines],
                                 [("menu-shown",), ("menu-hidden",), ("item", "properties"),
                                  ("dialog-shown",), ("dialog-focused",),
                                  ("dialog-confirmed",)])
                self.assertGreaterEqual(said[("dialog-shown",)] - said[("item", "properties")],
                                        self.dialog_ms * MS)
                # Soon after the dialog had the focus, not at a bound.
                self.assertLess(said[("dialog-confirmed",)] - said[("dialog-focused",)],
                                200 * MS)


class DialogAfter300msTest(LateDialog, GtkTargetTestCase):
    dialog_ms = 300


class DialogAfter800msTest(LateDialog, GtkTargetTestCase):
    dialog_ms = 800


class ItemOpensNothingTest(GtkTargetTestCase):
    dialog_ms = -1

    def test_the_gesture_ends_soon_after_the_menu_is_gone(self):
        for trial in range(5):
            with self.subTest(trial=trial):
                lines, _ = self.gesture(("key", "Return"))
                said = dict(lines)
                self.assertEqual([words for words, _ in lines],
                                 [("menu-shown",), ("menu-hidden",), ("item", "properties"),
                                  ("key", "Return")])
                # Soon after the menu went, not at the 150 ms bound after the
                # item's Enter (how soon is the benchmark's to say).
                self.assertLess(said[("key", "Return")] - said[("item", "properties")],
                                100 * MS)


class WithoutSightingsTest(unittest.TestCase):
    """Without the program's extension: one line says so, and why."""

    CASES = (
        ("absent", "banmacro: GNOME Shell's extension banmacro@banmacro.github.io is not "
                   "installed, or was installed after this login (GNOME Shell finds it at the "
                   "next one): menus and dialogs are given fixed times (see the README)"),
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
                session = GnomeSession(sightings)
                try:
                    session.start(media_keys=False)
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
