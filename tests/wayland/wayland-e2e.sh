#!/usr/bin/env bash
# End to end on Wayland: the wrapped demo player as a native Wayland client of weston (inside the
# private Xvfb, without XWayland), playing through ALSA into a real-time sink that records every
# byte it writes. xdotool drives weston's pointer and keyboard; what the window shows is read
# back from weston's output and compared with the packer's preview of the same file.
# usage: wayland-e2e.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
check="python3 $src/tests/e2e/pcm_check.py"
picture="python3 $src/tests/wayland/window_picture.py"
centre=$build/tests/e2e/tunpak-control-centre

source "$src/scripts/session-env.sh"
source "$src/scripts/await.sh"
source "$src/scripts/wayland-session.sh"
player_pid=
player_log=/dev/null
cleanup() {
    [ -n "$player_pid" ] && kill "$player_pid" 2>/dev/null
    stop_session
    if [ "${KEEP_SESSION:-0}" = 1 ]; then echo "session kept in $SESSION_DIR"; else rm -rf "$SESSION_DIR"; fi
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    [ -s "$player_log" ] && sed 's/^/player: /' "$player_log" >&2
    exit 1
}
started_ms=$(now_ms)
step() { echo "[$(($(now_ms) - started_ms)) ms] $*"; }

# ---- Sound: what the player wrote, against the decoded tracks ----
# One second of the tracks' PCM: 44.1 kHz, 16-bit stereo.
second=176400
# PCM's bytes from OFFSET on are in the recording after FROM (a quarter second of them).
heard() { # PCM OFFSET FROM
    $check --contains "$rec" "$3" "$1" "$2" >/dev/null
}
# Half a second played at 1/16 of the full volume after FROM: not silent, and no sample above
# 1/16 of the largest one (at full volume every half second of the demo but its last peaks
# above 3000). Sets `peak`.
peak=
quiet_after() { peak=$($check --peak "$rec" "$1" $((second / 2))) && [ "$peak" -gt 0 ] && [ "$peak" -le 2100 ]; }
# A quarter second of silence, written while playing, after FROM: the volume is 0.
silent_after() { $check --silence "$rec" "$1" $((second / 4)) >/dev/null; }
# How far into the demo the player has written, in bytes, into `at`; fails when the recording
# does not end in the demo as decoded (another track, another volume, or a jump just written).
at=0
demo_written() { at=$($check --where "$rec" "$SESSION_DIR/demo.pcm" 2>/dev/null); }

# ---- The window as weston shows it ----
n=1 # weston's scale: output pixels per window pixel
wx=0 wy=0
read -r title_x title_y title_w title_h < <("$centre" --area title)
title_mask=$title_x,$title_y,$title_w,$title_h
# What is left out when the window holds still (stopped): the title, which scrolls on.
still_masks=("$title_mask")
# What changes while playing: the title, spectrum, seek and time panels, and the buttons that show
# the player's state.
playing_masks=("$title_mask")
for area in spectrum seek time; do
    read -r x y w h < <("$centre" --area "$area")
    playing_masks+=("$x,$y,$w,$h")
done
for text in Play Pause Stop; do
    read -r x y w h < <("$centre" --rect "$text")
    playing_masks+=("$x,$y,$w,$h")
