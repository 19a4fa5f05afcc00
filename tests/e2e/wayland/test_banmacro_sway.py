"""The program in a headless sway: hotkeys through sway's bindings, the
gesture into a native Wayland window of the tests' own, into a GTK 3
editor running natively, and into a real GTK 3 menu whose item opens a
dialog, the menus seen through the accessibility bus."""

import os
import shutil
import statistics
import subprocess
import threading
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
ENTER = 28
MS = 1_000_000

GTK_TARGET = os.path.join(os.path.dirname(os.path.abspath(__file__)), "gtk_menu_target.py")
GTK_APP_ID = "banmacro-gtk-target"


def gtk_unavailable():
    probe = subprocess.run(["/usr/bin/python3", "-c",
                            "import gi; gi.require_version('Gtk', '3.0'); "
                            "from gi.repository import Gtk"], capture_output=True)
    if probe.returncode != 0:
        return "GTK 3 for Python is not installed (python3-gi, gir1.2-gtk-3.0)"
    if not os.path.exists("/usr/libexec/at-spi-bus-launcher"):
        return "at-spi2-core is not installed"
    return None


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
        # Sway shows the windows: where none comes after the item, the
        # short quiet bound ends the gesture. The recorder has no menu for
        # the accessibility bus to show, which is off here besides.
        self.assert_one_paced_gesture(item_wait_ms=40)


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


class TimedLines:
    """A process's lines that end in a CLOCK_MONOTONIC time (those that
    start with `prefix`), gathered on a thread: (words, ns) each, awaited by
    what they say. Every line goes to on_line as well."""

    def __init__(self, stream, prefix=(), on_line=lambda line: None):
        self.lines = []
        self.changed = threading.Condition()
        self.prefix = list(prefix)
        self.on_line = on_line
        self.reader = processes.Lines(stream, self._on_line)

    def _on_line(self, line):
        self.on_line(line)
        words = line.split()
        if (words and words[-1].isdigit() and
                words[:len(self.prefix)] == self.prefix):
            with self.changed:
                self.lines.append((words[:-1], int(words[-1])))
                self.changed.notify_all()
        return True

    def since(self, start):
        with self.changed:
            return [(words, ns) for words, ns in self.lines if ns >= start]

    def wait_for(self, words, start, timeout):
        """The time of the first such line at or after start, or None."""
        deadline = time.monotonic() + timeout
        with self.changed:
            while True:
                found = [ns for said, ns in self.lines if said == words and ns >= start]
                if found:
                    return found[0]
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.changed.wait(left)


class GtkMenuTestCase(unittest.TestCase):
    """The program and the GTK 3 target (gtk_menu_target), native, its
    window under the pointer; the session's accessibility bus on as a user
    turns it on, unless accessibility is False."""

    dialog_ms = 300
    accessibility = True

    def setUp(self):
        why = unavailable() or gtk_unavailable()
        if why:
            self.skipTest(why)
        # Run last: the streams end with the session.
        self.readers = []
        self.addCleanup(lambda: [reader.close() for reader in self.readers])
        self.session = SwaySession()
        self.addCleanup(self.session.close)
        self.session.start()
        if self.accessibility:
            self.session.gdbus("call", "-d", "org.a11y.Bus", "-o", "/org/a11y/bus", "-m",
                               "org.freedesktop.DBus.Properties.Set", "org.a11y.Status",
                               "IsEnabled", "<true>")
        target = self.session.spawn(["/usr/bin/python3", self.session.staged(GTK_TARGET),
                                     "--dialog-ms", str(self.dialog_ms)],
                                    {"GDK_BACKEND": "wayland"})
        self.target = TimedLines(target.stdout)
        self.readers += [self.target.reader, processes.Lines(target.stderr)]
        self.session.wait_for_window(GTK_APP_ID)
        self.sender = InputSender(self.session, SENDER)
        self.readers += [self.sender.lines, processes.Lines(self.sender.process.stderr)]
        self.stderr_lines = []
        self.program = self.session.spawn([BANMACRO], {"BANMACRO_SIGHTINGS_REPORT": "1"})
        self.sightings = TimedLines(self.program.stderr, ("banmacro:", "sighting"),
                                    self.stderr_lines.append)
        self.readers += [self.sightings.reader, processes.Lines(self.program.stdout)]
        self.session.wait_for_window("banmacro")
        self.session.command(f'[app_id="{GTK_APP_ID}"] focus')
        self.session.command("seat seat0 cursor set 1100 650")
        self.sender.send("sync")

    def f5(self):
        """F5 pressed; when it went."""
        start = time.monotonic_ns()
        self.sender.press(F5)
        return start

    def learning_gesture(self):
        """A first gesture, from which the program learns how long the
        target's dialog takes; the dialog it opens is confirmed by the
        person if the gesture did not."""
        start = self.f5()
        shown = self.target.wait_for(["dialog-shown"], start, 5)
        self.assertIsNotNone(shown, self.target.since(start))
        if self.target.wait_for(["dialog-confirmed"], start, 0.5) is None:
            self.sender.press(ENTER)
            self.assertIsNotNone(self.target.wait_for(["dialog-confirmed"], start, 5))
        self.wait_for_target_focus(start)

    def wait_for_target_focus(self, start):
        """Its main window has the focus again after what started at start."""
        self.sightings.wait_for(["banmacro:", "sighting", "window-focused", GTK_APP_ID],
                                self.target.wait_for(["dialog-confirmed"], start, 0) or start, 2)
        time.sleep(0.2)


