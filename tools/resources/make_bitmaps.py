#!/usr/bin/env python3
"""Draws the program's bitmaps into a folder, for the resource compiler.

    make_bitmaps.py OUTDIR

Nothing here is art kept in the repository: every picture is drawn from the shapes below
with the standard library alone, so a change to a picture is a change to this file.

- 158 and 159: header banners of the pages and of the About box (24-bit).
- 162: the check-box list's header pictures, 48x16 in three 16x16 images on magenta
  (unused, cleared, ticked) (24-bit, magenta is the mask colour).
- 160, 161, 163-172, 174, 179: button glyphs, 24x24, 32-bit with alpha.
"""

import math
import os
import struct
import sys

MAGENTA = (255, 0, 255)


class Canvas:
    def __init__(self, width, height, fill=(0, 0, 0, 0)):
        self.width = width
        self.height = height
        self.pixels = [[fill] * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            if len(colour) == 3:
                colour = colour + (255,)
            self.pixels[y][x] = colour

    def fill(self, inside, colour):
        """Colours every pixel whose centre satisfies inside(x, y)."""
        for y in range(self.height):
            for x in range(self.width):
                if inside(x + 0.5, y + 0.5):
                    self.put(x, y, colour)

    def rect(self, x0, y0, x1, y1, colour):
        self.fill(lambda x, y: x0 <= x < x1 and y0 <= y < y1, colour)

    def circle(self, cx, cy, r, colour, inner=0.0):
        self.fill(lambda x, y: inner ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= r ** 2, colour)

    def polygon(self, points, colour):
        def inside(x, y):
            hit = False
            n = len(points)
            for i in range(n):
                (xa, ya), (xb, yb) = points[i], points[(i + 1) % n]
                if (ya > y) != (yb > y) and x < (xb - xa) * (y - ya) / (yb - ya) + xa:
                    hit = not hit
            return hit
        self.fill(inside, colour)

    def line(self, xa, ya, xb, yb, width, colour):
        def inside(x, y):
            dx, dy = xb - xa, yb - ya
            length2 = dx * dx + dy * dy
            t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - xa) * dx + (y - ya) * dy) / length2))
            px, py = xa + t * dx, ya + t * dy
            return (x - px) ** 2 + (y - py) ** 2 <= (width / 2.0) ** 2
        self.fill(inside, colour)


