#!/usr/bin/env bash
# Does a wrapped player file start on a stock Debian desktop? Runs it in minimal Debian 12 and 13
# roots that hold only what such a desktop is sure to have (GTK 3, ALSA, X11, PulseAudio's client
# library, one font) and checks that it starts, finds every library, shows its window and plays
# its own track byte for byte; then checks the file's glibc floor and size.
#
# With --deb, installs a Debian package of the player in each root instead (dpkg -i, so every
# dependency must already be there) and runs `tunpak-player TRACK` from it with the same checks.
#
# usage (as root): tests/portability/stock-roots.sh [--host | --suite NAME...] [--build DIR]
#                                                    [--deb PACKAGE] [WRAPPED_FILE]
#   WRAPPED_FILE   default: the demo, packed from the build directory as ./run packs it
#   --suite NAME   only this root (bookworm or trixie); may be given more than once
#   --host         run the same checks on this machine instead of in the roots (proves the
#                  checks themselves with a player that does run here)
#   --build DIR    build directory with tools/tunpak-pack, tools/tunpak-decode, ui/tunpak-player
#                  (default: build)
#   --deb PACKAGE  the package (cpack -G DEB) to install, then play the demo track with it
# Environment: TUNPAK_ROOTS_DIR (default /var/tmp/tunpak-roots) caches the roots, one folder per
# suite, reused when present; delete a folder to build it again.
# Exit status 0 only when every check passes for every root.
set -euo pipefail

src=$(cd "$(dirname "$0")/../.." && pwd)
roots_dir=${TUNPAK_ROOTS_DIR:-/var/tmp/tunpak-roots}
mirror=http://deb.debian.org/debian
suites=(bookworm trixie)
# A file that binds to no glibc symbol newer than 2.34 also starts on the older distributions
# still in use beside Debian 12 (glibc 2.36); and a file meant to be sent around stays small.
glibc_floor=2.34
max_bytes=1200000
# One second of 44.1 kHz 16-bit stereo PCM; a recording shorter than the track must hold at
# least this many seconds to be judged as a prefix.
second=176400
min_prefix_seconds=3
# Deadlines for the awaited states (seconds).
window_deadline=20
track_deadline=40

host=0
deb=
picked=()
build=$src/build
wrapped=
while [ $# -gt 0 ]; do
    case "$1" in
    --host) host=1 ;;
    --build) build=$(cd "$2" && pwd); shift ;;
    --suite) picked+=("$2"); shift ;;
    --deb) deb=$(realpath "$2"); shift ;;
    -h | --help) sed -n '2,21p' "$0"; exit 0 ;;
    -*) echo "unknown option: $1" >&2; exit 2 ;;
    *) wrapped=$(realpath "$1") ;;
    esac
    shift
