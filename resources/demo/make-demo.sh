#!/bin/sh
# Makes the demo track: a synthesised 24 s stereo piece, encoded with lame at 128 kbit/s joint
# stereo, 44.1 kHz. The texts beside it are what a wrapped demo player shows:
#   tunpak-pack --mp3 demo.mp3 --scroll-file scroll.txt --info-file info.txt \
#               --link-file link.txt -o tunpak-demo
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/make-demo-signal.py" "$work/demo.wav" 24
lame --quiet --noreplaygain -t -b 128 -m j --resample 44.1 \
    --tt "Tunpak demo" --ta "Tunpak Player" --id3v2-only "$work/demo.wav" "$here/demo.mp3"
ls -l "$here/demo.mp3"
