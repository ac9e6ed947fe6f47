#!/usr/bin/env bash
# End to end under Wine: the wrapped demo .exe (tunpak-player.exe packed with the demo by the
# Linux packer) on an X server, playing through Wine's ALSA driver into ALSA's file plugin, which
# records every byte the player writes. xdotool clicks the skin's controls where the layout table
# puts them; the window is read back from screenshots and compared with the packer's preview.
#   player-window.sh LINUX_BUILD_DIR PLAYER_EXE SOURCE_DIR WINE_RUN...
# Checks: the window shows the file's skin (the preview's picture but the text panels), the
# recording is the decoded demo byte for byte through Stop, Play, Pause and Play; a second start
# (another wrapped .exe, from a path beyond MAX_PATH and ASCII) hands its path over and exits 0,
# and Next plays it; the play-list menu's "Play This Item" plays the demo again; Space pauses
# and plays on, the wheel sets the volume, the window moves when dragged by its body; "Save to
# original mp3" writes the MP3 back through the save dialog; About opens its dialog and Return
# ends it; a Linux wrapped file chosen in the open dialog plays; Exit ends the player with 0; the Linux tools read the
# Windows wrapped file's music and skin; without a sound device the box appears and the exit
# status is 255 (-1).
set -uo pipefail
linux=$(cd "$1" && pwd)
player_exe=$2
src=$(cd "$3" && pwd)
shift 3
wine_run=("$@")
check="python3 $src/tests/e2e/pcm_check.py"
picture="python3 $src/tests/wayland/window_picture.py"
centre=$linux/tests/e2e/tunpak-control-centre
pack=$linux/tools/tunpak-pack
decode=$linux/tools/tunpak-decode

source "$src/scripts/session-env.sh"
source "$src/scripts/await.sh"
still_ms=700 # a stream under Wine goes longer without a write
source "$src/scripts/wine-session.sh"
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    stop_session
    [ "${KEEP_SESSION:-0}" = 1 ] && echo "kept $SESSION_DIR" || rm -rf "$SESSION_DIR"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}
started_ms=$(now_ms)
step() { echo "[$(($(now_ms) - started_ms)) ms] ok   $*"; }
[ -x "$centre" ] || fail "no $centre (the Linux build's tests/e2e)"
[ -n "${DISPLAY:-}" ] || start_display
dir=$SESSION_DIR

# ---- The files ----
demo_mp3=$src/resources/demo/demo.mp3
"$pack" --player "$player_exe" --mp3 "$demo_mp3" --scroll-file "$src/resources/demo/scroll.txt" \
    --info-file "$src/resources/demo/info.txt" --link-file "$src/resources/demo/link.txt" \
    -o "$dir/demo.exe" || fail "tunpak-pack refuses the Windows player"
demo_size=$(stat -c %s "$dir/demo.exe")
[ "$demo_size" -le 1500000 ] || fail "the wrapped demo .exe is $demo_size bytes, more than 1.5 MB"
step "the wrapped demo .exe: $demo_size bytes"
# The second track: twelve seconds of another signal, wrapped with the Windows player too.
for _ in 1 2 3 4 5 6 7 8 9 10; do cat "$src/tests/fixtures/l3-m1-44100-js-128-cbr.mp3"; done >"$dir/second.mp3"
# It lies beyond MAX_PATH (338 characters as Wine names it), under names beyond ASCII: its own path
# reaches the running player through the hand-over, and the player opens it.
far="$dir/ünï 音"
for i in 1 2 3 4 5 6 7 8 9 10 11 12; do far="$far/directory-name-number-$i"; done
mkdir -p "$far"
second_exe="$far/sécond 音.exe"
"$pack" --player "$player_exe" --mp3 "$dir/second.mp3" --scroll "second" -o "$second_exe"
# A Linux wrapped file, for the Windows player's open dialog.
for _ in 1 2 3 4; do cat "$src/tests/fixtures/l3-m2-16000-mono-32-cbr.mp3"; done >"$dir/third.mp3"
"$pack" --player "$linux/ui/tunpak-player" --mp3 "$dir/third.mp3" --scroll "third" \
    -o "$dir/linux-wrapped"
