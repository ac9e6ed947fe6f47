#!/usr/bin/env bash
# What playing costs: the wrapped player playing a 60 s, 44.1 kHz stereo, 128 kbit/s track with
# its window shown (Xvfb), into a real-time PulseAudio null sink behind ALSA's pulse device,
# against `mpg123 -o alsa` playing the same file through the same ALSA set-up in the same run.
# Each program plays the track three times, in turn, so that a passing load on the machine shows
# as a difference between a program's rounds rather than as a difference between the programs.
# Prints CPU share of one core (from 5 s to 55 s of playing) and peak resident memory per round,
# the mean of each program's rounds and their ratio, then the time from start to the first PCM
# bytes written to a device that takes them at once.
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
start_null_audio
export GDK_BACKEND=x11 NO_AT_BRIDGE=1
ticks=$(getconf CLK_TCK)

# $1 label, then the command. Samples CPU from 5 s to 55 s after the start.
measure() {
    local label=$1
    shift
    local pid
    "$@" >"$SESSION_DIR/$label.log" 2>&1 &
    pid=$!
    sleep 5
    kill -0 "$pid" 2>/dev/null || { echo "$label exited before playing" >&2; return 1; }
    # Playing means a stream into the sink.
    if ! pactl list short sink-inputs | grep -q .; then
        echo "$label is not playing into the sink" >&2
        kill "$pid" 2>/dev/null || true
        return 1
    fi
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
    awk -v l="$label" -v c=$((c1 - c0)) -v w=$((w1 - w0)) -v t="$ticks" -v m="$hwm" \
        'BEGIN { printf "%-14s cpu %6.3f %% of one core   peak RSS %6.1f MiB\n",
                 l, 100 * c / t / (w / 1e9), m / 1024 }' | tee -a "$SESSION_DIR/rounds.txt"
}

echo "60 s track, 44.1 kHz stereo 128 kbit/s; CPU sampled over 50 s of playing, three rounds each"
for round in 1 2 3; do
    measure tunpak-player "$SESSION_DIR/bench-player"
    measure mpg123 mpg123 -q -o alsa "$track"
done
awk '{ sum[$1] += $3; n[$1]++ }
     END { a = sum["tunpak-player"] / n["tunpak-player"]; b = sum["mpg123"] / n["mpg123"]
           printf "mean cpu: tunpak-player %.3f %%, mpg123 %.3f %%, ratio %.2f\n", a, b, a / b }' \
    "$SESSION_DIR/rounds.txt"

# Start-up: $1 label, then the command. The default PCM records straight to a file with no pacing,
# so the first bytes land as soon as the program writes them. Median of a few runs, with the
# fastest and the slowest.
startup_runs=5
measure_startup() {
    local label=$1
    shift
    local out=$SESSION_DIR/instant.raw run t0 t1 pid ms times=()
    for run in $(seq 1 "$startup_runs"); do
        rm -f "$out"
        t0=$(date +%s%N)
        "$@" >"$SESSION_DIR/$label-startup.log" 2>&1 &
        pid=$!
        while [ ! -s "$out" ]; do
            kill -0 "$pid" 2>/dev/null || { echo "$label exited before playing" >&2; return 1; }
            sleep 0.001
        done
        t1=$(date +%s%N)
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        ms=$(((t1 - t0) / 1000000))
        times+=("$ms")
        sleep 0.3
    done
    local sorted
    mapfile -t sorted < <(printf '%s\n' "${times[@]}" | sort -n)
    printf "%-14s start to first PCM written %4d ms (median of %d; %d..%d)\n" "$label" \
        "${sorted[$((startup_runs / 2))]}" "$startup_runs" "${sorted[0]}" "${sorted[-1]}"
}

(
    start_instant_recording "$SESSION_DIR/instant.raw"
    measure_startup tunpak-player "$SESSION_DIR/bench-player"
    measure_startup mpg123 mpg123 -q -o alsa "$track"
)
