#!/usr/bin/env bash
# End to end: the wrapped demo player in a real X server (Xvfb, GTK on X11) playing through
# ALSA into a real-time sink that records every byte the player writes.
# usage: player-e2e.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
here=$src/tests/e2e
check="python3 $here/pcm_check.py"
centre=$build/tests/e2e/tunpak-control-centre

source "$src/scripts/session-env.sh"
source "$src/scripts/await.sh"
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
# Watches the recording for MS milliseconds; false as soon as it has grown by BYTES or more.
# Sets `grown`.
stays_still_for() { # MS BYTES
    local from end
    from=$(size) end=$(($(now_ms) + $1))
    while [ "$(now_ms)" -lt "$end" ]; do
        grown=$(($(size) - from))
        [ "$grown" -lt "$2" ] || return 1
        sleep 0.05
    done
    grown=$(($(size) - from))
    [ "$grown" -lt "$2" ]
}
# One second of the demo's PCM: 44.1 kHz, 16-bit stereo.
second=176400

start_display
rec=$SESSION_DIR/recorded.raw
start_recording_audio "$rec"
export GDK_BACKEND=x11 NO_AT_BRIDGE=1

pack=$build/tools/tunpak-pack
decode=$build/tools/tunpak-decode
demo=$src/resources/demo/demo.mp3
other=$src/tests/fixtures/l3-m1-44100-js-128-cbr.mp3
"$pack" --player "$build/ui/tunpak-player" --mp3 "$demo" --scroll "End-to-end run" \
    --info "Demo track" --link "https://www.debian.org" -o "$SESSION_DIR/demo-player"
"$pack" --player "$build/ui/tunpak-player" --mp3 "$other" --scroll "Second file" \
    --info "Second" --link "https://www.debian.org" -o "$SESSION_DIR/second-player"
chmod +x "$SESSION_DIR/demo-player" "$SESSION_DIR/second-player"
"$decode" "$demo" -o - >"$SESSION_DIR/demo.pcm" 2>/dev/null
"$decode" "$other" -o - >"$SESSION_DIR/second.pcm" 2>/dev/null
# The window as the player shows it, stopped at the start of its track.
"$pack" --preview "$SESSION_DIR/demo-player" -o "$SESSION_DIR/demo-window.png"
convert "$SESSION_DIR/demo-window.png" -depth 8 "$SESSION_DIR/demo-window.ppm"

"$SESSION_DIR/demo-player" >"$SESSION_DIR/player.log" 2>&1 &
player_pid=$!

find_window() {
    wid=$(xdotool search --onlyvisible --class "Tunpak" 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ]
}
wait_until 10000 find_window || fail "no window of class Tunpak appeared"
geometry=$(xdotool getwindowgeometry "$wid")
echo "$geometry" | grep -q "Geometry: 256x128" || fail "window geometry: $geometry"
echo "window $wid: $(echo "$geometry" | tr '\n' ' ')"

# Clicks the control with this text (its tooltip), at the centre the skin's layout gives it.
click() { # TEXT
    local x y
    read -r x y < <("$centre" "$1") || fail "no control \"$1\""
    xdotool mousemove --window "$wid" "$x" "$y" click 1
}

# The skin is drawn: the window shows many colours, not an empty surface.
skin_drawn() {
    import -window "$wid" "$SESSION_DIR/window.png" 2>/dev/null &&
        colours=$(convert "$SESSION_DIR/window.png" -format %k info:) && [ "$colours" -ge 16 ]
}
colours=0
wait_until 10000 skin_drawn || fail "window shows only $colours colours"
echo "screenshot: $colours colours"

# It plays its own music at once, byte for byte. A sink that was just opened takes a moment to
# start, hence the long deadlines for sound to arrive.
wait_until 10000 recorded_more_than "$second" || fail "nothing recorded after start ($(size) bytes)"
$check "$rec" 0 end "$SESSION_DIR/demo.pcm" 0 || fail "recording differs from the decoded demo"

# Pause: the recording stops growing and stays still.
click Pause
wait_still || fail "the recording kept growing after Pause"
paused_at=$(size)
stays_still_for 1500 $((second / 4)) || fail "recording grew by $grown bytes while paused"
echo "paused: grew $grown bytes in 1.5 s"

# Play: resumes where it paused, losing nothing.
click Play
wait_until 10000 recorded_more_than $((paused_at + second)) || fail "no sound after resuming"
$check "$rec" 0 end "$SESSION_DIR/demo.pcm" 0 || fail "pause and resume lost or repeated audio"

# Stop: silence; Play again starts the track from its beginning.
click Stop
wait_still || fail "the recording kept growing after Stop"
stopped_at=$(size)
stays_still_for 1000 $((second / 4)) || fail "recording grew by $grown bytes while stopped"
# Stopped, the window shows what the packer's preview shows, pixel for pixel but the title (it
# scrolls on): the ticks' pictures, bars falling and the time back at the start, reached the X
# window. The pointer leaves the window first, so that no tooltip covers it.
read -r title_x title_y title_w title_h < <("$centre" --area title)
xdotool mousemove 0 0
window_equals_preview() {
    import -window "$wid" "$SESSION_DIR/now.png" 2>/dev/null &&
        convert "$SESSION_DIR/now.png" -depth 8 "$SESSION_DIR/now.ppm" &&
        python3 "$src/tests/wayland/window_picture.py" find "$SESSION_DIR/now.ppm" \
            "$SESSION_DIR/demo-window.ppm" 1 "$title_x,$title_y,$title_w,$title_h" >/dev/null
}
wait_until 5000 window_equals_preview ||
    fail "stopped, the window differs from the preview (see $SESSION_DIR/now.png)"
echo "stopped: the window equals the preview"
click Play
wait_until 10000 recorded_more_than $((stopped_at + second)) || fail "no sound after Play following Stop"
$check "$rec" "$stopped_at" end "$SESSION_DIR/demo.pcm" 0 || fail "Play after Stop did not restart the track"

# A second start hands its own path to the running player and exits 0. It exits only after the
# running player has answered, which it does once the path is in its play list.
"$SESSION_DIR/second-player" >"$SESSION_DIR/second.log" 2>&1 ||
    fail "second instance exited with $?"

# Next: the handed-over file plays (a quarter of a second into it is found after the click,
# whatever the sink still held of the demo).
next_at=$(size)
click Next
second_file_heard() {
    $check --contains "$rec" "$next_at" "$SESSION_DIR/second.pcm" $((second / 4)) >/dev/null
}
wait_until 10000 second_file_heard ||
    fail "after Next the recording does not hold the second file's audio"
$check --contains "$rec" "$next_at" "$SESSION_DIR/second.pcm" $((second / 4))

# Exit: the process ends cleanly.
click "Exit Tunpak"
player_gone() { ! kill -0 "$player_pid" 2>/dev/null; }
wait_until 5000 player_gone || fail "player still running 5 s after Exit"
status=0
wait "$player_pid" || status=$?
player_pid=
[ "$status" -eq 0 ] || fail "player exited with status $status"
echo "PASS"
