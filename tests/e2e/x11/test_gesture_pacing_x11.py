"""The gesture against windows with context menus, as a person's hand does it.

On X11 a client opens its popup menu and takes the keyboard some
milliseconds after it read the click, and a window manager may hold the
click back; the gesture's keys must still reach the menu, and its last Enter
the document. Each case starts its own Xvfb, optionally Openbox, the targets
and the program.

Needs BANMACRO and X11_MENU_TARGET in the environment, QT_PLAIN_WINDOW and
SWING_MENU_TARGET_SOURCE for the Qt and Java targets; CTest sets them.
"""

import os
import random
import subprocess
import time
import unittest

from harness import settings
from harness.menu_target import MenuTarget
from harness.waiting import wait_until
from harness.x11_session import set_interval
from harness.xlib_client import KeyAtPopup
from pacing_session import (Desktop, Editor, FileManager, QtPlainWindow, SwingTarget,
                            TkMenuTarget)

PROGRAM = settings.BANMACRO
MENU_TARGET = settings.X11_MENU_TARGET
WAIT = 10.0  # only catches hangs

# What a menu target records when the gesture lands as a hand does it: the
# menu opens at the pointer, Right and Up reach it (Up highlights the last
# item), Return runs that item and closes the menu, the last Return reaches
# the document.
MENU_LINES = ["key menu Right", "key menu Up", "key menu Return", "ran Select-All", "closed"]
# ... and when that item opens a confirmation dialog, the last Return confirms it.
DIALOG_LINES = MENU_LINES + ["dialog", "key dialog Return", "confirmed"]


def press_f5_as_a_person(x):
    """F5 held for a moment, as a finger does."""
    x.key_down("F5")
    time.sleep(0.04)
    x.key_up("F5")


class MenuTargetTest(unittest.TestCase):
    def setUp(self):
        self.assertTrue(PROGRAM and MENU_TARGET, "BANMACRO and X11_MENU_TARGET must be set")

    def desktop(self, with_window_manager):
        desktop = Desktop(with_window_manager)
        self.addCleanup(desktop.close)
        desktop.program(PROGRAM)
        return desktop

    def test_the_gesture_runs_the_last_item_and_its_last_enter_reaches_the_document(self):
        # The menu comes at once, or later while the client reads on (it
        # waits for the clipboard, say), or later while it is busy.
        menus = [(0, "async"), (5, "async"), (5, "busy"), (50, "busy")]
        for with_wm in (False, True):
            for delay_ms, wait in menus:
                for grab in ("xi2", "core"):
                    with self.subTest(window_manager=with_wm, delay_ms=delay_ms, wait=wait,
                                      grab=grab):
                        desktop = self.desktop(with_wm)
                        target = desktop.push(MenuTarget(
                            MENU_TARGET, desktop.display, "document", "400x300+20+20",
                            delay_ms, grab, focus=True, wait=wait))
                        x, y = target.centre()
                        desktop.x.warp(x, y)
                        press_f5_as_a_person(desktop.x)
                        lines = target.lines_until("key document Return", WAIT)
                        self.assertEqual(lines, ["clicked", f"open {x} {y}"] + MENU_LINES +
                                         ["key document Return"])
                        desktop.close()

    def test_with_the_focus_following_the_pointer(self):
        # No window manager and no window ever took the focus: the server's
        # focus is PointerRoot, and keys go to the window under the pointer.
        desktop = self.desktop(False)
        target = desktop.push(MenuTarget(MENU_TARGET, desktop.display, "document",
                                         "400x300+20+20", delay_ms=5))
        x, y = target.centre()
        desktop.x.warp(x, y)
        press_f5_as_a_person(desktop.x)
        self.assertEqual(target.lines_until("key document Return", WAIT),
                         ["clicked", f"open {x} {y}"] + MENU_LINES + ["key document Return"])

    def test_a_window_without_the_focus_gets_the_click_and_what_it_opens(self):
        # The pointer rests on `clicked`; `focused` has the keyboard focus.
        # With a window manager the click gives `clicked` the focus, so the
        # last Enter goes there; with none, the focus stays where it was and
        # the last Enter goes back to `focused` once the menu is gone.
        for with_wm in (False, True):
            with self.subTest(window_manager=with_wm):
                desktop = self.desktop(with_wm)
                clicked = desktop.push(MenuTarget(MENU_TARGET, desktop.display, "clicked",
                                                  "400x300+20+520", delay_ms=5))
                focused = desktop.push(MenuTarget(MENU_TARGET, desktop.display, "focused",
                                                  "400x300+20+20", focus=True))
                x, y = clicked.centre()
                desktop.x.warp(x, y)
                press_f5_as_a_person(desktop.x)
                if with_wm:
                    self.assertEqual(clicked.lines_until("key document Return", WAIT),
                                     ["clicked", f"open {x} {y}"] + MENU_LINES + ["key document Return"])
                    self.assertEqual(focused.quiet_lines(0.3), [])
                else:
                    self.assertEqual(clicked.lines_until("closed", WAIT),
                                     ["clicked", f"open {x} {y}"] + MENU_LINES)
                    self.assertEqual(focused.lines_until("key document Return", WAIT),
                                     ["key document Return"])
                desktop.close()