done
[ ${#picked[@]} -eq 0 ] || suites=("${picked[@]}")
# The libraries the player loads itself, "soname path" a line (written by the build; absent where
# the player links them as usual).
deferred_list=$build/ui/toolkit-libraries.txt
[ -z "$deb" ] || [ "$host" = 0 ] || { echo "--deb installs into the roots only" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "run as root (debootstrap, chroot and mounts need it)" >&2; exit 2; }

work=$(mktemp -d /tmp/tunpak-roots.XXXXXX)
mounts=()       # mount points to undo, in the order they were made
player_pid=
xvfb_pid=
failures=0

run=            # the current run's folder (inside a root, or on the host with --host)

cleanup() {
    [ -n "$player_pid" ] && kill "$player_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    unmount_all
    rm -rf "$work" "$run"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- mounts -------------------------------------------------------------------------------------

# $1 source (or "proc"), $2 mount point. Recorded so that any exit undoes it.
mount_into() {
    mkdir -p "$2"
    if [ "$1" = proc ]; then
        mount -t proc proc "$2"
    else
        # Recursive, so that /dev/shm and /dev/pts come along; slave, so that unmounting the
        # copy never propagates back to the host's /dev.
        mount --rbind "$1" "$2"
        mount --make-rslave "$2"
    fi
    mounts+=("$2")
}

unmount_all() {
    local i
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
        umount -R "${mounts[i]}" 2>/dev/null || umount -R -l "${mounts[i]}" 2>/dev/null || true
    done
    mounts=()
}

# --- host tools and inputs ----------------------------------------------------------------------

ensure_host_tools() {
    local want=(debootstrap xvfb xdotool x11-utils binutils) missing=() p
    [ "$host" = 1 ] && want=(xvfb xdotool x11-utils binutils)
    for p in "${want[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "installing on the host: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Packs the demo exactly as ./run does, into the work folder, when no file was named.
pack_demo() {
    local demo=$src/resources/demo
    wrapped=$work/tunpak-demo
    "$build/tools/tunpak-pack" --player "$build/ui/tunpak-player" --mp3 "$demo/demo.mp3" \
        --scroll-file "$demo/scroll.txt" --info-file "$demo/info.txt" \
        --link-file "$demo/link.txt" -o "$wrapped" >/dev/null
    chmod +x "$wrapped"
}

# --- the roots ----------------------------------------------------------------------------------

# Debian 13 renamed the libraries whose ABI moved to a 64-bit time_t.
root_packages() {
    case "$1" in
    bookworm) echo libgtk-3-0 libasound2 libx11-6 fonts-dejavu-core libpulse0 ;;
    trixie) echo libgtk-3-0t64 libasound2t64 libx11-6 fonts-dejavu-core libpulse0 ;;
    *) echo "no package list for suite $1" >&2; return 1 ;;
    esac
}

# $1 suite. Builds the root once (in a side folder, moved into place only when complete, so an
# interrupted build is never taken for a cached one) and reuses it afterwards.
ensure_root() {
    local suite=$1 dir=$roots_dir/$1 pkgs
    pkgs=$(root_packages "$suite") || return 1
    if [ -f "$dir/.tunpak-root" ] && [ "$(cat "$dir/.tunpak-root")" = "$pkgs" ]; then
        return 0
    fi
    echo "building the $suite root in $dir (once; later runs reuse it)"
    rm -rf "$dir" "$dir.partial"
    mkdir -p "$roots_dir"
    debootstrap --variant=minbase "$suite" "$dir.partial" "$mirror" >"$work/debootstrap-$suite.log" 2>&1 ||
        { tail -n 20 "$work/debootstrap-$suite.log" >&2; return 1; }
    mount_into proc "$dir.partial/proc"
    mount_into /dev "$dir.partial/dev"
    # shellcheck disable=SC2086 # the package list is meant to split
    chroot "$dir.partial" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
        sh -c "apt-get update -qq && apt-get install -y -qq --no-install-recommends $pkgs && apt-get clean" \
        >"$work/apt-$suite.log" 2>&1 || { tail -n 20 "$work/apt-$suite.log" >&2; unmount_all; return 1; }
    unmount_all
    echo "$pkgs" >"$dir.partial/.tunpak-root"
    mv "$dir.partial" "$dir"
}

# --- the display --------------------------------------------------------------------------------

# Xvfb on the host picks a free display itself (-displayfd) and tells us which; the roots reach
# it through its socket in /tmp/.X11-unix.
start_display() {
    local fifo=$work/displayfd n=
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    read -r -t 10 n <"$fifo" || true
    rm -f "$fifo"
    [ -n "$n" ] || { echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2; return 1; }
    export DISPLAY=:$n
    await 10 xdpyinfo || { echo "Xvfb does not answer on $DISPLAY" >&2; return 1; }
}

# --- waiting ------------------------------------------------------------------------------------

# $1 seconds, then a command: runs it every 0.1 s until it succeeds or the deadline passes.
await() {
    local end=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.1
    done
}

# True while the player process exists and has not ended (a zombie counts as ended).
running() {
    local stat
    stat=$(cat "/proc/$player_pid/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    [ "${stat%% *}" != Z ]
}

# The player's top-level window, found by its process id (_NET_WM_PID, set by every X toolkit)
# so that the check does not depend on which toolkit draws it.
player_window() {
    xdotool search --onlyvisible --pid "$player_pid" 2>/dev/null | head -n 1 | grep .
}
window_or_exit() { player_window || ! running; }

size_of() { stat -c %s "$1" 2>/dev/null || echo 0; }
track_recorded() { [ "$(size_of "$rec")" -ge "$ref_bytes" ]; }

# --- one run ------------------------------------------------------------------------------------

report() { # $1 PASS/FAIL, $2 check, $3 reason
    printf '  %-4s %-8s %s\n' "$1" "$2" "$3"
    [ "$1" = PASS ] || failures=$((failures + 1))
}

# $1 label, $2 root folder ("/" for the host). Everything the run needs lives in one folder inside
# the root; paths the player sees are that folder's path inside the root.
run_in_root() {
    local label=$1 root=$2 inside log rc wid missing name geometry got
    inside=/tmp/tunpak-run.$$
    run=${root%/}$inside
    rm -rf "$run"
    mkdir -p "$run/home" "$run/runtime"
    chmod 700 "$run/runtime"
    local program=("$inside/player")
    if [ -n "$deb" ]; then
        cp "$deb" "$run/package.deb"
        cp "$track" "$run/track.mp3"
        program=(/usr/bin/tunpak-player "$inside/track.mp3")
    else
        cp "$wrapped" "$run/player"
        chmod 755 "$run/player"
    fi
    rec=$run/recorded.raw
    log=$run/player.log
    # ALSA's default PCM takes everything at once into a file, as scripts/session-env.sh's
    # start_instant_recording sets it up: no sound server and no pacing, so the whole track
    # arrives in moments.
    cat >"$run/asound.conf" <<CONF
pcm.!default {
  type file
  slave.pcm { type null }
  file "$inside/recorded.raw"
  format "raw"
}
CONF

    local runner=()
    if [ "$root" != / ]; then
        mount_into proc "$root/proc"
        mount_into /dev "$root/dev"
        mount_into /tmp/.X11-unix "$root/tmp/.X11-unix"
        runner=(chroot "$root")
    fi
    echo "$label:"

    if [ -n "$deb" ]; then
        # dpkg alone: it refuses a package whose dependencies the root lacks.
        if "${runner[@]}" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
            dpkg -i "$inside/package.deb" >"$run/dpkg.log" 2>&1; then
            report PASS install "$(basename "$deb") installed with dpkg -i"
        else
            report FAIL install "dpkg -i: $(grep -m 1 -i 'depend\|error' "$run/dpkg.log" || tail -n 1 "$run/dpkg.log")"
        fi
    fi

    # A desktop user's plain environment, without a session bus.
    "${runner[@]}" /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 \
        HOME="$inside/home" XDG_RUNTIME_DIR="$inside/runtime" DISPLAY="$DISPLAY" \
        ALSA_CONFIG_PATH="$inside/asound.conf" "${program[@]}" >"$log" 2>&1 &
    player_pid=$!

    # Starts: it shows a window, or it ends; the loader's complaint is what a user would see.
    await "$window_deadline" window_or_exit || true
    if running; then
        report PASS start "running (pid $player_pid)"
    else
        wait "$player_pid" && rc=0 || rc=$?
        player_pid=
        report FAIL start "exited with status $rc: $(head -n 1 "$log")"
    fi

    # Every needed library resolves inside the root; and so does each library the player loads
    # itself when it reaches the toolkit (not NEEDED, so ldd does not list it), with its own.
    missing=$("${runner[@]}" /usr/bin/env -i PATH=/usr/bin:/bin ldd "${program[0]}" 2>&1 |
        grep 'not found' | awk '{print $1}' | tr '\n' ' ' || true)
    if [ -f "$deferred_list" ]; then
        local soname path
        while read -r soname _; do
            path=$("${runner[@]}" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin ldconfig -p |
                awk -v s="$soname" '$1 == s && /x86-64/ { print $NF; exit }' || true)
            if [ -z "$path" ]; then
                missing+="$soname "
                continue
            fi
            missing+=$("${runner[@]}" /usr/bin/env -i PATH=/usr/bin:/bin ldd "$path" 2>&1 |
                grep 'not found' | awk '{print $1}' | tr '\n' ' ' || true)
        done <"$deferred_list"
    fi
    if [ -z "$missing" ]; then
        report PASS ldd "every library found"
    else
        report FAIL ldd "not found: ${missing% }"
    fi

    # The window appears.
    if [ -n "$player_pid" ] && wid=$(player_window); then
        name=$(xdotool getwindowname "$wid" 2>/dev/null || true)
        geometry=$(xwininfo -id "$wid" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h}')
        report PASS window "window $wid \"$name\", $geometry"
    elif [ -n "$player_pid" ]; then
        report FAIL window "no visible window within ${window_deadline} s"
    else
        report FAIL window "the player is not running"
    fi

    # It plays its own track: the recording equals the decoded PCM byte for byte (compared like
    # ./run does, over what was recorded). The whole track is awaited; a recording still growing
    # at the deadline is judged as a prefix when it holds a few seconds.
    if [ -n "$player_pid" ]; then
        await "$track_deadline" track_recorded || true
    fi
    got=$(size_of "$rec")
    if [ "$got" -ge "$ref_bytes" ]; then
        if cmp -s -n "$ref_bytes" "$rec" "$reference"; then
            report PASS pcm "the whole track ($ref_bytes bytes) equals the decoded PCM"
        else
            report FAIL pcm "the whole track recorded but differs: $(cmp -n "$ref_bytes" "$rec" "$reference" 2>&1 | head -n 1)"
        fi
    elif [ "$got" -ge $((min_prefix_seconds * second)) ]; then
        if cmp -s -n "$got" "$rec" "$reference"; then
            report PASS pcm "a prefix of $got of $ref_bytes bytes ($((got / second)) s) equals the decoded PCM"
        else
            report FAIL pcm "the $got bytes recorded differ: $(cmp -n "$got" "$rec" "$reference" 2>&1 | head -n 1)"
        fi
    elif [ -n "$player_pid" ]; then
        report FAIL pcm "only $got bytes recorded within ${track_deadline} s (of $ref_bytes)"
    else
        report FAIL pcm "the player is not running: $got bytes recorded (of $ref_bytes)"
    fi

    if [ -n "$player_pid" ]; then
        kill "$player_pid" 2>/dev/null || true
        wait "$player_pid" 2>/dev/null || true
        player_pid=
    fi
    if [ -n "$deb" ]; then
        "${runner[@]}" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
            dpkg --purge tunpak-player >>"$run/dpkg.log" 2>&1 || true
    fi
    unmount_all
    [ -n "$deb" ] || file_checks
    rm -rf "$run"
    run=
}

# The file's own properties, the same in every root: the newest glibc symbol version it binds to
# (the oldest glibc it can start on) and its size.
file_checks() {
    local needed bytes
    needed=$(objdump -T "$wrapped" 2>/dev/null | grep -o 'GLIBC_[0-9.]*' | sed 's/GLIBC_//' |
        sort -uV | tail -n 1)
    if [ -z "$needed" ]; then
        report FAIL glibc "objdump -T found no GLIBC symbol versions"
    elif [ "$(printf '%s\n%s\n' "$needed" "$glibc_floor" | sort -V | tail -n 1)" = "$glibc_floor" ]; then
        report PASS glibc "needs GLIBC_$needed (at most $glibc_floor)"
    else
        report FAIL glibc "needs GLIBC_$needed (more than $glibc_floor): $(objdump -T "$wrapped" |
            grep "GLIBC_$needed " | awk '{print $NF}' | sort -u | tr '\n' ' ')"
    fi
    bytes=$(size_of "$wrapped")
    if [ "$bytes" -le "$max_bytes" ]; then
        report PASS size "$bytes bytes (at most $max_bytes)"
    else
        report FAIL size "$bytes bytes (more than $max_bytes)"
    fi
}

os_name() { sed -n 's/^PRETTY_NAME="*\([^"]*\)"*$/\1/p' "${1%/}/etc/os-release"; }

# --- main ---------------------------------------------------------------------------------------

for suite in "${suites[@]}"; do root_packages "$suite" >/dev/null || exit 2; done
ensure_host_tools
if [ -n "$deb" ]; then
    track=$src/resources/demo/demo.mp3
    echo "package: $deb, playing $track"
    played=$track
else
    [ -n "$wrapped" ] || pack_demo
    echo "wrapped file: $wrapped"
    played=$wrapped
fi
# The reference: the track decoded on the host exactly as the player decodes it (a wrapped file
# is accepted), raw PCM.
reference=$work/reference.raw
"$build/tools/tunpak-decode" "$played" -o - >"$reference" 2>"$work/decode.log" ||
    { echo "tunpak-decode failed: $(cat "$work/decode.log")" >&2; exit 1; }
ref_bytes=$(size_of "$reference")

if [ "$host" = 1 ]; then
    targets=(host)
else
    for suite in "${suites[@]}"; do ensure_root "$suite"; done
    targets=("${suites[@]}")
fi
start_display
for t in "${targets[@]}"; do
    if [ "$t" = host ]; then
        run_in_root "host ($(os_name /))" /
    else
        run_in_root "$t root ($(os_name "$roots_dir/$t"))" "$roots_dir/$t"
    fi
done

if [ "$failures" -eq 0 ]; then
    echo "stock roots: every check passed"
else
    echo "stock roots: $failures check(s) failed"
    exit 1
fi
