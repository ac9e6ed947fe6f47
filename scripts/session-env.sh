# Sourced by ./run, the end-to-end test and the playback benchmark: a private desktop session.
#   start_display             Xvfb on a free display number; exports DISPLAY
#   start_recording_audio F   a private PulseAudio with a null sink (real-time pacing) and an
#                             ALSA configuration whose default PCM records everything to F
#   start_null_audio          the same sink without the recording
#   start_instant_recording F an ALSA default PCM that takes everything at once into F (no
#                             sound server, no pacing)
#   start_sink_recording F    the real-time sink as ALSA's default PCM, its monitor (what the sink
#                             really plays) recorded into F, and F.clock tying F's bytes to the
#                             wall clock
#   stop_sound_server / start_sound_server
#                             take the sound server away and bring it back (same sink, same
#                             socket); a monitor recording ends with it
#   stop_session              ends what these started
# Everything lives in one temporary folder: $SESSION_DIR.

SESSION_DIR=$(mktemp -d /tmp/tunpak-session.XXXXXX)
chmod 700 "$SESSION_DIR"
export XDG_RUNTIME_DIR="$SESSION_DIR/runtime"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
_session_pids=()

start_display() {
    # Xvfb picks a free display number itself and reports it, so that sessions started side by
    # side never share (or fight over) one.
    local fifo=$SESSION_DIR/displayfd n=
    rm -f "$fifo"
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >"$SESSION_DIR/xvfb.log" 2>&1 &
    _session_pids+=($!)
    read -r -t 10 n <"$fifo" || true
    rm -f "$fifo"
    [ -n "$n" ] || { echo "Xvfb did not start" >&2; return 1; }
    export DISPLAY=":$n"
    for _ in $(seq 1 50); do
        xdpyinfo >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "Xvfb did not answer on :$n" >&2
    return 1
}

# $1: file that receives the raw 16-bit PCM the player writes to ALSA's default device. Appended
# through a pipe, so a device closed and opened again (Stop, then Play) adds to the recording.
start_recording_audio() {
    local out=$1
    start_sound_server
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

_pulse_pid=
start_sound_server() {
    pulseaudio --daemonize=no --exit-idle-time=-1 -n --use-pid-file=no \
        --load="module-null-sink sink_name=tunpak_null" \
        --load="module-native-protocol-unix" >>"$SESSION_DIR/pulse.log" 2>&1 &
    _pulse_pid=$!
    _session_pids+=($!)
    for _ in $(seq 1 100); do
        pactl info >/dev/null 2>&1 && return 0
        sleep 0.05
    done
    echo "the sound server did not start" >&2
    return 1
}

stop_sound_server() {
    [ -n "$_pulse_pid" ] || return 0
    kill -9 "$_pulse_pid" 2>/dev/null || true
    wait "$_pulse_pid" 2>/dev/null || true
    _pulse_pid=
    rm -f "$XDG_RUNTIME_DIR/pulse/native"
}

# $1: file that receives what the sink plays (raw 16-bit stereo, 44.1 kHz), from now on, in real
# time: silence while nothing plays. Beside it, $1.clock gets "wall-seconds bytes" lines every
# 20 ms, so that a moment can be found in the recording. Starts the sound server if needed.
_monitor_pids=()
start_sink_recording() {
    local out=$1
    [ -n "$_pulse_pid" ] || start_sound_server
    cat >"$SESSION_DIR/asound.conf" <<CONF
pcm.!default { type pulse }
ctl.!default { type pulse }
CONF
    export ALSA_CONFIG_PATH="$SESSION_DIR/asound.conf"
    : >"$out"
    parec -d tunpak_null.monitor --format=s16le --rate=44100 --channels=2 --raw \
        ${TUNPAK_MONITOR_LATENCY:+--latency-msec=$TUNPAK_MONITOR_LATENCY} "$out" 2>>"$SESSION_DIR/parec.log" &
    _monitor_pids+=($!)
    _session_pids+=($!)
    (
        while :; do
            echo "$(date +%s.%N) $(stat -c %s "$out")"
            sleep 0.02
        done
    ) >"$out.clock" 2>/dev/null &
    _monitor_pids+=($!)
    _session_pids+=($!)
    # The sink's clock runs once the first bytes have come.
    for _ in $(seq 1 100); do
        [ "$(stat -c %s "$out")" -gt 0 ] && return 0
        sleep 0.02
    done
    echo "the sink's monitor records nothing" >&2
    return 1
}

stop_sink_recording() {
    local p
    for p in "${_monitor_pids[@]}"; do
        kill "$p" 2>/dev/null || true
        wait "$p" 2>/dev/null || true
    done
    _monitor_pids=()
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
