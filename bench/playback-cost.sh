#!/usr/bin/env bash
# What playing costs: the wrapped player playing a 60 s, 44.1 kHz stereo, 128 kbit/s track with
# its window shown (Xvfb), into a real-time PulseAudio null sink behind ALSA's pulse device,
# against `mpg123 -o alsa` playing the same file through the same ALSA set-up in the same run.
# Each program plays the track three times (ROUNDS=N for more), in turn, so that a passing load
# on the machine shows as a difference between a program's rounds rather than as a difference
# between the programs.
# Prints CPU share of one core (from 5 s to 55 s of playing) and peak resident memory per round,
# each program's median with its range and the ratio of the medians, then the time from start to
# the first PCM bytes written to a device that takes them at once (and, for the player, to its
# window shown).
# usage: [ROUNDS=N] bench/playback-cost.sh [BUILD_DIR] [--start-only]     (default: build)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
start_only=false
build_arg=
for argument in "$@"; do
    case $argument in
    --start-only) start_only=true ;;
    *) build_arg=$argument ;;
    esac
done
build=$(cd "${build_arg:-$src/build}" && pwd)
source "$src/scripts/session-env.sh"
trap 'stop_session; rm -rf "$SESSION_DIR"' EXIT

source "$src/bench/bench-player.sh"
make_bench_track 60
wrap_bench_player "Playback cost benchmark"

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

if ! $start_only; then
    # This machine's cost of a wake-up swings by several times between minutes (a virtual
    # machine's interrupt handling), so more rounds give a steadier median: ROUNDS=N.
    rounds=${ROUNDS:-3}
    echo "60 s track, 44.1 kHz stereo 128 kbit/s; CPU sampled over 50 s of playing, $rounds rounds each"
    for round in $(seq 1 "$rounds"); do
        measure tunpak-player "$SESSION_DIR/bench-player"
        measure mpg123 mpg123 -q -o alsa "$track"
    done
    # Per program: the median round and the range, for CPU and for peak memory.
    for label in tunpak-player mpg123; do
        cpu=$(awk -v l="$label" '$1 == l { print $3 }' "$SESSION_DIR/rounds.txt" | sort -n)
        rss=$(awk -v l="$label" '$1 == l { print $10 }' "$SESSION_DIR/rounds.txt" | sort -n)
        median_range() { awk '{ v[NR] = $1 } END { printf "%s %s %s", v[int((NR + 1) / 2)], v[1], v[NR] }'; }
        read -r cm c0 c1 <<<"$(median_range <<<"$cpu")"
        read -r rm r0 r1 <<<"$(median_range <<<"$rss")"
        printf "%-14s median cpu %s %% (%s..%s)   median peak RSS %s MiB (%s..%s)\n" \
            "$label" "$cm" "$c0" "$c1" "$rm" "$r0" "$r1"
    done | tee "$SESSION_DIR/medians.txt"
    awk '{ cpu[$1] = $4; rss[$1] = $10 } END {
        printf "ratio of medians, tunpak-player / mpg123: cpu %.2f, peak RSS %.1f\n",
            cpu["tunpak-player"] / cpu["mpg123"], rss["tunpak-player"] / rss["mpg123"] }' \
        "$SESSION_DIR/medians.txt"
fi

# Start-up: $1 label, $2 the window class ("-" for none), then the command. The default PCM
# records straight to a file with no pacing, so the first bytes land as soon as the program
# writes them. Median of a few runs, with the fastest and the slowest.
startup_runs=5
measure_startup() {
    local label=$1 window_class=$2
    shift 2
    local run sound=() window=()
    for run in $(seq 1 "$startup_runs"); do
        local times
        times=$(python3 "$src/bench/start-timer.py" "$SESSION_DIR/instant.raw" "$window_class" "$@")
        sound+=("${times% *}")
        window+=("${times#* }")
        sleep 0.3
    done
    summary() {
        printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END {
            if (v[1] == "-") { print "-"; exit }
            printf "%5.1f ms (median of %d; %.1f..%.1f)", v[int((NR + 1) / 2)], NR, v[1], v[NR] }'
    }
    printf "%-14s start to first PCM written %s\n" "$label" "$(summary "${sound[@]}")"
    if [ "$window_class" != - ]; then
        printf "%-14s start to window shown      %s\n" "$label" "$(summary "${window[@]}")"
    fi
}

(
    start_instant_recording "$SESSION_DIR/instant.raw"
    measure_startup tunpak-player "Tunpak Player" "$SESSION_DIR/bench-player"
    measure_startup mpg123 - mpg123 -q -o alsa "$track"
)
