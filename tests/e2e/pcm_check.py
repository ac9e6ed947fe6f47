#!/usr/bin/env python3
"""Checks a recorded stretch of raw 16-bit PCM against a decoded reference.

usage: pcm_check.py RECORDING START END REFERENCE REF_START
  Exit 0 when bytes [START, END) of RECORDING equal bytes [REF_START, REF_START + END - START)
  of REFERENCE; prints where they first differ otherwise. START/END may be 'end'.
usage: pcm_check.py --find RECORDING START REFERENCE
  Prints the offset in REFERENCE where the 4096 bytes at START of RECORDING occur, or -1.
"""
import sys


def read(path):
    with open(path, "rb") as f:
        return f.read()


def main(argv):
    if argv[1] == "--find":
        rec, ref = read(argv[2]), read(argv[4])
        start = int(argv[3])
        probe = rec[start:start + 4096]
        print(ref.find(probe) if len(probe) == 4096 else -1)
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
