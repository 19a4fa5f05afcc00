#!/usr/bin/env python3
"""label_glyphs against screenshots of the window's client area from the
font cases (fixtures/): the label in WenQuanYi Zen Hei Mono at 12 px, as
the program drew it before it checked its face's glyphs (strokes dropped:
F as a gamma, 中 as 十), in MS Shell Dlg where Droid Sans Fallback was the
only CJK font (its Chinese empty boxes), and in the face the program carries
(whole). label_glyphs.json holds where the recorder put each character in
each case (labellayout with the face given)."""
import json
import pathlib
import unittest

from label_glyphs import glyph_problems
from test_windows_program import INSTRUCTIONS

FIXTURES = pathlib.Path(__file__).resolve().parent / "fixtures"
FACE = (245, 245, 245)


def problems_of(case):
    entry = json.loads((FIXTURES / "label_glyphs.json").read_text(encoding="utf-8"))[case]
    return glyph_problems(str(FIXTURES / f"{case}.png"), (0, 0), FACE, 96, INSTRUCTIONS,
                          entry["layout"], entry["face"], entry["pixels"])


class LabelGlyphsTest(unittest.TestCase):
    def test_strokes_dropped_are_found_in_the_characters_that_lost_them(self):
        found = problems_of("zenhei_before")
        print(f"figure: Zen Hei at 12 px: {found}", flush=True)
        for character in "动中毫":
            self.assertTrue(any(f"{character!r}" in problem for problem in found), found)

    def test_a_label_in_a_face_with_no_file_behind_it_fails(self):
        found = problems_of("droid_before")
        self.assertEqual(len(found), 1, found)
        self.assertIn("'MS Shell Dlg' is no installed font file", found[0])

    def test_the_carried_face_drawn_whole_passes(self):
        self.assertEqual(problems_of("carried_after"), [])


if __name__ == "__main__":
    unittest.main()
