#!/usr/bin/env python3
"""Draws the player's icon in the built-in skin's colours and writes it as PNG files.

    resources/icons/make_icon.py [OUT_DIR]     (default: the folder this script is in)

Writes tunpak-player-<size>.png for every size the desktop asks for (16 ... 256): a rounded
tile in the window's blue-grey gradient and frame, a recessed panel with spectrum bars in the
time display's green under white peaks, and a play triangle in the title's blue. Each size is
drawn from the same shapes with 4 x 4 samples a pixel, so small sizes stay clean.
Standard library only: the PNG is written with zlib.
"""

import os
import struct
import sys
import zlib

SIZES = (16, 32, 48, 64, 128, 256)

# The built-in skin's colours (resources/skin/make_builtin_skin.py).
BG_TOP = (40, 47, 62)
BG_BOTTOM = (16, 19, 27)
FRAME_LIGHT = (150, 170, 205)
PANEL_FILL = (0, 0, 0)
PANEL_EDGE_LIGHT = (120, 138, 168)
TIME_TEXT = (128, 255, 176)
TITLE_TEXT = (150, 215, 255)
PEAK = (250, 252, 254)

SAMPLES = 4
BARS = (0.55, 0.85, 0.65, 0.95, 0.45, 0.75, 0.35)  # bar heights, as parts of the panel


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def in_rounded(x, y, left, top, right, bottom, radius):
    if not (left <= x < right and top <= y < bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def in_triangle(x, y, ax, ay, bx, by, cx, cy):
    def side(px, py, qx, qy):
        return (x - qx) * (py - qy) - (px - qx) * (y - qy)

    d1, d2, d3 = side(ax, ay, bx, by), side(bx, by, cx, cy), side(cx, cy, ax, ay)
    negative = d1 < 0 or d2 < 0 or d3 < 0
    positive = d1 > 0 or d2 > 0 or d3 > 0
    return not (negative and positive)


def colour_at(u, v):
    """The icon at (u, v) in 0..1 x 0..1: an (r, g, b) or None where it is transparent."""
    if not in_rounded(u, v, 0.02, 0.02, 0.98, 0.98, 0.18):
        return None
    if not in_rounded(u, v, 0.06, 0.06, 0.94, 0.94, 0.14):
        return FRAME_LIGHT
    colour = mix(BG_TOP, BG_BOTTOM, (v - 0.06) / 0.88)
    # The spectrum panel in the upper part, recessed like the window's panels.
    left, top, right, bottom = 0.16, 0.14, 0.84, 0.54
    if left <= u < right and top <= v < bottom:
        if u >= right - 0.025 or v >= bottom - 0.025:
            return PANEL_EDGE_LIGHT
        colour = PANEL_FILL
        inner_left, inner_right = left + 0.05, right - 0.05
        inner_top, inner_bottom = top + 0.05, bottom - 0.05
        width = (inner_right - inner_left) / len(BARS)
        if inner_left <= u < inner_right and v < inner_bottom:
            index = min(int((u - inner_left) / width), len(BARS) - 1)
            if (u - inner_left) - index * width < width * 0.7:
                bar_top = inner_bottom - BARS[index] * (inner_bottom - inner_top)
                if bar_top - 0.05 <= v < bar_top - 0.025:
                    colour = PEAK
                elif v >= bar_top:
                    colour = mix(TIME_TEXT, (40, 150, 118), (v - bar_top) / 0.4)
        return colour
    # The play triangle below it.
    if in_triangle(u, v, 0.38, 0.60, 0.38, 0.88, 0.66, 0.74):
        return TITLE_TEXT
    return colour


def render(size):
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            r = g = b = a = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour_at((x + (sx + 0.5) / SAMPLES) / size,
                                  (y + (sy + 0.5) / SAMPLES) / size)
                    if c is not None:
                        r, g, b, a = r + c[0], g + c[1], b + c[2], a + 1
            n = SAMPLES * SAMPLES
            if a == 0:
                row += bytes(4)
            else:
                row += bytes((round(r / a), round(g / a), round(b / a), round(255 * a / n)))
        rows.append(bytes(row))
    return rows


def png_bytes(rows):
    height, width = len(rows), len(rows[0]) // 4

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\0" + row for row in rows)  # filter type 0 on every row
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(out, exist_ok=True)
    for size in SIZES:
        with open(os.path.join(out, "tunpak-player-%d.png" % size), "wb") as f:
            f.write(png_bytes(render(size)))


if __name__ == "__main__":
    main()
