#!/usr/bin/env python3
"""Writes the fuzz seed corpora: one folder per target under OUT.

    make-seeds.py OUT REPO_ROOT [VECTORS_DIR]

Seeds come from tests/fixtures (small streams of every layer, version and mode), the demo
track, the built-in skin bitmaps and, when the folder exists, the conformance streams (their
first bytes only). Wrapped player files are built here from fixtures, small bitmaps and texts,
so that the trailer and every block it names are exercised from the start.
"""
import os
import shutil
import struct
import sys
from pathlib import Path

MAX_LEN = 65536          # the longest input the smoke and long runs use
HEADER_SEED_BYTES = 2100  # enough for a free-format search (successor before offset 2000)
TRAILER_MAGIC = b"TunpakV2"


def bmp_file(width, height, bits, palette=None, top_down=False):
    """A whole BMP file ("BM" header, 40-byte info header, colour table, rows)."""
    stride = (width * bits + 31) // 32 * 4
    rows = bytes((x * 37 + y * 11) & 0xFF for y in range(height) for x in range(stride))
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in (palette or []))
    info = struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1, bits, 0,
                       len(rows), 2835, 2835, len(palette or []), 0)
    offset = 14 + len(info) + len(table)
    header = b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset)
    return header + info + table + rows


def small_bitmaps():
    grey = [(i * 16, i * 16, i * 16) for i in range(16)]
    return {
        "rgb24-8x4.bmp": bmp_file(8, 4, 24),
        "pal8-5x3.bmp": bmp_file(5, 3, 8, palette=grey),
        "pal4-7x2-topdown.bmp": bmp_file(7, 2, 4, palette=grey, top_down=True),
        "pal1-9x2.bmp": bmp_file(9, 2, 1, palette=[(0, 0, 0), (255, 255, 255)]),
        "rgb32-3x3.bmp": bmp_file(3, 3, 32),
        "rgb16-4x2.bmp": bmp_file(4, 2, 16),
    }


def wrapped(mp3, background, controls, scroll=b"scroll text", info=b"info", link=b"http://x"):
    """A wrapped player file: a stand-in executable, the blocks, then the 76-byte trailer."""
    body = bytearray(b"MZ" + bytes(range(62)))
    numbers = []
    for block in (mp3, background, controls, scroll, info, link):
        numbers += [len(body), len(block)]
        body += block
    return bytes(body) + TRAILER_MAGIC + struct.pack("<12I", *numbers) + bytes(20)


def operations(*ops):
    """The seek target's operation prefix: count, then (code, 32-bit argument) pairs."""
    return bytes([len(ops)]) + b"".join(struct.pack("<BI", code, arg) for code, arg in ops)


def write(folder, name, data):
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data[:MAX_LEN])


def main():
    out = Path(sys.argv[1])
    root = Path(sys.argv[2])
    vectors = Path(sys.argv[3]) if len(sys.argv) > 3 else None
    if out.exists():
        shutil.rmtree(out)

    streams = {}
    for path in sorted((root / "tests" / "fixtures").glob("*.mp[23]")):
        streams[path.name] = path.read_bytes()
    demo = root / "resources" / "demo" / "demo.mp3"
    if demo.is_file():
        streams["demo.mp3"] = demo.read_bytes()[:MAX_LEN]
    if vectors and vectors.is_dir():
        for path in sorted(vectors.glob("*.bit")):
            with open(path, "rb") as f:
                streams[path.name] = f.read(MAX_LEN)
    bitmaps = small_bitmaps()
    skin_dir = root / "resources" / "skin"
    for path in sorted(skin_dir.glob("*.bmp")) if skin_dir.is_dir() else []:
        if path.stat().st_size <= MAX_LEN:
            bitmaps[path.name] = path.read_bytes()

    # The first frames of a stream are enough to open it; short streams keep inputs fast.
    short = {name: data[:24000] for name, data in streams.items()}
    bitmap_list = list(bitmaps.values())
    wrapped_streams = {}
    for i, name in enumerate(sorted(short)[::3]):
        wrapped_streams["wrapped-" + name] = wrapped(
            short[name], bitmap_list[i % len(bitmap_list)], bitmap_list[(i + 1) % len(bitmap_list)])
    wrapped_streams["wrapped-empty-blocks"] = wrapped(b"", b"", b"", b"", b"", b"")

    for name, data in list(streams.items()) + list(wrapped_streams.items()):
        write(out / "fuzz_track_open", name, data if name.startswith("wrapped") else data[:24000])
        write(out / "fuzz_decode_stream", name, data)
        write(out / "fuzz_decoder_frames", name, data)
        write(out / "fuzz_frame_header", name, data[:HEADER_SEED_BYTES])

    plans = {
        "decode-seek-decode": operations((1, 9), (3, 40), (1, 20), (6, 0), (1, 3)),
        "seek-end-restart": operations((7, 2), (5, 0), (1, 63), (2, 0xFFFFFFF0), (1, 1)),
        "reopen-rewind": operations((1, 5), (0, 0), (1, 5), (6, 0), (4, 0), (7, 0)),
    }
    for i, (name, data) in enumerate(sorted(list(short.items()) + list(wrapped_streams.items()))):
        plan_name, plan = sorted(plans.items())[i % len(plans)]
        write(out / "fuzz_seek_operations", plan_name + "-" + name, plan + data)

    # Player operations: 0 open, 1 play, 2 pause, 3 stop, 4 seek, 5 deliver buffers,
    # 6 set next tracks, 7 open and play.
    player_plans = {
        "play-deliver-seek-stop": operations((0, 0), (1, 0), (5, 39), (4, 20), (5, 30), (3, 0)),
        "pause-seek-resume": operations((7, 0), (5, 10), (2, 0), (4, 7), (2, 0), (5, 39), (5, 39)),
        "play-to-the-end-next": operations((6, 2), (7, 0), (5, 39), (5, 39), (5, 39), (5, 39)),
    }
    for i, (name, data) in enumerate(sorted(short.items())):
        plan_name, plan = sorted(player_plans.items())[i % len(player_plans)]
        write(out / "fuzz_player_operations", plan_name + "-" + name, plan + data[:12000])

    # Tags: the tagged fixtures whole (their audio is short), the start and end of the others.
    for name, data in streams.items():
        if name.startswith("tag-"):
            write(out / "fuzz_tag_reader", name, data)
        else:
            write(out / "fuzz_tag_reader", name, data[:2000] + data[-2000:])

    for name, data in bitmaps.items():
        write(out / "fuzz_skin_bitmap", name, data)
        write(out / "fuzz_skin_bitmap", name + ".dib", data[14:])

    # Byte 0 cuts the hand-over message into pieces; the rest is a text or a message.
    texts = {
        "utf8": "Caf\u00e9 \u20ac \U0001f3b5\r\nline two".encode(),
        "cp1252": b"Caf\xe9 \x80 \x93quoted\x94 \x81\x9d",
        "mark": b"\xef\xbb\xbfmarked\r\n",
        "message": b"/home/user/Music/My Song.mp3\x00",
        "message-trailing": b"/tmp/a.mp3\x00more",
    }
    for i, (name, data) in enumerate(sorted(texts.items())):
        write(out / "fuzz_outside_text", name, bytes([i * 7]) + data)


if __name__ == "__main__":
    main()
