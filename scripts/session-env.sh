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
# Everything lives in one temporary folder: $SESSION_DIR (under $TUNPAK_SESSION_PARENT, else /tmp).
#
# The sound server is PulseAudio unless TUNPAK_SOUND_SERVER=pipewire: then PipeWire with
# WirePlumber and its PulseAudio service (so that pactl and parec work alike), on a private D-Bus.
# ALSA reaches it through ALSA's PulseAudio plugin unless TUNPAK_ALSA_ROUTE=pipewire: then through
# PipeWire's own ALSA plugin (scripts/pipewire-alsa-plugin.sh), named in the private configuration.
TUNPAK_SOUND_SERVER=${TUNPAK_SOUND_SERVER:-pulseaudio}
TUNPAK_ALSA_ROUTE=${TUNPAK_ALSA_ROUTE:-pulse}
# PipeWire's graph runs in cycles of this many frames (at 44.1 kHz: 23 ms), as on a desktop.
PIPEWIRE_QUANTUM=1024

SESSION_DIR=$(mktemp -d "${TUNPAK_SESSION_PARENT:-/tmp}/tunpak-session.XXXXXX")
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

# The private ALSA configuration: its default PCM is the sound server's (through the route
# chosen), or, given a file, the same with everything written to it recorded on the way.
_write_alsa_config() { # [FILE]
    local plugin=pulse types=
    if [ "$TUNPAK_ALSA_ROUTE" = pipewire ]; then
        local dir
        dir=$("$(dirname "${BASH_SOURCE[0]}")/pipewire-alsa-plugin.sh") || return 1
        plugin=pipewire
        types="pcm_type.pipewire { lib \"$dir/libasound_module_pcm_pipewire.so\" }
ctl_type.pipewire { lib \"$dir/libasound_module_ctl_pipewire.so\" }"
    fi
    {
        echo "$types"
        if [ -n "${1:-}" ]; then
            echo "pcm.!default { type file slave { pcm { type $plugin } } file \"|cat >>$1\" format \"raw\" }"
        else
            echo "pcm.!default { type $plugin }"
        fi
        echo "ctl.!default { type $plugin }"
    } >"$SESSION_DIR/asound.conf"
    export ALSA_CONFIG_PATH="$SESSION_DIR/asound.conf"
}

# $1: file that receives the raw 16-bit PCM the player writes to ALSA's default device. Appended
# through a pipe, so a device closed and opened again (Stop, then Play) adds to the recording.
start_recording_audio() {
    start_sound_server
    _write_alsa_config "$1"
}

# A real-time sink without recording (for measuring what playing costs).
start_null_audio() {
    start_sound_server
    _write_alsa_config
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

# The processes of the running sound server (PulseAudio's one, or PipeWire's three).
_server_pids=()
start_sound_server() {
    if [ "$TUNPAK_SOUND_SERVER" = pipewire ]; then
        _start_pipewire || return 1
    else
        pulseaudio --daemonize=no --exit-idle-time=-1 -n --use-pid-file=no \
            --load="module-null-sink sink_name=tunpak_null" \
            --load="module-native-protocol-unix" >>"$SESSION_DIR/pulse.log" 2>&1 &
        _server_pids+=($!)
        _session_pids+=($!)
    fi
    # Ready once the null sink answers through the PulseAudio protocol.
    for _ in $(seq 1 200); do
        pactl list short sinks 2>/dev/null | grep -q tunpak_null && return 0
        sleep 0.05
    done
    echo "the sound server ($TUNPAK_SOUND_SERVER) did not start" >&2
    return 1
}

# PipeWire, WirePlumber (which links streams to the sink; it needs a session bus: a private one)
# and PipeWire's PulseAudio service. Their configuration, state and sockets stay in the session's
# folder; the graph runs at 44.1 kHz so that the monitor gives back what a 44.1 kHz stream played,
# sample for sample.
_start_pipewire() {
    local home=$SESSION_DIR/pipewire-home
    mkdir -p "$home/config/pipewire/pipewire.conf.d" "$home/state"
    cat >"$home/config/pipewire/pipewire.conf.d/tunpak-null-sink.conf" <<CONF
context.properties = { default.clock.rate = 44100 default.clock.quantum = $PIPEWIRE_QUANTUM default.clock.min-quantum = $PIPEWIRE_QUANTUM }
context.objects = [
  { factory = adapter
    args = {
      factory.name = support.null-audio-sink
      node.name = tunpak_null
      media.class = Audio/Sink
      audio.rate = 44100
      audio.position = [ FL FR ]
      monitor.channel-volumes = true
    }
  }
]
CONF
    if [ -z "${_pipewire_bus:-}" ]; then
        local fifo=$SESSION_DIR/busfd
        mkfifo "$fifo"
        dbus-daemon --session --nofork --nopidfile --address="unix:path=$SESSION_DIR/sound-bus" \
            --print-address=3 3>"$fifo" >>"$SESSION_DIR/pipewire.log" 2>&1 &
        _session_pids+=($!)
        read -r -t 10 _pipewire_bus <"$fifo" || true
        rm -f "$fifo"
        [ -n "$_pipewire_bus" ] || { echo "the sound server's D-Bus did not start" >&2; return 1; }
    fi
    local env=(env XDG_CONFIG_HOME="$home/config" XDG_STATE_HOME="$home/state"
               DBUS_SESSION_BUS_ADDRESS="$_pipewire_bus" PIPEWIRE_RUNTIME_DIR="$XDG_RUNTIME_DIR")
    rm -f "$XDG_RUNTIME_DIR/pipewire-0" "$XDG_RUNTIME_DIR/pipewire-0.lock"
    "${env[@]}" pipewire >>"$SESSION_DIR/pipewire.log" 2>&1 &
    _server_pids+=($!)
    _session_pids+=($!)
    for _ in $(seq 1 100); do
        [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] && break
        sleep 0.05
    done
    "${env[@]}" wireplumber >>"$SESSION_DIR/pipewire.log" 2>&1 &
    _server_pids+=($!)
    _session_pids+=($!)
    "${env[@]}" pipewire-pulse >>"$SESSION_DIR/pipewire.log" 2>&1 &
    _server_pids+=($!)
    _session_pids+=($!)
}

stop_sound_server() {
    [ ${#_server_pids[@]} -gt 0 ] || return 0
    local p
    for p in "${_server_pids[@]}"; do
        kill -9 "$p" 2>/dev/null || true
    done
    for p in "${_server_pids[@]}"; do
        wait "$p" 2>/dev/null || true
    done
    _server_pids=()
    rm -f "$XDG_RUNTIME_DIR/pulse/native" "$XDG_RUNTIME_DIR/pipewire-0" \
        "$XDG_RUNTIME_DIR/pipewire-0.lock"
}

# $1: file that receives what the sink plays (raw 16-bit stereo, 44.1 kHz), from now on, in real
# time: silence while nothing plays. Beside it, $1.clock gets "wall-seconds bytes" lines every
# 20 ms, so that a moment can be found in the recording. Starts the sound server if needed.
_monitor_pids=()
start_sink_recording() {
    local out=$1
    [ ${#_server_pids[@]} -gt 0 ] || start_sound_server
    _write_alsa_config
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
