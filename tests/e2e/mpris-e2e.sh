#!/usr/bin/env bash
# The player as a desktop sees it, on a private session bus: `tunpak-player FILE` plays FILE and
# shows it on MPRIS (PlaybackStatus, Metadata); PlayPause pauses it; a later start with another
# file hands it over through the bus and exits 0; Next plays it; Quit ends the player.
# usage: tests/e2e/mpris-e2e.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
if [ -z "${TUNPAK_PRIVATE_BUS:-}" ]; then
    exec env TUNPAK_PRIVATE_BUS=1 dbus-run-session -- "$0" "$@"
fi
source "$src/scripts/session-env.sh"
player_pid=
cleanup() {
    [ -n "$player_pid" ] && kill "$player_pid" 2>/dev/null || true
    stop_session
    rm -rf "$SESSION_DIR"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    [ -f "$SESSION_DIR/player.log" ] && sed 's/^/player: /' "$SESSION_DIR/player.log" >&2
    exit 1
}
now_ms() { date +%s%3N; }
wait_until() { # MS COMMAND...
    local end=$(($(now_ms) + $1))
    shift
    until "$@"; do
        [ "$(now_ms)" -lt "$end" ] || return 1
        sleep 0.05
    done
}

start_display
start_null_audio
export GDK_BACKEND=x11 NO_AT_BRIDGE=1

cp "$src/resources/demo/demo.mp3" "$SESSION_DIR/My demo.mp3"
cp "$src/tests/fixtures/l3-m1-44100-js-128-cbr.mp3" "$SESSION_DIR/second.mp3"
cd "$SESSION_DIR"

mpris=(--session --dest org.mpris.MediaPlayer2.tunpak --object-path /org/mpris/MediaPlayer2)
prop() { gdbus call "${mpris[@]}" --method org.freedesktop.DBus.Properties.Get \
    org.mpris.MediaPlayer2.Player "$1" 2>/dev/null; }
call() { gdbus call "${mpris[@]}" --method "org.mpris.MediaPlayer2.Player.$1" >/dev/null; }
status_is() { prop PlaybackStatus | grep -q "'$1'"; }
title_is() { prop Metadata | grep -qF "'xesam:title': <'$1'>"; }

# A relative name, as a file manager's "open with" or a shell gives it.
"$build/ui/tunpak-player" "My demo.mp3" >"$SESSION_DIR/player.log" 2>&1 &
player_pid=$!
wait_until 10000 status_is Playing || fail "PlaybackStatus never became Playing: $(prop PlaybackStatus)"
title_is "My demo.mp3" || fail "Metadata: $(prop Metadata)"
prop Metadata | grep -qF "'xesam:url': <'file://$SESSION_DIR/My%20demo.mp3'>" ||
    fail "Metadata has no file URL: $(prop Metadata)"
echo "playing, on the bus: $(prop Metadata)"

call PlayPause
wait_until 5000 status_is Paused || fail "PlayPause did not pause: $(prop PlaybackStatus)"
echo "PlayPause: Paused"

# A later start with a file hands it over and ends.
"$build/ui/tunpak-player" second.mp3 >"$SESSION_DIR/second.log" 2>&1 ||
    fail "the second start exited with $?: $(cat "$SESSION_DIR/second.log")"
prop CanGoNext | grep -q true || fail "the handed-over file is not next: $(prop CanGoNext)"
call Next
wait_until 5000 title_is second.mp3 || fail "Next did not take the second file: $(prop Metadata)"
echo "handed over and taken by Next: $(prop Metadata)"

gdbus call "${mpris[@]}" --method org.mpris.MediaPlayer2.Quit >/dev/null
player_gone() { ! kill -0 "$player_pid" 2>/dev/null; }
wait_until 5000 player_gone || fail "the player still runs 5 s after Quit"
status=0
wait "$player_pid" || status=$?
player_pid=
[ "$status" -eq 0 ] || fail "the player exited with status $status"
echo "PASS"