# Small editors from Debian, each with a context menu in its text area.
EDITORS = {"GTK 3": ["l3afpad"], "Qt": ["featherpad", "--standalone"]}
DOCUMENT = "first line\nsecond line\n"


def comparable(text):
    """The document with digits blanked: an item that inserts the date and
    time gives the same text at another moment."""
    return "".join("0" if c.isdigit() else c for c in text)


class EditorTest(unittest.TestCase):
    def setUp(self):
        self.assertTrue(PROGRAM, "BANMACRO must be set")

    def edit(self, command, with_wm, gesture):
        """Opens the document, puts the caret at its end after a typed "x",
        lets `gesture` act with the pointer in the text area, and returns
        the document as saved."""
        desktop = Desktop(with_wm)
        self.addCleanup(desktop.close)
        program = desktop.program(PROGRAM) if gesture == "F5" else None
        editor = desktop.push(Editor(command, desktop.x, DOCUMENT, desktop.home))
        x, y = editor.text_area_point()
        if program:
            wx, wy, ww, wh = desktop.x.geometry(program.window)
            self.assertFalse(wx <= x < wx + ww and wy <= y < wy + wh, "the program is in the way")
        desktop.x.warp(x, y)
        desktop.x.focus(editor.window)
        desktop.x.chord("Control_L", "End")
        desktop.x.tap("x")
        if gesture == "F5":
            press_f5_as_a_person(desktop.x)
            time.sleep(1.0)
        else:  # a hand: the click, a pause, the keys, a pause, the last Enter
            desktop.x.click(3)
            time.sleep(0.5)
            for key in ("Right", "Up", "Return"):
                desktop.x.tap(key)
                time.sleep(0.2)
            time.sleep(0.3)
            desktop.x.tap("Return")
            time.sleep(0.5)
        text = editor.saved_text(desktop.x)
        desktop.close()
        return text

    def test_f5_does_what_a_hand_does(self):
        for name, command in EDITORS.items():
            for with_wm in (False, True):
                with self.subTest(editor=name, window_manager=with_wm):
                    by_hand = self.edit(command, with_wm, "hand")
                    by_f5 = self.edit(command, with_wm, "F5")
                    self.assertTrue(by_hand.startswith(DOCUMENT + "x"), by_hand)
                    self.assertEqual(comparable(by_f5), comparable(by_hand))


class DialogTest(unittest.TestCase):
    """The last item opens a confirmation dialog; the gesture's last Enter
    must reach it, not the document it came from."""

    def setUp(self):
        self.assertTrue(PROGRAM and MENU_TARGET, "BANMACRO and X11_MENU_TARGET must be set")

    GESTURES = 5

    def test_a_dialog_made_while_the_client_is_busy_gets_the_last_enter(self):
        # Several gestures at one target: from the second on, what the first
        # showed of the application (its dialog mapped before it answered
        # the ping, with no window manager) changes the wait after the item.
        for with_wm in (False, True):
            for dialog_ms in (0, 100, 400):
                with self.subTest(window_manager=with_wm, dialog_ms=dialog_ms):
                    desktop = Desktop(with_wm)
                    self.addCleanup(desktop.close)
                    desktop.program(PROGRAM)
                    target = desktop.push(MenuTarget(MENU_TARGET, desktop.display, "document",
                                                     "400x300+20+20", focus=True,
                                                     dialog_ms=dialog_ms))
                    x, y = target.centre()
                    desktop.x.warp(x, y)
                    for gesture in range(1, self.GESTURES + 1):
                        press_f5_as_a_person(desktop.x)
                        self.assertEqual(target.lines_until("confirmed", WAIT),
                                         ["clicked", f"open {x} {y}"] + DIALOG_LINES,
                                         f"gesture {gesture}")
                    desktop.close()


