#!/usr/bin/env python3
"""Writes a logarithmic sine sweep as a 16-bit stereo WAV at 44.1 kHz: every moment of it sounds
(never a run of silent samples) and no stretch repeats, so a recording of it shows where each piece
came from and where anything is missing.

usage: make-sweep.py OUT.wav [SECONDS]
"""
import math
import struct
import sys
import wave

RATE = 44100


def main():
    out = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 12.0
    n = int(RATE * seconds)
    low, high = 100.0, 8000.0
    k = math.log(high / low) / seconds
    frames = bytearray()
    for i in range(n):
        t = i / RATE
        phase = 2 * math.pi * low * (math.exp(k * t) - 1) / k
        left = int(12000 * math.sin(phase))
        right = int(9000 * math.sin(phase + 1.0))
        frames += struct.pack("<hh", left, right)
    with wave.open(out, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(frames))


if __name__ == "__main__":
    main()
