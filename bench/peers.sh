#!/usr/bin/env bash
# The player against the players people use: the same 128 kbit/s, 44.1 kHz stereo track played by
# the wrapped player (window shown), mpg123 (console, `-o alsa`), Audacious (its Winamp classic
# interface, ALSA output) and Qmmp (its skinned interface, ALSA output), each into one private
# real-time PulseAudio null sink through ALSA's pulse device, on a private Xvfb.
# Each round plays every program in turn, so that a passing load on the shared machine shows as a
# spread between rounds rather than as a difference between programs. Per program it prints the
# median and the range over the rounds of: CPU (% of one core, the scheduler's run time of all
# its threads over SAMPLE seconds once it plays), CPU against mpg123's in the same round, RSS, PSS and anonymous memory
# (/proc/PID/smaps_rollup at the end of the sample, still playing) and threads.
# Audacious and Qmmp run with a private HOME and XDG_CONFIG_HOME, configured through their own
# configuration files; a peer that is not installed is skipped, saying so
# (scripts/ensure-deps.sh peers installs them).
# usage: [ROUNDS=5] [SAMPLE=30] [TUNPAK_SESSION_PARENT=DIR] bench/peers.sh [BUILD_DIR]
# (default: build; the session folder under DIR rather than /tmp)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$src/build}" && pwd)
rounds=${ROUNDS:-5}
sample=${SAMPLE:-30}
source "$src/scripts/session-env.sh"
trap 'stop_session; rm -rf "$SESSION_DIR"' EXIT

# Long enough to play through the start, the settling and the sample.
seconds=$((sample + 20))
source "$src/bench/bench-player.sh"
make_bench_track "$seconds"
wrap_bench_player "Peers benchmark"

start_display
start_null_audio
export GDK_BACKEND=x11 NO_AT_BRIDGE=1 QT_QPA_PLATFORM=xcb
peer_home=$SESSION_DIR/peer-home
mkdir -p "$peer_home/.config"
peer_env=(env HOME="$peer_home" XDG_CONFIG_HOME="$peer_home/.config")