class LearnedLatencyTest(unittest.TestCase):
    """A menu or a dialog that comes while its application reads on (it
    answers pings at once) shows nothing of what is coming: the first gesture
    at that application may miss it; from the second on, the program waits
    as long as it took before."""

    def setUp(self):
        self.assertTrue(PROGRAM and MENU_TARGET, "BANMACRO and X11_MENU_TARGET must be set")

    def assertRightFromTheSecondGesture(self, with_wm, right, last, opened="open",
                                        first_missed=None, late_s=0.5, **target_options):
        """`first_missed`: a line the first gesture shows when what came late
        missed its keys; `late_s`: how long what came late may take."""
        desktop = Desktop(with_wm)
        self.addCleanup(desktop.close)
        desktop.program(PROGRAM)
        target = desktop.push(MenuTarget(MENU_TARGET, desktop.display, "document",
                                         "400x300+20+20", focus=True, **target_options))
        x, y = target.centre()
        desktop.x.warp(x, y)
        press_f5_as_a_person(desktop.x)
        first = target.quiet_lines(late_s)
        if first_missed:
            self.assertIn(first_missed, first, "the first gesture met nothing late")
        desktop.x.tap("Escape")  # closes the menu or the dialog that came too late
        target.quiet_lines(0.3)
        for gesture in range(2, 5):
            press_f5_as_a_person(desktop.x)
            self.assertEqual(target.lines_until(last, WAIT),
                             ["clicked", f"{opened} {x} {y}"] + right, f"gesture {gesture}")
        desktop.close()

    def test_menus_that_come_later(self):
        for with_wm in (False, True):
            for delay_ms in (30, 50, 120):
                with self.subTest(window_manager=with_wm, delay_ms=delay_ms):
                    self.assertRightFromTheSecondGesture(
                        with_wm, MENU_LINES + ["key document Return"], "key document Return",
                        delay_ms=delay_ms, wait="async")

    def test_a_menu_that_takes_no_grab_and_maps_after_the_keys_went(self):
        # As a browser's first menu after its start: the client answers the
        # ping at once and maps the menu once every key has reached the page.
        for with_wm in (False, True):
            with self.subTest(window_manager=with_wm):
                self.assertRightFromTheSecondGesture(
                    with_wm, MENU_LINES + ["key document Return"], "key document Return",
                    opened="open-ungrabbed", first_missed="key document Right", delay_ms=130,
                    wait="async", grab="none")

    def test_a_dialog_made_at_once_and_shown_later(self):
        # The dialog's window is created as the item runs and mapped half a
        # second later, as a busy office suite's: a window on its way is
        # waited for as long as the application's took before.
        for with_wm in (False, True):
            with self.subTest(window_manager=with_wm):
                self.assertRightFromTheSecondGesture(
                    with_wm, DIALOG_LINES, "confirmed", first_missed="key document Return",
                    late_s=1.0, dialog_ms=600, dialog_wait="async", dialog_fresh=True)

    def test_a_dialog_that_comes_later(self):
        # The second over a second after its item, as a busy office suite's.
        for with_wm in (False, True):
            for dialog_ms in (150, 1100):
                with self.subTest(window_manager=with_wm, dialog_ms=dialog_ms):
                    self.assertRightFromTheSecondGesture(
                        with_wm, DIALOG_LINES, "confirmed", first_missed="key document Return",
                        late_s=dialog_ms / 1000 + 0.5, dialog_ms=dialog_ms, dialog_wait="async")