cp "$demo_mp3" "$dir/demo.mp3"
for name in demo second third; do
    "$decode" "$dir/$name.mp3" -o - >"$dir/$name.pcm" 2>/dev/null || fail "$name.mp3 does not decode"
done

# The Linux tools read the Windows wrapped file as its music and skin.
"$decode" --info "$dir/demo.exe" | grep -qx "wrapped=1" || fail "tunpak-decode --info: not a wrapped file"
"$decode" "$dir/demo.exe" -o - 2>/dev/null | cmp -s - "$dir/demo.pcm" ||
    fail "the Linux decoder does not play the Windows wrapped file's music"
# The same demo wrapped with the Linux player, under the same name (the title shows it).
mkdir "$dir/linux"
"$pack" --player "$linux/ui/tunpak-player" --mp3 "$demo_mp3" --scroll-file "$src/resources/demo/scroll.txt" \
    -o "$dir/linux/demo.exe"
"$pack" --preview "$dir/demo.exe" -o "$dir/demo-window.png"
"$pack" --preview "$dir/linux/demo.exe" -o "$dir/demo-linux-window.png"
convert "$dir/demo-window.png" -depth 8 "$dir/demo-window.ppm"
convert "$dir/demo-linux-window.png" -depth 8 "$dir/demo-linux-window.ppm"
cmp -s "$dir/demo-window.ppm" "$dir/demo-linux-window.ppm" ||
    fail "the Windows wrapped file's skin is not the one the Linux wrapped file shows"
step "Linux: the Windows wrapped file's music decodes as the demo, its preview is the Linux one's"

# ---- The window ----
read -r title_x title_y title_w title_h < <("$centre" --area title)
# The text panels: GDI's glyphs are not Pango's.
text_masks=("$title_x,$title_y,$title_w,$title_h")
for area in spectrum time; do
    read -r x y w h < <("$centre" --area "$area")
    text_masks+=("$x,$y,$w,$h")
done
# What else changes while playing: the seek panel and the buttons that show the state.
playing_masks=("${text_masks[@]}")
read -r x y w h < <("$centre" --area seek)
playing_masks+=("$x,$y,$w,$h")
for text in Play Pause Stop; do
    read -r x y w h < <("$centre" --rect "$text")
    playing_masks+=("$x,$y,$w,$h")
done
wx=0 wy=0
window_shows() { # MASK...
    import -window root "$dir/now.png" 2>/dev/null && convert "$dir/now.png" -depth 8 "$dir/now.ppm" ||
        return 1
    local at
    at=$($picture find "$dir/now.ppm" "$dir/demo-window.ppm" 1 "$@") || return 1
    read -r wx wy <<<"$at"
}
park() { xdotool mousemove 0 0; }
# A popup menu of the player (`exe`, by Wine's window class) is shown: an unnamed window at
# least 30 pixels high (a tooltip is lower).
menu_shown() { # EXE
    xwininfo -root -tree | grep -F "(has no name): (\"$1\" " |
        awk '{split($(NF-1), g, /[x+]/); if (g[2] >= 30) found = 1} END {exit !found}'
}
menu_gone() { ! menu_shown "$1"; }
# Clicks the control with this text (its tooltip), at the centre the skin's layout gives it, and
# moves the pointer away (unless told to stay: keys go to the window under the pointer).
click() { # TEXT [stay]
    local x y
    read -r x y < <("$centre" "$1") || fail "no control \"$1\""
    xdotool mousemove $((wx + x)) $((wy + y)) click 1
    [ "${2:-}" = stay ] || park
}

# ---- Sound ----
rec=$dir/recorded.raw
second=176400 # one second of 44.1 kHz 16-bit stereo
wine_sound_to_file "$dir" "$rec"
heard() { $check --contains "$rec" 0 "$1" "$2" >/dev/null; } # PCM OFFSET: in the recording

"${wine_run[@]}" "$dir/demo.exe" >"$dir/demo.log" 2>&1 &
pids+=($!)
park
wait_until 30000 window_shows "${playing_masks[@]}" || fail "the window with the demo's skin does not appear"
step "the window shows the demo's skin at $wx,$wy"
wait_until 10000 recorded_more_than "$second" || fail "nothing recorded after start"
$check "$rec" 0 end "$dir/demo.pcm" 0 >/dev/null || fail "the recording is not the demo as decoded"
step "it plays its own music, byte for byte"