# Audacious keeps the chosen interface and output as the `enabled` line of each plugin in its
# plugin registry, which it writes on its first start: it starts once without a window, then the
# Winamp classic interface (skins.so) and ALSA output replace the GTK interface and PulseAudio.
configure_audacious() {
    local dir=$peer_home/.config/audacious
    "${peer_env[@]}" audacious -H >"$SESSION_DIR/audacious-first.log" 2>&1 &
    local pid=$! registry=$dir/plugin-registry
    for _ in $(seq 1 200); do
        [ -s "$registry" ] && break
        sleep 0.05
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    [ -s "$registry" ] || { echo "Audacious wrote no plugin registry" >&2; return 1; }
    awk '
        /^[a-z]+ \// { path = $2 }
        $1 == "enabled" {
            if (path ~ /\/General\/(gtkui|qtui)\.so$/ || path ~ /\/Output\//) $2 = 0
            if (path ~ /\/General\/skins\.so$/ || path ~ /\/Output\/alsa\.so$/) $2 = 1
        }
        { print }' "$registry" >"$registry.new"
    mv "$registry.new" "$registry"
    grep -q '^\[alsa\]' "$dir/config" 2>/dev/null ||
        printf '\n[alsa]\npcm=default\n' >>"$dir/config"
}

configure_qmmp() {
    mkdir -p "$peer_home/.qmmp"
    cat >"$peer_home/.qmmp/qmmprc" <<'CONF'
[Ui]
current_plugin=skinned

[Output]
current_plugin=alsa

[ALSA]
device=default
CONF
}

programs=(tunpak-player mpg123)
declare -A command_of
command_of[tunpak-player]="$SESSION_DIR/bench-player"
command_of[mpg123]="mpg123 -q -o alsa $track"
if command -v audacious >/dev/null; then
    configure_audacious
    programs+=(audacious)
    command_of[audacious]="${peer_env[*]} audacious -G $track"
else
    echo "audacious is not installed: skipped (scripts/ensure-deps.sh peers)"
fi
if command -v qmmp >/dev/null; then
    configure_qmmp
    programs+=(qmmp)
    command_of[qmmp]="${peer_env[*]} qmmp $track"
else
    echo "qmmp is not installed: skipped (scripts/ensure-deps.sh peers)"
fi

# CPU time of all the threads of process $1 so far, in nanoseconds: the scheduler's own count
# (/proc/PID/stat counts in hundredths of a second, too coarse for a player that uses half a
# percent of a core: a 30 s sample would hold some 15 of them).
cpu_nanoseconds() {
    cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%d", s }'
}

# Whether the process $1 has a stream into the sink.
playing() {
    pactl list sink-inputs 2>/dev/null | grep -q "application.process.id = \"$1\""
}

# Whether the stream of process $1 comes through ALSA (the pulse plugin names itself).
through_alsa() {
    pactl list sink-inputs 2>/dev/null | awk -v p="\"$1\"" '
        /^Sink Input/ { alsa = 0 }
        /application.name = "ALSA plug-in/ { alsa = 1 }
        $1 == "application.process.id" && $3 == p && alsa { found = 1 }
        END { exit !found }'
}

# $1 round, $2 label. Appends "label round cpu rss pss anon threads" to rounds.txt.
measure() {
    local round=$1 label=$2 pid
    # shellcheck disable=SC2086 # the command is words
    ${command_of[$label]} >"$SESSION_DIR/$label.log" 2>&1 &
    pid=$!
    local waited=0
    until playing "$pid"; do
        if ! kill -0 "$pid" 2>/dev/null || [ "$waited" -ge 200 ]; then
            echo "$label did not start playing into the sink (see its log)" >&2
            tail -n 5 "$SESSION_DIR/$label.log" >&2
            kill "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
            return 1
        fi
        sleep 0.05
        waited=$((waited + 1))
    done
    through_alsa "$pid" || echo "warning: $label does not play through ALSA" >&2
    # Start-up (the window, the first buffers) is not playing: the sample begins a little later.
    sleep 3
    local c0 w0 c1 w1
    c0=$(cpu_nanoseconds "$pid")
    w0=$(date +%s%N)
    sleep "$sample"
    c1=$(cpu_nanoseconds "$pid")
    w1=$(date +%s%N)
    playing "$pid" || echo "warning: $label stopped playing during the sample" >&2
    local memory threads
    memory=$(awk '$1 == "Rss:" { r = $2 } $1 == "Pss:" { p = $2 } $1 == "Anonymous:" { a = $2 }
                  END { printf "%.1f %.1f %.1f", r / 1024, p / 1024, a / 1024 }' \
        "/proc/$pid/smaps_rollup")
    threads=$(awk '$1 == "Threads:" { print $2 }' "/proc/$pid/status")
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    # The sink is free again before the next program starts.
    for _ in $(seq 1 100); do
        pactl list short sink-inputs 2>/dev/null | grep -q . || break
        sleep 0.05
    done
    awk -v l="$label" -v r="$round" -v c=$((c1 - c0)) -v w=$((w1 - w0)) \
        -v m="$memory" -v n="$threads" \
        'BEGIN { printf "%s %d %.3f %s %d\n", l, r, 100 * c / w, m, n }' |
        tee -a "$SESSION_DIR/rounds.txt"
}

echo "${seconds} s track, 44.1 kHz stereo 128 kbit/s; CPU over ${sample} s of playing; $rounds rounds"
echo "label round cpu% rss pss anonymous threads"
for round in $(seq 1 "$rounds"); do
    for label in "${programs[@]}"; do
        measure "$round" "$label" || true
    done
done

# Per program, per column: the median over its rounds and the range. The CPU against mpg123 is
# taken per round (the same minute's load on both), then its median and range.
echo
echo "| player | CPU, % of a core | × mpg123 | RSS MiB | PSS MiB | anonymous MiB | threads |"
echo "|---|---|---|---|---|---|---|"
for label in "${programs[@]}"; do
    awk -v l="$label" '
        $1 == "mpg123" { base[$2] = $3 }
        $1 == l { n++; round[n] = $2; for (c = 3; c <= 7; c++) v[c, n] = $c }
        function cell(values, count,    i, j, t, s) {
            for (i = 1; i <= count; i++) s[i] = values[i]
            for (i = 2; i <= count; i++)
                for (j = i; j > 1 && s[j - 1] > s[j]; j--) { t = s[j]; s[j] = s[j - 1]; s[j - 1] = t }
            if (count == 0) return "-"
            return sprintf("%s (%s–%s)", s[int((count + 1) / 2)], s[1], s[count])
        }
        END {
            line = "| " l
            for (c = 3; c <= 7; c++) {
                delete col
                for (i = 1; i <= n; i++) col[i] = v[c, i]
                line = line " | " cell(col, n)
                if (c == 3) {
                    delete ratio
                    m = 0
                    for (i = 1; i <= n; i++)
                        if (base[round[i]] > 0) ratio[++m] = sprintf("%.2f", v[3, i] / base[round[i]])
                    line = line " | " cell(ratio, m)
                }
            }
            print line " |"
        }' "$SESSION_DIR/rounds.txt"
done
