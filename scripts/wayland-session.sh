# Sourced after scripts/session-env.sh (and its start_display): a private Wayland desktop.
#   start_weston [SCALE]  weston (X11 backend) as one window inside the private Xvfb, without
#                         XWayland, so that only native Wayland clients can show; its socket in
#                         the session's own XDG_RUNTIME_DIR. Returns once the desktop is drawn.
#                         Exports WAYLAND_DISPLAY, WESTON_WINDOW (the X window showing the
#                         output, for xdotool and screenshots), WESTON_SCALE, and the output's
#                         size in pixels, WESTON_WIDTH x WESTON_HEIGHT.
#   weston_pointer X Y    moves the pointer to output pixel (X, Y)
#   weston_shot FILE      the output as it is shown now, as a binary PPM file
#   stop_weston           ends it (another start_weston may follow, e.g. at another scale)
# stop_session ends a weston still running. The background is one colour, WESTON_BACKGROUND
# (RRGGBB, digits only: compared with ImageMagick's upper-case hex), with no panel, so that
# nothing but the clients' windows is drawn over it.

WESTON_BACKGROUND=203040
_weston_pid=
_weston_count=0
_weston_origin_x=0
_weston_origin_y=0

start_weston() {
    local scale=${1:-1} socket log
    [ -n "${DISPLAY:-}" ] || { echo "start_weston needs the X display (start_display)" >&2; return 1; }
    # The output fills 800 x 600 pixels of the 1024 x 768 screen at any scale.
    WESTON_SCALE=$scale
    WESTON_WIDTH=800
    WESTON_HEIGHT=600
    _weston_count=$((_weston_count + 1))
    socket=tunpak-wayland-$_weston_count
    log=$SESSION_DIR/weston-$_weston_count.log
    # No screen lock, no idle blanking, no animations: a window is drawn as it is as soon as it
    # is mapped. No input method: weston would start its on-screen keyboard.
    cat >"$SESSION_DIR/weston.ini" <<INI
[core]
xwayland=false
idle-time=0
[shell]
panel-position=none
background-color=0xff$WESTON_BACKGROUND
locking=false
startup-animation=none
animation=none
close-animation=none
focus-animation=none
[input-method]
path=
INI
    # The pixman renderer draws the same pixels wherever it runs (no GL driver in between).
    env -u WAYLAND_DISPLAY -u WAYLAND_SOCKET weston --backend=x11-backend.so --use-pixman \
        --config="$SESSION_DIR/weston.ini" --socket="$socket" --idle-time=0 \
        --width=$((WESTON_WIDTH / scale)) --height=$((WESTON_HEIGHT / scale)) --scale="$scale" \
        --log="$log" >>"$log.out" 2>&1 &
    _weston_pid=$!
    _session_pids+=($!)
    export WAYLAND_DISPLAY=$socket
    # Ready once its socket is there, its output window is up and the desktop shell has drawn
    # the background.
    local deadline=$(($(date +%s) + 20))
    WESTON_WINDOW=
    until [ -S "$XDG_RUNTIME_DIR/$socket" ] && _weston_drawn; do
        if ! kill -0 "$_weston_pid" 2>/dev/null; then
            echo "weston ended at start-up:" >&2
            cat "$log" "$log.out" >&2
            return 1
        fi
        if [ "$(date +%s)" -ge "$deadline" ]; then
            echo "weston was not ready after 20 s" >&2
            cat "$log" >&2
            return 1
        fi
        sleep 0.05
    done
    eval "$(xdotool getwindowgeometry --shell "$WESTON_WINDOW" | sed -n 's/^\([XY]\)=/_weston_origin_\L\1=/p')"
    # Weston follows the pointer once it has entered its window: out (the screen is larger than
    # the output) and back in.
    xdotool mousemove $((_weston_origin_x + WESTON_WIDTH + 10)) $((_weston_origin_y + WESTON_HEIGHT + 10))
    weston_pointer $((WESTON_WIDTH - 1)) $((WESTON_HEIGHT - 1))
    export WESTON_WINDOW WESTON_SCALE WESTON_WIDTH WESTON_HEIGHT
}

_weston_drawn() {
    [ -n "$WESTON_WINDOW" ] ||
        WESTON_WINDOW=$(xdotool search --class "Weston Compositor" 2>/dev/null | head -n 1) ||
        return 1
    [ -n "$WESTON_WINDOW" ] || return 1
    local shot=$SESSION_DIR/weston-ready.ppm
    weston_shot "$shot" 2>/dev/null || return 1
    # Two opposite corners (the pointer starts at the top left or in the middle): the whole
    # output is drawn.
    [ "$(convert "$shot" -format "%[hex:p{$((WESTON_WIDTH - 1)),0}]%[hex:p{0,$((WESTON_HEIGHT - 1))}]" \
        info:)" = "$WESTON_BACKGROUND$WESTON_BACKGROUND" ]
}

# Through XTEST, as a mouse moves it: weston's window takes no notice of a warped pointer.
weston_pointer() { # X Y
    xdotool mousemove $((_weston_origin_x + $1)) $((_weston_origin_y + $2))
}

weston_shot() { # FILE
    import -window "$WESTON_WINDOW" -depth 8 "$1"
}

stop_weston() {
    [ -n "$_weston_pid" ] || return 0
    kill "$_weston_pid" 2>/dev/null || true
    wait "$_weston_pid" 2>/dev/null || true
    _weston_pid=
    unset WAYLAND_DISPLAY WESTON_WINDOW
}
