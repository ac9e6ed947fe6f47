#!/usr/bin/env python3
"""Writes a long 16-bit stereo WAV for the decode benchmark by repeating a synthesised excerpt.

The excerpt is tests/fixtures/make-signal.py's mix (a chord, a sweep, noise bursts and clicks, so
the encoder uses all block types); repeating it keeps generation fast for a five-minute track.

usage: make-bench-track.py OUT.wav RATE SECONDS
"""
import os
import subprocess
import sys
import tempfile
import wave

EXCERPT_SECONDS = 20


def main():
    out, rate, seconds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    here = os.path.dirname(os.path.abspath(__file__))
    maker = os.path.join(here, "..", "tests", "fixtures", "make-signal.py")
    with tempfile.TemporaryDirectory() as tmp:
        excerpt = os.path.join(tmp, "excerpt.wav")
        subprocess.run([sys.executable, maker, excerpt, str(rate), "2", str(EXCERPT_SECONDS), "mix"],
                       check=True)
        with wave.open(excerpt, "rb") as w:
            params = w.getparams()
            frames = w.readframes(w.getnframes())
    repeats = max(1, (seconds + EXCERPT_SECONDS - 1) // EXCERPT_SECONDS)
    with wave.open(out, "wb") as w:
        w.setparams(params)
        for _ in range(repeats):
            w.writeframes(frames)


if __name__ == "__main__":
    main()
