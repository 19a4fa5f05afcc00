#!/usr/bin/env python3
"""banmacro.exe's window under Wine in an English locale (code page 1252), as
a user of a Western Windows sees it: every line of the label whole, its
Chinese glyphs drawn, and line 9's words clear of the edit box, read from a
screenshot (main_window_english.png in E2E_ARTIFACTS).

Needs what test_windows_program needs; CTest sets it.
"""
import unittest

from harness.wine_session import WineSession
from test_windows_program import MacroCase


def setUpModule():
    EnglishWindowTest.session = unittest.enterModuleContext(WineSession(chinese=False))


class EnglishWindowTest(MacroCase):
    def test_every_line_of_the_label_shows_and_line_9_leaves_the_edit_box_its_gap(self):
        window, _ = self.inspect()
        self.check_label(window, "main_window_english.png")


if __name__ == "__main__":
    unittest.main()
