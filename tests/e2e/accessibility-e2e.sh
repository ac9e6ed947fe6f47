#!/usr/bin/env bash
# The player as assistive technology sees it: at-spi2-core's bus launcher on a private session
# bus, the player with GTK's accessibility bridge on, and an AT-SPI client (atspi_check.py, on
# pyatspi) that reads the tree, clicks Play, seeks and sets the volume through AT-SPI alone while
# ALSA records what the player writes, reads the title and walks the focus with Tab. A player
# started with the bridge off stays off the accessibility bus and plays as before.
# usage: tests/e2e/accessibility-e2e.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
if [ -z "${TUNPAK_PRIVATE_BUS:-}" ]; then
    exec env TUNPAK_PRIVATE_BUS=1 dbus-run-session -- "$0" "$@"
fi
source "$src/scripts/session-env.sh"
source "$src/scripts/await.sh"
launcher=/usr/libexec/at-spi-bus-launcher
client="/usr/bin/python3 $src/tests/e2e/atspi_check.py"
player_pid= launcher_pid=
cleanup() {
    [ -n "$player_pid" ] && kill "$player_pid" 2>/dev/null || true
    [ -n "$launcher_pid" ] && kill "$launcher_pid" 2>/dev/null || true
    stop_session
    rm -rf "$SESSION_DIR"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    [ -f "$SESSION_DIR/player.log" ] && sed 's/^/player: /' "$SESSION_DIR/player.log" >&2
    exit 1
}

[ -x "$launcher" ] || fail "$launcher is missing (at-spi2-core)"
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || fail "pyatspi is missing (python3-pyatspi)"

start_display
rec=$SESSION_DIR/recorded.raw
start_recording_audio "$rec"
export GDK_BACKEND=x11
unset WAYLAND_DISPLAY

# The accessibility bus, announced on the private session bus (org.a11y.Bus) and on the display.
"$launcher" --launch-immediately >"$SESSION_DIR/at-spi.log" 2>&1 &
launcher_pid=$!
# Asked without activation, so that the bus is the launcher's started here.
a11y_bus() {
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner org.a11y.Bus 2>/dev/null | grep -q true
}
wait_until 10000 a11y_bus || fail "the accessibility bus did not start"

track=$SESSION_DIR/demo.mp3
cp "$src/resources/demo/demo.mp3" "$track"
"$build/tools/tunpak-decode" "$track" -o - >"$SESSION_DIR/demo.pcm" 2>/dev/null
"$build/tests/e2e/tunpak-control-centre" --table >"$SESSION_DIR/layout.txt"

find_window() {
    wid=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ]
}

# The bridge on: GTK 3 loads it itself unless NO_AT_BRIDGE is set.
env -u NO_AT_BRIDGE "$build/ui/tunpak-player" "$track" >"$SESSION_DIR/player.log" 2>&1 &
player_pid=$!
wait_until 10000 find_window "$player_pid" || fail "no player window appeared"
wait_until 10000 recorded_more_than 0 || fail "the player plays nothing"
$client "$player_pid" "$SESSION_DIR/layout.txt" "$rec" "$SESSION_DIR/demo.pcm" "$wid" ||
    fail "the AT-SPI client's checks"
kill "$player_pid"
wait "$player_pid" || true
player_pid=

# The bridge off: not on the accessibility bus, and it plays.
rm -f "$rec"
NO_AT_BRIDGE=1 "$build/ui/tunpak-player" "$track" >"$SESSION_DIR/player.log" 2>&1 &
player_pid=$!
wait_until 10000 find_window "$player_pid" || fail "no player window appeared with the bridge off"
wait_until 10000 recorded_more_than 176400 || fail "the player without the bridge plays nothing"
$client --absent "$player_pid" || fail "the player with the bridge off"
echo "PASS"
