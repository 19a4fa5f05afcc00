"""Whether each character of the main window's label, as a screenshot shows
it, is the character the label's face draws: each one compared with the same
character drawn by the same face file outside Wine (FreeType through PIL,
antialiased) at the same pixel size. A character drawn with strokes dropped,
as an empty box, or in another face misses the reference's strokes or adds
ink it does not have.

Where the label puts each character the recorder's labellayout command says,
as the program's own code sets the lines.
"""
import os
import pathlib
import subprocess

from label_pixels import LabelPixels

# The face the program carries, and the face the tests' prefix maps SimSun to.
CARRIED_FACE = ("BanMacro Label", pathlib.Path(__file__).resolve().parents[3] /
                "resources" / "label_font" / "label_font.otf")
SIMSUN_REPLACEMENT = "WenQuanYi Micro Hei Mono"
SIMSUN_NAMES = ("SimSun", "宋体")
# Ink levels (0..255 from the background): strong ink of the reference; any
# ink of either picture beside a strong pixel of the other.
STRONG = 96
SOME = 40
# How far (pixels) each line of the two is searched for its best overlap, and
# then each character, as hinting places glyphs a pixel apart.
LINE_SHIFT = 3
SHIFT = 1
# A character may miss or add this share of the reference's strong pixels:
# hinting and monochrome rendering move edges by a pixel, which the
# neighbourhood allows for, but a dropped stroke or a box is a run of them.
# (Faces drawn whole differ by none here; Zen Hei's dropped strokes by 12 to
# 19 % in 动, 中, 毫 and 选.)
TOLERANCE = 0.1


class NoFaceFile(RuntimeError):
    pass


def face_file(face, env=None):
    """The file and face index of an installed face, by any of its family
    names, as fontconfig (with the session's FONTCONFIG_FILE) lists them."""
    if face == CARRIED_FACE[0]:
        return str(CARRIED_FACE[1]), 0
    if face in SIMSUN_NAMES:
        face = SIMSUN_REPLACEMENT
    listing = subprocess.run(["fc-list", "-f", "%{file}|%{index}|%{family}|%{style}\n"],
                             capture_output=True, text=True, check=True, timeout=120,
                             env={**os.environ, **(env or {})}).stdout
    for line in listing.splitlines():
        path, index, families, style = line.split("|", 3)
        if face in families.split(",") and "Regular" in style.split(","):
            return path, int(index)
    for line in listing.splitlines():
        path, index, families, _ = line.split("|", 3)
        if face in families.split(","):
            return path, int(index)
    raise NoFaceFile(f"the label's face {face!r} is no installed font file")


NEAR = ((0, 0), (1, 0), (-1, 0), (0, 1), (0, -1))


def inked_near(ink, x, y, level):
    return any(ink.get((x + dx, y + dy), 0) >= level for dx, dy in NEAR)


def compare(reference, drawn, window, around=(0, 0), shift=SHIFT):
    """The fewest pixels by which the two inks (dicts of (x, y) -> 0..255)
    differ in `window` (a set of points), over shifts of the drawn one by up
    to `shift` from `around`: strong pixels of either with no ink of the other
    on or beside them. Returns that count, its missed and added parts, the
    reference's strong pixels and the shift."""
    strong_ref = [p for p in window if reference.get(p, 0) >= STRONG]
    best = None
    for dx in range(around[0] - shift, around[0] + shift + 1):
        for dy in range(around[1] - shift, around[1] + shift + 1):
            missed = sum(1 for x, y in strong_ref
                         if not inked_near(drawn, x + dx, y + dy, SOME))
            added = sum(1 for x, y in window if drawn.get((x + dx, y + dy), 0) >= STRONG and
                        not inked_near(reference, x, y, SOME))
            if best is None or missed + added < best[0]:
                best = (missed + added, missed, added, (dx, dy))
    return best[:3] + (len(strong_ref), best[3])


def reference_ink(font, text, layout, width, height):
    """The label's lines drawn outside Wine, each character where the label
    puts it, on its baseline."""
    from PIL import Image, ImageDraw
    image = Image.new("L", (width, height), 0)
    draw = ImageDraw.Draw(image)
    lines = text.split("\r\n")
    for entry in layout:
        line = lines[int(entry["line"]) - 1]
        baseline = int(entry["baseline"])
        for character, x in zip(line, (int(v) for v in entry["x"].split(","))):
            if not character.isspace():
                draw.text((x, baseline), character, font=font, fill=255, anchor="ls")
    pixels = image.load()
    return {(x, y): pixels[x, y] for x in range(width) for y in range(height) if pixels[x, y]}


def glyph_problems(path, origin, face_colour, dpi, text, layout, face, pixels, env=None):
    """What differs between the label's characters in the screenshot at
    `path` and the same characters drawn by its face outside Wine. `layout`:
    the recorder's labellayout lines, `text`: the label's text."""
    from PIL import ImageFont
    try:
        file, index = face_file(face, env)
    except NoFaceFile as error:
        return [str(error)]
    font = ImageFont.truetype(file, size=pixels, index=index)
    label = LabelPixels(path, origin, face_colour, dpi)
    lx, ly, lw, lh = label.label
    ox, oy = origin
    drawn = {}
    for y in range(lh):
        for x in range(lw):
            if label.in_edit_box(lx + x, ly + y):
                continue
            pixel = label.picture.rgb(ox + lx + x, oy + ly + y)
            ink = max(abs(a - b) for a, b in zip(pixel, face_colour))
            if ink:
                drawn[(x, y)] = ink
    reference = reference_ink(font, text, layout, lw, lh)
    lines = text.split("\r\n")
    found = []
    for entry in layout:
        number = int(entry["line"])
        band_top, band_height = (int(v) for v in entry["band"].split(","))
        xs = [int(v) for v in entry["x"].split(",")]
        line = lines[number - 1]
        rows = range(band_top, min(band_top + band_height, lh))
        ends = xs[1:] + [xs[-1] + pixels]
        whole_line = {(x, y) for x in range(xs[0], min(ends[-1], lw)) for y in rows}
        *_, line_shift = compare(reference, drawn, whole_line, shift=LINE_SHIFT)
        for i, character in enumerate(line):
            if character.isspace():
                continue
            window = {(x, y) for x in range(xs[i], ends[i]) for y in rows}
            differing, missed, added, strong, _ = compare(reference, drawn, window, line_shift)
            if differing > max(1, TOLERANCE * strong):
                found.append(f"line {number}, {character!r}: {missed} of its {strong} strong "
                             f"pixels missing, {added} added, against {face} drawn outside Wine")
    return found