class MenuSightingTest(GtkMenuTestCase):
    def test_the_menu_and_the_dialog_reach_the_program_as_they_come(self):
        self.assertFalse(any("not watched" in line for line in self.stderr_lines),
                         self.stderr_lines)
        start = self.f5()
        focused = self.target.wait_for(["dialog-focused"], start, 5)
        self.assertIsNotNone(focused, self.target.since(start))

        def sighting(kind, after):
            at = self.sightings.wait_for(["banmacro:", "sighting", kind, GTK_APP_ID], after, 2)
            self.assertIsNotNone(at, f"no {kind} after {after}: {self.sightings.since(start)}")
            return at
        menu_shown = self.target.wait_for(["menu-shown"], start, 0)
        item = self.target.wait_for(["item", "properties"], start, 0)
        dialog_shown = self.target.wait_for(["dialog-shown"], start, 0)
        # Each soon after the target says it (idle: 2-7 ms for the menu, as
        # the target hides it, 20-30 ms for the dialog, which sway shows
        # when the target has drawn it), under any other test's load.
        seen_menu = sighting("menu-shown", menu_shown)
        self.assertLess(seen_menu - menu_shown, 100 * MS)
        gone = sighting("menu-gone", seen_menu)
        self.assertLess(abs(gone - item), 100 * MS)
        seen_dialog = sighting("window-shown", dialog_shown)
        self.assertLess(seen_dialog - dialog_shown, 150 * MS)
        seen_focus = sighting("window-focused", seen_dialog)
        self.assertLess(abs(seen_focus - focused), 100 * MS)
        # Nothing was seen of the menu after it went, nor of a window before
        # the item.
        between = [words[2] for words, ns in self.sightings.since(seen_menu)
                   if ns < dialog_shown]
        self.assertEqual(between, ["menu-shown", "menu-gone"])


class DialogTestCase(GtkMenuTestCase):
    trials = 5

    def test_the_last_enter_confirms_the_dialog_every_time_after_one_gesture(self):
        self.learning_gesture()
        confirmed = 0
        waits = []
        for _ in range(self.trials):
            start = self.f5()
            done = self.target.wait_for(["dialog-confirmed"], start, 3 + self.dialog_ms / 1000)
            if done is not None:
                confirmed += 1
                waits.append((done - self.target.wait_for(["dialog-focused"], start, 0)) / MS)
            else:
                # Out of the way for the next trial.
                self.sender.press(ENTER)
                self.target.wait_for(["dialog-confirmed"], start, 5)
            self.wait_for_target_focus(start)
        keys = [words for words, _ in self.target.since(0) if words[0] == "key"]
        self.assertEqual(confirmed, self.trials,
                         f"{keys} reached the main window; confirmed {waits} ms after the focus")
        print(f"\n{self.dialog_ms} ms dialog: confirmed {confirmed} of {self.trials}, "
              f"{min(waits):.0f}-{max(waits):.0f} ms after it had the focus")


class DialogAt300Test(DialogTestCase):
    dialog_ms = 300


class DialogAt800Test(DialogTestCase):
    dialog_ms = 800


class NothingOpensTest(GtkMenuTestCase):
    # The item opens nothing: the last Enter reaches the main window.
    dialog_ms = -1
    trials = 5
    # Twice what the gesture takes on X11 (about 52 ms), F5 to the last key.
    bound_ms = 104

    def test_the_gesture_ends_soon_after_the_menu_went(self):
        took = []
        for _ in range(self.trials):
            start = self.f5()
            last = self.target.wait_for(["key", "Return"], start, 3)
            self.assertIsNotNone(last, self.target.since(start))
            self.assertIsNotNone(self.target.wait_for(["item", "properties"], start, 0),
                                 self.target.since(start))
            took.append((last - start) / MS)
            time.sleep(0.3)
        print(f"\nF5 to the last Enter with nothing opened: {sorted(took)} ms")
        self.assertLess(statistics.median(took), self.bound_ms, took)


class AccessibilityOffTest(GtkMenuTestCase):
    # A session as most are: the accessibility bus is there but off.
    accessibility = False
    trials = 2

    def test_menus_are_said_unwatched_and_the_dialog_still_gets_its_enter(self):
        self.assertIn("banmacro: menus are not watched: the accessibility bus is off in this "
                      "session (org.a11y.Status IsEnabled); the keys after the click wait fixed "
                      "times for a menu", self.stderr_lines)
        self.learning_gesture()
        for _ in range(self.trials):
            start = self.f5()
            self.assertIsNotNone(self.target.wait_for(["dialog-confirmed"], start, 3),
                                 self.target.since(start))
            self.wait_for_target_focus(start)
        self.assertFalse(any(words[2].startswith("menu") for words, _ in self.sightings.since(0)))


if __name__ == "__main__":
    unittest.main()
