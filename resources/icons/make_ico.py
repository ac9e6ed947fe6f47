#!/usr/bin/env python3
"""Packs the icon's PNG files into one Windows icon file (icon resource 101 of the Windows player).

    resources/icons/make_ico.py [ICON_DIR]     (default: the folder this script is in)

Reads tunpak-player-<size>.png for 16, 32, 48 and 256 and writes tunpak-player.ico beside them,
each size stored as its PNG (Windows Vista and later, and Wine, read PNG entries). Standard
library only.
"""

import os
import struct
import sys

SIZES = (16, 32, 48, 256)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    images = []
    for size in SIZES:
        with open(os.path.join(folder, "tunpak-player-%d.png" % size), "rb") as f:
            images.append((size, f.read()))
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    directory = b""
    for size, data in images:
        # A width or height of 256 is written as 0.
        side = size if size < 256 else 0
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(os.path.join(folder, "tunpak-player.ico"), "wb") as f:
        f.write(header + directory + b"".join(data for _, data in images))


if __name__ == "__main__":
    main()
