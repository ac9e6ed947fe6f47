#!/usr/bin/env python3
"""Writes the player's built-in skin: background.bmp (256 x 128) and controls.bmp (328 x 14).

With --fixtures DIR it also writes the test skins: the same control sheet as an 8-bit palette
bitmap, an 8-bit palette background and a small 24-bit background tile.

Skin pictures are drawn by a 50 % blend in which pure white is transparent, so every image keeps
white wherever the background should show, and uses bright colours where it should stand out.
"""

import os
import struct
import sys

W, H = 256, 128
SHEET_W, SHEET_H = 328, 14
WHITE = (255, 255, 255)

# ---------------------------------------------------------------------------------------------
# BMP writing (bottom-up rows, 24-bit, or 8-bit with a colour table)


def bmp_bytes(pixels, palette=None, colors_used=0):
    height = len(pixels)
    width = len(pixels[0])
    bits = 8 if palette is not None else 24
    stride = (width * bits + 31) // 32 * 4
    table = b""
    if palette is not None:
        table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    rows = []
    for row in reversed(pixels):
        if palette is not None:
            data = bytes(row)
        else:
            data = b"".join(struct.pack("<BBB", b, g, r) for (r, g, b) in row)
        rows.append(data + b"\0" * (stride - len(data)))
    image = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(image), 2835, 2835,
                       colors_used, 0)
    offset = 14 + len(info) + len(table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(image), 0, 0, offset)
    return header + info + table + image


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


# ---------------------------------------------------------------------------------------------
# Colours of the theme


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


BG_TOP = (40, 47, 62)
BG_BOTTOM = (16, 19, 27)
PANEL_FILL = (0, 0, 0)           # panels: the background darkened by half
PANEL_EDGE_DARK = (0, 0, 0)      # top/left edge of a recessed panel
PANEL_EDGE_LIGHT = (120, 138, 168)  # bottom/right edge
FRAME_LIGHT = (150, 170, 205)
FRAME_DARK = (0, 0, 0)
TITLE_TEXT = (150, 215, 255)
SCROLL_TEXT = (255, 204, 112)
TIME_TEXT = (128, 255, 176)
PEAK = (250, 252, 254)

BODY = (66, 76, 102)            # button face
BODY_TOP = (128, 140, 172)       # its top highlight
BODY_EDGE = (10, 12, 18)
GLYPH = (252, 253, 254)
ACTIVE_BODY = (40, 150, 118)
ACTIVE_TOP = (110, 210, 170)
ACTIVE_GLYPH = (255, 255, 200)

# Bar gradient, bottom to top.
GRADIENT_STOPS = [(0.0, (0, 170, 255)), (0.35, (0, 255, 150)), (0.7, (255, 235, 0)),
                  (1.0, (255, 50, 40))]


def gradient(t):
    for (t0, c0), (t1, c1) in zip(GRADIENT_STOPS, GRADIENT_STOPS[1:]):
        if t <= t1:
            return mix(c0, c1, (t - t0) / (t1 - t0))
    return GRADIENT_STOPS[-1][1]


# ---------------------------------------------------------------------------------------------
# Background


def background():
    rows = []
    for y in range(H):
        base = mix(BG_TOP, BG_BOTTOM, y / (H - 1))
        row = []
        for x in range(W):
            # Fine brushed lines and a faint diagonal weave.
            lift = 4 if y % 2 == 0 else 0
            if (x + y) % 8 == 0:
                lift += 3
            row.append(tuple(min(254, c + lift) for c in base))
        rows.append(row)
    # An accent line under the button row and a thin groove above it.
    for x in range(4, W - 4):
        rows[104][x] = mix(rows[104][x], (0, 0, 0), 0.6)
        rows[124][x] = mix(rows[124][x], (60, 140, 200), 0.5)
    return rows


# ---------------------------------------------------------------------------------------------
# Control sheet


class Sheet:
    def __init__(self):
        self.px = [[WHITE] * SHEET_W for _ in range(SHEET_H)]

    def set(self, x, y, c):
        if 0 <= x < SHEET_W and 0 <= y < SHEET_H:
            self.px[y][x] = c

    def rect(self, x, y, w, h, c):
        for j in range(h):
            for i in range(w):
                self.set(x + i, y + j, c)

    def mask(self, x, y, art, c):
        for j, line in enumerate(art):
            for i, ch in enumerate(line):
                if ch == "#":
                    self.set(x + i, y + j, c)


def face(sheet, x, w, h, active=False):
    """A rounded key face: dark rim, highlight row, body; corners stay transparent."""
    body, top = (ACTIVE_BODY, ACTIVE_TOP) if active else (BODY, BODY_TOP)
    sheet.rect(x + 1, 0, w - 2, h, BODY_EDGE)
    sheet.rect(x, 1, w, h - 2, BODY_EDGE)
    sheet.rect(x + 1, 1, w - 2, h - 2, body)
    sheet.rect(x + 2, 1, w - 4, 1, top)


def art_size(art):
    return max(len(line) for line in art), len(art)


