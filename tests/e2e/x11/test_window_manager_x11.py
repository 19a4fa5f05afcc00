"""The Linux program under real window managers from Debian, each started on
the test's private Xvfb: the frame's outer size and place from the first
show, the actions offered, the class and icon a taskbar reads, and each way
of closing the window.

Openbox answers the program's request for the frame's extents before the
window is mapped, so every geometry its frame ever has is checked; fluxbox
answers only once it manages the window, which is then re-fitted. Openbox
grants every ordinary window a minimise action whatever its Motif hints
say, so the minimise and restore case runs there; fluxbox honours the hints
and offers neither minimise nor maximise.

Needs BANMACRO and E2E_ARTIFACTS in the environment; CTest sets them.
"""

import pathlib
import unittest

from harness import settings
from harness.desktop_tools import WAIT, prop, rgb_rows, root_prop, run, screenshot
from harness.waiting import wait_until
from harness.window_manager import WindowManager
from harness.x11_session import Program
from harness.xlib_client import TopLevelHistory, XClient, XError
from harness.xvfb import Xvfb

PROGRAM = settings.BANMACRO
ARTIFACTS = settings.ARTIFACTS
SCREEN_WIDTH, SCREEN_HEIGHT = 1280, 1024  # the harness's Xvfb
ICONS = pathlib.Path(__file__).resolve().parents[3] / "src/linux/data/icons/hicolor"

