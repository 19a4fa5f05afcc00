"""The instruction label with each of several CJK fonts, each the only one
that fontconfig offers beside a Latin one (a fontconfig file of the test's
own, FONTCONFIG_FILE), and with none: the face the label takes, and checked
from the rendered pixels that every line shows inside the label and that the
edit box hides nothing of the interval line's words. Where no installed face
has every character of the label, Latin included, the label takes the face
the program carries. Screenshots are kept in E2E_ARTIFACTS.

Needs BANMACRO and E2E_ARTIFACTS in the environment; CTest sets them.
"""

import os
import pathlib
import shutil
import subprocess
import tempfile
import unittest

from harness import settings
from harness.desktop_tools import WAIT, screenshot
from harness.waiting import wait_until
from harness.x11_session import Program
from harness.xlib_client import XClient
from harness.xvfb import Xvfb

PROGRAM = settings.BANMACRO
ARTIFACTS = settings.ARTIFACTS

LATIN = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
CARRIED = "BanMacro Label"  # the program's own face (resources/label_font)
FONTS = [  # the case, the CJK font's file beside the Latin one, the label's family
    # (or a face of it: a collection's faces share the same characters)
    ("WenQuanYi Micro Hei", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
     "WenQuanYi Micro Hei"),
    # Its Chinese without Latin or digits.
    ("Droid Sans Fallback", "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf", CARRIED),
    ("Noto Sans CJK", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", "Noto Sans CJK"),
    ("no CJK font", None, CARRIED),
]

LABEL = (48, 24, 295, 161)     # x, y, width, height in the client area
BOX = (120, 104, 80, 40)
LINES_WITH_TEXT = [0, 2, 4, 8, 11]  # from 0; the others are empty
INTERVAL_LINE = 8
DARK = 128  # a pixel of text: darker than this in each channel
CLEAR = 2   # background columns at least between the words and the box


def fontconfig_with(folder, font_files):
    """A fontconfig file that knows only `font_files`."""
    fonts = pathlib.Path(folder, "fonts")
    fonts.mkdir()
    for path in font_files:
        (fonts / pathlib.Path(path).name).symlink_to(path)
    config = pathlib.Path(folder, "fonts.conf")
    config.write_text(f"""<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>{fonts}</dir>
  <cachedir>{folder}/cache</cachedir>
  <include ignore_missing="yes">/etc/fonts/conf.d/49-sansserif.conf</include>
</fontconfig>
""")
    return str(config)


def ink_bands(rows, left, right):
    """(first, last) row of each run of rows with text between columns left and right."""
    bands, start = [], None
    for y, row in enumerate(rows):
        inked = any(max(row[x]) < DARK for x in range(left, right))
        if inked and start is None:
            start = y
        if not inked and start is not None:
            bands.append((start, y - 1))
            start = None
    if start is not None:
        bands.append((start, len(rows) - 1))
    return bands


class FontLayoutTest(unittest.TestCase):
    def run_with_fonts(self, font_files):
        folder = tempfile.mkdtemp(prefix="fonts-")
        self.addCleanup(shutil.rmtree, folder, True)
        config = fontconfig_with(folder, font_files)
        xvfb = Xvfb()
        self.addCleanup(xvfb.stop)
        self.x = XClient(xvfb.display)
        self.addCleanup(self.x.close)
        program = Program(PROGRAM, xvfb.display, {"FONTCONFIG_FILE": config})
        self.addCleanup(program.stop)
        wait_until(lambda: self.x.is_viewable(program.window), WAIT, "the window to map")
        return xvfb.display, program, config

    def test_every_line_fits_and_the_box_hides_no_word(self):
        ARTIFACTS.mkdir(parents=True, exist_ok=True)
        for case, path, expected in FONTS:
            with self.subTest(font=case):
                display, program, config = self.run_with_fonts([LATIN] + ([path] if path else []))
                # The premise: the test's fontconfig knows this font and the Latin one only.
                known = set(subprocess.run(["fc-list", "-f", "%{family[0]}\\n"],
                                           capture_output=True, text=True, check=True,
                                           env={**os.environ, "FONTCONFIG_FILE": config})
                            .stdout.split("\n")) - {""}
                self.assertIn("DejaVu Sans", known)
                self.assertTrue(all(f == "DejaVu Sans" or (path and f.startswith(case.split()[0]))
                                    for f in known), known)
                self.assertNotIn(CARRIED, known)
                family = program.report["family"]
                self.assertTrue(family == expected or family.startswith(expected + " "),
                                (family, expected))
                size, pitch, space = program.report["font"]

                cx, cy, cw, ch = self.x.geometry(program.window)
                name = case.replace(" ", "_")
                # Wait for the first paint: the window's light background (an
                # unpainted window is black) and the label's text are there.
                rows = wait_until(lambda: (r := screenshot(display, ARTIFACTS / f"font_{name}.png",
                                                           (cx, cy, cw, ch)))
                                  and min(r[0][0]) >= DARK
                                  and ink_bands(r, LABEL[0], LABEL[0] + LABEL[2]) and r,
                                  WAIT, "the window painted")
                lx, ly, lw, lh = LABEL
                bx, by, bw, bh = BOX
                outside_box = [(x, y) for y, row in enumerate(rows) for x, p in enumerate(row)
                               if max(p) < DARK and not (bx - 1 <= x <= bx + bw
                                                         and by - 1 <= y <= by + bh)]
                stray = [(x, y) for x, y in outside_box
                         if not (lx <= x < lx + lw and ly <= y < ly + lh)]
                self.assertEqual(stray, [], "text outside the label")

                # The label's lines, top to bottom: each where its line falls, the last whole.
                label_rows = [row for row in rows[ly:ly + lh]]
                masked = [[(255, 255, 255) if (bx - 1 <= x <= bx + bw and by - 1 <= y + ly <= by + bh)
                           else p for x, p in enumerate(row)] for y, row in enumerate(label_rows)]
                bands = ink_bands(masked, lx, lx + lw)
                self.assertEqual(len(bands), len(LINES_WITH_TEXT), bands)
                for (top, bottom), line in zip(bands, LINES_WITH_TEXT):
                    self.assertGreaterEqual(top, line * pitch, (line, bands))
                    self.assertLess(bottom, (line + 1) * pitch, (line, bands))
                first, last = bands[0], bands[-1]
                self.assertLess(last[1], lh - 1, "the last line touches the label's edge")
                self.assertGreaterEqual(last[1] - last[0], 0.7 * (first[1] - first[0]),
                                        "the last line is cut")

                # The interval line: its words left and right of the box, clear of it,
                # both whole (each about four full-width characters of ink).
                top, bottom = bands[LINES_WITH_TEXT.index(INTERVAL_LINE)]
                columns = sorted({x for x, y in outside_box if ly + top <= y <= ly + bottom})
                left_words = [x for x in columns if x < bx]
                right_words = [x for x in columns if x >= bx + bw]
                self.assertLessEqual(max(left_words), bx - 1 - CLEAR)
                self.assertGreaterEqual(min(right_words), bx + bw + CLEAR)
                self.assertGreaterEqual(max(left_words) - min(left_words), 3.4 * size)
                self.assertGreaterEqual(max(right_words) - min(right_words), 3.4 * size)
                self.assertGreaterEqual(ly + top, by)
                self.assertLessEqual(ly + bottom, by + bh)
                print(f"figure: {case}: {family}, pixel size {size}, line pitch {pitch}, space {space}; "
                      f"interval line ink {min(left_words)}..{max(left_words)} | box "
                      f"{bx}..{bx + bw - 1} | {min(right_words)}..{max(right_words)}, "
                      f"rows {ly + top}..{ly + bottom}; last line ends at row {ly + last[1]}")
                program.process.terminate()
                self.assertEqual(program.stderr(), [], "a font found, nothing to say")
                self.doCleanups()


if __name__ == "__main__":
    unittest.main()
