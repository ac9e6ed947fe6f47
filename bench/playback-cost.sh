#!/usr/bin/env bash
# What playing costs: the wrapped player playing a 60 s, 44.1 kHz stereo, 128 kbit/s track with
# its window shown (Xvfb), into a real-time PulseAudio null sink behind ALSA, against
# `mpg123 -o alsa` playing the same file through the same ALSA set-up in the same run.
# Prints CPU share of one core, peak resident memory and time from start to the first PCM bytes
# written to the device.
# usage: bench/playback-cost.sh [BUILD_DIR]     (default: build)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$src/build}" && pwd)
source "$src/scripts/session-env.sh"
trap 'stop_session; rm -rf "$SESSION_DIR"' EXIT

track=$SESSION_DIR/track60.mp3
python3 "$src/resources/demo/make-demo-signal.py" "$SESSION_DIR/track60.wav" 60
lame --quiet --noreplaygain -t -b 128 -m j --resample 44.1 "$SESSION_DIR/track60.wav" "$track"
"$build/tools/tunpak-pack" --player "$build/ui/tunpak-player" --mp3 "$track" \
    --scroll "Playback cost benchmark" -o "$SESSION_DIR/bench-player"
chmod +x "$SESSION_DIR/bench-player"

start_display
rec=$SESSION_DIR/first-bytes.raw
start_recording_audio "$rec"
export QT_QPA_PLATFORM=xcb
ticks=$(getconf CLK_TCK)

# $1 label, then the command. Samples CPU from 5 s to 55 s of playing.
measure() {
    local label=$1
    shift
    rm -f "$rec"
    local t0 t1 pid
    t0=$(date +%s%N)
    "$@" >"$SESSION_DIR/$label.log" 2>&1 &
    pid=$!
    while [ ! -s "$rec" ]; do
        kill -0 "$pid" 2>/dev/null || { echo "$label exited before playing" >&2; return 1; }
        sleep 0.002
    done
    t1=$(date +%s%N)
    local first_ms=$(((t1 - t0) / 1000000))
    sleep 5
    local c0 w0 c1 w1
    c0=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
    w0=$(date +%s%N)
    sleep 50
    c1=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
    w1=$(date +%s%N)
    local hwm
    hwm=$(awk '/VmHWM/ { print $2 }' "/proc/$pid/status")
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    awk -v l="$label" -v c=$((c1 - c0)) -v w=$((w1 - w0)) -v t="$ticks" -v m="$hwm" -v f="$first_ms" \
        'BEGIN { printf "%-14s cpu %6.3f %% of one core   peak RSS %6.1f MiB   first PCM after %4d ms\n",
                 l, 100 * c / t / (w / 1e9), m / 1024, f }'
}

echo "60 s track, 44.1 kHz stereo 128 kbit/s; CPU sampled over 50 s of playing"
measure tunpak-player "$SESSION_DIR/bench-player"
measure mpg123 mpg123 -q -o alsa "$track"