done
shot() { weston_shot "$SESSION_DIR/$1.ppm"; }
# Finds the window showing the picture REF (but for the masked rectangles, in window pixels) and
# sets wx, wy, its top-left in output pixels.
window_shows() { # REF MASK...
    local ref=$1 at
    shift
    shot now || return 1
    at=$($picture find "$SESSION_DIR/now.ppm" "$ref" "$n" "$@") || return 1
    read -r wx wy <<<"$at"
}
window_shows_at() { # X Y REF MASK...
    local x=$1 y=$2
    shift 2
    window_shows "$@" && [ "$wx" = "$x" ] && [ "$wy" = "$y" ]
}
# Not in two shots in a row.
window_gone() { ! window_shows "$1" "${playing_masks[@]}" && ! window_shows "$1" "${playing_masks[@]}"; }
# The pointer at window pixel (X, Y).
point_at() { # X Y
    weston_pointer $((wx + $1 * n)) $((wy + $2 * n))
}
# The pointer out of the way: in the corner of the output farthest from the window, so that
# weston draws no cursor over it.
park_x=0 park_y=0
park() {
    park_x=0 park_y=0
    [ $((wx + win_w * n / 2)) -lt $((WESTON_WIDTH / 2)) ] && park_x=$((WESTON_WIDTH - 1))
    [ $((wy + win_h * n / 2)) -lt $((WESTON_HEIGHT / 2)) ] && park_y=$((WESTON_HEIGHT - 1))
    weston_pointer "$park_x" "$park_y"
}
# Clicks the control with this text (its tooltip), at the centre the skin's layout gives it.
click() { # TEXT
    local x y
    read -r x y < <("$centre" "$1") || fail "no control \"$1\""
    point_at "$x" "$y"
    xdotool click 1
    park
}
# Holds the left button down at window pixel (X, Y), moves to (X + DX, Y + DY) and lets go.
drag() { # X Y DX DY
    point_at "$1" "$2"
    xdotool mousedown 1
    point_at $(($1 + $3 / 2)) $(($2 + $4 / 2))
    point_at $(($1 + $3)) $(($2 + $4))
    xdotool mouseup 1
}
keys() { # KEY COUNT
    local i
    for ((i = 0; i < $2; i++)); do xdotool key "$1"; done
}
# What may change on the screen while the window holds still, in output pixels: its title, and
# the cursor parked in its corner (whose image depends on what it is over).
unsteady() {
    echo "$((wx + title_x * n)),$((wy + title_y * n)),$((title_w * n)),$((title_h * n))" \
        "$((park_x - 32)),$((park_y - 32)),64,64"
}
# A popup (a menu, a dialog) at least W x H: the bounding box of what changed since the shot
# BEFORE; sets menu_x, menu_y, menu_w, menu_h.
menu_x=0 menu_y=0 menu_w=0 menu_h=0
popup_shown() { # BEFORE W H
    local box
    shot menu || return 1
    # shellcheck disable=SC2046
    box=$($picture changed "$SESSION_DIR/$1.ppm" "$SESSION_DIR/menu.ppm" $(unsteady)) || return 1
    read -r menu_x menu_y menu_w menu_h <<<"$box"
    [ "$menu_w" -ge "$2" ] && [ "$menu_h" -ge "$3" ]
}
menu_shown() { popup_shown "$1" 60 30; }
# A menu with its bottom-left corner at window pixel (X, Y) (a shadow may lie around it) has
# changed the screen since the shot BEFORE. Awaited, as what else changes (a tooltip going) does.
menu_at() { # BEFORE X Y
    local px=$((wx + $2 * n)) py=$((wy + $3 * n))
    menu_shown "$1" && [ "$menu_x" -le "$px" ] && [ "$menu_x" -ge $((px - 16)) ] &&
        [ $((menu_y + menu_h)) -ge "$py" ] && [ $((menu_y + menu_h)) -le $((py + 16)) ]
}
unchanged_since() { # BEFORE
    shot now || return 1
    # shellcheck disable=SC2046
    ! $picture changed "$SESSION_DIR/$1.ppm" "$SESSION_DIR/now.ppm" $(unsteady) >/dev/null
}

# ---- The files ----
start_display
rec=$SESSION_DIR/recorded.raw
start_recording_audio "$rec"
# Only a Wayland window can show; no session bus, so the second start goes through the socket.
unset DBUS_SESSION_BUS_ADDRESS
export NO_AT_BRIDGE=1
run_player() { # FILE LOG
    player_log=$2
    env -u DISPLAY GDK_BACKEND=wayland "$1" >"$2" 2>&1 &
    player_pid=$!
}

pack=$build/tools/tunpak-pack
decode=$build/tools/tunpak-decode
demo=$src/resources/demo/demo.mp3
# The second track: twelve seconds of another signal (the fixture ten times over).
for _ in 1 2 3 4 5 6 7 8 9 10; do cat "$src/tests/fixtures/l3-m1-44100-js-128-cbr.mp3"; done \
    >"$SESSION_DIR/second.mp3"
"$pack" --player "$build/ui/tunpak-player" --mp3 "$demo" --scroll "Wayland run" \
    --info "Demo track" --link "https://www.debian.org" -o "$SESSION_DIR/demo-player"
"$pack" --player "$build/ui/tunpak-player" --mp3 "$SESSION_DIR/second.mp3" --scroll "Second file" \
    --info "Second" --link "https://www.debian.org" -o "$SESSION_DIR/second-player"
