# Sourced by ./run, the end-to-end test and the playback benchmark: a private desktop session.
#   start_display             Xvfb on a free display number; exports DISPLAY
#   start_recording_audio F   a private PulseAudio with a null sink (real-time pacing) and an
#                             ALSA configuration whose default PCM records everything to F
#   start_null_audio          the same sink without the recording
#   start_instant_recording F an ALSA default PCM that takes everything at once into F (no
#                             sound server, no pacing)
#   stop_session              ends what the two started
# Everything lives in one temporary folder: $SESSION_DIR.

SESSION_DIR=$(mktemp -d /tmp/tunpak-session.XXXXXX)
chmod 700 "$SESSION_DIR"
export XDG_RUNTIME_DIR="$SESSION_DIR/runtime"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
_session_pids=()

start_display() {
    local n
    for n in $(seq 90 140); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$SESSION_DIR/xvfb.log" 2>&1 &
        _session_pids+=($!)
        export DISPLAY=":$n"
        for _ in $(seq 1 50); do
            xdpyinfo >/dev/null 2>&1 && return 0
            sleep 0.1
        done
        echo "Xvfb did not start on :$n" >&2
        return 1
    done
    echo "no free X display number" >&2
    return 1
}

# $1: file that receives the raw 16-bit PCM the player writes to ALSA's default device. Appended
# through a pipe, so a device closed and opened again (Stop, then Play) adds to the recording.
start_recording_audio() {
    local out=$1
    pulseaudio --daemonize=no --exit-idle-time=-1 -n --use-pid-file=no \
        --load="module-null-sink sink_name=tunpak_null" \
        --load="module-native-protocol-unix" >"$SESSION_DIR/pulse.log" 2>&1 &
    _session_pids+=($!)
    for _ in $(seq 1 50); do
        [ -S "$XDG_RUNTIME_DIR/pulse/native" ] && break
        sleep 0.1
    done
    cat >"$SESSION_DIR/asound.conf" <<CONF
pcm.!default {
  type file
  slave { pcm { type pulse } }
  file "|cat >>$out"
  format "raw"
}
ctl.!default { type pulse }
CONF
    export ALSA_CONFIG_PATH="$SESSION_DIR/asound.conf"
}

# A real-time sink without recording (for measuring what playing costs).
start_null_audio() {
    start_recording_audio /dev/null
    cat >"$SESSION_DIR/asound.conf" <<CONF
pcm.!default { type pulse }
ctl.!default { type pulse }
CONF
}

# $1: file that receives the raw PCM written to ALSA's default device, with no pacing at all: the
# device consumes at once, so the first bytes appear as soon as a program writes them (for
# measuring start-up). Needs no sound server.
start_instant_recording() {
    local out=$1
    cat >"$SESSION_DIR/asound-instant.conf" <<CONF
pcm.!default {
  type file
  slave.pcm { type null }
  file "$out"
  format "raw"
}
CONF
    export ALSA_CONFIG_PATH="$SESSION_DIR/asound-instant.conf"
}

stop_session() {
    local p
    for p in "${_session_pids[@]}"; do
        kill "$p" 2>/dev/null || true
    done
    for p in "${_session_pids[@]}"; do
        wait "$p" 2>/dev/null || true
    done
    _session_pids=()
}
