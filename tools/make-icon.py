#!/usr/bin/env python3
"""Draws the Windows program's icon: a person under a red prohibition sign.

Writes an .ico with 16, 32 and 48 pixel images (32-bit BGRA bitmaps).
Usage: tools/make-icon.py OUTPUT.ico
"""
import math
import struct
import sys

RED = (200, 24, 32)
PERSON = (40, 56, 96)
WHITE = (255, 255, 255)
SAMPLES = 4  # per axis, for smooth edges


def colour_at(u, v):
    """The colour (r, g, b, a) at a point of the unit square, y downwards."""
    x, y = u - 0.5, v - 0.5
    r = math.hypot(x, y)
    outer, inner = 0.48, 0.38
    # The bar runs from the upper left to the lower right inside the ring.
    bar = abs(x - y) / math.sqrt(2) < 0.055 and r < inner
    if inner <= r <= outer or bar:
        return RED + (255,)
    if r < inner:
        head = math.hypot(x, y + 0.12) < 0.11
        body = y > 0.04 and abs(x) < 0.24 - 0.25 * max(0.0, 0.12 - y) and y < 0.3
        shoulders = math.hypot(x, y - 0.12) < 0.21 and y > 0.0
        if head or body or shoulders:
            return PERSON + (255,)
        return WHITE + (255,)
    return (0, 0, 0, 0)


def image(size):
    """One icon image: BITMAPINFOHEADER, BGRA rows bottom-up, AND mask."""
    pixels = bytearray()
    mask = bytearray()
    row_mask_bytes = ((size + 31) // 32) * 4
    for row in range(size - 1, -1, -1):
        mask_row = bytearray(row_mask_bytes)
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
            n = SAMPLES * SAMPLES
            a = acc[3] / n
            rgb = [acc[i] / n / (a / 255.0) if a > 0 else 0 for i in range(3)]
            pixels += bytes((round(rgb[2]), round(rgb[1]), round(rgb[0]), round(a)))
            if a == 0:
                mask_row[col // 8] |= 0x80 >> (col % 8)
        mask += mask_row
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0,
                         len(pixels) + len(mask), 0, 0, 0, 0)
    return header + bytes(pixels) + bytes(mask)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sizes = (16, 32, 48)
    images = [image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for size, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(sys.argv[1], "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main()