def write_bmp(path, canvas, bits):
    """Writes a bottom-up BI_RGB bitmap of 24 or 32 bits per pixel. 32-bit pixels are stored
    premultiplied, as the image lists draw them."""
    bytes_per_pixel = bits // 8
    row_size = (canvas.width * bytes_per_pixel + 3) & ~3
    rows = []
    for y in range(canvas.height - 1, -1, -1):
        row = bytearray()
        for (r, g, b, a) in canvas.pixels[y]:
            if bits == 32:
                row += bytes((b * a // 255, g * a // 255, r * a // 255, a))
            else:
                row += bytes((b, g, r))
        row += b"\0" * (row_size - len(row))
        rows.append(bytes(row))
    image = b"".join(rows)
    header = struct.pack("<IiiHHIIiiII", 40, canvas.width, canvas.height, 1, bits, 0, len(image), 2835, 2835, 0, 0)
    file_header = struct.pack("<2sIHHI", b"BM", 14 + len(header) + len(image), 0, 0, 14 + len(header))
    with open(path, "wb") as out:
        out.write(file_header + header + image)


def banner(width, height):
    """A blue gradient with a stylised disk platter on the left."""
    canvas = Canvas(width, height)
    for y in range(height):
        for x in range(width):
            t = x / max(1, width - 1)
            canvas.put(x, y, (int(16 + 40 * t), int(60 + 90 * t), int(140 + 100 * t)))
    cy = height / 2
    canvas.circle(height * 0.6, cy, height * 0.38, (220, 225, 235), inner=height * 0.10)
    canvas.circle(height * 0.6, cy, height * 0.05, (220, 225, 235))
    canvas.rect(height * 1.2, cy - 3, width * 0.55, cy + 3, (200, 215, 240))
    canvas.rect(height * 1.2, cy + 9, width * 0.40, cy + 12, (170, 190, 225))
    return canvas


def check_strip():
    canvas = Canvas(48, 16, MAGENTA + (255,))
    for index in (1, 2):
        left = index * 16
        canvas.rect(left + 2, 2, left + 14, 14, (64, 64, 64))
        canvas.rect(left + 3, 3, left + 13, 13, (255, 255, 255))
    canvas.line(16 * 2 + 4.5, 8.5, 16 * 2 + 7, 11, 2, (0, 0, 0))
    canvas.line(16 * 2 + 7, 11, 16 * 2 + 11.5, 5, 2, (0, 0, 0))
    return canvas


BLUE = (30, 90, 200)
GREEN = (30, 150, 60)
RED = (200, 40, 40)
GREY = (90, 90, 90)
AMBER = (210, 150, 20)


def glyph(draw):
    canvas = Canvas(24, 24)
    draw(canvas)
    return canvas


def add(c):  # Add Custom Volume: a plus
    c.rect(10, 3, 14, 21, GREEN)
    c.rect(3, 10, 21, 14, GREEN)


def back(c):  # Back: an arrow to the left
    c.polygon([(2, 12), (11, 3), (11, 8), (21, 8), (21, 16), (11, 16), (11, 21)], BLUE)


def next_(c):  # Next: an arrow to the right
    c.polygon([(22, 12), (13, 3), (13, 8), (3, 8), (3, 16), (13, 16), (13, 21)], BLUE)


def filter_(c):  # Filter entries: a funnel
    c.polygon([(2, 3), (22, 3), (14, 12), (14, 21), (10, 19), (10, 12)], GREY)


def help_(c):  # Help: a question mark in a disc
    c.circle(12, 12, 11, BLUE)
    c.circle(12, 9, 5, (255, 255, 255), inner=2.6)
    c.rect(6, 9, 12, 13, BLUE)
    c.rect(11, 12, 14, 16, (255, 255, 255))
    c.rect(11, 17, 14, 20, (255, 255, 255))


def parse(c):  # Parse: a page with lines
    c.rect(4, 2, 20, 22, GREY)
    c.rect(5, 3, 19, 21, (255, 255, 255))
    for y in (6, 10, 14, 18):
        c.rect(7, y, 17, y + 2, BLUE)


def pause(c):  # Pause: two bars
    c.rect(5, 4, 10, 20, AMBER)
    c.rect(14, 4, 19, 20, AMBER)


def resume(c):  # Resume: a triangle
    c.polygon([(6, 3), (20, 12), (6, 21)], GREEN)


def save(c):  # Save: a diskette
    c.rect(3, 3, 21, 21, BLUE)
    c.rect(7, 3, 17, 9, (255, 255, 255))
    c.rect(6, 13, 18, 21, (230, 230, 230))


def search(c):  # Search: a magnifier
    c.circle(10, 10, 7, GREY, inner=4.5)
    c.line(14.5, 14.5, 21, 21, 3.5, GREY)


def setting(c):  # Setting: a cog
    for k in range(8):
        a = k * math.pi / 4
        c.line(12, 12, 12 + 10 * math.cos(a), 12 + 10 * math.sin(a), 4, GREY)
    c.circle(12, 12, 7.5, GREY)
    c.circle(12, 12, 3, (0, 0, 0, 0))


def ok(c):  # OK: a tick
    c.line(4, 13, 10, 19, 3.5, GREEN)
    c.line(10, 19, 20, 5, 3.5, GREEN)


def cancel(c):  # Cancel: a cross
    c.line(5, 5, 19, 19, 3.5, RED)
    c.line(19, 5, 5, 19, 3.5, RED)


def stop(c):  # Stop: a square
    c.rect(5, 5, 19, 19, RED)


GLYPHS = {160: add, 161: back, 163: filter_, 164: help_, 165: next_, 166: ok, 167: parse, 168: pause,
          169: resume, 170: save, 171: search, 172: setting, 174: stop, 179: cancel}


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    write_bmp(os.path.join(out, "bitmap158.bmp"), banner(770, 85), 24)
    write_bmp(os.path.join(out, "bitmap159.bmp"), banner(395, 85), 24)
    write_bmp(os.path.join(out, "bitmap162.bmp"), check_strip(), 24)
    for number, draw in GLYPHS.items():
        write_bmp(os.path.join(out, "bitmap%d.bmp" % number), glyph(draw), 32)


if __name__ == "__main__":
    main()
