#!/usr/bin/env bash
# Playback at a sink that plays in real time: a private sound server's null sink behind ALSA's
# default device, its monitor recorded with parec, so that what is checked is what the sink really
# played (gaps, late starts, stale audio, a player that never ends), not only the bytes written to
# ALSA. The server is PulseAudio, or PipeWire with TUNPAK_SOUND_SERVER=pipewire, reached through
# ALSA's PulseAudio plugin or, with TUNPAK_ALSA_ROUTE=pipewire, PipeWire's own (scripts/session-env.sh).
#
# usage: realtime-playback.sh BUILD_DIR SOURCE_DIR [SCENARIO...]
#   continuity-window N   N starts of the window player on a wrapped sweep, the monitor recorded
#                         as plainly as parec does by default (the sink then works in long
#                         blocks whenever nothing else asks it for less): each start plays the
#                         whole sweep without a gap, and the player closes its stream (the
#                         window) or ends (the console) within a second of the sweep's end
#   continuity-console N  the same with `tunpak-decode --play`
#   start-window N        N starts with the monitor recorded at 10 ms latency, so that a moment in
#   start-console N       the recording is known to a few tens of ms: each plays the whole sweep
#                         without a gap and begins within START_LIMIT seconds of the launch
#                         (default 0.6: the suite guards against the sink taking up the stream a
#                         block late; bench/realtime-starts.sh holds it to 0.15 and reports)
#   commands              Play while playing, a seek, Pause and Stop in the window: the sink
#                         plays the new audio (or silence) within 150 ms, never stale audio
#   server-loss           the sound server dies while playing: no busy loop, a few lines of error
#                         output at most, the window answers and says so; Play works again once
#                         the server is back
#   playlist              the window player given four tracks, the last two at 48 kHz: the first
#                         two play sample for sample without a gap across the hand-over, the
#                         other two follow and play through, and the player stops within a
#                         second of the end of the list
# Default: two starts of each kind, then commands, the play list and server-loss.
# SWEEP_SECONDS sets the sweep's length (default 6). KEEP_SESSION=1 keeps the recordings.
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
shift 2
if [ $# -eq 0 ] && [ "${TUNPAK_SOUND_SERVER:-}" = pipewire ]; then
    # PipeWire's sink runs in its graph's short cycles whatever the monitor asks for; a monitor
    # left to parec's default only delivers late (by 1.7 s here). The monitor is recorded at 10 ms.
    set -- start-window 3 start-console 3 commands-fine playlist server-loss
fi
[ $# -gt 0 ] || set -- continuity-window 2 continuity-console 2 start-window 2 start-console 2 \
    commands playlist server-loss
here=$src/tests/realtime
sweep_seconds=${SWEEP_SECONDS:-6}

source "$src/scripts/session-env.sh"
# PipeWire's graph may drop a cycle of every stream on a busy machine; the timeline tells that
# from the player's own breaks (sink_timeline.py: MOST_DROPPED_CYCLES) and reports it.
server_cycle=
[ "${TUNPAK_SOUND_SERVER:-}" = pipewire ] && server_cycle=--server-cycle=$PIPEWIRE_QUANTUM
timeline() { python3 "$here/sink_timeline.py" "$@" $server_cycle; }
player_pid=
cleanup() {
    [ -n "$player_pid" ] && kill "$player_pid" 2>/dev/null
    stop_sink_recording
    stop_session
    if [ "${KEEP_SESSION:-0}" = 1 ]; then echo "session kept in $SESSION_DIR"; else rm -rf "$SESSION_DIR"; fi
}
trap cleanup EXIT
trap "exit 143" TERM INT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
now() { date +%s.%N; }
rate_bytes=176400 # 44.1 kHz, 16-bit stereo

start_display
export GDK_BACKEND=x11 NO_AT_BRIDGE=1
sweep=$SESSION_DIR/sweep.mp3
python3 "$here/make-sweep.py" "$SESSION_DIR/sweep.wav" "$sweep_seconds"
lame --quiet --noreplaygain -b 128 -m j "$SESSION_DIR/sweep.wav" "$sweep"
"$build/tools/tunpak-pack" --player "$build/ui/tunpak-player" --mp3 "$sweep" \
    --scroll "Real-time sink" -o "$SESSION_DIR/sweep-player" >/dev/null
chmod +x "$SESSION_DIR/sweep-player"
reference=$SESSION_DIR/sweep.pcm
"$build/tools/tunpak-decode" "$sweep" -o - >"$reference" 2>/dev/null
track_bytes=$(stat -c %s "$reference")
# Frames in the sweep's MP3, as the player counts them (the Xing frame included).
track_frames=$("$build/tools/tunpak-decode" --info "$sweep" | sed -n 's/^frame_count=//p')

rec=
# A fresh monitor recording for each run: $1 names it, $2 is the monitor's latency in ms
# (default: parec's own choice).
record() {
    stop_sink_recording
    rec=$SESSION_DIR/$1.raw
    TUNPAK_MONITOR_LATENCY=${2:-} start_sink_recording "$rec"
    # The monitor's first chunk may come late; the clock settles once it streams.
    wait_sink_bytes $((rate_bytes / 4))
}
size() { stat -c %s "$rec"; }
# Waits until the sink has played $1 more bytes' worth of time (its clock, not ours).
wait_sink_bytes() {
    local until=$(($(size) + $1))
    for _ in $(seq 1 3000); do
        [ "$(size)" -ge "$until" ] && return 0
        sleep 0.01
    done
    fail "the sink's monitor stopped recording"
}
# Waits until the recording holds what the sink played up to wall time $1: the monitor delivers
# in blocks, some seconds late when nothing asks it for less.
wait_recorded_past() {
    for _ in $(seq 1 1000); do
        awk -v r=$rate_bytes -v t="$1" -v size="$(size)" '
            $2 > 0 { o = $1 - $2 / r; if (m == "" || o < m) m = o }
            END { exit !(m != "" && m + size / r >= t) }' "$rec.clock" && return 0
        sleep 0.02
    done
    fail "the sink's monitor stopped recording"
}
# Waits (at most 10 s) until a window matching the xdotool search terms is shown; prints its id.
shown_window() {
    local id
    for _ in $(seq 1 200); do
        id=$(xdotool search --onlyvisible "$@" 2>/dev/null | head -n 1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.05
    done
    return 1
}
window_id() { shown_window --class "Tunpak"; }
# Whether the player started last still runs, for a failure message.
player_state() { if kill -0 "$player_pid" 2>/dev/null; then echo "still runs"; else echo "has ended"; fi; }
stop_player() {
    [ -n "$player_pid" ] || return 0
    kill "$player_pid" 2>/dev/null || true
    wait "$player_pid" 2>/dev/null || true
    player_pid=
}
# Whether a stream plays into the sink (a player's open device; the monitor's recording is not one).
sink_streams() { pactl list short sink-inputs 2>/dev/null | grep -c . || true; }
# Waits until the player's stream has come to the sink and gone again (the player closed its
# device) and stayed gone for $2 seconds (default 0: a device reopened for another format leaves
# the sink for a moment), at most $1 seconds in all; sets `ended` to the moment it was seen gone.
await_stream_closed() {
    local deadline=$(($(date +%s) + $1)) settle=${2:-0} seen=0 gone=
    while [ "$(date +%s)" -lt "$deadline" ]; do
        if [ "$(sink_streams)" -gt 0 ]; then
            seen=1 gone=
        elif [ "$seen" = 1 ]; then
            [ -n "$gone" ] || gone=$(now)
            if python3 -c "import sys; sys.exit(0 if $(now) - $gone >= $settle else 1)"; then
                ended=$gone
                return 0
            fi
        fi
        sleep 0.05
    done
    return 1
}
# Waits until the process $2 has ended, at most $1 seconds; sets `ended` to the moment it was seen
# gone and `status` to its exit status.
await_exit() {
    local deadline=$(($(date +%s) + $1))
    while kill -0 "$2" 2>/dev/null; do
        [ "$(date +%s)" -lt "$deadline" ] || return 1
        sleep 0.02
    done
    ended=$(now)
    status=0
    wait "$2" || status=$?
}
click() { # window x y
    xdotool mousemove --window "$1" "$2" "$3" click 1
    [ -z "${TUNPAK_TRACE:-}" ] || echo "clicked $2,$3 at $(date +%s.%N)" >&2
}

continuity() { # kind count monitor-latency-ms start-limit-s
    local kind=$1 count=$2 latency=$3 limit=$4 run launched ended status
    # The track, plus the time a sink working in long blocks may take to start it, plus a margin.
    local longest=$((sweep_seconds + 8))
    for run in $(seq 1 "$count"); do
        # A sound server without real-time scheduling, on a shared machine, now and then misses a
        # cycle (23 ms of silence on PipeWire): a start whose recording breaks is tried once more,
        # and the second must be whole. A player that does not end fails at once.
        for attempt in 1 2; do
            record "$kind-$run" "$latency"
            launched=$(now)
            if [ "$kind" = window ]; then
                "$SESSION_DIR/sweep-player" >"$SESSION_DIR/$kind-$run.log" 2>&1 &
                player_pid=$!
                [ -z "${FIND_WINDOW:-}" ] || window_id >/dev/null
                # At the end of its only track the window player stops and closes its device.
                await_stream_closed "$longest" ||
                    fail "$kind start $run: the player's stream was still open ${longest} s after the launch"
            else
                "$build/tools/tunpak-decode" --play "$sweep" >"$SESSION_DIR/$kind-$run.log" 2>&1 &
                player_pid=$!
                await_exit "$longest" "$player_pid" ||
                    fail "$kind start $run: tunpak-decode --play still ran ${longest} s after the launch: $(tail -n 1 "$SESSION_DIR/$kind-$run.log")"
                player_pid=
                [ "$status" -eq 0 ] || fail "tunpak-decode --play exited with $status"
            fi
            # What the sink played last reaches the monitor's recording later. A monitor left to its
            # long blocks delivers them seconds late and ties the recording to the wall clock only to
            # a block: there, the end is judged by the await above alone.
            local judge_end=()
            if [ -n "$latency" ]; then
                wait_recorded_past "$(python3 -c "print($ended + 0.5)")"
                judge_end=(--ended "$ended")
            else
                wait_sink_bytes $((rate_bytes * 3))
            fi
            stop_player
            echo -n "$kind start $run, monitor ${latency:-plain}: "
            if timeline continuous "$rec" "$rec.clock" "$reference" --launched "$launched" --whole \
                --start-limit "$limit" "${judge_end[@]}"; then
                break
            fi
            [ "$attempt" = 1 ] || fail "$kind start $run"
            echo "$kind start $run: tried once more"
        done
    done
}

# The window's controls, in window pixels: the transport buttons' centres and the seek bar (a
# click at x seeks to (x - 15) / 185 of the track).
play_x=36
pause_x=56
stop_x=76
buttons_y=114
seek_y=95

# $1 names the run, $2 the monitor latency, $3 the limit in seconds. Play while playing, a seek,
# Pause, Play and Stop in the window, in one recording, checked afterwards: after each the sink
# plays what it should within the limit, and never audio from before a seek after it.
commands() {
    local limit=$3 wid play_at seek_at pause_at resume_at stop_at target
    # Each command's effect must show (the new audio, a while of it) before the next command.
    local step=$(python3 -c "print(int(($limit + 0.7) * $rate_bytes) // 4 * 4)")
    record "commands$1" "$2"
    "$SESSION_DIR/sweep-player" >"$SESSION_DIR/commands$1.log" 2>&1 &
    player_pid=$!
    wid=$(window_id) || fail "no window; the player $(player_state), its output: $(cat "$SESSION_DIR/commands$1.log")"
    # Playing for a while first (a long-block sink may take a block to begin).
    wait_sink_bytes $((rate_bytes * 5 / 2))
    play_at=$(now)
    click "$wid" "$play_x" "$buttons_y"
    wait_sink_bytes "$step"
    # The middle of the bar (the track goes on after it for longer than the steps below): the
    # frame there, as the window computes it.
    local x=108
    target=$(python3 -c "print(int(($x - 8 - 7) * $track_frames / 185) * 1152 / 44100)")
    seek_at=$(now)
    click "$wid" "$x" "$seek_y"
    wait_sink_bytes "$step"
    pause_at=$(now)
    click "$wid" "$pause_x" "$buttons_y"
    # Paused longer than the judged stretch by a margin: a long-block sink's monitor may deliver
    # a block ahead of the wall clock, and its recording then places the resumed audio early
    # (300 ms and more before the click under load).
    wait_sink_bytes $((step + rate_bytes * 3 / 2))
    resume_at=$(now)
    click "$wid" "$play_x" "$buttons_y"
    wait_sink_bytes "$step"
    stop_at=$(now)
    click "$wid" "$stop_x" "$buttons_y"
    wait_sink_bytes $rate_bytes
    stop_player

    echo -n "Play while playing: "
    timeline command "$rec" "$rec.clock" "$reference" --at "$play_at" --target 0 \
        --until "$seek_at" --limit "$limit" || fail "Play while playing"
    echo -n "seek to $target s: "
    timeline command "$rec" "$rec.clock" "$reference" --at "$seek_at" --target "$target" \
        --until "$pause_at" --tolerance 0.15 --limit "$limit" || fail "seek"
    echo -n "Pause: "
    # Silence is judged by the wall clock, which the monitor ties to the recording only to about
    # 100 ms: that much is allowed on top of the limit. The judged stretch ends 300 ms before
    # Play is pressed again, which comes well after it (see the wait above).
    timeline silent-after "$rec" "$rec.clock" --at "$pause_at" \
        --until "$(python3 -c "print(min($pause_at + $limit + 0.6, $resume_at - 0.3))")" \
        --limit "$(python3 -c "print($limit + 0.1)")" || fail "Pause"
    echo -n "Stop: "
    timeline silent-after "$rec" "$rec.clock" --at "$stop_at" \
        --limit "$(python3 -c "print($limit + 0.1)")" || fail "Stop"
}

# CPU time (user + system, clock ticks) the process $1 has used so far.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# The window titled exactly $1 (a message box).
dialog_id() { shown_window --name "^$1\$"; }
dismiss() { # the message box's id
    # No window manager here: the box gets the keyboard focus directly.
    xdotool windowfocus --sync "$1" key Return 2>/dev/null || true
    for _ in $(seq 1 100); do
        xdotool search --onlyvisible --name "^Tunpak Player\$" >/dev/null 2>&1 || return 0
        sleep 0.05
    done
    fail "the message box stayed"
}

# The sound server dies while the window plays: the player stops without spinning, says so in a
# box, answers clicks, and plays again once the server is back. The console player ends with one
# line and exit status 1.
server_loss() {
    record loss 10
    "$SESSION_DIR/sweep-player" >"$SESSION_DIR/loss.log" 2>&1 &
    player_pid=$!
    local wid box t0 t1 used lines at
    wid=$(window_id) || fail "no window; the player $(player_state), its output: $(cat "$SESSION_DIR/loss.log")"
    wait_sink_bytes $rate_bytes
    stop_sink_recording
    stop_sound_server
    box=$(dialog_id "Tunpak Player") || fail "no message box after the sound server died"
    echo "message box after the server died: $(xdotool getwindowname "$box")"
    t0=$(cpu_ticks "$player_pid")
    sleep 2
    t1=$(cpu_ticks "$player_pid")
    used=$((t1 - t0))
    # 2 s of a core is 2 x CLK_TCK ticks; a spinning thread would take all of it.
    [ "$used" -le $(($(getconf CLK_TCK) / 5)) ] || fail "the player used $used ticks in 2 s without a server"
    lines=$(wc -l <"$SESSION_DIR/loss.log")
    [ "$lines" -le 5 ] || fail "$lines lines of error output: $(head -c 400 "$SESSION_DIR/loss.log")"
    echo "without a server: $used CPU ticks in 2 s, $lines lines of output"
    dismiss "$box"
    # Play with no server: a box again, at once (the window answers).
    click "$wid" "$play_x" "$buttons_y"
    box=$(dialog_id "Tunpak Player") || fail "Play without a server said nothing"
    dismiss "$box"
    # The server comes back: Play plays the track from its start.
    start_sound_server
    record back 10
    local again
    again=$(now)
    click "$wid" "$play_x" "$buttons_y"
    wait_sink_bytes $rate_bytes
    echo -n "Play once the server is back: "
    timeline continuous "$rec" "$rec.clock" "$reference" --launched "$again" --start-limit 10 ||
        fail "no sound after the server came back"
    stop_player

    # The console player: one line, exit status 1, soon.
    record console-loss 10
    "$build/tools/tunpak-decode" --play "$sweep" >"$SESSION_DIR/console-loss.out" \
        2>"$SESSION_DIR/console-loss.err" &
    local console=$!
    wait_sink_bytes $((rate_bytes / 2))
    stop_sink_recording
    stop_sound_server
    local status=0
    for _ in $(seq 1 100); do
        kill -0 "$console" 2>/dev/null || break
        sleep 0.05
    done
    kill -0 "$console" 2>/dev/null && fail "tunpak-decode --play still runs 5 s after the server died"
    wait "$console" || status=$?
    [ "$status" -eq 1 ] || fail "tunpak-decode --play exited with $status after the server died"
    lines=$(wc -l <"$SESSION_DIR/console-loss.err")
    [ "$lines" -le 3 ] || fail "tunpak-decode --play wrote $lines lines: $(cat "$SESSION_DIR/console-loss.err")"
    echo "console player after the server died: exit 1, $(cat "$SESSION_DIR/console-loss.err")"
    start_sound_server
}

# Four tracks given to the window player on its command line: two of the sink's rate (44.1 kHz),
# then two at 48 kHz, which the device is reopened for and the sound server resamples.
playlist() {
    local tracks=() i seconds wav launched ended
    for i in 1 2 3 4; do
        seconds=$((2 + i % 2)) # 3, 2, 3, 2 s: each track differs from the one before
        wav=$SESSION_DIR/list$i.wav
        python3 "$here/make-sweep.py" "$wav" "$seconds"
        if [ "$i" -le 2 ]; then
            lame --quiet --noreplaygain -b 128 -m j "$wav" "$SESSION_DIR/list$i.mp3"
        else
            lame --quiet --noreplaygain -b 128 -m j --resample 48 "$wav" "$SESSION_DIR/list$i.mp3"
        fi
        tracks+=("$SESSION_DIR/list$i.mp3")
    done
    local first=$SESSION_DIR/list-first.pcm
    { "$build/tools/tunpak-decode" "${tracks[0]}" -o - && "$build/tools/tunpak-decode" "${tracks[1]}" -o -; } \
        >"$first" 2>/dev/null
    record playlist 10
    launched=$(now)
    "$build/ui/tunpak-player" "${tracks[@]}" >"$SESSION_DIR/playlist.log" 2>&1 &
    player_pid=$!
    await_stream_closed 25 1.5 ||
        fail "the play list: a stream was still open 25 s after the launch; the player $(player_state), its output: $(head -c 400 "$SESSION_DIR/playlist.log")"
    wait_recorded_past "$(python3 -c "print($ended + 0.5)")"
    kill -0 "$player_pid" 2>/dev/null || fail "the player ended at the end of its play list"
    stop_player
    echo -n "play list of four: "
    timeline playlist "$rec" "$rec.clock" "$first" --rest 5 --launched "$launched" \
        --ended "$ended" || fail "the play list"
}

for_each_scenario() {
    while [ $# -gt 0 ]; do
        case $1 in
        continuity-window | continuity-console)
            # A long-block sink shows no moment to better than its block: no start limit here.
            continuity "${1#continuity-}" "$2" "" 1000
            shift 2
            ;;
        start-window | start-console)
            continuity "${1#start-}" "$2" 10 "${START_LIMIT:-0.6}"
            shift 2
            ;;
        commands)
            shift
            set -- commands-coarse commands-fine "$@"
            ;;
        commands-coarse)
            # Stale audio never; a sink left to its long blocks may take a block to take up the
            # stream that replaces the old one.
            commands "" "" 2.5
            shift
            ;;
        commands-fine)
            # Where the sink keeps its latency low: the new audio within 150 ms.
            commands "-fine" 10 0.15
            shift
            ;;
        server-loss)
            server_loss
            shift
            ;;
        playlist)
            playlist
            shift
            ;;
        *) fail "unknown scenario $1" ;;
        esac
    done
}
for_each_scenario "$@"
echo "PASS"