click Stop
wait_still || fail "the recording kept growing after Stop"
stopped_at=$(size)
wait_until 5000 window_shows "${text_masks[@]}" || fail "stopped, the window differs from the preview"
step "Stop: silent; the window is the preview's picture (the text panels aside)"

# Each stream Wine opens starts the recording afresh (the file plugin truncates its file): what
# follows a Stop, Next or a track chosen from the play list is recorded from the file's start.
click Play
wait_until 10000 recorded_more_than "$second" || fail "no sound after Play"
click Pause
wait_still || fail "the recording kept growing after Pause"
paused_at=$(size)
click Play
wait_until 10000 recorded_more_than $((paused_at + second)) || fail "no sound after resuming"
$check "$rec" 0 end "$dir/demo.pcm" 0 ||
    fail "Play, Pause, Play did not give the demo from its start without a gap"
step "Play, Pause, Play: the demo from its start, nothing lost at the pause"

# A second start hands its own path over and ends with 0.
"${wine_run[@]}" "$second_exe" >"$dir/second.log" 2>&1 &
second_pid=$!
pids+=("$second_pid")
wait_until 30000 bash -c "! kill -0 $second_pid 2>/dev/null" || fail "the second start did not end"
wait "$second_pid"
status=$?
[ "$status" = 0 ] || fail "the second start ended with $status"
step "a second start, from a long path with names beyond ASCII, handed it over and exited 0"
click Next
wait_until 15000 heard "$dir/second.pcm" 8192 || fail "Next did not play the handed-over track"
step "Next plays the handed-over track"

# The play-list menu: the first track's item menu, "Play This Item".
click "Open Tunpak File(s)" stay
wait_until 5000 menu_shown demo.exe || fail "Open shows no play-list menu"
xdotool key Down Right Return
wait_until 15000 heard "$dir/demo.pcm" 8192 || fail "the play list's Play This Item did not play the demo"
step "the play-list menu: Play This Item plays the first track"
# Wine takes the menu's X window down a little after the choice; a key sent before then goes to
# the menu under the pointer, not to the player.
wait_until 5000 menu_gone demo.exe || fail "the play-list menu stays after Play This Item"

# The keys and the wheel over the window: Space pauses and plays on; the wheel turned down over
# the volume takes it to 0 (the device's volume: what Wine writes is silent).
read -r x y _ < <("$centre" --area spectrum)
xdotool mousemove $((wx + x + 20)) $((wy + y + 20)) key space
wait_still || fail "Space did not pause"
paused_at=$(size)
xdotool key space
wait_until 10000 recorded_more_than $((paused_at + second)) || fail "Space did not play on"
read -r x y _ < <("$centre" --area volume)
xdotool mousemove $((wx + x + 40)) $((wy + y + 6))
for _ in $(seq 16); do xdotool click 5; done
turned_at=$(size)
silent_after() { $check --silence "$rec" "$turned_at" $((second / 4)) >/dev/null; }
wait_until 10000 silent_after || fail "the wheel did not take the volume to 0"
for _ in $(seq 16); do xdotool click 4; done
park
step "keys and wheel: Space pauses and plays on, the wheel sets the volume"