def glyph(sheet, x, w, h, art, active=False):
    gw, gh = art_size(art)
    sheet.mask(x + (w - gw) // 2, (h - gh) // 2, art, ACTIVE_GLYPH if active else GLYPH)


PREV = ["#...#...#",
        "#..##..##",
        "#.###.###",
        "#########",
        "#.###.###",
        "#..##..##",
        "#...#...#"]
PLAY = ["#....",
        "##...",
        "###..",
        "####.",
        "#####",
        "####.",
        "###..",
        "##...",
        "#...."]
PAUSE = ["##.##",
         "##.##",
         "##.##",
         "##.##",
         "##.##",
         "##.##",
         "##.##"]
STOP = ["#######"] * 7
NEXT = [line[::-1] for line in PREV]
OPEN = ["....#....",
        "...###...",
        "..#####..",
        ".#######.",
        "#########",
        ".........",
        "#########",
        "#########"]
LOOP = ["..######.",
        ".#......#",
        "#........#",
        "#......###",
        "#.......#.",
        ".#........",
        "..######.."]
MINIMIZE = ["######",
            "######"]
EXIT = ["#....#",
        "##..##",
        ".####.",
        "..##..",
        ".####.",
        "##..##",
        "#....#"]

# 5 x 7 letters for the About key.
FONT = {
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "U": ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "N": ["#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "K": ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
}
NOTE = ["..###",
        "..#.#",
        "..#.#",
        "..#..",
        "###..",
        "###..",
        "###.."]


def word_art(text):
    rows = [""] * 7
    for n, ch in enumerate(text):
        for j in range(7):
            rows[j] += ("." if n else "") + FONT[ch][j]
    return rows


def knob(sheet, x, accent):
    """A 16 x 12 slider knob with grip lines; transparent around it."""
    sheet.rect(x + 3, 0, 10, 12, BODY_EDGE)
    sheet.rect(x + 2, 1, 12, 10, BODY_EDGE)
    sheet.rect(x + 3, 1, 10, 10, accent)
    sheet.rect(x + 4, 1, 8, 1, mix(accent, WHITE, 0.5))
    for gx in (x + 5, x + 7, x + 9):
        sheet.rect(gx, 3, 1, 6, mix(accent, (0, 0, 0), 0.55))
        sheet.rect(gx + 1, 3, 1, 6, mix(accent, WHITE, 0.6))


def control_sheet():
    s = Sheet()
    buttons = [(0, PREV, False), (20, PLAY, False), (40, PLAY, True), (60, PAUSE, False),
               (80, PAUSE, True), (100, STOP, False), (120, STOP, True), (140, NEXT, False),
               (160, OPEN, False)]
    for x, art, active in buttons:
        face(s, x, 20, 14, active)
        glyph(s, x, 20, 14, art, active)
    # About key: a note and the name.
    face(s, 180, 64, 14)
    s.mask(180 + 6, 3, NOTE, TITLE_TEXT)
    s.mask(180 + 14, 3, word_art("TUNPAK"), GLYPH)
    # Seek and volume knobs.
    knob(s, 244, (120, 190, 250))
    knob(s, 260, (250, 190, 90))
    # Loop, off and on.
    for x, active in ((276, False), (292, True)):
        face(s, x, 16, 12, active)
        s.mask(x + 3, 2, LOOP, ACTIVE_GLYPH if active else GLYPH)
    # Minimize and exit keys.
    face(s, 308, 10, 10)
    s.mask(310, 6, MINIMIZE, GLYPH)
    face(s, 318, 10, 10)
    s.rect(319, 1, 8, 8, (170, 60, 60))
    s.rect(320, 1, 6, 1, (220, 120, 120))
    s.mask(320, 1, EXIT, GLYPH)
    # Bar gradient: left end at the bottom of a bar; its second column a shade darker.
    for i in range(63):
        c = gradient(i / 62)
        s.set(244 + i, 12, c)
        s.set(244 + i, 13, mix(c, (0, 0, 0), 0.25))
    # Colour cells.
    s.set(307, 12, PEAK)
    s.set(307, 13, PEAK)
    s.set(308, 12, FRAME_LIGHT)
    s.set(308, 13, FRAME_DARK)
    s.set(309, 10, TITLE_TEXT)
    s.set(310, 10, SCROLL_TEXT)
    s.set(312, 10, TIME_TEXT)
    for column in (309, 310, 311, 313):
        s.set(column, 11, PANEL_FILL)
        s.set(column, 12, PANEL_EDGE_DARK)
        s.set(column, 13, PANEL_EDGE_LIGHT)
    return s.px


# ---------------------------------------------------------------------------------------------
# Test skins


def paletted(pixels):
    """The same picture through a 256-entry colour table in a scrambled order."""
    colours = sorted({c for row in pixels for c in row})
    if len(colours) > 256:
        raise SystemExit("control sheet has more than 256 colours")
    colours = list(reversed(colours))
    # Fill the table to 256 entries so that the colours-used field can stay 0.
    filler = [(i % 7, i % 5, i % 3) for i in range(256 - len(colours))]
    palette = colours + filler
    index = {c: i for i, c in enumerate(colours)}
    return [[index[c] for c in row] for row in pixels], palette


def fixture_background8():
    # 4 x 4 blocks of indices into a 256-colour table; no entry is white.
    palette = [(i, (i * 7) % 256, 255 - i) if i else (1, 2, 3) for i in range(256)]
    rows = [[(x // 4 + (y // 4) * 64) % 256 for x in range(W)] for y in range(H)]
    return rows, palette


def fixture_tile24():
    # 23 x 10 (rows padded to 72 bytes), tiled from the window's origin.
    return [[((x * 11) % 250, (y * 23) % 250, (x * y) % 250) for x in range(23)]
            for y in range(10)]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    sheet = control_sheet()
    write(os.path.join(here, "background.bmp"), bmp_bytes(background()))
    write(os.path.join(here, "controls.bmp"), bmp_bytes(sheet))
    if len(sys.argv) == 3 and sys.argv[1] == "--fixtures":
        out = sys.argv[2]
        os.makedirs(out, exist_ok=True)
        rows, palette = paletted(sheet)
        write(os.path.join(out, "controls8.bmp"), bmp_bytes(rows, palette))
        rows, palette = fixture_background8()
        write(os.path.join(out, "background8.bmp"), bmp_bytes(rows, palette))
        write(os.path.join(out, "tile24.bmp"), bmp_bytes(fixture_tile24()))


if __name__ == "__main__":
    main()
