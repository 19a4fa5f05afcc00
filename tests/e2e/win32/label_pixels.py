"""What a screenshot shows of the main window's label: where its lines of text
lie, read from the pixels alone, and what is wrong with them.

The label fills (48, 24, 295, 161) of the client area with twelve lines of
equal height, five of them holding text (1, 3, 5, 9 and 12); the edit box
(120, 104, 80, 40) lies over it, on line 9, between that line's words. At
another resolution every figure is scaled from 96 DPI, as the program scales
them (rounded to the nearest pixel, halves up).
"""
import subprocess

LABEL = (48, 24, 295, 161)
EDIT_BOX = (120, 104, 80, 40)
LINES = 12
TEXT_LINES = (1, 3, 5, 9, 12)
INTERVAL_LINE = 9
# A pixel this far from the button face, in any channel, is a mark of the
# text; the text is black, so its ink is far darker, but the edges of small
# glyphs are light.
MARK = 40
# Columns beside the edit box that must stay clear: text that ran under the
# box would show there, cut off by the box's border.
CLEARANCE = 2
# The words after the box are four glyphs, those before it four and a colon:
# with one of them hidden under the box, the rest is far narrower.
WORDS_AFTER_RATIO = 0.8


BASE_DPI = 96


def scaled(pixels, dpi):
    """Pixels at 96 DPI as so many at `dpi`, as the program rounds them."""
    return (pixels * dpi + BASE_DPI // 2) // BASE_DPI


def scaled_rect(rect, dpi):
    return tuple(scaled(v, dpi) for v in rect)


class Picture:
    """A rectangle of an RGB screenshot, read once through ImageMagick."""

    def __init__(self, path, left, top, width, height):
        self.left, self.top, self.width, self.height = left, top, width, height
        out = subprocess.run(["convert", path, "-crop", f"{width}x{height}+{left}+{top}",
                              "+repage", "-depth", "8", "rgb:-"], check=True, timeout=60,
                             capture_output=True).stdout
        if len(out) != width * height * 3:
            raise ValueError(f"{path}: the rectangle {width}x{height}+{left}+{top} "
                             f"lies outside the picture")
        self.data = out

    def rgb(self, x, y):
        i = ((y - self.top) * self.width + (x - self.left)) * 3
        return tuple(self.data[i:i + 3])


def runs(values):
    """The runs of consecutive values, as (first, last) pairs."""
    found = []
    for v in sorted(values):
        if found and v == found[-1][1] + 1:
            found[-1] = (found[-1][0], v)
        else:
            found.append((v, v))
    return found


class LabelPixels:
    """The label as drawn, in client coordinates, given the screen point of
    the client area's origin and the colour of the button face."""

    def __init__(self, path, origin, face, dpi=BASE_DPI):
        self.origin = origin
        self.face = tuple(face)
        self.label = scaled_rect(LABEL, dpi)
        self.edit_box = scaled_rect(EDIT_BOX, dpi)
        self.clearance = scaled(CLEARANCE, dpi)
        ox, oy = origin
        x, y, w, h = self.label
        # A few rows below the label too: nothing of it may show there.
        self.picture = Picture(path, ox + x, oy + y, w, h + 8)

    def marked(self, x, y):
        """Whether the client point (x, y) shows something of the label."""
        ox, oy = self.origin
        pixel = self.picture.rgb(ox + x, oy + y)
        return max(abs(a - b) for a, b in zip(pixel, self.face)) > MARK

    def in_edit_box(self, x, y):
        ex, ey, ew, eh = self.edit_box
        return ex <= x < ex + ew and ey <= y < ey + eh

    def label_columns(self):
        x, _, w, _ = self.label
        return range(x, x + w)

    def marked_rows(self):
        x, y, w, h = self.label
        return [row for row in range(y, y + h + 8)
                if any(self.marked(col, row) for col in self.label_columns()
                       if not self.in_edit_box(col, row))]

    def marked_columns(self, rows, columns):
        return [col for col in columns if any(self.marked(col, row) for row in rows)]

    def shapes(self, rows, columns):
        """The ink of each run of consecutive inked columns, as a tuple of its
        columns' pixels: the font's empty box for a missing glyph shows as
        runs all alike, a word's glyphs as runs that differ."""
        return [tuple(tuple(self.marked(col, row) for row in rows)
                      for col in range(first, last + 1))
                for first, last in runs(columns)]

    def problems(self):
        """What is wrong with the label as drawn; empty when nothing is.
        Also returns the figures read: each text line's rows, and the pitch."""
        _, label_top, _, label_height = self.label
        label_bottom = label_top + label_height  # first row below the label
        text_runs = runs(self.marked_rows())
        figures = {"rows": text_runs}
        if len(text_runs) != len(TEXT_LINES):
            return [f"{len(text_runs)} runs of rows hold text, not one for each of the "
                    f"lines {TEXT_LINES}: {text_runs}"], figures
        found = []
        lines = dict(zip(TEXT_LINES, text_runs))
        # Twelve lines of one height: the pitch from the first text line to
        # the last, and every text line where that pitch puts it.
        first, last = lines[TEXT_LINES[0]], lines[TEXT_LINES[-1]]
        pitch = (last[0] - first[0]) / (TEXT_LINES[-1] - TEXT_LINES[0])
        figures["pitch"] = pitch
        for line, (top, bottom) in lines.items():
            band_top = label_top + (line - 1) * pitch
            if not band_top - 2 <= top <= band_top + 2 or bottom >= band_top + pitch + 2:
                found.append(f"line {line}: rows {top}..{bottom} lie outside its band "
                             f"from {band_top:.1f}, {pitch:.1f} high")
        if LINES * pitch > label_height + 1:
            found.append(f"twelve lines {pitch:.1f} apart do not fit {label_height} rows")
        # Nothing cut at the bottom: the last line whole, clear of the edge.
        heights = [bottom - top + 1 for top, bottom in text_runs]
        if last[1] >= label_bottom - 1:
            found.append(f"the last line reaches the label's bottom edge (row {last[1]})")
        if heights[-1] < min(heights[:-1]) - 1:
            found.append(f"the last line is {heights[-1]} rows high, the others {heights[:-1]}: "
                         f"it is cut")
        found += self.interval_line_problems(lines[INTERVAL_LINE], figures)
        return found, figures

    def interval_line_problems(self, rows, figures):
        """Line 9: its words left and right of the edit box, clear of it."""
        ex, ey, ew, eh = self.edit_box
        lx, _, lw, _ = self.label
        clearance = self.clearance
        top, bottom = rows
        band = range(top, bottom + 1)
        found = []
        if top < ey or bottom >= ey + eh:
            found.append(f"line {INTERVAL_LINE} (rows {top}..{bottom}) is not beside the edit "
                         f"box (rows {ey}..{ey + eh - 1})")
        touching = self.marked_columns(band, list(range(ex - clearance, ex)) +
                                       list(range(ex + ew, ex + ew + clearance)))
        if touching:
            found.append(f"line {INTERVAL_LINE} has text in columns {touching}, against the "
                         f"edit box's sides: it runs under the box")
        before = self.marked_columns(band, range(lx, ex - clearance))
        after = self.marked_columns(band, range(ex + ew + clearance, lx + lw))
        figures["before"] = (before[0], before[-1]) if before else None
        figures["after"] = (after[0], after[-1]) if after else None
        if not before or not after:
            found.append(f"line {INTERVAL_LINE} lacks its words before the box ({before[:1]}) or "
                         f"after it ({after[:1]})")
        else:
            for words, columns in (("before", before), ("after", after)):
                shapes = self.shapes(band, columns)
                if len(shapes) >= 2 and len(set(shapes)) == 1:
                    found.append(f"line {INTERVAL_LINE}: the words {words} the box are "
                                 f"{len(shapes)} copies of one shape: empty boxes, not glyphs")
            width_before = before[-1] - before[0] + 1
            width_after = after[-1] - after[0] + 1
            if width_after < WORDS_AFTER_RATIO * width_before:
                found.append(f"line {INTERVAL_LINE}: the words after the box are {width_after} "
                             f"columns wide, those before it {width_before}: part of them is "
                             f"under the box")
        return found