class PanelTest(unittest.TestCase):
    """The last item builds a panel inside the clicked window, as a browser's
    docked developer panel: no window comes, the application answers pings
    throughout, asks for its own window's activation and paints the panel
    over some 840 ms. A key before its last paint is lost."""

    def setUp(self):
        self.assertTrue(PROGRAM and MENU_TARGET, "BANMACRO and X11_MENU_TARGET must be set")

    def gestures(self, with_wm, **panel):
        """What reached the document at each of three gestures."""
        desktop = Desktop(with_wm)
        self.addCleanup(desktop.close)
        desktop.program(PROGRAM)
        target = desktop.push(MenuTarget(MENU_TARGET, desktop.display, "document",
                                         "400x300+20+20", focus=True, **panel))
        x, y = target.centre()
        desktop.x.warp(x, y)
        lasts = []
        for _ in range(3):
            press_f5_as_a_person(desktop.x)
            lines = [target.next_line(WAIT)]
            while not lines[-1].startswith(("key early", "key panel", "key document")):
                lines.append(target.next_line(WAIT))
            self.assertEqual(lines[:-1], ["clicked", f"open {x} {y}"] + MENU_LINES)
            lasts.append(lines[-1])
            # Whatever the panel is still doing is over before the next click.
            self.assertEqual(target.quiet_lines(1.4), [])
        desktop.close()
        return lasts

    def test_the_last_enter_waits_for_the_panel_from_the_second_gesture(self):
        # The first gesture cannot know the panel is coming; the next ones
        # wait for the activation as long as it took, then for the paints
        # (which go on past twice that).
        lost = "key early Return"
        cases = [
            ("a panel 400 ms after its item", dict(panel_ms=400), ["key panel Return"] * 2),
            # Asked for with the menu's closing: what it shows is already
            # there, and the last Enter goes as at any item.
            ("the activation with the menu's closing", dict(panel_ms=0), [lost] * 2),
            ("another window's activation", dict(panel_ms=400, panel_names="other"), [lost] * 2),
            ("one asked for by a pager (source 2)", dict(panel_ms=400, panel_source=2), [lost] * 2),
        ]
        for with_wm in (False, True):
            for what, panel, later in cases:
                with self.subTest(window_manager=with_wm, case=what):
                    self.assertEqual(self.gestures(with_wm, **panel), [lost] + later)


class UngrabbedMenuTest(unittest.TestCase):
    def test_a_menu_that_takes_no_grab_gets_its_keys(self):
        # As a browser's: an override-redirect window, the keys through the
        # focused document.
        self.assertTrue(PROGRAM and MENU_TARGET, "BANMACRO and X11_MENU_TARGET must be set")
        for with_wm in (False, True):
            with self.subTest(window_manager=with_wm):
                desktop = Desktop(with_wm)
                self.addCleanup(desktop.close)
                desktop.program(PROGRAM)
                target = desktop.push(MenuTarget(MENU_TARGET, desktop.display, "document",
                                                 "400x300+20+20", grab="none", focus=True))
                x, y = target.centre()
                desktop.x.warp(x, y)
                press_f5_as_a_person(desktop.x)
                self.assertEqual(target.lines_until("key document Return", WAIT),
                                 ["clicked", f"open-ungrabbed {x} {y}"] + MENU_LINES +
                                 ["key document Return"])
                desktop.close()


def by_hand(x):
    """The gesture at a hand's pace: the click, a pause, the keys, a pause,
    the last Enter."""
    x.click(3)
    time.sleep(0.5)
    for key in ("Right", "Up", "Return"):
        x.tap(key)
        time.sleep(0.2)
    time.sleep(0.3)
    x.tap("Return")