chmod +x "$SESSION_DIR/demo-player" "$SESSION_DIR/second-player"
"$decode" "$demo" -o - >"$SESSION_DIR/demo.pcm" 2>/dev/null
"$decode" "$SESSION_DIR/second.mp3" -o - >"$SESSION_DIR/second.pcm" 2>/dev/null
# Each window as the player shows it, stopped at the start of its track.
for name in demo second; do
    "$pack" --preview "$SESSION_DIR/$name-player" -o "$SESSION_DIR/$name-window.png"
    convert "$SESSION_DIR/$name-window.png" -depth 8 "$SESSION_DIR/$name-window.ppm"
done
read -r win_w win_h < <(convert "$SESSION_DIR/demo-window.png" -format "%w %h\n" info:)
demo_ref=$SESSION_DIR/demo-window.ppm
second_ref=$SESSION_DIR/second-window.ppm

# ==== Scale 1 ====
start_weston 1
step "weston ready (socket $WAYLAND_DISPLAY)"
run_player "$SESSION_DIR/demo-player" "$SESSION_DIR/player.log"

# It shows: borderless, the window's picture and nothing around it.
wait_until 10000 window_shows "$demo_ref" "${playing_masks[@]}" ||
    fail "the player's window does not show in weston's output"
ring=$($picture ring "$SESSION_DIR/now.ppm" "$wx,$wy,$((win_w * n)),$((win_h * n))") ||
    fail "the window is not a bare ${win_w}x$win_h picture: $ring"
[ "$ring" = "$WESTON_BACKGROUND" ] || fail "around the window: $ring, not the desktop"
step "window shown at $wx,$wy: ${win_w}x$win_h, the desktop's colour all around"
park

# It plays its own music at once, byte for byte.
wait_until 10000 recorded_more_than "$second" || fail "nothing recorded after start ($(size) bytes)"
$check "$rec" 0 end "$SESSION_DIR/demo.pcm" 0 >/dev/null || fail "the recording differs from the demo"
step "playing the demo as decoded"

# Stop: silence, and the window shows what the packer's preview shows, pixel for pixel (but the
# scrolling title).
click Stop
wait_still || fail "the recording kept growing after Stop"
stopped_at=$(size)
wait_until 5000 window_shows_at "$wx" "$wy" "$demo_ref" "${still_masks[@]}" ||
    fail "stopped, the window differs from the preview (see $SESSION_DIR/now.ppm)"
step "Stop: silent; the window equals the preview"

# Play starts the track again from its beginning.
click Play
wait_until 10000 recorded_more_than $((stopped_at + second)) || fail "no sound after Play"
$check "$rec" "$stopped_at" end "$SESSION_DIR/demo.pcm" 0 >/dev/null ||
    fail "Play after Stop did not start the track from its beginning"
# Pause, then Play: it goes on where it paused, losing nothing.
click Pause
wait_still || fail "the recording kept growing after Pause"
paused_at=$(size)
click Play
wait_until 10000 recorded_more_than $((paused_at + second / 2)) || fail "no sound after resuming"
$check "$rec" "$stopped_at" end "$SESSION_DIR/demo.pcm" 0 >/dev/null ||
    fail "Pause and Play lost or repeated audio"
step "Play, Pause, Play: the demo from its start, nothing lost"

# ---- Keys ----
# Space pauses and plays.
xdotool key space
wait_still || fail "the recording kept growing after Space (pause)"
paused_at=$(size)
xdotool key space
wait_until 10000 recorded_more_than $((paused_at + second / 2)) || fail "Space did not resume"
$check "$rec" "$stopped_at" end "$SESSION_DIR/demo.pcm" 0 >/dev/null ||
    fail "Space, Space lost or repeated audio"
# Right twice: ten seconds on, far beyond what plays meanwhile.
wait_until 2000 demo_written || fail "not playing the demo before Right"
from=$(size)
keys Right 2
wait_until 4000 heard "$SESSION_DIR/demo.pcm" $((at + 11 * second)) "$from" ||
    fail "Right, Right did not seek 10 s on (from $((at / second)) s)"
# Left twice: back again, to what was played before.
wait_until 2000 demo_written || fail "not playing the demo before Left"
from=$(size)
keys Left 2
wait_until 4000 heard "$SESSION_DIR/demo.pcm" $((at - 9 * second)) "$from" ||
    fail "Left, Left did not seek 10 s back (from $((at / second)) s)"
