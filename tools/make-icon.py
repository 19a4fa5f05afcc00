#!/usr/bin/env python3
"""Draws the program's icon: a person under a red prohibition sign.

One drawing, written in every form the two programs ship:
  tools/make-icon.py OUTPUT.ico      the Windows icon: 16, 32 and 48 pixel images
                                     (32-bit BGRA bitmaps)
  tools/make-icon.py --hicolor DIR   the Linux icons: DIR/SIZExSIZE/apps/banmacro.png
                                     for each theme size, and DIR/scalable/apps/banmacro.svg
"""
import math
import os
import struct
import sys
import zlib

RED = (200, 24, 32)
PERSON = (40, 56, 96)
WHITE = (255, 255, 255)
SAMPLES = 4  # per axis, for smooth edges

# The drawing on the unit square, centred, y downwards.
OUTER, INNER = 0.48, 0.38        # the ring's radii
BAR_HALF_WIDTH = 0.055           # the bar, from the upper left to the lower right
HEAD = (0.0, -0.12, 0.11)        # centre x, y and radius
SHOULDERS = (0.0, 0.12, 0.21)    # a disc, its lower half below y = 0 only
BODY_TOP, BODY_NECK, BODY_BOTTOM = 0.04, 0.12, 0.3
BODY_HALF_WIDTH, BODY_TAPER = 0.24, 0.25  # narrower above the neck line

ICO_SIZES = (16, 32, 48)
HICOLOR_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
NAME = "banmacro"


def body_half_width(y):
    return BODY_HALF_WIDTH - BODY_TAPER * max(0.0, BODY_NECK - y)


def colour_at(u, v):
    """The colour (r, g, b, a) at a point of the unit square, y downwards."""
    x, y = u - 0.5, v - 0.5
    r = math.hypot(x, y)
    bar = abs(x - y) / math.sqrt(2) < BAR_HALF_WIDTH and r < INNER
    if INNER <= r <= OUTER or bar:
        return RED + (255,)
    if r < INNER:
        head = math.hypot(x - HEAD[0], y - HEAD[1]) < HEAD[2]
        body = y > BODY_TOP and abs(x) < body_half_width(y) and y < BODY_BOTTOM
        shoulders = math.hypot(x - SHOULDERS[0], y - SHOULDERS[1]) < SHOULDERS[2] and y > 0.0
        if head or body or shoulders:
            return PERSON + (255,)
        return WHITE + (255,)
    return (0, 0, 0, 0)


def rgba_rows(size):
    """The image as rows of (r, g, b, a), top row first, alpha premultiplied away."""
    rows = []
    n = SAMPLES * SAMPLES
    for row in range(size):
        pixels = []
        for col in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour_at((col + (sx + 0.5) / SAMPLES) / size,
                                  (row + (sy + 0.5) / SAMPLES) / size)
                    alpha = c[3] / 255.0
                    for i in range(3):
                        acc[i] += c[i] * alpha
                    acc[3] += c[3]
            a = acc[3] / n
            rgb = [acc[i] / n / (a / 255.0) if a > 0 else 0 for i in range(3)]
            pixels.append((round(rgb[0]), round(rgb[1]), round(rgb[2]), round(a)))
        rows.append(pixels)
    return rows


def ico_image(size):
    """One icon image: BITMAPINFOHEADER, BGRA rows bottom-up, AND mask."""
    pixels = bytearray()
    mask = bytearray()
    row_mask_bytes = ((size + 31) // 32) * 4
    for row_pixels in reversed(rgba_rows(size)):
        mask_row = bytearray(row_mask_bytes)
        for col, (r, g, b, a) in enumerate(row_pixels):
            pixels += bytes((b, g, r, a))
            if a == 0:
                mask_row[col // 8] |= 0x80 >> (col % 8)
        mask += mask_row
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0,
                         len(pixels) + len(mask), 0, 0, 0, 0)
    return header + bytes(pixels) + bytes(mask)


def ico(sizes=ICO_SIZES):
    images = [ico_image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for size, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def png(size):
    """An 8-bit RGBA PNG, every row unfiltered."""
    raw = b"".join(b"\0" + bytes(v for pixel in row for v in pixel) for row in rgba_rows(size))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def svg():
    """The same shapes as colour_at, on a 256-unit square."""
    s = 256

    def p(v):  # a unit-square offset from the centre, in SVG units
        return f"{(v + 0.5) * s:g}"

    def length(v):
        return f"{v * s:g}"

    body = [(-body_half_width(BODY_TOP), BODY_TOP), (-BODY_HALF_WIDTH, BODY_NECK),
            (-BODY_HALF_WIDTH, BODY_BOTTOM), (BODY_HALF_WIDTH, BODY_BOTTOM),
            (BODY_HALF_WIDTH, BODY_NECK), (body_half_width(BODY_TOP), BODY_TOP)]
    points = " ".join(f"{p(x)},{p(y)}" for x, y in body)
    red = "#%02x%02x%02x" % RED
    person = "#%02x%02x%02x" % PERSON
    bar_length = 2 * INNER
    return f"""<svg xmlns="http://www.w3.org/2000/svg" width="{s}" height="{s}" viewBox="0 0 {s} {s}">
  <defs>
    <clipPath id="inside"><circle cx="{p(0)}" cy="{p(0)}" r="{length(INNER)}"/></clipPath>
    <clipPath id="below"><rect x="0" y="{p(0)}" width="{s}" height="{length(0.5)}"/></clipPath>
  </defs>
  <circle cx="{p(0)}" cy="{p(0)}" r="{length(INNER)}" fill="#ffffff"/>
  <g clip-path="url(#inside)" fill="{person}">
    <circle cx="{p(HEAD[0])}" cy="{p(HEAD[1])}" r="{length(HEAD[2])}"/>
    <circle cx="{p(SHOULDERS[0])}" cy="{p(SHOULDERS[1])}" r="{length(SHOULDERS[2])}" clip-path="url(#below)"/>
    <polygon points="{points}"/>
    <rect x="{p(-bar_length / 2)}" y="{p(-BAR_HALF_WIDTH)}" width="{length(bar_length)}" height="{length(2 * BAR_HALF_WIDTH)}" fill="{red}" transform="rotate(45 {p(0)} {p(0)})"/>
  </g>
  <circle cx="{p(0)}" cy="{p(0)}" r="{length((OUTER + INNER) / 2)}" fill="none" stroke="{red}" stroke-width="{length(OUTER - INNER)}"/>
</svg>
"""


def write(path, data):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    if len(sys.argv) == 2 and not sys.argv[1].startswith("-"):
        write(sys.argv[1], ico())
    elif len(sys.argv) == 3 and sys.argv[1] == "--hicolor":
        for size in HICOLOR_SIZES:
            write(os.path.join(sys.argv[2], f"{size}x{size}", "apps", NAME + ".png"), png(size))
        write(os.path.join(sys.argv[2], "scalable", "apps", NAME + ".svg"), svg().encode())
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