class SwingTest(unittest.TestCase):
    """A Java Swing text area with a popup menu, whose last item selects all
    or opens a confirmation dialog. Java's grab is on its own focused frame."""

    TRIALS = 5

    def setUp(self):
        self.assertTrue(PROGRAM and settings.SWING_MENU_TARGET_SOURCE,
                        "BANMACRO and SWING_MENU_TARGET_SOURCE must be set")

    @staticmethod
    def outcome(lines):
        return [line for line in lines
                if line.startswith("ran ") or line in ("key text Enter", "dialog", "confirmed")]

    def test_f5_does_what_a_hand_does(self):
        expected = {"plain": ["ran Select-All", "key text Enter"],
                    "dialog": ["ran Confirm...", "dialog", "confirmed"]}
        for with_wm in (False, True):
            for mode, right in expected.items():
                with self.subTest(window_manager=with_wm, mode=mode):
                    desktop = Desktop(with_wm)
                    self.addCleanup(desktop.close)
                    desktop.program(PROGRAM)
                    target = desktop.push(SwingTarget(settings.SWING_MENU_TARGET_SOURCE,
                                                      desktop.x, desktop.home, mode))
                    # A click gives Java the focus as it wants it, on a window of
                    # its own inside the frame.
                    desktop.x.warp(*target.text_point())
                    desktop.x.click(1)
                    time.sleep(0.5)
                    by_hand(desktop.x)
                    self.assertEqual(self.outcome(target.lines_until(right[-1], WAIT)), right,
                                     "by hand")
                    for trial in range(self.TRIALS):
                        press_f5_as_a_person(desktop.x)
                        self.assertEqual(self.outcome(target.lines_until(right[-1], WAIT)), right,
                                         f"F5, trial {trial + 1}")
                    desktop.close()


