#!/usr/bin/env python3
"""Draws the programs' icon, Vanterra.ico (32x32 and 16x16, 32-bit with alpha), into a folder.

    make_icon.py OUTDIR

A gold "V" on a blue tile, drawn from its outline with the standard library alone.
"""

import os
import struct
import sys

BLUE = (0x1F, 0x5F, 0x8B)
GOLD = (0xF2, 0xB1, 0x34)
# The V's outline on a 32x32 grid.
V_OUTLINE = [(6, 6), (16, 26), (26, 6), (21, 6), (16, 17), (11, 6)]


def inside(polygon, x, y):
    """Even-odd rule for the point (x, y)."""
    result = False
    j = len(polygon) - 1
    for i, (xi, yi) in enumerate(polygon):
        xj, yj = polygon[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            result = not result
        j = i
    return result


def draw(size):
    """Rows top to bottom of (r, g, b, a), 4x4 supersampled."""
    scale = 32.0 / size
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            hits = sum(inside(V_OUTLINE, (x + (sx + 0.5) / 4) * scale, (y + (sy + 0.5) / 4) * scale)
                       for sx in range(4) for sy in range(4))
            t = hits / 16.0
            row.append(tuple(round(b + (g - b) * t) for b, g in zip(BLUE, GOLD)) + (255,))
        rows.append(row)
    return rows


def icon_image(size):
    rows = draw(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_row = ((size + 31) // 32) * 4
    return header + pixels + bytes(mask_row * size)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    images = [icon_image(32), icon_image(16)]
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip((32, 16), images):
        data += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    data += b"".join(images)
    path = os.path.join(out, "Vanterra.ico")
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


if __name__ == "__main__":
    main()
