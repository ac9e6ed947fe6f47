#!/usr/bin/env python3
"""Checks a recorded stretch of raw 16-bit PCM against a decoded reference.

usage: pcm_check.py RECORDING START END REFERENCE REF_START
  Exit 0 when bytes [START, END) of RECORDING equal bytes [REF_START, REF_START + END - START)
  of REFERENCE; prints where they first differ otherwise. START/END may be 'end'.
usage: pcm_check.py --contains RECORDING START REFERENCE REF_OFFSET
  Exit 0 when the 4096 bytes at REF_OFFSET of REFERENCE occur in RECORDING at or after START;
  prints where.
usage: pcm_check.py --silence RECORDING START BYTES
  Exit 0 when RECORDING holds BYTES zero bytes in a row at or after START (played at volume 0).
usage: pcm_check.py --peak RECORDING START BYTES
  Exit 0 when the last BYTES bytes of RECORDING lie at or after START; prints the largest
  magnitude of their 16-bit samples (how loud the player played them).
usage: pcm_check.py --where RECORDING REFERENCE
  Exit 0 when the last 4096 bytes of RECORDING occur in REFERENCE; prints the REFERENCE offset
  where they end: how far into the reference the player has written.
"""
import sys


def read(path):
    with open(path, "rb") as f:
        return f.read()


def main(argv):
    if argv[1] == "--contains":
        rec, ref = read(argv[2]), read(argv[4])
        start, ref_offset = int(argv[3]), int(argv[5])
        probe = ref[ref_offset:ref_offset + 4096]
        at = rec.find(probe, start) if len(probe) == 4096 else -1
        print(f"reference bytes {ref_offset}.. found in the recording at {at}"
              if at >= 0 else f"reference bytes {ref_offset}.. not in the recording after {start}")
        return 0 if at >= 0 else 1
    if argv[1] == "--silence":
        rec, start, length = read(argv[2]), int(argv[3]), int(argv[4])
        at = rec.find(bytes(length), start)
        print(f"{length} zero bytes at {at}" if at >= 0
              else f"no {length} zero bytes in a row after {start} (of {len(rec)})")
        return 0 if at >= 0 else 1
    if argv[1] == "--peak":
        rec, start, length = read(argv[2]), int(argv[3]), int(argv[4])
        end = len(rec) // 2 * 2
        if end - length < start:
            print(f"fewer than {length} bytes after {start}")
            return 1
        stretch = memoryview(rec[end - length:end]).cast("h")
        print(max(abs(v) for v in stretch))
        return 0
    if argv[1] == "--where":
        rec, ref = read(argv[2]), read(argv[3])
        end = len(rec) // 4 * 4  # whole stereo frames
        probe = rec[end - 4096:end] if end >= 4096 else b""
        at = ref.find(probe) if probe else -1
        while at >= 0 and at % 4:
            at = ref.find(probe, at + 1)
        if at < 0:
            print("the end of the recording is not in the reference")
            return 1
        print(at + 4096)
        return 0
    rec, ref = read(argv[1]), read(argv[4])
    start = int(argv[2])
    end = len(rec) if argv[3] == "end" else int(argv[3])
    ref_start = int(argv[5])
    got = rec[start:end]
    want = ref[ref_start:ref_start + len(got)]
    if got == want:
        print(f"match: {len(got)} bytes at recording {start}, reference {ref_start}")
        return 0
    n = min(len(got), len(want))
    first = next((i for i in range(n) if got[i] != want[i]), n)
    print(f"MISMATCH: recording {start}..{end} vs reference from {ref_start}: "
          f"first difference at +{first} (got {len(got)} bytes, reference has {len(want)})")
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
