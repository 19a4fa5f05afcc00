#!/usr/bin/env python3
"""A second start of banmacro.exe under Wine with a window manager (Openbox)
on the display: the running window comes back from the manager's iconify,
and comes in front of a native X window that held the focus, with the focus
its own. Read from the X server: the window's WM_STATE, the manager's
_NET_ACTIVE_WINDOW and its stacking list.

Needs what test_windows_program needs, and Openbox, xdotool and xprop;
CTest sets the rest.
"""
import re
import shutil
import subprocess
import time
import unittest

from harness import processes, settings
from harness.window_manager import WindowManager
from harness.wine_session import WineSession
from test_windows_program import MacroCase

TOOLS = {"openbox": "openbox", "xdotool": "xdotool", "xprop": "x11-utils",
         "xmessage": "x11-utils"}
WINDOW_ID = re.compile(r"0x[0-9a-f]+")


def setUpModule():
    missing = [f"{tool} (Debian package {package})" for tool, package in TOOLS.items()
               if shutil.which(tool) is None]
    if missing:
        raise RuntimeError("missing: " + ", ".join(missing) + "; run tools/install-deps windows")
    session = unittest.enterModuleContext(WineSession())
    SecondStartTest.session = session
    unittest.addModuleCleanup(WindowManager("openbox", session.display).stop)


class SecondStartTest(MacroCase):
    @classmethod
    def xprop(cls, *args):
        return subprocess.run(["xprop", *args], env=cls.session.env, capture_output=True,
                              text=True, timeout=30).stdout

    @classmethod
    def root_windows(cls, name):
        """The windows a property of the root window names, in its order."""
        line = cls.xprop("-root", name)
        return [int(w, 16) for w in WINDOW_ID.findall(line.partition("#")[2])]

    @staticmethod
    def wait_for(predicate, what, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            value = predicate()
            if value:
                return value
            time.sleep(0.1)
        raise TimeoutError(f"timed out after {timeout} s waiting for {what}")

    def wm_state(self, window):
        found = re.search(r"window state: (\w+)", self.xprop("-id", str(window), "WM_STATE"))
        return found.group(1) if found else None

    def managed_window(self, wm_class):
        """The client of the window manager with this WM_CLASS."""
        for window in self.root_windows("_NET_CLIENT_LIST"):
            if f'"{wm_class}"' in self.xprop("-id", str(window), "WM_CLASS"):
                return window
        return None

    def setUp(self):
        super().setUp()
        self.macro = self.wait_for(lambda: self.managed_window("banmacro.exe"),
                                   "the macro's window managed by Openbox")

    def start_again(self):
        self.assertEqual(self.session.run_windows([settings.BANMACRO]), 0)

    def assert_in_front_with_the_focus(self):
        self.wait_for(lambda: self.root_windows("_NET_ACTIVE_WINDOW") == [self.macro],
                      "the macro's window active")
        self.assertEqual(self.wm_state(self.macro), "Normal")
        stacking = self.root_windows("_NET_CLIENT_LIST_STACKING")
        self.assertEqual(stacking[-1], self.macro, f"stacking bottom to top: {stacking}")
        window, _ = self.inspect()
        self.assertEqual(window["foreground"], "1")
        # The window keeps its place.
        self.assertEqual(window["rect"].split(",")[:2],
                         [str((int(v) - s) // 2) for v, s in
                          zip(window["screen"].split(","), (380, 250))])

    def test_a_window_the_manager_iconified_comes_back_in_front(self):
        subprocess.run(["xdotool", "windowminimize", str(self.macro)], env=self.session.env,
                       check=True, timeout=30)
        self.wait_for(lambda: self.wm_state(self.macro) == "Iconic", "the window iconified")
        self.start_again()
        self.assert_in_front_with_the_focus()

    def test_a_window_under_a_native_x_window_comes_in_front_of_it(self):
        native = subprocess.Popen(["xmessage", "-geometry", "500x400+250+200", "native"],
                                  env=self.session.env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        self.addCleanup(processes.stop, native)
        other = self.wait_for(lambda: self.managed_window("xmessage"), "the native window")
        subprocess.run(["xdotool", "windowactivate", str(other)], env=self.session.env,
                       check=True, timeout=30)
        self.wait_for(lambda: self.root_windows("_NET_ACTIVE_WINDOW") == [other],
                      "the native window active")
        self.start_again()
        self.assert_in_front_with_the_focus()
        self.assertLess(self.root_windows("_NET_CLIENT_LIST_STACKING").index(other),
                        self.root_windows("_NET_CLIENT_LIST_STACKING").index(self.macro))


if __name__ == "__main__":
    unittest.main()
