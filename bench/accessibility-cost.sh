#!/usr/bin/env bash
# What GTK's accessibility bridge costs while the player plays: the wrapped player playing a 60 s
# track with its window shown (Xvfb) into a real-time null sink, once with the bridge off
# (NO_AT_BRIDGE=1) and once with it on and an AT-SPI client (bench/atspi-listener.py) that has
# read the window's tree and listens to every object event, on at-spi2-core's bus on a private
# session bus. Rounds alternate (ROUNDS=N, default 3). Prints the player's CPU share of one core
# from 5 s to 55 s per round, each setting's median with its range, and the ratio of the medians.
# usage: [ROUNDS=N] bench/accessibility-cost.sh [BUILD_DIR]     (default: build)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$src/build}" && pwd)
if [ -z "${TUNPAK_PRIVATE_BUS:-}" ]; then
    exec env TUNPAK_PRIVATE_BUS=1 dbus-run-session -- "$0" "$@"
fi
source "$src/scripts/session-env.sh"
launcher_pid=
trap '[ -n "$launcher_pid" ] && kill "$launcher_pid" 2>/dev/null; stop_session; rm -rf "$SESSION_DIR"' EXIT

source "$src/bench/bench-player.sh"
make_bench_track 60
wrap_bench_player "Accessibility cost benchmark"

start_display
start_null_audio
export GDK_BACKEND=x11
unset WAYLAND_DISPLAY
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$SESSION_DIR/at-spi.log" 2>&1 &
launcher_pid=$!
for _ in $(seq 1 200); do
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner org.a11y.Bus 2>/dev/null | grep -q true && break
    sleep 0.05
done
ticks=$(getconf CLK_TCK)

# $1 label: "bridge-off" or "bridge-on". Samples the player's CPU from 5 s to 55 s after start.
measure() {
    local label=$1 pid client=
    if [ "$label" = bridge-off ]; then
        NO_AT_BRIDGE=1 "$SESSION_DIR/bench-player" >"$SESSION_DIR/$label.log" 2>&1 &
        pid=$!
    else
        env -u NO_AT_BRIDGE "$SESSION_DIR/bench-player" >"$SESSION_DIR/$label.log" 2>&1 &
        pid=$!
        /usr/bin/python3 "$src/bench/atspi-listener.py" "$pid" >"$SESSION_DIR/client.log" 2>&1 &
        client=$!
    fi
    sleep 5
    kill -0 "$pid" 2>/dev/null || { echo "$label: the player exited before playing" >&2; return 1; }
    pactl list short sink-inputs | grep -q . || { echo "$label: nothing plays into the sink" >&2; return 1; }
    local c0 w0 c1 w1
    c0=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
    w0=$(date +%s%N)
    sleep 50
    c1=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
    w1=$(date +%s%N)
    local events=""
    if [ -n "$client" ]; then
        kill "$client"
        wait "$client" || true
        events=" ($(cat "$SESSION_DIR/client.log"))"
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    awk -v l="$label" -v c=$((c1 - c0)) -v w=$((w1 - w0)) -v t="$ticks" -v e="$events" \
        'BEGIN { printf "%-11s cpu %6.3f %% of one core%s\n", l, 100 * c / t / (w / 1e9), e }' |
        tee -a "$SESSION_DIR/rounds.txt"
}

rounds=${ROUNDS:-3}
echo "60 s track with the window shown; player CPU over 50 s of playing, $rounds rounds each"
for round in $(seq 1 "$rounds"); do
    measure bridge-off
    measure bridge-on
done
for label in bridge-off bridge-on; do
    awk -v l="$label" '$1 == l { print $3 }' "$SESSION_DIR/rounds.txt" | sort -n |
        awk -v l="$label" '{ v[NR] = $1 } END {
            printf "%-11s median cpu %s %% (%s..%s)\n", l, v[int((NR + 1) / 2)], v[1], v[NR] }'
done | tee "$SESSION_DIR/medians.txt"
awk '{ cpu[$1] = $4 } END { printf "ratio of medians, bridge-on / bridge-off: cpu %.2f\n",
    cpu["bridge-on"] / cpu["bridge-off"] }' "$SESSION_DIR/medians.txt"
