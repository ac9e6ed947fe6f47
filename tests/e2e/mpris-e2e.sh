#!/usr/bin/env bash
# The player as a desktop sees it, on a private session bus: `tunpak-player FILE` plays FILE and
# shows it on MPRIS (PlaybackStatus, Metadata from its tags); PlayPause pauses it; a later start
# with another file hands it over through the bus and exits 0; Next plays it (a file without tags
# is shown by its name); a tagged file with a cover is shown by playerctl, a real MPRIS client,
# with its artist, title, album and the cover in a file of exactly the picture's bytes, which goes
# when the track is no longer current; Quit ends the player.
# usage: tests/e2e/mpris-e2e.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
if [ -z "${TUNPAK_PRIVATE_BUS:-}" ]; then
    exec env TUNPAK_PRIVATE_BUS=1 dbus-run-session -- "$0" "$@"
fi
source "$src/scripts/session-env.sh"
source "$src/scripts/await.sh"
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

start_display
start_null_audio
export GDK_BACKEND=x11 NO_AT_BRIDGE=1

cp "$src/resources/demo/demo.mp3" "$SESSION_DIR/My demo.mp3"
cp "$src/tests/fixtures/l3-m1-44100-js-128-cbr.mp3" "$SESSION_DIR/second.mp3"
cp "$src/tests/fixtures/tag-v23-unsync-ext.mp3" "$SESSION_DIR/tagged.mp3"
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
# The demo's ID3v2 tag names it.
title_is "Tunpak demo" || fail "Metadata: $(prop Metadata)"
prop Metadata | grep -qF "'xesam:artist': <['Tunpak Player']>" ||
    fail "Metadata has no artist: $(prop Metadata)"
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

# A tagged file with a cover, as playerctl shows it.
"$build/ui/tunpak-player" tagged.mp3 >"$SESSION_DIR/third.log" 2>&1 ||
    fail "the third start exited with $?: $(cat "$SESSION_DIR/third.log")"
meta() { playerctl --player=tunpak metadata "$1" 2>/dev/null; }
# The second track may have run into it already: Next only while there is one.
if prop CanGoNext | grep -q true; then
    call Next
fi
tagged_shown() { [ "$(meta title)" = "Ünsynced ♪" ]; }
wait_until 5000 tagged_shown || fail "playerctl does not show the tagged track: $(playerctl --player=tunpak metadata 2>&1)"
[ "$(meta artist)" = "Ärtist" ] || fail "artist: '$(meta artist)'"
[ "$(meta album)" = "Album 2.3" ] || fail "album: '$(meta album)'"
art_url=$(meta mpris:artUrl)
art=$(python3 -c 'import sys, urllib.parse as u; p = u.urlparse(sys.argv[1]); print(u.unquote(p.path) if p.scheme == "file" else "")' "$art_url")
[ -n "$art" ] || fail "mpris:artUrl is no file URL: '$art_url'"
case "$art" in
"$XDG_RUNTIME_DIR"/tunpak-player/*) ;;
*) fail "the cover is not in the runtime folder: $art" ;;
esac
[ "$(stat -c %a "$XDG_RUNTIME_DIR/tunpak-player")" = 700 ] || fail "the cover's folder is not private"
cmp -s "$art" "$src/tests/fixtures/tag-cover.png" || fail "the cover file differs from the embedded picture"
echo "playerctl: $(meta artist) - $(meta title) ($(meta album)), cover $art_url"

# Back to a track without a cover: the file goes.
call Previous
wait_until 5000 title_is second.mp3 || fail "Previous did not take the second file: $(prop Metadata)"
art_gone() { [ ! -e "$art" ]; }
wait_until 2000 art_gone || fail "the cover file stays after its track: $art"
prop Metadata | grep -qF "mpris:artUrl" && fail "a track without a cover has an artUrl: $(prop Metadata)"
echo "Previous: the cover file is gone"

# Ends with the player: the last cover goes too.
call Next
wait_until 5000 tagged_shown || fail "Next did not take the tagged file again"
art=$(python3 -c 'import sys, urllib.parse as u; print(u.unquote(u.urlparse(sys.argv[1]).path))' "$(meta mpris:artUrl)")
[ -f "$art" ] || fail "no cover file for the tagged track again: $art"
gdbus call "${mpris[@]}" --method org.mpris.MediaPlayer2.Quit >/dev/null
player_gone() { ! kill -0 "$player_pid" 2>/dev/null; }
wait_until 5000 player_gone || fail "the player still runs 5 s after Quit"
status=0
wait "$player_pid" || status=$?
player_pid=
[ "$status" -eq 0 ] || fail "the player exited with status $status"
[ ! -e "$art" ] || fail "the cover file stays after the player: $art"
echo "PASS"
