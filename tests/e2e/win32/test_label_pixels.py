#!/usr/bin/env python3
"""label_pixels against drawn pictures of the window's client area: blocks
of black stand for the label's lines, a white box with a dark border for the
edit box. The layout a SimSun-like font gives passes; each fault the
screenshot test is there to catch is found."""
import os
import subprocess
import tempfile
import unittest

from label_pixels import EDIT_BOX, LABEL, LabelPixels

FACE = (245, 245, 245)
CLIENT = (374, 225)


def layout(pitch=12, before=60, after_start=162, after_width=48, glyph=10, drop=(),
           wrapped=False, boxes=False):
    """Rectangles (x0, y0, x1, y1) for the text lines 1, 3, 5, 9 and 12 as a font
    of that pitch would draw them, in client coordinates; line 9 in two parts
    at the given offsets from the label's left. `drop` leaves lines out;
    `wrapped` moves line 12 down a line, as a wrapped line above it would;
    `boxes` draws line 9's words as hollow boxes, one for each glyph, as a
    font draws the glyphs it lacks."""
    lx, ly, _, _ = LABEL
    blocks = []
    for line, width in ((1, 96), (3, 96), (5, 120), (9, None), (12, 72)):
        if line in drop:
            continue
        top = ly + (line - 1 + (wrapped and line == 12)) * pitch + 1
        bottom = top + glyph - 1
        if width is None and boxes:
            for start, count in ((lx, before // glyph), (lx + after_start, after_width // glyph)):
                for i in range(count):
                    x0 = start + i * glyph
                    blocks += [(x0, top, x0 + glyph - 3, top), (x0, bottom, x0 + glyph - 3, bottom),
                               (x0, top, x0, bottom), (x0 + glyph - 3, top, x0 + glyph - 3, bottom)]
        elif width is None:
            blocks.append((lx, top, lx + before - 1, bottom))
            blocks.append((lx + after_start, top, lx + after_start + after_width - 1, bottom))
        else:
            blocks.append((lx, top, lx + width - 1, bottom))
    return blocks


class LabelPixelsTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def problems(self, blocks):
        """Draws the blocks, clipped at the label's bottom as the label clips
        its text, then the edit box over them, and reads the picture."""
        path = os.path.join(self.folder.name, "client.png")
        face = "rgb(%d,%d,%d)" % FACE
        lx, ly, lw, lh = LABEL
        ex, ey, ew, eh = EDIT_BOX
        args = ["convert", "-size", f"{CLIENT[0]}x{CLIENT[1]}", f"xc:{face}", "-fill", "black"]
        for block in blocks:
            args += ["-draw", "rectangle %d,%d %d,%d" % block]
        args += ["-fill", face, "-draw", f"rectangle 0,{ly + lh} {CLIENT[0] - 1},{CLIENT[1] - 1}",
                 "-fill", "white", "-stroke", "rgb(100,100,100)",
                 "-draw", f"rectangle {ex},{ey} {ex + ew - 1},{ey + eh - 1}", path]
        subprocess.run(args, check=True, timeout=60)
        found, _ = LabelPixels(path, (0, 0), FACE).problems()
        return found

    def test_a_layout_that_fits_has_no_problem(self):
        for pitch in (10, 12, 13):
            self.assertEqual(self.problems(layout(pitch=pitch)), [], f"pitch {pitch}")

    def test_each_fault_is_found(self):
        cases = [
            ("the last line cut by the label's bottom", layout(pitch=14, glyph=12), "cut"),
            ("the words after the spaces partly under the box", layout(after_start=130),
             "under the box"),
            ("the words after the spaces wholly under the box", layout(after_start=90),
             "lacks its words"),
            ("the first word after the box hidden under it, the rest clear of it",
             layout(after_start=160, after_width=36), "part of them"),
            ("the words before the box under it", layout(before=80), "under the box"),
            ("a line missing", layout(drop=(5,)), "runs of rows"),
            ("a line wrapped, pushing the last one down", layout(wrapped=True), "band"),
            ("line 9 above the box", layout(pitch=9, glyph=7), "not beside the edit box"),
            ("line 9's glyphs drawn as empty boxes", layout(boxes=True), "empty boxes"),
        ]
        for name, blocks, words in cases:
            found = self.problems(blocks)
            self.assertTrue(any(words in problem for problem in found), f"{name}: {found}")


if __name__ == "__main__":
    unittest.main()
