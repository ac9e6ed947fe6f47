#!/usr/bin/env bash
# The Windows player on a 192 DPI screen, under Wine in a prefix of its own (LogPixels 192): the
# window is 512 x 256 and centred, each skin pixel a crisp 2 x 2 block (the picture equals the
# packer's preview doubled, but the text panels and what moves while playing), and a click lands
# on the control under it (Stop stops the sound).
#   player-high-dpi.sh LINUX_BUILD_DIR PLAYER_EXE SOURCE_DIR WINE_PREFIX
set -uo pipefail
linux=$(cd "$1" && pwd)
player_exe=$2
src=$(cd "$3" && pwd)
prefix=$4
picture="python3 $src/tests/wayland/window_picture.py"
centre=$linux/tests/e2e/tunpak-control-centre
pack=$linux/tools/tunpak-pack

source "$src/scripts/session-env.sh"
source "$src/scripts/await.sh"
still_ms=700 # a stream under Wine goes longer without a write
source "$src/scripts/wine-session.sh"
player_pid=
cleanup() {
    [ -n "$player_pid" ] && kill "$player_pid" 2>/dev/null
    stop_wine
    stop_session
    rm -rf "$SESSION_DIR"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}
[ -x "$centre" ] || fail "no $centre (the Linux build's tests/e2e)"
[ -n "${DISPLAY:-}" ] || start_display
dir=$SESSION_DIR

use_wine_prefix "$prefix" || fail "no Wine prefix"
"$(wine_program)" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 192 /f \
    >/dev/null 2>&1 || fail "cannot set the prefix's DPI"
wine_services_up

"$pack" --player "$player_exe" --mp3 "$src/resources/demo/demo.mp3" -o "$dir/demo.exe"
"$pack" --preview "$dir/demo.exe" -o "$dir/demo-window.png"
convert "$dir/demo-window.png" -depth 8 "$dir/demo-window.ppm"
masks=()
for area in title spectrum seek time; do
    read -r x y w h < <("$centre" --area "$area")
    masks+=("$x,$y,$w,$h")
done
for text in Play Pause Stop; do
    read -r x y w h < <("$centre" --rect "$text")
    masks+=("$x,$y,$w,$h")
done

rec=$dir/recorded.raw
wine_sound_to_file "$dir" "$rec"
"$(wine_program)" "$dir/demo.exe" >"$dir/player.log" 2>&1 &
player_pid=$!
xdotool mousemove 0 0
wx=0 wy=0
window_shows() {
    import -window root "$dir/now.png" 2>/dev/null && convert "$dir/now.png" -depth 8 "$dir/now.ppm" ||
        return 1
    local at
    at=$($picture find "$dir/now.ppm" "$dir/demo-window.ppm" 2 "${masks[@]}") || return 1
    read -r wx wy <<<"$at"
}
wait_until 30000 window_shows || fail "no window showing the preview doubled"
read -r width height < <(xdotool getdisplaygeometry)
[ "$wx" = $(((width - 512) / 2)) ] && [ "$wy" = $(((height - 256) / 2)) ] ||
    fail "the 512 x 256 window is at $wx,$wy, not centred on the ${width}x$height screen"
echo "ok   192 DPI: the window is the preview doubled, 512 x 256, centred at $wx,$wy"

wait_until 10000 recorded_more_than 176400 || fail "nothing recorded" # a second of 44.1 kHz stereo
read -r x y < <("$centre" Stop)
xdotool mousemove $((wx + 2 * x)) $((wy + 2 * y)) click 1 mousemove 0 0
wait_still || fail "a click on Stop at twice its place did not stop the sound"
echo "ok   192 DPI: a click at twice a control's place reaches it (Stop)"
