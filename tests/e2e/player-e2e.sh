#!/usr/bin/env bash
# End to end: the wrapped demo player in a real X server (Xvfb, Qt's xcb platform) playing through
# ALSA into a real-time sink that records every byte the player writes.
# usage: player-e2e.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
here=$src/tests/e2e
check="python3 $here/pcm_check.py"

source "$src/scripts/session-env.sh"
player_pid=
cleanup() {
    [ -n "$player_pid" ] && kill "$player_pid" 2>/dev/null
    stop_session
    if [ "${KEEP_SESSION:-0}" = 1 ]; then echo "session kept in $SESSION_DIR"; else rm -rf "$SESSION_DIR"; fi
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
size() { stat -c %s "$rec" 2>/dev/null || echo 0; }
# Waits (at most 10 s: a sink that was just opened takes a moment to start) until the recording
# holds more than $1 bytes.
wait_for_size() {
    for _ in $(seq 1 100); do
        [ "$(size)" -gt "$1" ] && return 0
        sleep 0.1
    done
    return 1
}
# One second of the demo's PCM: 44.1 kHz, 16-bit stereo.
second=176400

start_display
rec=$SESSION_DIR/recorded.raw
start_recording_audio "$rec"
export QT_QPA_PLATFORM=xcb

pack=$build/tools/tunpak-pack
decode=$build/tools/tunpak-decode
demo=$src/resources/demo/demo.mp3
other=$src/tests/fixtures/l3-m1-44100-js-128-cbr.mp3
"$pack" --player "$build/ui/tunpak-player" --mp3 "$demo" --scroll "End-to-end run" \
    --info "Demo track" --link "README.md" -o "$SESSION_DIR/demo-player"
"$pack" --player "$build/ui/tunpak-player" --mp3 "$other" --scroll "Second file" \
    --info "Second" --link "README.md" -o "$SESSION_DIR/second-player"
chmod +x "$SESSION_DIR/demo-player" "$SESSION_DIR/second-player"
"$decode" "$demo" -o - >"$SESSION_DIR/demo.pcm" 2>/dev/null
"$decode" "$other" -o - >"$SESSION_DIR/second.pcm" 2>/dev/null

"$SESSION_DIR/demo-player" >"$SESSION_DIR/player.log" 2>&1 &
player_pid=$!

wid=
for _ in $(seq 1 100); do
    wid=$(xdotool search --onlyvisible --class "Tunpak" 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ] && break
    sleep 0.1
done
[ -n "$wid" ] || fail "no window of class Tunpak appeared"
geometry=$(xdotool getwindowgeometry "$wid")
echo "$geometry" | grep -q "Geometry: 256x128" || fail "window geometry: $geometry"
echo "window $wid: $(echo "$geometry" | tr '\n' ' ')"

click() { # x y, in window pixels
    xdotool mousemove --window "$wid" "$1" "$2" click 1
}

# The skin is drawn: the window shows many colours, not an empty surface.
sleep 1.5
import -window "$wid" "$SESSION_DIR/window.png"
colours=$(convert "$SESSION_DIR/window.png" -format %k info:)
[ "$colours" -ge 16 ] || fail "window shows only $colours colours"
echo "screenshot: $colours colours"

# It plays its own music at once, byte for byte.
wait_for_size "$second" || fail "nothing recorded after start ($(size) bytes)"
$check "$rec" 0 end "$SESSION_DIR/demo.pcm" 0 || fail "recording differs from the decoded demo"

# Pause (46,107 20x14): the recording stops growing.
click 56 114
sleep 0.7
paused_at=$(size)
sleep 1.5
grown=$(($(size) - paused_at))
[ "$grown" -lt $((second / 4)) ] || fail "recording grew by $grown bytes while paused"
echo "paused: grew $grown bytes in 1.5 s"

# Play (26,107): resumes where it paused, losing nothing.
click 36 114
wait_for_size $((paused_at + second)) || fail "no sound after resuming"
$check "$rec" 0 end "$SESSION_DIR/demo.pcm" 0 || fail "pause and resume lost or repeated audio"

# Stop (66,107): silence; Play again starts the track from its beginning.
click 76 114
sleep 0.7
stopped_at=$(size)
sleep 1.0
[ $(($(size) - stopped_at)) -lt $((second / 4)) ] || fail "recording grew while stopped"
click 36 114
wait_for_size $((stopped_at + second)) || fail "no sound after Play following Stop"
$check "$rec" "$stopped_at" end "$SESSION_DIR/demo.pcm" 0 || fail "Play after Stop did not restart the track"

# A second start hands its own path to the running player and exits 0.
"$SESSION_DIR/second-player" >"$SESSION_DIR/second.log" 2>&1 ||
    fail "second instance exited with $?"
sleep 1

# Next (86,107): the handed-over file plays (a quarter of a second into it is found after the
# click, whatever the sink still held of the demo).
next_at=$(size)
click 96 114
wait_for_size $((next_at + second)) || fail "no sound after Next"
$check --contains "$rec" "$next_at" "$SESSION_DIR/second.pcm" $((second / 4)) ||
    fail "after Next the recording does not hold the second file's audio"

# Exit (243,3 10x10): the process ends cleanly.
click 248 8
for _ in $(seq 1 50); do
    kill -0 "$player_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$player_pid" 2>/dev/null; then fail "player still running 5 s after Exit"; fi
status=0
wait "$player_pid" || status=$?
player_pid=
[ "$status" -eq 0 ] || fail "player exited with status $status"
echo "PASS"
