#!/usr/bin/env bash
# tunpak-decode.exe --play under Wine, with ALSA's file plugin as Wine's sound device (through
# Wine's ALSA driver): what reaches the device is the decoded PCM byte for byte, as the Linux
# tunpak-decode decodes it. Tracks of eight fixtures end to end (some ten seconds, so that every
# wave buffer comes back and is refilled several times), at 44.1, 16 and 11.025 kHz, stereo and
# mono. Then without a sound device: the message and exit status 1.
#   play-records.sh LINUX_DECODE WINDOWS_DECODE FIXTURES_DIR WINE_RUN...
set -uo pipefail
linux=$1 windows=$2 fixtures=$3
shift 3
wine_run=("$@")
source "$(dirname "$0")/../../scripts/wine-session.sh"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0

for fixture in l3-m1-44100-js-128-cbr.mp3 l3-m2-16000-mono-32-cbr.mp3 l3-m25-11025-js-32-cbr.mp3; do
    track=$scratch/long-$fixture
    for _ in 1 2 3 4 5 6 7 8; do cat "$fixtures/$fixture"; done >"$track"
    "$linux" "$track" -o - >"$scratch/expected.raw" 2>/dev/null || {
        echo "FAIL $fixture: the Linux decoder refuses the joined track"
        failed=$((failed + 1))
        continue
    }
    rm -f "$scratch/recorded.raw"
    wine_sound_to_file "$scratch" "$scratch/recorded.raw"
    "${wine_run[@]}" "$windows" --play "$track" >"$scratch/play.out" 2>&1
    status=$?
    if [ "$status" != 0 ]; then
        echo "FAIL $fixture: --play exit status $status"
        tr -d '\r' <"$scratch/play.out" | tail -5
        failed=$((failed + 1))
    elif ! cmp -s "$scratch/expected.raw" "$scratch/recorded.raw"; then
        echo "FAIL $fixture: recorded $(stat -c %s "$scratch/recorded.raw" 2>/dev/null || echo no) bytes," \
            "expected $(stat -c %s "$scratch/expected.raw"): $(cmp "$scratch/expected.raw" "$scratch/recorded.raw" 2>&1 | head -1)"
        failed=$((failed + 1))
    elif ! tr -d '\r' <"$scratch/play.out" | grep -qx end; then
        echo "FAIL $fixture: played, but the console player did not say so"
        failed=$((failed + 1))
    else
        echo "ok   $fixture x 8: $(stat -c %s "$scratch/recorded.raw") bytes recorded, the decoded PCM"
    fi
done

wine_sound_none "$scratch"
"${wine_run[@]}" "$windows" --play "$fixtures/l3-m1-44100-js-128-cbr.mp3" >"$scratch/play.out" 2>&1
status=$?
if [ "$status" = 1 ] && grep -q "No audio devices in this system" "$scratch/play.out"; then
    echo "ok   without a sound device: exit status 1, \"No audio devices in this system\""
else
    echo "FAIL without a sound device: exit status $status"
    tr -d '\r' <"$scratch/play.out" | tail -5
    failed=$((failed + 1))
fi
[ "$failed" -eq 0 ]
