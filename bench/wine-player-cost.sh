#!/usr/bin/env bash
# What playing costs on both platforms: the wrapped player (window shown) on Linux, and the
# wrapped Windows player (tunpak-player.exe with the same track) under Wine, each playing the same
# 128 kbit/s, 44.1 kHz stereo track into one private real-time PulseAudio null sink through ALSA
# (Wine's ALSA driver for the Windows one), on a private Xvfb. The programs take turns per round.
# Per program: the median and range over the rounds of CPU (% of one core: the scheduler's run
# time of all its threads over SAMPLE seconds of playing; for Wine that of the wineserver too,
# which serves the program's every window and sound call), RSS and anonymous memory (the
# program's own, /proc/PID/smaps_rollup: under Wine what Windows would count as its private
# bytes, plus Wine's own libraries' data), and the wineserver's RSS beside it.
# Figures only: Wine's own cost is part of them.
# usage: [ROUNDS=3] [SAMPLE=30] bench/wine-player-cost.sh [BUILD_DIR] [WINDOWS_BUILD_DIR]
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$src/build}" && pwd)
windows_build=$(cd "${2:-$src/build-windows}" && pwd)
rounds=${ROUNDS:-3}
sample=${SAMPLE:-30}
exe=$windows_build/ui/win32/tunpak-player.exe
[ -x "$build/ui/tunpak-player" ] || { echo "build the player first ($build/ui/tunpak-player)" >&2; exit 1; }
[ -f "$exe" ] || { echo "build the Windows player first ($exe)" >&2; exit 1; }

source "$src/scripts/session-env.sh"
source "$src/scripts/wine-session.sh"
trap 'stop_wine; stop_session; rm -rf "$SESSION_DIR"' EXIT

seconds=$((sample + 20))
source "$src/bench/bench-player.sh"
make_bench_track "$seconds"
wrap_bench_player "Platform benchmark"
wrap_bench_player "Platform benchmark" "$exe" "$SESSION_DIR/bench-player.exe"

start_display
start_null_audio
export GDK_BACKEND=x11 NO_AT_BRIDGE=1
use_wine_prefix "$windows_build/wine-prefix"
start_wineserver
wine=$(wine_program)
wineserver_pid() { pgrep -f -n "wineserver" || true; }

cpu_nanoseconds() {
    cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%d", s }'
}
# The process that runs the .exe (Wine's loader becomes it), newest first.
exe_pid() { pgrep -f -n "bench-player.exe" || true; }
sink_busy() { pactl list short sink-inputs 2>/dev/null | grep -q .; }

# $1 round, $2 label. Appends "label round cpu rss anonymous server_rss" to rounds.txt.
measure() {
    local round=$1 label=$2 pid= launcher server=
    if [ "$label" = linux ]; then
        "$SESSION_DIR/bench-player" >"$SESSION_DIR/$label.log" 2>&1 &
        pid=$!
    else
        "$wine" "$SESSION_DIR/bench-player.exe" >"$SESSION_DIR/$label.log" 2>&1 &
    fi
    launcher=$!
    local waited=0
    until sink_busy && { [ -n "$pid" ] || pid=$(exe_pid); [ -n "$pid" ]; }; do
        if [ "$waited" -ge 400 ]; then
            echo "$label did not start playing into the sink (see $SESSION_DIR/$label.log)" >&2
            return 1
        fi
        sleep 0.05
        waited=$((waited + 1))
    done
    sleep 3 # the start (window, first buffers) is not playing
    if [ "$label" = wine ]; then server=$(wineserver_pid); fi
    local c0 s0=0 w0 c1 s1=0 w1
    c0=$(cpu_nanoseconds "$pid")
    if [ -n "$server" ]; then s0=$(cpu_nanoseconds "$server"); fi
    w0=$(date +%s%N)
    sleep "$sample"
    c1=$(cpu_nanoseconds "$pid")
    if [ -n "$server" ]; then s1=$(cpu_nanoseconds "$server"); fi
    w1=$(date +%s%N)
    sink_busy || echo "warning: $label stopped playing during the sample" >&2
    local memory server_rss=0
    memory=$(awk '$1 == "Rss:" { r = $2 } $1 == "Anonymous:" { a = $2 }
                  END { printf "%.1f %.1f", r / 1024, a / 1024 }' "/proc/$pid/smaps_rollup")
    [ -z "$server" ] || server_rss=$(awk '$1 == "Rss:" { printf "%.1f", $2 / 1024 }' "/proc/$server/smaps_rollup")
    kill "$pid" 2>/dev/null || true
    wait "$launcher" 2>/dev/null || true
    for _ in $(seq 1 100); do
        sink_busy || break
        sleep 0.05
    done
    awk -v l="$label" -v r="$round" -v c=$((c1 - c0 + s1 - s0)) -v w=$((w1 - w0)) \
        -v m="$memory" -v s="$server_rss" \
        'BEGIN { printf "%s %d %.3f %s %s\n", l, r, 100 * c / w, m, s }' |
        tee -a "$SESSION_DIR/rounds.txt"
}

echo "${seconds} s track, 44.1 kHz stereo 128 kbit/s; CPU over ${sample} s of playing; $rounds rounds"
echo "label round cpu% rss anonymous wineserver_rss"
for round in $(seq 1 "$rounds"); do
    for label in linux wine; do
        measure "$round" "$label" || true
    done
done

echo
echo "| build | CPU, % of a core | RSS MiB | anonymous MiB | wineserver RSS MiB |"
echo "|---|---|---|---|---|"
for label in linux wine; do
    row="| $label"
    for column in 3 4 5 6; do
        row+=" | $(awk -v l="$label" -v c="$column" '$1 == l { print $c }' "$SESSION_DIR/rounds.txt" |
            sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) { print "-"; exit }
                           printf "%s (%s–%s)", v[int((NR + 1) / 2)], v[1], v[NR] }')"
    done
    echo "$row |"
done
