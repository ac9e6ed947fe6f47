#!/usr/bin/env python3
"""The sink timeline tells a sound server's dropped cycle (silence in place of audio that then
goes on at its own time) from a player's break (audio late, or lost without that signature), and
only when told the server's cycle. Each case builds a recording from a sweep and runs a check."""

import math
import os
import struct
import subprocess
import sys
import tempfile

TIMELINE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sink_timeline.py")
RATE = 44100
CYCLE = 1024
LEAD = 13312  # frames of silence before the sound
TAIL = 22050


def sweep(seconds, sign=1):
    """A sine sweep, 16-bit stereo, with no silent frame and no repeated stretch."""
    out = bytearray()
    k = math.log(80.0) / seconds
    for i in range(int(RATE * seconds)):
        phase = 2 * math.pi * 100 * (math.exp(k * i / RATE) - 1) / k
        out += struct.pack("<hh", int(sign * 12000 * math.sin(phase)),
                           int(sign * 9000 * math.sin(phase + 1.0)))
    return bytes(out)


def frames(n):
    return n * 4


def drop(pcm, at, n):
    """n frames from frame `at` replaced by silence: lost, the rest at its own time."""
    return pcm[: frames(at)] + bytes(frames(n)) + pcm[frames(at + n) :]


def late(pcm, at, n):
    """n frames of silence inserted at frame `at`: everything after it plays late."""
    return pcm[: frames(at)] + bytes(frames(n)) + pcm[frames(at) :]


TRACK = sweep(2.0)
REST = sweep(1.0, sign=-1)  # another track's sound, not in the reference

CYCLE_TOLD = ["--server-cycle", str(CYCLE)]
PLAY_LIST = ["--rest", "1", "--ended", "1003.6"]
# A seek at 0.95 s of the recorded sound: track 0..1.0 s, then track 1.5 s on.
SEEK = ["--at", "1000.95", "--target", "1.5"]
SEEKED = TRACK[: frames(RATE)] + TRACK[frames(RATE * 3 // 2) :]

# (what, check, the sound after the lead-in, its options, must pass, words expected)
CASES = [
    ("a whole track", "continuous", TRACK, CYCLE_TOLD, True, "without a gap"),
    ("one dropped cycle", "continuous", drop(TRACK, 30000, CYCLE), CYCLE_TOLD, True,
     "dropped 1 cycle (23 ms)"),
    ("a dropped cycle, no server cycle told", "continuous", drop(TRACK, 30000, CYCLE), [], False,
     "a break"),
    ("a cycle played late", "continuous", late(TRACK, 30000, CYCLE), CYCLE_TOLD, False, "a break"),
    ("a lost MPEG frame's worth", "continuous", drop(TRACK, 30000, 1152), CYCLE_TOLD, False,
     "a break"),
    ("more cycles dropped than a check allows", "continuous",
     drop(drop(TRACK, 20000, 2 * CYCLE), 60000, 2 * CYCLE), CYCLE_TOLD, False, "too busy"),
    ("a play list, a cycle dropped in the rest", "playlist", TRACK + drop(REST, 20000, CYCLE),
     CYCLE_TOLD + PLAY_LIST, True, "dropped 1 cycle"),
    ("a play list, the rest late by a cycle", "playlist", TRACK + late(REST, 20000, CYCLE),
     CYCLE_TOLD + PLAY_LIST, False, "broke off"),
    ("a play list, a cycle dropped in the first tracks", "playlist",
     drop(TRACK, 40000, CYCLE) + REST, CYCLE_TOLD + PLAY_LIST, True, "dropped 1 cycle"),
    ("a seek", "command", SEEKED, CYCLE_TOLD + SEEK, True, "new audio (track 1.500 s)"),
    ("a cycle dropped just before a seek is not the seek", "command", drop(SEEKED, 35000, CYCLE),
     CYCLE_TOLD + SEEK, True, "dropped 1 cycle"),
]


def run(folder, check, sound, options):
    rec = os.path.join(folder, "rec.raw")
    with open(rec, "wb") as f:
        f.write(bytes(frames(LEAD)) + sound + bytes(frames(TAIL)))
    clock = rec + ".clock"
    with open(clock, "w") as f:
        f.write("1000.000 %d\n" % frames(LEAD))  # the recording began at wall 1000 - LEAD
    ref = os.path.join(folder, "ref.pcm")
    with open(ref, "wb") as f:
        f.write(TRACK)
    args = [sys.executable, TIMELINE, check, rec, clock, ref] + options
    if check != "command":
        args += ["--launched", "999.95"]
    done = subprocess.run(args, capture_output=True, text=True)
    return done.returncode == 0, done.stdout + done.stderr


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        for what, check, sound, options, must_pass, words in CASES:
            passed, output = run(folder, check, sound, options)
            if passed != must_pass or words not in output:
                failures += 1
                print("FAIL: %s: %s, expected %s with %r; it said:\n%s"
                      % (what, "passed" if passed else "failed",
                         "a pass" if must_pass else "a failure", words, output))
            else:
                print("ok: %s" % what)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
