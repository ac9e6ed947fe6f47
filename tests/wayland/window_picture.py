#!/usr/bin/env python3
"""Reads the player's window out of screenshots of the compositor's output (binary PPM files).

Rectangles are X,Y,W,H. A reference is the window picture in skin pixels; on an output of scale N
each skin pixel covers N x N output pixels. Masks are rectangles in skin pixels of the window whose
contents are not compared (text that moves with time).

  find SHOT REF SCALE [MASK...]      where the window shows REF: prints its top-left "x y" in
                                     output pixels; exit 1 when REF is nowhere in SHOT
  ring SHOT RECT                     the pixels just outside RECT all have one colour (nothing of
                                     the window, no border or shadow, spills over): prints it
  blocks SHOT RECT N                 every N x N block of RECT, from its top-left, is one colour
  changed SHOT_A SHOT_B [IGNORE...]  the bounding box "x y w h" of the pixels that differ,
                                     leaving out the IGNORE rectangles (output pixels); exit 1 when
                                     none differ
  colour SHOT X Y                    the pixel's colour as RRGGBB
"""
import sys


class Picture:
    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    def row(self, y):
        return self.data[y * self.width * 3:(y + 1) * self.width * 3]

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return self.data[i:i + 3]


def read_ppm(path):
    with open(path, "rb") as f:
        raw = f.read()
    fields, pos = [], 0
    while len(fields) < 4:  # magic, width, height, maximum; '#' comments between them
        while raw[pos:pos + 1].isspace():
            pos += 1
        if raw[pos:pos + 1] == b"#":
            pos = raw.index(b"\n", pos)
            continue
        end = pos
        while not raw[end:end + 1].isspace():
            end += 1
        fields.append(raw[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise SystemExit(f"{path}: not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    data = raw[pos + 1:pos + 1 + width * height * 3]
    if len(data) != width * height * 3:
        raise SystemExit(f"{path}: truncated")
    return Picture(width, height, data)


def rect(text):
    x, y, w, h = (int(v) for v in text.split(","))
    return x, y, w, h


def scaled(picture, n):
    if n == 1:
        return picture
    rows = []
    for y in range(picture.height):
        row = picture.row(y)
        wide = b"".join(row[i:i + 3] * n for i in range(0, len(row), 3))
        rows.extend([wide] * n)
    return Picture(picture.width * n, picture.height * n, b"".join(rows))


def unmasked_spans(width, height, masks):
    """Per row, the [start, end) column spans outside every mask."""
    spans = []
    for y in range(height):
        cut = sorted((mx, mx + mw) for mx, my, mw, mh in masks if my <= y < my + mh)
        row, x = [], 0
        for start, end in cut:
            if start > x:
                row.append((x, min(start, width)))
            x = max(x, end)
        if x < width:
            row.append((x, width))
        spans.append(row)
    return spans


def matches_at(shot, ref, spans, left, top):
    if left < 0 or top < 0 or left + ref.width > shot.width or top + ref.height > shot.height:
        return False
    for y, row in enumerate(spans):
        shot_row = (top + y) * shot.width
        for start, end in row:
            a = (shot_row + left + start) * 3
            b = (y * ref.width + start) * 3
            if shot.data[a:a + (end - start) * 3] != ref.data[b:b + (end - start) * 3]:
                return False
    return True


def find(shot, ref, n, masks):
    ref = scaled(ref, n)
    masks = [(x * n, y * n, w * n, h * n) for x, y, w, h in masks]
    spans = unmasked_spans(ref.width, ref.height, masks)
    # The needle: the widest unmasked span of the row with the most colours, searched for in
    # every row of the shot; each hit is then compared whole.
    def colours(y):
        row = ref.row(y)
        return len({row[i:i + 3] for i in range(0, len(row), 3)})
    anchor_y = max((y for y in range(ref.height) if spans[y]), key=lambda y: (colours(y), -y))
    start, end = max(spans[anchor_y], key=lambda s: s[1] - s[0])
    needle = ref.row(anchor_y)[start * 3:end * 3]
    for y in range(anchor_y, shot.height - ref.height + anchor_y + 1):
        row = shot.row(y)
        at = row.find(needle)
        while at >= 0:
            if at % 3 == 0 and matches_at(shot, ref, spans, at // 3 - start, y - anchor_y):
                return at // 3 - start, y - anchor_y
            at = row.find(needle, at + 1)
    return None


def main(argv):
    command = argv[1]
    if command == "find":
        shot, ref, n = read_ppm(argv[2]), read_ppm(argv[3]), int(argv[4])
        at = find(shot, ref, n, [rect(m) for m in argv[5:]])
        if at is None:
            print("the window picture is not in the screenshot")
            return 1
        print(*at)
        return 0
    if command == "ring":
        shot, (x, y, w, h) = read_ppm(argv[2]), rect(argv[3])
        ring = [(x + i, y - 1) for i in range(-1, w + 1)] + [(x + i, y + h) for i in range(-1, w + 1)]
        ring += [(x - 1, y + j) for j in range(h)] + [(x + w, y + j) for j in range(h)]
        ring = [(px, py) for px, py in ring if 0 <= px < shot.width and 0 <= py < shot.height]
        seen = {shot.pixel(px, py) for px, py in ring}
        if len(seen) != 1:
            print(f"{len(seen)} colours around the window: " + " ".join(sorted(c.hex() for c in seen)[:8]))
            return 1
        print(seen.pop().hex())
        return 0
    if command == "blocks":
        shot, (x, y, w, h), n = read_ppm(argv[2]), rect(argv[3]), int(argv[4])
        for by in range(y, y + h, n):
            for bx in range(x, x + w, n):
                first = shot.pixel(bx, by)
                for j in range(n):
                    for i in range(n):
                        if shot.pixel(bx + i, by + j) != first:
                            print(f"the block at window pixel {(bx - x) // n},{(by - y) // n} is not "
                                  f"one colour: {first.hex()} and {shot.pixel(bx + i, by + j).hex()}")
                            return 1
        print(f"every {n}x{n} block of the {w}x{h} rectangle is one colour")
        return 0
    if command == "changed":
        a, b = read_ppm(argv[2]), read_ppm(argv[3])
        if (a.width, a.height) != (b.width, b.height):
            raise SystemExit("the screenshots differ in size")
        spans = unmasked_spans(a.width, a.height, [rect(m) for m in argv[4:]])
        left, top, right, bottom = a.width, a.height, -1, -1
        for y, row in enumerate(spans):
            ra, rb = a.row(y), b.row(y)
            for start, end in row:
                if ra[start * 3:end * 3] == rb[start * 3:end * 3]:
                    continue
                for x in range(start, end):
                    if ra[x * 3:x * 3 + 3] != rb[x * 3:x * 3 + 3]:
                        left, right = min(left, x), max(right, x)
                        top, bottom = min(top, y), max(bottom, y)
        if right < 0:
            print("nothing changed")
            return 1
        print(left, top, right - left + 1, bottom - top + 1)
        return 0
    if command == "colour":
        shot = read_ppm(argv[2])
        print(shot.pixel(int(argv[3]), int(argv[4])).hex())
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