CENTRED = ((SCREEN_WIDTH - 380) // 2, (SCREEN_HEIGHT - 250) // 2, 380, 250)
NEVER_OFFERED = {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
                 "_NET_WM_ACTION_RESIZE"}
# What each manager offers beyond that: fluxbox reads the Motif functions.
ALSO_NEVER_OFFERED = {"openbox": set(), "fluxbox": {"_NET_WM_ACTION_MINIMIZE"}}
# fluxbox draws its frame one pixel up and left of the extents it announces
# (measured: the frame at 449,386 for extents 1,1,20,1 around a client at
# 451,407); openbox draws it where it announces.
PLACE_TOLERANCE = {"openbox": 0, "fluxbox": 1}
# Openbox answers _NET_REQUEST_FRAME_EXTENTS before the window is mapped, so
# its first frame is already right; fluxbox announces the frame only once it
# manages the window, which is then re-fitted: its frame is read once settled.
ANSWERS_BEFORE_MAP = {"openbox": True, "fluxbox": False}


class DesktopTestCase(unittest.TestCase):
    def start(self, manager):
        """Xvfb, the window manager, then the program; returns the program once
        its window is mapped in a frame."""
        self.assertTrue(PROGRAM, "BANMACRO must be set")
        xvfb = Xvfb(SCREEN_WIDTH, SCREEN_HEIGHT)
        self.addCleanup(xvfb.stop)
        self.display = xvfb.display
        self.x = XClient(self.display)
        self.addCleanup(self.x.close)
        self.history = TopLevelHistory(self.display)
        self.addCleanup(self.history.stop)
        self.addCleanup(WindowManager(manager, self.display).stop)
        program = Program(PROGRAM, self.display)
        self.addCleanup(program.stop)
        wait_until(lambda: self.x.is_viewable(program.window), WAIT, "the window to map")
        self.frame = wait_until(lambda: (f := self.x.top_level(program.window))
                                != program.window and f, WAIT, "the window manager's frame")
        return program


class WindowManagerTest(DesktopTestCase):
    def test_first_show_class_icon_and_actions(self):
        for manager in ("openbox", "fluxbox"):
            with self.subTest(manager=manager):
                program = self.start(manager)
                window = program.window
                # The frame's outer size and place from the moment it was mapped, every
                # one the server reported (so no re-fit after a wrong first show); and the
                # client inside the frame the manager announced.
                x, y, w, h = self.x.settled_geometry(window)
                if ANSWERS_BEFORE_MAP[manager]:
                    shown = self.history.since_mapped(self.frame)
                    self.assertTrue(shown)
                    self.assertEqual(set(shown), {CENTRED}, shown)
                self.assertEqual((w, h), CENTRED[2:])
                tolerance = PLACE_TOLERANCE[manager]
                self.assertLessEqual(abs(x - CENTRED[0]), tolerance, (x, y))
                self.assertLessEqual(abs(y - CENTRED[1]), tolerance, (x, y))
                left, right, top, bottom = (int(v) for v in
                                            prop(self.display, window, "_NET_FRAME_EXTENTS")
                                            .split(","))
                x, y, w, h = self.x.geometry(window)
                self.assertEqual((x - left, y - top, w + left + right, h + top + bottom), CENTRED)

                actions = set(a.strip() for a in
                              prop(self.display, window, "_NET_WM_ALLOWED_ACTIONS").split(","))
                self.assertIn("_NET_WM_ACTION_CLOSE", actions)
                self.assertIn("_NET_WM_ACTION_MOVE", actions)
                self.assertFalse(actions & (NEVER_OFFERED | ALSO_NEVER_OFFERED[manager]), actions)

                self.assertEqual(prop(self.display, window, "WM_CLASS"), '"banmacro", "banmacro"')
                self.assertEqual(prop(self.display, window, "_NET_WM_NAME"), '')
                self.assert_icon_is_the_programs(window)

                ARTIFACTS.mkdir(parents=True, exist_ok=True)
                screenshot(self.display, ARTIFACTS / f"window_under_{manager}.png",
                           (CENTRED[0] - 10, CENTRED[1] - 10, 400, 270))
                self.doCleanups()

    def assert_icon_is_the_programs(self, window):
        """_NET_WM_ICON holds the program's icon images, pixel for pixel."""
        values = [int(v) for v in
                  prop(self.display, window, "_NET_WM_ICON", "32c").split(",")]
        icons = {}
        while values:
            w, h = values[0], values[1]
            icons[w, h] = values[2:2 + w * h]
            values = values[2 + w * h:]
        self.assertIn((48, 48), icons)
        def premultiplied(r, g, b, a):  # faint pixels' colours round away otherwise
            return (r * a // 255, g * a // 255, b * a // 255, a)

        for (w, h), argb in icons.items():
            expected = [premultiplied(*p) for row in
                        rgb_rows(ICONS / f"{w}x{h}/apps/banmacro.png", "rgba") for p in row]
            got = [premultiplied((v >> 16) & 255, (v >> 8) & 255, v & 255, v >> 24) for v in argb]
            worst = max(max(abs(a - b) for a, b in zip(e, g)) for e, g in zip(expected, got))
            self.assertLessEqual(worst, 1, f"the {w}x{h} icon")

    def test_minimise_and_restore_keep_the_outer_size_and_place(self):
        program = self.start("openbox")
        run(self.display, "xdotool", "windowminimize", str(program.window))
        wait_until(lambda: not self.x.is_viewable(program.window), WAIT, "minimised")
        self.assertIn("Iconic", run(self.display, "xprop", "-id", str(program.window), "WM_STATE"))
        run(self.display, "xdotool", "windowactivate", str(program.window))
        wait_until(lambda: self.x.is_viewable(program.window), WAIT, "restored")
        self.assertEqual(self.x.settled_geometry(program.window), CENTRED)
        program.process.poll()
        self.assertIsNone(program.process.returncode)


class CloseTest(DesktopTestCase):
    def active_window(self):
        value = root_prop(self.display, "_NET_ACTIVE_WINDOW")
        return int(value, 16) if value else None

    def close_box(self, program):
        """A click on the right-most button of the title bar."""
        buttons = [d for d in self.x.descendants(self.frame)
                   if d[3] == d[4] and 8 <= d[3] <= 30 and d[2] < self.x.geometry(
                       program.window)[1]]
        _, bx, by, bw, bh = max(buttons, key=lambda d: d[1])
        run(self.display, "xdotool", "mousemove", str(bx + bw // 2), str(by + bh // 2),
            "click", "1")

    def alt_f4(self, program):
        run(self.display, "xdotool", "key", "alt+F4")

    def window_menu(self, program):
        """Alt+Space opens it; C picks its Close item. The menu is a new window
        on the root; until it is up (an Alt+Space pressed before openbox gave
        the window the focus opens nothing) Alt+Space is pressed again, so no
        C ever types into the interval box."""
        def shown():
            windows = set()
            for window in self.x.stacking():
                try:
                    if self.x.is_viewable(window):
                        windows.add(window)
                except XError:  # gone between the two requests
                    pass
            return windows
        before = shown()

        def menu_up():
            return shown() - before

        def opened():
            run(self.display, "xdotool", "key", "alt+space")
            try:
                wait_until(menu_up, 1.0, "the window menu")
                return True
            except TimeoutError:
                return False
        wait_until(opened, WAIT, "the window menu")
        run(self.display, "xdotool", "key", "c")

    def test_each_way_of_closing_ends_with_status_0(self):
        cases = [("openbox", self.close_box), ("openbox", self.alt_f4),
                 ("openbox", self.window_menu), ("fluxbox", self.alt_f4)]
        for manager, close in cases:
            with self.subTest(manager=manager, way=close.__name__):
                program = self.start(manager)
                # The manager's keys act on the window it has focused, which
                # it does a moment after WM_STATE.
                wait_until(lambda: self.active_window() == program.window, WAIT,
                           "the window manager to focus the window")
                close(program)
                self.assertEqual(program.process.wait(timeout=WAIT), 0)
                self.doCleanups()


if __name__ == "__main__":
    unittest.main()