# Down 15 steps of 1/16: quiet, not silent (so one press is one step); two more: silence; Up
# to the top: the track as decoded again.
from=$(size)
keys Down 15
wait_until 4000 quiet_after "$from" || fail "Down, 15 times, did not turn the volume to 1/16 (peak $peak)"
from=$(size)
keys Down 2
wait_until 4000 silent_after "$from" || fail "Down did not turn the volume to 0"
keys Up 17
wait_until 4000 demo_written || fail "Up did not turn the volume back to full"
step "keys: Space pauses and plays, Right and Left seek, Down and Up set the volume"

# ---- The wheel over the volume indicator: the same steps ----
read -r vax vay vaw vah < <("$centre" --area volume)
point_at $((vax + vaw / 2)) $((vay + vah / 2))
from=$(size)
xdotool click --repeat 15 --delay 20 5
wait_until 4000 quiet_after "$from" ||
    fail "the wheel turned down 15 notches did not turn the volume to 1/16 (peak $peak)"
from=$(size)
xdotool click --repeat 2 --delay 20 5
wait_until 4000 silent_after "$from" || fail "the wheel turned down did not turn the volume to 0"
xdotool click --repeat 17 --delay 20 4
wait_until 4000 demo_written || fail "the wheel turned up did not give full volume back"
park
step "wheel: one notch is one step, down to silence, up to full volume"

# ---- Dragging the indicators ----
# The volume indicator to the bottom and back to the top.
read -r vx0 vy0 < <("$centre" --drag volume 0)
read -r vx1 _ < <("$centre" --drag volume 100)
from=$(size)
drag "$vx1" "$vy0" $((vx0 - vx1)) 0
park
wait_until 4000 silent_after "$from" || fail "dragging the volume indicator left did not silence it"
drag "$vx0" "$vy0" $((vx1 - vx0)) 0
park
wait_until 4000 demo_written || fail "dragging the volume indicator right did not give full volume"
# The seek indicator to three quarters: about 18 s, beyond what plays meanwhile from the start.
click Stop
wait_still || fail "the recording kept growing after Stop"
from=$(size)
click Play
wait_until 10000 recorded_more_than $((from + second / 2)) || fail "Play after Stop did not play"
wait_until 2000 demo_written || fail "not playing the demo before the seek drag"
[ "$at" -lt $((14 * second)) ] || fail "the demo is too far on for the seek drag ($((at / second)) s)"
read -r sx sy < <("$centre" "Progress Indicator")
read -r sx75 _ < <("$centre" --drag seek 75)
from=$(size)
drag "$sx" "$sy" $((sx75 - sx)) 0
park
wait_until 4000 heard "$SESSION_DIR/demo.pcm" $((19 * second)) "$from" ||
    fail "dragging the seek indicator to 75 % did not seek there"
step "indicators: volume dragged to 0 and back, seek dragged to 75 %"
# Set to the top by the user, the volume indicator stands at the end of its drag travel, short of
# where the window places full volume by itself at start-up (as the preview shows it).
read -r x y w h < <("$centre" --area volume)
still_masks+=("$x,$y,$w,$h")
playing_masks+=("$x,$y,$w,$h")

# ---- A second start hands its file over; Next, Previous, Loop ----
"$SESSION_DIR/second-player" >"$SESSION_DIR/second.log" 2>&1 ||
    fail "the second start exited with $?: $(cat "$SESSION_DIR/second.log")"
from=$(size)
click Next
wait_until 10000 heard "$SESSION_DIR/second.pcm" $((second / 4)) "$from" ||
    fail "after the hand-over, Next does not play the second file"
from=$(size)
click Previous
wait_until 10000 heard "$SESSION_DIR/demo.pcm" $((second / 4)) "$from" ||
    fail "Previous does not play the first track again"
# On the first track Previous goes round to the last one only with Loop on.
click Loop
from=$(size)
click Previous
wait_until 10000 heard "$SESSION_DIR/second.pcm" $((second / 4)) "$from" ||
    fail "with Loop on, Previous on the first track does not go round to the last"
click Loop
step "hand-over: the second start's file is next; Next, Previous and Loop act"

