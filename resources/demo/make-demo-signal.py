#!/usr/bin/env python3
"""Writes the demo piece as a 16-bit stereo WAV: four bars of Am-F-C-G, repeated, with a bass
line, a melody, a kick on every beat and a hi-hat on the off-beats, faded out at the end.

usage: make-demo-signal.py OUT.wav [SECONDS]
"""
import math
import random
import struct
import sys
import wave

RATE = 44100


def music_signal(rate, channels, seconds, rng):
    """A few bars: chords with attack/decay envelopes, a bass line, a kick and hi-hat beat."""
    n = int(rate * seconds)
    out = [[0.0] * n for _ in range(max(2, channels))]
    bpm = 112.0
    beat = 60.0 / bpm
    progression = [(57, 60, 64), (53, 57, 60), (48, 52, 55), (55, 59, 62)]  # Am F C G

    def freq(midi):
        return 440.0 * 2 ** ((midi - 69) / 12.0)

    def add_note(start, length, f, amp, pan, harmonics=(1.0, 0.5, 0.25)):
        a = int(start * rate)
        m = int(length * rate)
        for i in range(m):
            j = a + i
            if j >= n:
                break
            t = i / rate
            env = min(1.0, t / 0.01) * math.exp(-3.0 * t / length)
            v = sum(h * math.sin(2 * math.pi * f * (k + 1) * t) for k, h in enumerate(harmonics))
            v *= amp * env
            out[0][j] += v * (1.0 - pan)
            out[1][j] += v * pan

    bar = 4 * beat
    bars = int(seconds / bar) + 1
    for b in range(bars):
        chord = progression[b % len(progression)]
        t0 = b * bar
        for k, note in enumerate(chord):
            add_note(t0, bar, freq(note), 0.08, 0.3 + 0.2 * k)
        add_note(t0, 2 * beat, freq(chord[0] - 24), 0.18, 0.5, (1.0, 0.3))
        add_note(t0 + 2 * beat, 2 * beat, freq(chord[2] - 24), 0.15, 0.5, (1.0, 0.3))
        # a melody note per beat, panned right
        for q in range(4):
            add_note(t0 + q * beat, beat * 0.9, freq(chord[q % 3] + 12), 0.06, 0.8)
        for q in range(4):
            at = int((t0 + q * beat) * rate)
            # kick: a falling sine
            for i in range(int(0.15 * rate)):
                j = at + i
                if j >= n:
                    break
                t = i / rate
                f = 50.0 + 100.0 * math.exp(-t * 30.0)
                v = 0.45 * math.exp(-t * 18.0) * math.sin(2 * math.pi * f * t)
                out[0][j] += v
                out[1][j] += v
            # hi-hat on the off-beat, panned left
            at2 = int((t0 + (q + 0.5) * beat) * rate)
            for i in range(int(0.04 * rate)):
                j = at2 + i
                if j >= n:
                    break
                v = rng.uniform(-1, 1) * 0.12 * math.exp(-i / rate * 90.0)
                out[0][j] += v * 0.7
                out[1][j] += v * 0.3
    # fade out over the last second
    for i in range(max(0, n - rate), n):
        g = (n - i) / rate
        out[0][i] *= g
        out[1][i] *= g
    return out[:channels] if channels == 2 else [[(a + b) / 2 for a, b in zip(out[0], out[1])]]



def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 24.0
    left, right = music_signal(RATE, 2, seconds, random.Random(7))
    peak = max(max(abs(v) for v in left), max(abs(v) for v in right), 1e-9)
    gain = 0.89 / peak  # a little headroom below full scale
    left = [v * gain for v in left]
    right = [v * gain for v in right]
    frames = bytearray()
    for a, b in zip(left, right):
        frames += struct.pack("<hh", int(max(-1.0, min(1.0, a)) * 32767),
                              int(max(-1.0, min(1.0, b)) * 32767))
    with wave.open(sys.argv[1], "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(frames))


if __name__ == "__main__":
    main()