class FileManagerTest(unittest.TestCase):
    """PCManFM (GTK 3): the gesture's item at its folder is Folder
    Properties, which opens a dialog. Under a window manager the dialog gets
    the focus and a hand's last Enter presses its OK; with none it stays
    without the focus, and open."""

    TRIALS = 5

    def test_f5_does_what_a_hand_does(self):
        self.assertTrue(PROGRAM, "BANMACRO must be set")
        for with_wm in (False, True):
            with self.subTest(window_manager=with_wm):
                desktop = Desktop(with_wm)
                self.addCleanup(desktop.close)
                desktop.program(PROGRAM)
                files = desktop.push(FileManager(desktop.x, desktop.home))
                main = files.windows()
                desktop.x.warp(*files.empty_list_point())
                desktop.x.focus(files.window)
                time.sleep(0.5)
                desktop.x.click(3)  # the hand, stopped before its last Enter
                time.sleep(0.5)
                for key in ("Right", "Up", "Return"):
                    desktop.x.tap(key)
                    time.sleep(0.2)
                time.sleep(0.5)
                self.assertGreater(len(files.windows()), len(main), "no dialog opened")
                desktop.x.tap("Return")
                time.sleep(1.0)
                by_hand_windows = files.windows()
                for trial in range(self.TRIALS):
                    self.close_dialogs(desktop, files, main)
                    press_f5_as_a_person(desktop.x)
                    time.sleep(1.0)
                    self.assertEqual(files.windows(), by_hand_windows, f"F5, trial {trial + 1}")
                desktop.close()

    @staticmethod
    def close_dialogs(desktop, files, main):
        """Asks every window but the main one to close, as a window manager would."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                                str(files.process.pid)], env=files.env, capture_output=True,
                               text=True, timeout=10).stdout.split()
        for window in map(int, found):
            if window != files.window:
                desktop.x.request_close(window)
        wait_until(lambda: files.windows() == main, WAIT, "the dialogs closed")
        desktop.x.focus(files.window)
        time.sleep(0.3)


class QtWindowTest(unittest.TestCase):
    def test_a_qt_window_without_a_menu_answers_the_ping_the_gesture_waits_on(self):
        # Qt answers on the root with StructureNotify: heard, the gesture ends
        # a moment after the answer; not heard, it would wait out the ping's
        # cap (500 ms).
        self.assertTrue(PROGRAM and settings.QT_PLAIN_WINDOW,
                        "BANMACRO and QT_PLAIN_WINDOW must be set")
        for with_wm in (False, True):
            with self.subTest(window_manager=with_wm):
                desktop = Desktop(with_wm)
                self.addCleanup(desktop.close)
                desktop.program(PROGRAM)
                window = desktop.push(QtPlainWindow(settings.QT_PLAIN_WINDOW, desktop.x))
                desktop.x.warp(*window.centre())
                desktop.x.focus(window.window)
                time.sleep(0.3)
                took = []
                for _ in range(5):
                    pressed = time.monotonic_ns()
                    desktop.x.key_down("F5")
                    lines = window.lines_until("key Return", WAIT)
                    desktop.x.key_up("F5")
                    self.assertEqual(lines, ["key Right", "key Up", "key Return", "key Return"])
                    took.append((window.last_line_ns - pressed) / 1e6)
                self.assertLess(sorted(took)[2], 250, f"gestures took {took} ms")
                desktop.close()


class HotkeyDuringAWaitTest(unittest.TestCase):
    def test_f2_pressed_while_the_menu_is_being_made_stops_after_that_gesture(self):
        # The menu comes 50 ms after the click; F2 goes down meanwhile. The
        # gesture still lands whole, and then automatic mode stops.
        self.assertTrue(PROGRAM and MENU_TARGET, "BANMACRO and X11_MENU_TARGET must be set")
        for with_wm in (False, True):
            with self.subTest(window_manager=with_wm):
                desktop = Desktop(with_wm)
                self.addCleanup(desktop.close)
                desktop.program(PROGRAM)
                target = desktop.push(MenuTarget(MENU_TARGET, desktop.display, "document",
                                                 "400x300+20+20", delay_ms=50, focus=True))
                x, y = target.centre()
                desktop.x.warp(x, y)
                desktop.x.tap("F1")  # 2000 ms, the box's text at start
                self.assertEqual(target.next_line(WAIT), "clicked")
                desktop.x.key_down("F2")
                time.sleep(0.1)  # held as a finger holds it, past the menu's grab
                desktop.x.key_up("F2")
                self.assertEqual(target.lines_until("key document Return", WAIT),
                                 [f"open {x} {y}"] + MENU_LINES + ["key document Return"])
                self.assertEqual(target.quiet_lines(2.5), [], "automatic mode went on")
                desktop.close()


class OwnWindowTest(unittest.TestCase):
    """The pointer on the program's own interval box. Its context menu ends
    with Select All: after the gesture the box's text is selected, and what
    is typed next replaces it. A menu left open, or keys that reached the box
    before the menu, leave another period in the box."""

    def run_gesture_on_the_box_then_type_400(self, with_wm):
        self.assertTrue(PROGRAM and MENU_TARGET, "BANMACRO and X11_MENU_TARGET must be set")
        desktop = Desktop(with_wm)
        self.addCleanup(desktop.close)
        program = desktop.program(PROGRAM)
        target = desktop.push(MenuTarget(MENU_TARGET, desktop.display, "document",
                                         "400x300+20+20"))
        ex, ey, ew, eh = program.report["编辑框1"]
        cx, cy, _, _ = desktop.x.geometry(program.window)
        desktop.x.warp(cx + ex + ew // 2, cy + ey + eh // 2)
        desktop.x.focus(program.window)
        press_f5_as_a_person(desktop.x)
        # The gesture goes out from a thread of the program's own: a ping,
        # which the window answers, says nothing of it. A person types once
        # the menu has come and gone.
        time.sleep(0.5)
        desktop.x.type_text("400")
        desktop.x.ping(program.window)

        desktop.x.warp(*target.centre())
        desktop.x.focus(target.window)
        desktop.x.tap("F1")
        # F2 right after a gesture has ended: while a menu holds the keyboard
        # the key would go to the menu.
        lines = target.lines_during(2.0, "key document Return", WAIT)
        desktop.x.tap("F2")
        lines += target.quiet_lines(1.0)
        ran = [line for line in lines if line.startswith("ran ")]
        self.assertGreaterEqual(len(ran), 3, "automatic mode did not run at 400 ms")
        self.assertLessEqual(len(ran), 7, "automatic mode did not run at 400 ms")

    def test_without_a_window_manager(self):
        self.run_gesture_on_the_box_then_type_400(False)

    def test_under_openbox(self):
        self.run_gesture_on_the_box_then_type_400(True)


TK_MENU_TARGET = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tk_menu_target.tcl")


class TkPopupTest(unittest.TestCase):
    """A Tk text widget whose popup menu's items open a message box. Tk maps
    its menu, then grabs the pointer and the keyboard once; if another client
    holds either at that moment, the menu stays posted without a grab and
    the application takes no click until something else unposts it. A hotkey
    pressed just then must not be that other client."""

    def setUp(self):
        self.assertTrue(PROGRAM, "BANMACRO must be set")
        self.desktop = Desktop(with_window_manager=False)
        self.addCleanup(self.desktop.close)
        self.program = self.desktop.program(PROGRAM)
        self.x = self.desktop.x
        self.tk = self.desktop.push(TkMenuTarget(TK_MENU_TARGET, self.x, "400x300+500+500"))
        wx, wy, ww, wh = self.x.geometry(self.program.window)
        cx, cy = self.tk.centre()
        self.assertFalse(wx <= cx < wx + ww and wy <= cy < wy + wh, "the program is in the way")
        self.keys = self.desktop.push(KeyAtPopup(self.desktop.display))

    def settle(self):
        """Closes what is open as a hand would (Escape for the menu, Return
        for a message box), then clicks the text. Returns what was wrong: the
        menu posted without a grab, or the click not taken."""
        wrong = []
        for _ in range(5):
            mapped, grab, _ = self.tk.state()
            if mapped and grab == "-":
                wrong.append("the menu is posted without a grab")
                self.tk.unpost()
            elif grab == ".menu":
                self.x.tap("Escape")
            elif grab != "-":
                self.x.tap("Return")  # the message box
            else:
                break
        self.x.warp(*self.tk.centre())
        self.x.click(1)
        try:
            while self.tk.next_line(2.0) != "press 1":
                pass
        except TimeoutError:
            wrong.append("the click was not taken")
            self.tk.unpost()
        return wrong

    def test_f2_at_the_moment_a_hand_opens_the_menu(self):
        wedged = []
        for trial in range(40):
            self.x.warp(*self.tk.centre())
            # Tk grabs a moment after its menu is mapped: the press falls
            # before, during and after that.
            self.keys.arm("F2", random.uniform(0, 0.002), 0.03, WAIT)
            self.x.click(3)
            self.keys.join()
            self.assertTrue(self.keys.pressed, "no menu came")
            if wrong := self.settle():
                wedged.append((trial, wrong))
        self.assertEqual(wedged, [])

    def test_f2_at_the_moment_the_gestures_menu_opens(self):
        wedged = []
        for trial in range(30):
            self.x.warp(*self.tk.centre())
            self.keys.arm("F2", random.uniform(0, 0.002), 0.03, WAIT)
            press_f5_as_a_person(self.x)
            self.keys.join()
            lines = self.tk.lines_until("confirmed First", 3.0)
            wrong = self.settle()
            if lines != ["press 3", "posted", "ran First", "confirmed First"] or wrong:
                wedged.append((trial, lines, wrong))
        self.assertEqual(wedged, [])

    def press_at_the_next_menu(self, key):
        """`key` as the next menu opens; whether Tk was left without its grab."""
        self.keys.arm(key, random.uniform(0, 0.002), 0.03, WAIT)
        self.keys.join()
        self.assertTrue(self.keys.pressed, "no menu came")
        # Tk answers once it has tried its grab; the next gesture's click
        # would repair a menu left without it, 20 ms later.
        mapped, grab, _ = self.tk.state()
        return mapped and grab == "-"

    def test_automatic_mode_at_20_ms_with_hotkeys_as_menus_open_and_f2_at_any_moment(self):
        set_interval(self.x, self.program, "20")
        wedged = []
        for run in range(6):
            self.x.warp(*self.tk.centre())
            self.x.focus(self.tk.window)
            self.x.tap("F1")
            for press in range(4):
                time.sleep(random.uniform(0.05, 0.2))
                # F1 again retunes; F5 adds a gesture.
                key = random.choice(["F1", "F5"])
                if self.press_at_the_next_menu(key):
                    wedged.append((run, press, key))
            time.sleep(random.uniform(0.05, 0.2))
            if run % 2:
                if self.press_at_the_next_menu("F2"):
                    wedged.append((run, "stop", "F2"))
            else:
                self.x.tap("F2")  # at any moment
            self.tk.quiet_lines(0.5)
            if wrong := self.settle():
                wedged.append((run, "after", wrong))
            self.tk.quiet_lines(0.3)
        self.assertEqual(wedged, [])