# ---- The play list's menu ----
read -r sax say saw sah < <("$centre" --area spectrum)
mx=$((sax + saw / 2)) my=$((say + sah / 2))
# Stops, waits for the window to hold still (it equals REF but for the title), and opens the
# menu with the right button over the spectrum. The pointer is then put back where it was, away
# from the menu, so that what changed on the screen is the menu.
open_menu() { # REF
    click Stop
    wait_until 5000 window_shows_at "$wx" "$wy" "$1" "${still_masks[@]}" ||
        fail "stopped, the window differs from the preview $(basename "$1")"
    shot before-menu
    point_at "$mx" "$my"
    xdotool click 3
    park
    wait_until 5000 menu_shown before-menu || fail "the right button opened no menu"
}
# In the open menu: KEYS select a track, Right opens its item menu, and once that shows (keys
# sent before go to the menu under it), ENTRY_KEYS select an entry and Return starts it. Right is
# held until the item menu shows: weston takes a popup's grab only with the serial of the latest
# key event, and a Right let go before the player has asked for the popup would close the menus.
item_menu() { # KEYS ENTRY_KEYS
    local main_x=$menu_x main_y=$menu_y main_right=$((menu_x + menu_w)) main_bottom=$((menu_y + menu_h))
    cp "$SESSION_DIR/menu.ppm" "$SESSION_DIR/menu-open.ppm"
    # Beside the menu, or below it: more than a highlighted track.
    item_menu_shown() {
        menu_shown menu-open && { [ "$menu_x" -lt "$main_x" ] || [ "$menu_y" -lt "$main_y" ] ||
            [ $((menu_x + menu_w)) -gt "$main_right" ] || [ $((menu_y + menu_h)) -gt "$main_bottom" ]; }
    }
    # shellcheck disable=SC2086
    xdotool key $1 keydown Right
    wait_until 5000 item_menu_shown || {
        xdotool keyup Right
        fail "Right opened no item menu for the track ($1); what changed: ${menu_w}x$menu_h at $menu_x,$menu_y"
    }
    # shellcheck disable=SC2086
    xdotool keyup Right key $2 Return
}
open_menu "$second_ref"
wait_until 5000 menu_at before-menu "$mx" "$my" ||
    fail "the menu (${menu_w}x$menu_h at $menu_x,$menu_y) does not open at the cursor" \
        "($((wx + mx * n)),$((wy + my * n)))"
two_tracks_h=$menu_h
step "menu: ${menu_w}x$menu_h at $menu_x,$menu_y, the cursor at $((wx + mx * n)),$((wy + my * n))"
# The first track's menu (the demo): Play This Item, its first entry.
from=$(size)
item_menu Down ""
wait_until 10000 heard "$SESSION_DIR/demo.pcm" $((second / 4)) "$from" ||
    fail "Play This Item on the first track does not play it"
# The first track's menu: Move To Bottom (above Remove and Save, the last two). Previous then
# leads from it to the second file, now the first track.
open_menu "$demo_ref"
item_menu Down "End Up Up"
park
from=$(size)
click Previous
wait_until 10000 heard "$SESSION_DIR/second.pcm" $((second / 4)) "$from" ||
    fail "Move To Bottom did not move the first track after the second"
# The second track's menu (the demo now): Remove From The Play List. The menu then holds one
# track less.
open_menu "$second_ref"
item_menu "Down Down" "End Up"
park
open_menu "$second_ref"
[ "$menu_h" -lt "$two_tracks_h" ] ||
    fail "after Remove From The Play List the menu is as high as before ($menu_h)"
xdotool key Escape
wait_until 5000 unchanged_since before-menu || fail "Escape did not close the menu"
step "item menus: Play This Item, Move To Bottom, Remove From The Play List act"
# The Open button shows the same menu over itself.
read -r ox oy _ < <("$centre" --rect "Open Tunpak File(s)")
click "Open Tunpak File(s)"
wait_until 5000 menu_at before-menu "$ox" "$oy" ||
    fail "the Open button's menu (${menu_w}x$menu_h at $menu_x,$menu_y) is not over its" \
        "top-left corner ($((wx + ox * n)),$((wy + oy * n)))"
[ "$menu_h" -lt "$two_tracks_h" ] || fail "the Open button's menu holds a track too many"
xdotool key Escape
wait_until 5000 unchanged_since before-menu || fail "Escape did not close the Open button's menu"
step "Open: the menu over the button"

