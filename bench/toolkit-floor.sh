#!/usr/bin/env bash
# What a GTK 3 player that plays through ALSA costs at the least, beside the player:
# tunpak-bench-toolkit-floor (a bare borderless GTK 3 window repainting a 240x64 area ten times a
# second, and a silent 44.1 kHz stereo stream through ALSA's pulse device, no decoding, no skin,
# no text), then the wrapped player playing a 128 kbit/s track, then mpg123 (-o alsa) for scale,
# each into the same private real-time PulseAudio null sink on a private Xvfb, as bench/peers.sh
# runs them. Per program: CPU (% of one core: the scheduler's run time of all its threads over
# SAMPLE seconds, from 3 s after its stream reached the sink) and RSS, PSS and anonymous memory
# (/proc/PID/smaps_rollup) at the end of the sample; median and range of ROUNDS rounds.
# usage: [ROUNDS=3] [SAMPLE=20] bench/toolkit-floor.sh [BUILD_DIR]   (default: build)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$src/build}" && pwd)
rounds=${ROUNDS:-3}
sample=${SAMPLE:-20}
floor=$build/bench/tunpak-bench-toolkit-floor
[ -x "$floor" ] || { echo "$floor is not built" >&2; exit 1; }
source "$src/scripts/session-env.sh"
trap 'stop_session; rm -rf "$SESSION_DIR"' EXIT

source "$src/bench/bench-player.sh"
make_bench_track $((sample + 20))
wrap_bench_player "Toolkit floor"

start_display
start_null_audio
export GDK_BACKEND=x11 NO_AT_BRIDGE=1

playing() { pactl list sink-inputs 2>/dev/null | grep -q "application.process.id = \"$1\""; }
cpu_nanoseconds() {
    cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%d", s }'
}

# $1 round, $2 label, the command after. Appends "label round cpu rss pss anonymous" to rounds.txt.
measure() {
    local round=$1 label=$2 pid waited=0
    shift 2
    "$@" >"$SESSION_DIR/$label.log" 2>&1 &
    pid=$!
    until playing "$pid"; do
        if ! kill -0 "$pid" 2>/dev/null || [ "$waited" -ge 200 ]; then
            echo "$label did not start playing (see its log)" >&2
            kill "$pid" 2>/dev/null || true
            return 1
        fi
        sleep 0.05
        waited=$((waited + 1))
    done
    sleep 3
    local c0 w0 c1 w1
    c0=$(cpu_nanoseconds "$pid")
    w0=$(date +%s%N)
    sleep "$sample"
    c1=$(cpu_nanoseconds "$pid")
    w1=$(date +%s%N)
    awk -v l="$label" -v r="$round" -v c=$((c1 - c0)) -v w=$((w1 - w0)) \
        '$1 == "Rss:" { s = $2 } $1 == "Pss:" { p = $2 } $1 == "Anonymous:" { a = $2 }
        END { printf "%s %d %.3f %.1f %.1f %.1f\n", l, r, 100 * c / w, s / 1024, p / 1024, a / 1024 }' \
        "/proc/$pid/smaps_rollup" | tee -a "$SESSION_DIR/rounds.txt"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do
        pactl list short sink-inputs 2>/dev/null | grep -q . || break
        sleep 0.05
    done
}

echo "label round cpu% rss pss anonymous (MiB)"
for round in $(seq 1 "$rounds"); do
    measure "$round" toolkit-floor "$floor"
    measure "$round" tunpak-player "$SESSION_DIR/bench-player"
    measure "$round" mpg123 mpg123 -q -o alsa "$track"
done
echo
echo "| program | CPU, % of a core | RSS MiB | PSS MiB | anonymous MiB |"
echo "|---|---|---|---|---|"
for label in toolkit-floor tunpak-player mpg123; do
    awk -v l="$label" '
        $1 == l { n++; for (c = 3; c <= 6; c++) v[c, n] = $c }
        END {
            line = "| " l
            for (c = 3; c <= 6; c++) {
                for (i = 1; i <= n; i++) s[i] = v[c, i]
                for (i = 2; i <= n; i++)
                    for (j = i; j > 1 && s[j - 1] > s[j]; j--) { t = s[j]; s[j] = s[j - 1]; s[j - 1] = t }
                line = line sprintf(" | %s (%s–%s)", s[int((n + 1) / 2)], s[1], s[n])
            }
            print line " |"
        }' "$SESSION_DIR/rounds.txt"
done
