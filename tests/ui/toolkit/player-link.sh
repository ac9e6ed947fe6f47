#!/usr/bin/env bash
# The built player and the toolkit it loads itself: none of those libraries is NEEDED, no
# trampoline is exported, --help runs without a display, a toolkit that cannot be loaded is
# reported by name, and the trampolines' slot table is read-only once the toolkit is loaded.
# usage: player-link.sh PLAYER [LIBRARIES]
#   LIBRARIES  "soname path" per deferred library (written with the trampolines); none when the
#              player links the toolkit as usual, which skips the link checks
set -uo pipefail
player=${1:?usage: player-link.sh PLAYER [LIBRARIES]}
libraries=${2:-}
scratch=$(mktemp -d /tmp/tunpak-player-link.XXXXXX)
player_pid= display_pid=
cleanup() {
    for pid in $player_pid $display_pid; do kill "$pid" 2>/dev/null; done
    rm -rf "$scratch"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

if [ -n "$libraries" ]; then
    functions=$(dirname "$libraries")/toolkit-functions.txt
    grep -q '^libgtk-3\.so\.0 ' "$libraries" || fail "GTK is not among the deferred libraries"
    needed=$(readelf -d "$player" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
    while read -r soname _; do
        grep -qxF "$soname" <<<"$needed" && fail "$soname is NEEDED"
    done <"$libraries"
    # No trampoline in the dynamic symbol table: exported, a library loaded later would bind to
    # it instead of to the toolkit; undefined, the loader would look for the toolkit before main.
    dynamic=$(nm -D "$player" | awk '{ sub(/@.*/, "", $NF); print $NF }' | sort -u)
    exported=$(awk '{ print $2 }' "$functions" | sort -u | comm -12 - <(echo "$dynamic"))
    [ -z "$exported" ] || fail "in the dynamic symbol table: $(echo $exported)"
    # Each is defined in the executable itself.
    local_symbols=$(nm "$player" | awk '$2 ~ /^[Tt]$/ { print $3 }' | sort -u)
    missing=$(awk '{ print $2 }' "$functions" | sort -u | comm -23 - <(echo "$local_symbols"))
    [ -z "$missing" ] || fail "no local trampoline for: $(echo $missing)"
fi

# Help needs neither the toolkit nor a display.
if env -u DISPLAY -u WAYLAND_DISPLAY "$player" --help >"$scratch/out" 2>"$scratch/err"; then
    grep -q '^usage: tunpak-player' "$scratch/out" || fail "--help printed: $(head -n 1 "$scratch/out")"
    [ ! -s "$scratch/err" ] || fail "--help wrote to stderr: $(head -n 1 "$scratch/err")"
else
    fail "--help without a display exited with $?: $(head -n 1 "$scratch/err")"
fi

# A GTK that cannot be loaded (an empty file found first) ends the player with the reason, before
# any display is needed. No session bus and a silent ALSA device, so that the start-up decision
# neither hands over nor waits.
if [ -n "$libraries" ]; then
    mkdir -p "$scratch/lib" "$scratch/runtime"
    chmod 700 "$scratch/runtime"
    : >"$scratch/lib/libgtk-3.so.0"
    printf 'pcm.!default { type null }\n' >"$scratch/asound.conf"
    env -i PATH=/usr/bin:/bin HOME="$scratch" XDG_RUNTIME_DIR="$scratch/runtime" \
        ALSA_CONFIG_PATH="$scratch/asound.conf" LD_LIBRARY_PATH="$scratch/lib" \
        "$player" >"$scratch/out" 2>"$scratch/err"
    status=$?
    [ "$status" -eq 1 ] || fail "with GTK unloadable the player exited with $status"
    grep -q "^tunpak-player: cannot load the toolkit: .*libgtk-3\.so\.0" "$scratch/err" ||
        fail "with GTK unloadable the player said: $(cat "$scratch/err")"
fi

# Once GTK is loaded the slot table is read-only, and GTK is still reached through it: GTK's start
# on a Wayland display that accepts and never answers (a socket of our own) holds the player just
# after the load, and the connection shows that gtk_init_check went through a sealed slot.
table=$(nm "$player" 2>/dev/null | awk '$3 == "tunpak_toolkit_slots" { print $1 }')
if [ -n "$libraries" ] && [ -z "$table" ]; then
    echo "the player has no symbol table: its slot table is not looked at"
elif [ -n "$libraries" ]; then
    mkdir -p "$scratch/sealed"
    chmod 700 "$scratch/sealed"
    python3 -c '
import signal, socket, sys
server = socket.socket(socket.AF_UNIX)
server.bind(sys.argv[1])
server.listen(1)
print("listening", flush=True)
client, _ = server.accept()
print("connected", flush=True)
signal.pause()' "$scratch/wayland" >"$scratch/display.out" &
    display_pid=$!
    # False once PID has ended or 10 s have passed without the silent display printing WORD.
    until_printed() { # WORD PID
        local tries=0
        until grep -qx "$1" "$scratch/display.out"; do
            [ $((tries += 1)) -le 200 ] && kill -0 "$2" 2>/dev/null || return 1
            sleep 0.05
        done
    }
    if until_printed listening "$display_pid"; then
        env -i PATH=/usr/bin:/bin HOME="$scratch" XDG_RUNTIME_DIR="$scratch/sealed" \
            ALSA_CONFIG_PATH="$scratch/asound.conf" GDK_BACKEND=wayland \
            WAYLAND_DISPLAY="$scratch/wayland" "$player" >"$scratch/out" 2>"$scratch/err" &
        player_pid=$!
        if until_printed connected "$player_pid"; then
            permissions=
            while read -r range mode _; do
                if ((16#${range%-*} <= 16#$table && 16#$table < 16#${range#*-})); then
                    permissions=$mode
                fi
            done <"/proc/$player_pid/maps"
            [ "$permissions" = r--p ] ||
                fail "the slot table at 0x$table is ${permissions:-unmapped} once GTK is loaded"
        else
            fail "the player never reached GTK's start: $(cat "$scratch/err")"
        fi
        kill "$player_pid" 2>/dev/null
        wait "$player_pid" 2>/dev/null
        player_pid=
    else
        fail "the silent Wayland display did not start: $(cat "$scratch/display.out")"
    fi
    kill "$display_pid" 2>/dev/null
    wait "$display_pid" 2>/dev/null
    display_pid=
fi

[ "$failures" -eq 0 ] || exit 1
echo "player link: all right"
