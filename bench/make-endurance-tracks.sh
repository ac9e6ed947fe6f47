#!/usr/bin/env bash
# Makes the endurance run's tracks into OUT_DIR: pool/ holds distinct short streams (0.3 to 1 s)
# in many formats, ordered so that nearly every step to the next one changes the rate, the
# channels or the layer (the device is opened again), with two pairs of one format in a row
# (the gapless hand-over); refused/ holds files the play list refuses when they are handed over
# (not MPEG audio, empty, cut short). Needs python3, lame and twolame.
# usage: bench/make-endurance-tracks.sh OUT_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
signal=$here/../tests/fixtures/make-signal.py
out=$1
mkdir -p "$out/pool" "$out/refused" "$out/wav"

wav() { # RATE CHANNELS SECONDS -> path of a WAV with that layout
    local f="$out/wav/$1-$2-$3.wav"
    [ -f "$f" ] || python3 "$signal" "$f" "$1" "$2" "$3"
    echo "$f"
}
l3() { # NAME RATE CHANNELS SECONDS lame-options...
    local name=$1 rate=$2 ch=$3 seconds=$4
    shift 4
    lame --quiet --noreplaygain --resample "$(awk "BEGIN { print $rate / 1000 }")" "$@" \
        "$(wav "$rate" "$ch" "$seconds")" "$out/pool/$name.mp3"
}
l2() { # NAME RATE CHANNELS SECONDS twolame-options...
    local name=$1 rate=$2 ch=$3 seconds=$4
    shift 4
    twolame --quiet "$@" "$(wav "$rate" "$ch" "$seconds")" "$out/pool/$name.mp3"
}

# The number in front keeps the order: name order is play order.
l3 01-l3-m1-44100-js 44100 2 0.4 -b 128 -m j
l3 02-l3-m1-44100-js-long 44100 2 1.0 -t -b 128 -m j
l2 03-l2-m2-22050-mono 22050 1 0.8 -b 64 -m m
l3 04-l3-m2-24000-st 24000 2 0.7 -t -b 64 -m s
l2 05-l2-m1-48000-js 48000 2 0.5 -b 128 -m j
l3 06-l3-m25-11025-mono 11025 1 1.0 -t -b 40 -m m
l3 07-l3-m1-32000-st 32000 2 0.5 -t -b 192 -m s
l2 08-l2-m1-32000-mono 32000 1 0.6 -b 96 -m m
l3 09-l3-m2-16000-js 16000 2 0.9 -t -b 64 -m j
l3 10-l3-m1-48000-mono-vbr 48000 1 0.6 -V 5 -m m
l2 11-l2-m2-24000-st 24000 2 0.5 -b 96 -m s
l3 12-l3-m25-8000-st 8000 2 1.0 -t -b 48 -m s
l2 13-l2-m1-44100-st 44100 2 0.3 -b 192 -m s
l2 14-l2-m1-44100-st-crc 44100 2 0.5 -b 160 -m s -p
l3 15-l3-m25-12000-mono 12000 1 1.0 -t -b 48 -m m
l3 16-l3-m2-22050-js-vbr 22050 2 0.8 -V 4 -m j
l3 17-l3-m1-44100-mono 44100 1 0.3 -t -b 160 -m m
l2 18-l2-m2-16000-st 16000 2 1.0 -b 64 -m s

# Refused on arrival, each with its own reason: no MPEG audio at all, nothing, and a real
# stream cut inside its second frame (fewer whole frames than the proof needs).
python3 - "$out" <<'PY'
import sys
out = sys.argv[1]
open(f"{out}/refused/not-audio.mp3", "wb").write(b"This is a text file named like a track.\n" * 200)
open(f"{out}/refused/empty.mp3", "wb").close()
stream = open(f"{out}/pool/02-l3-m1-44100-js-long.mp3", "rb").read()
open(f"{out}/refused/cut-short.mp3", "wb").write(stream[:600])
PY
rm -rf "$out/wav"