# ---- About ----
wait_until 5000 window_shows_at "$wx" "$wy" "$second_ref" "${still_masks[@]}" ||
    fail "stopped, the window differs from the second file's preview"
shot before-about
click "About Tunpak"
wait_until 5000 popup_shown before-about 150 100 ||
    fail "About opened no dialog (what changed: ${menu_w}x$menu_h at $menu_x,$menu_y)"
about_box="${menu_w}x$menu_h at $menu_x,$menu_y"
xdotool key Return
wait_until 5000 unchanged_since before-about || fail "Return did not close the About dialog"
step "About: a ${about_box} dialog, closed by Return"

# ---- Dragging the body moves the window ----
# Held over the spectrum, where the cursor stays while the window moves under it.
bx=$mx by=$my
spectrum_mask=$sax,$say,$saw,$sah
dx=$((wx < WESTON_WIDTH / 2 ? 120 : -120))
dy=$((wy < WESTON_HEIGHT / 2 ? 90 : -90))
to_x=$((wx + dx)) to_y=$((wy + dy))
point_at "$bx" "$by"
xdotool mousedown 1
# The move begins once weston has the player's request; until then the pointer's moves are the
# player's. Moved again and again until the window follows.
nudge_and_look() {
    weston_pointer $((to_x + bx * n + 1)) $((to_y + by * n))
    weston_pointer $((to_x + bx * n)) $((to_y + by * n))
    local x=$wx y=$wy
    window_shows_at "$to_x" "$to_y" "$second_ref" "${still_masks[@]}" "$spectrum_mask" ||
        { wx=$x wy=$y; return 1; }
}
wait_until 5000 nudge_and_look || { xdotool mouseup 1; fail "dragging the body did not move the window by $dx,$dy"; }
xdotool mouseup 1
park
step "dragged by $dx,$dy: the window is at $wx,$wy"
# Clicks reach it where it is now.
from=$(size)
click Play
wait_until 10000 heard "$SESSION_DIR/second.pcm" $((second / 4)) "$from" ||
    fail "Play after the move does not play"

# ---- Minimise: the window goes, the player plays on ----
click "Minimize Tunpak"
wait_until 5000 window_gone "$second_ref" || fail "Minimise left the window on the desktop"
from=$(size)
wait_until 5000 recorded_more_than $((from + second / 2)) || fail "the player stopped playing when minimised"
# The desktop brings it back (a Wayland client cannot): weston's window switcher, Super+Tab.
xdotool key super+Tab
wait_until 5000 window_shows_at "$wx" "$wy" "$second_ref" "${playing_masks[@]}" ||
    fail "the window did not come back where it was from weston's switcher"
step "Minimise: the window goes and the sound goes on; the switcher brings it back"

# Exit: the process ends cleanly.
player_gone() { ! kill -0 "$player_pid" 2>/dev/null; }
exit_player() {
    local status=0
    click "Exit Tunpak"
    wait_until 5000 player_gone || fail "the player still runs 5 s after Exit"
    wait "$player_pid" || status=$?
    player_pid=
    [ "$status" -eq 0 ] || fail "the player exited with status $status"
}
exit_player
step "Exit: the player ended with status 0"

# ==== Scale 2: every window pixel a solid 2 x 2 block ====
stop_weston
start_weston 2
n=$WESTON_SCALE
step "weston ready at scale $n"
run_player "$SESSION_DIR/demo-player" "$SESSION_DIR/player2.log"
still_masks=("$title_mask") # a new player: full volume where the window places it itself
wait_until 10000 window_shows "$demo_ref" "${playing_masks[@]}" ||
    fail "at scale $n the player's window does not show"
park
click Stop
wait_until 5000 window_shows_at "$wx" "$wy" "$demo_ref" "${still_masks[@]}" ||
    fail "at scale $n the stopped window differs from the preview ($SESSION_DIR/now.ppm)"
blocks=$($picture blocks "$SESSION_DIR/now.ppm" "$wx,$wy,$((win_w * n)),$((win_h * n))" "$n") ||
    fail "at scale $n: $blocks"
ring=$($picture ring "$SESSION_DIR/now.ppm" "$wx,$wy,$((win_w * n)),$((win_h * n))") ||
    fail "at scale $n the window is not a bare picture: $ring"
step "scale $n: $blocks, equal to the preview, nothing around it"

exit_player
step "scale $n: Exit: the player ended with status 0"
echo "PASS"
