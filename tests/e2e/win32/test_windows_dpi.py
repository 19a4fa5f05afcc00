#!/usr/bin/env python3
"""banmacro.exe's window under Wine at 120 and 144 DPI (the LogPixels Wine
reads from HKCU\\Control Panel\\Desktop), as on a display at 125 % and 150 %:
the window, the edit box and the label scaled from the 96-DPI layout, the
label in a font of the larger size, and every line of it where it belongs,
read from a screenshot (main_window_DPI.png in E2E_ARTIFACTS).

Each resolution gets a copy of the tests' prefix, as Wine keeps LogPixels in
it. Needs what test_windows_program needs; CTest sets it.
"""
import contextlib
import subprocess
import unittest

from harness import settings
from harness.wine_session import WineSession, clone_prefix
from label_pixels import EDIT_BOX, LABEL, scaled, scaled_rect
from test_windows_program import MacroCase

OUTER = (380, 250)
TIMER = (288, 128, 56, 40)
LABEL_POINTS = 9


@contextlib.contextmanager
def session_at(dpi):
    """A session in a copy of the tests' prefix whose resolution is `dpi`."""
    folder = settings.ARTIFACTS / f"dpi{dpi}"
    prefix = clone_prefix(settings.WINE_PREFIX, str(folder / "wineprefix"))
    with WineSession(prefix=prefix) as session:
        session.run_windows(["reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels",
                             "/t", "REG_DWORD", "/d", str(dpi), "/f"])
        # The registry written out before a program reads it.
        subprocess.run(["wineserver", "-w"], env=session.env, timeout=60)
        yield session


class DpiChecks:
    """The checks at the resolution `dpi` of a MacroCase."""

    dpi = None

    @classmethod
    def setUpClass(cls):
        cls.session = cls.enterClassContext(session_at(cls.dpi))

    def test_the_window_is_scaled_from_96_dpi_and_its_label_reads_right(self):
        dpi = self.dpi
        window, children = self.inspect()
        _, _, width, height = (int(v) for v in window["rect"].split(","))
        self.assertEqual((width, height), tuple(scaled(v, dpi) for v in OUTER))
        rects = {c["id"]: tuple(int(v) for v in c["rect"].split(",")) for c in children}
        self.assertEqual(rects["1"], scaled_rect(EDIT_BOX, dpi))
        self.assertEqual(rects["2"], scaled_rect(TIMER, dpi))
        self.assertEqual(rects["3"], scaled_rect(LABEL, dpi))
        chosen = self.recorder.reply(f"labelfont {dpi}")
        # 9 pt at this resolution, or the largest size below it that fits.
        self.assertLessEqual(int(chosen["pixels"]), round(LABEL_POINTS * dpi / 72))
        self.assertGreater(int(chosen["pixels"]), round(LABEL_POINTS * 96 / 72))
        figures = self.check_label(window, f"main_window_{dpi}.png", dpi)
        print(f"figure: {dpi} DPI: window {width} x {height}, label font {chosen['pixels']} px, "
              f"lines {figures['pitch']} px apart", flush=True)
        self.assertAlmostEqual(figures["pitch"], int(chosen["pitch"]), delta=0.5)


class At120Dpi(DpiChecks, MacroCase):
    dpi = 120


class At144Dpi(DpiChecks, MacroCase):
    dpi = 144

if __name__ == "__main__":
    unittest.main()