# The window follows the mouse from its body (the frame beside the spectrum panel). By now the
# list may have moved on to the second track, whose skin is another: the window is found by its
# X geometry (Wine names its windows' class after the program).
window_at() { # sets wx, wy from the X server
    local at
    at=$(xwininfo -root -tree | grep -F '("demo.exe" "demo.exe")' | grep -o ' 256x128+[0-9]*+[0-9]*' |
        head -1) || return 1
    at=${at# 256x128+}
    wx=${at%+*} wy=${at#*+}
}
window_at || fail "no 256 x 128 window of demo.exe"
old_x=$wx old_y=$wy
xdotool mousemove $((wx + 3)) $((wy + 60)) mousedown 1 mousemove $((wx + 33)) $((wy + 80)) \
    mousemove $((wx + 53)) $((wy + 90)) mouseup 1
park
moved() { window_at && [ "$wx" = $((old_x + 50)) ] && [ "$wy" = $((old_y + 30)) ]; }
wait_until 5000 moved || fail "dragging the body did not move the window (now at $wx,$wy)"
step "dragged by its body from $old_x,$old_y to $wx,$wy"

# "Save to original mp3" (the first track's item menu, its last entry) writes the demo's MP3
# back out through the save dialog, byte for byte.
wait_until 5000 menu_gone demo.exe || fail "the play-list menu stays"
click "Open Tunpak File(s)" stay
wait_until 5000 menu_shown demo.exe || fail "Open shows no play-list menu"
xdotool key Down Right Up Return
wait_until 10000 xdotool search --onlyvisible --name "^Save As$" >/dev/null || fail "the save dialog does not appear"
xdotool type --delay 20 "Z:${dir//\//\\}\\saved"
xdotool key Return
saved() { [ -s "$dir/saved.mp3" ] && cmp -s "$dir/saved.mp3" "$demo_mp3"; }
wait_until 10000 saved || fail "Save to original mp3 did not write the demo's MP3 as saved.mp3"
step "Save to original mp3: the save dialog, and the MP3 written back byte for byte"

# About: the dialog (resource 110) opens; Return presses its OK and ends it.
click "About Tunpak"
about=
find_about() { about=$(xdotool search --onlyvisible --name "^About$" 2>/dev/null | head -1) && [ -n "$about" ]; }
wait_until 10000 find_about || fail "About shows no dialog"
eval "$(xdotool getwindowgeometry --shell "$about")"
xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
about_ended() {
    xdotool search --onlyvisible --name "^About$" >/dev/null 2>&1 || return 0
    xdotool key Return
    return 1
}
wait_until 10000 about_ended || fail "Return does not end the About dialog"
park
step "About: the dialog opens, and Return ends it"

# The open dialog, from the menu's last entry: a Linux wrapped file.
click Stop
wait_still || fail "the recording kept growing after Stop"
wait_until 5000 menu_gone demo.exe || fail "the play-list menu stays"
click "Open Tunpak File(s)" stay
wait_until 5000 menu_shown demo.exe || fail "Open shows no play-list menu"
xdotool key Up Return
wait_until 10000 xdotool search --name "^Open$" >/dev/null || fail "the open dialog does not appear"
xdotool type --delay 20 "Z:${dir//\//\\}\\linux-wrapped"
xdotool key Return
wait_until 15000 heard "$dir/third.pcm" 8192 || fail "the Linux wrapped file chosen in the open dialog does not play"
step "the open dialog: a Linux wrapped file plays"

# Exit: the window goes and the player ends with 0.
player_pid=${pids[0]}
click "Exit Tunpak"
wait_until 10000 bash -c "! kill -0 $player_pid 2>/dev/null" || fail "Exit did not end the player"
wait "$player_pid"
status=$?
[ "$status" = 0 ] || fail "the player ended with $status after Exit"
step "Exit ends the player with 0"

# Without a sound device: the box, then exit status -1 (255).
wine_sound_none "$dir"
"${wine_run[@]}" "$player_exe" >"$dir/nodevice.log" 2>&1 &
nodevice_pid=$!
pids+=("$nodevice_pid")
box=
find_box() { box=$(xdotool search --onlyvisible --name "^Tunpak Player$" 2>/dev/null | head -1) && [ -n "$box" ]; }
wait_until 30000 find_box || fail "no box without a sound device"
# Keys go to the window under the pointer: Return presses the box's OK, once the box takes keys.
eval "$(xdotool getwindowgeometry --shell "$box")"
xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
press_ok() {
    kill -0 "$nodevice_pid" 2>/dev/null || return 0
    xdotool key Return
    ! kill -0 "$nodevice_pid" 2>/dev/null
}
wait_until 10000 press_ok || fail "the player did not end after the box"
wait "$nodevice_pid"
status=$?
[ "$status" = 255 ] || fail "without a sound device the exit status is $status, not 255"
step "without a sound device: the box, then exit status 255"
