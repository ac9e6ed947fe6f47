#!/usr/bin/env bash
# The endurance run: N short tracks (default 1000; 0.3 to 1 s each, 18 formats, so that the
# device is opened again at nearly every track) and a few files the play list refuses, handed to
# the window's play list of one player under a private Xvfb and session bus, played through in
# order at ALSA's instant file device (no pacing: as fast as the player takes them). At every
# track change the player's VmRSS and open descriptors are sampled (bench/endurance-watch.py).
#
# Refusals come among them: files refused on arrival (not MPEG audio, empty, cut short) and one
# track deleted after it was listed, refused when its turn comes; each refusal's box is
# dismissed with OK, as a user would. The first 50 tracks are handed over first and played to
# the end: the stopped player's RSS and descriptors then are the baseline. The rest follow.
# Fails (exit 1) when a track is not announced (MPRIS Metadata) in list order, a refusal is not
# reported, the run stops advancing, RSS moves more than 1 MiB from the baseline at any later
# sample, or the descriptors differ from the baseline's: at the end (stopped again) in all, and
# at every track change in those that are neither the sound device's nor the track files'.
#
# usage: bench/endurance.sh [--build DIR] [--player EXE] [--lsan] [N]
#   --build DIR   the build holding ui/tunpak-player (default: build)
#   --player EXE  another player executable (e.g. an AddressSanitizer build's)
#   --samples F   keeps the samples (time, kind, track, VmRSS KiB, descriptors...) in F
#   --lsan        the player is built with -fsanitize=address or leak: LeakSanitizer checks it
#                 at exit (bench/lsan-toolkit.supp leaves out fontconfig's caches), and any
#                 leak fails the run; RSS is shown, not judged (freed
#                 memory waits in AddressSanitizer's quarantine)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$src/build
player=
lsan=0
keep_samples=
count=1000
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --player) player=$(realpath "$2"); shift 2 ;;
    --lsan) lsan=1; shift ;;
    --samples) keep_samples=$(realpath "$2"); shift 2 ;;
    *) count=$1; shift ;;
    esac
done
player=${player:-$build/ui/tunpak-player}
baseline_tracks=50
[ "$count" -gt "$baseline_tracks" ] || { echo "N must be more than $baseline_tracks" >&2; exit 2; }
[ -x "$player" ] || { echo "no player at $player" >&2; exit 2; }
if [ -z "${TUNPAK_PRIVATE_BUS:-}" ]; then
    exec env TUNPAK_PRIVATE_BUS=1 dbus-run-session -- "$0" --build "$build" --player "$player" \
        $([ "$lsan" = 1 ] && echo --lsan) ${keep_samples:+--samples "$keep_samples"} "$count"
fi

source "$src/scripts/session-env.sh"
source "$src/scripts/await.sh"
player_pid=
cleanup() {
    [ -n "$player_pid" ] && kill "$player_pid" 2>/dev/null || true
    stop_session
    rm -rf "$SESSION_DIR"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

start_display
device_file=$SESSION_DIR/instant.raw # the file device truncates it at every open
start_instant_recording "$device_file"
export GDK_BACKEND=x11 NO_AT_BRIDGE=1
if [ "$lsan" = 1 ]; then
    export ASAN_OPTIONS=detect_leaks=1:exitcode=23 LSAN_OPTIONS="suppressions=$src/bench/lsan-toolkit.supp:print_suppressions=1:exitcode=23"
fi
stall=${TUNPAK_ENDURANCE_STALL:-$([ "$lsan" = 1 ] && echo 60 || echo 15)}

# The tracks: a pool of distinct streams, and a list of N hard links to them (the play list
# takes a path once) in play order, the refusals spread among them.
tracks=$SESSION_DIR/tracks
list=$SESSION_DIR/list
mkdir -p "$list"
"$src/bench/make-endurance-tracks.sh" "$tracks"
pool=("$tracks"/pool/*.mp3)
refused=("$tracks"/refused/*.mp3)
first=()
rest=()
refusals=0
for ((i = 0; i < count; i++)); do
    source_track=${pool[i % ${#pool[@]}]}
    link=$list/$(printf %05d "$i")-$(basename "$source_track")
    ln "$source_track" "$link"
    if [ "$i" -lt "$baseline_tracks" ]; then
        first+=("$link")
    else
        rest+=("$link")
    fi
    # A refusal after the 20th track (the first box's toolkit work is then done before the
    # baseline), and after every 97th from the 60th on, the kinds in turn.
    if [ "$i" -eq 20 ] || { [ "$i" -ge 60 ] && [ $(((i - 60) % 97)) -eq 0 ]; }; then
        bad=${refused[refusals % ${#refused[@]}]}
        link=$list/$(printf %05d "$i")-refused-$(basename "$bad")
        ln "$bad" "$link"
        if [ "$i" -lt "$baseline_tracks" ]; then first+=("$link"); else rest+=("$link"); fi
        refusals=$((refusals + 1))
    fi
    # After the 45th, a track that is listed, then deleted before its turn: refused when it
    # comes (the play list stops at its box until OK).
    if [ "$i" -eq 45 ]; then
        gone=$list/$(printf %05d "$i")-gone-$(basename "$source_track")
        ln "$source_track" "$gone"
        first+=("$gone")
        refusals=$((refusals + 1))
    fi
done
"$player" </dev/null >"$SESSION_DIR/player.log" 2>&1 &
player_pid=$!
mpris_up() {
    gdbus call --session --dest org.mpris.MediaPlayer2.tunpak --object-path /org/mpris/MediaPlayer2 \
        --method org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player PlaybackStatus \
        >/dev/null 2>&1
}
wait_until 30000 mpris_up || fail "the player did not come up on the session bus"

samples=$SESSION_DIR/samples.tsv
watch() { # GONE TRACK...
    /usr/bin/python3 "$src/bench/endurance-watch.py" "$player_pid" "$player" "$samples" \
        "$device_file" "$list" "$stall" "$@"
}
start_s=$(date +%s.%N)
watch_first=$(watch "$gone" "${first[@]}") || fail "the first $baseline_tracks tracks did not play through: $watch_first"
watch_rest=$(watch - "${rest[@]}") || fail "the run stopped: $watch_rest"
end_s=$(date +%s.%N)
[ -z "$keep_samples" ] || cp "$samples" "$keep_samples"

# Quit over MPRIS: a normal exit, which LeakSanitizer checks.
gdbus call --session --dest org.mpris.MediaPlayer2.tunpak --object-path /org/mpris/MediaPlayer2 \
    --method org.mpris.MediaPlayer2.Quit >/dev/null
player_gone() { ! kill -0 "$player_pid" 2>/dev/null; }
wait_until $((stall * 1000)) player_gone || fail "the player did not end after Quit"
status=0
wait "$player_pid" || status=$?
player_pid=

order=$SESSION_DIR/order.tsv
for t in "${first[@]}" "${rest[@]}"; do
    b=$(basename "$t")
    case "$b" in
    *-refused-* | *-gone-*) printf '%s\trefused\n' "$t" ;;
    *) printf '%s\ttrack\n' "$t" ;;
    esac
done >"$order"
python3 - "$samples" "$order" "$baseline_tracks" "$status" "$lsan" \
    "$(awk "BEGIN { print $end_s - $start_s }")" "$watch_first" "$watch_rest" "$SESSION_DIR/player.log" <<'PY'
import sys
import urllib.parse
from collections import Counter
(path, order_path, base_tracks, status, lsan, seconds, first, rest, log) = sys.argv[1:10]
base_tracks, status = int(base_tracks), int(status)
order = [line.rstrip("\n").split("\t") for line in open(order_path)]
listed = [o for o in order if o[1] == "track"]
count, refusals = len(listed), len(order) - len(listed)
rows = [line.rstrip("\n").split("\t") for line in open(path)]
# time kind announced rss device_fds track_fds other_fds url other_fd_targets
ends = [r for r in rows if r[1] == "end"]
tracks = [r for r in rows if r[1] == "track"]
announced = len(tracks)
# Every track announced (a new xesam:url), in list order, each once.
position = {o[0]: i for i, o in enumerate(listed)}
urls = [urllib.parse.unquote(r[7][len("file://"):]) for r in tracks]
played_at = [position.get(u, -1) for u in urls]
order_problems = []
if played_at != list(range(len(listed))):
    missing = sorted(set(range(len(listed))) - set(played_at))
    order_problems.append(f"tracks announced out of list order, twice or not at all "
                          f"(first missing: {[listed[i][0] for i in missing[:3]]})")
reported = int(first.split()[3]) + int(rest.split()[3])
base, final = ends[0], ends[-1]
mib = lambda kib: kib / 1024
after = rows[rows.index(base) + 1:]
drift = max(abs(int(r[3]) - int(base[3])) for r in after)
fds = lambda r: int(r[4]) + int(r[5]) + int(r[6])
other_changed = [r for r in after if r[6] != base[6]]
print(f"tracks handed over: {count} and {refusals} refusals; played (announced in order): "
      f"{announced}")
print(f"refusals reported (boxes dismissed): {reported}")
print(f"time: {float(seconds):.1f} s ({announced / float(seconds):.0f} tracks/s)")
print(f"after track {base_tracks} (stopped): RSS {mib(int(base[3])):.2f} MiB, {fds(base)} fds "
      f"({base[4]} /dev/null and eventfd, {base[5]} track files, {base[6]} other)")
print(f"at the end (stopped):       RSS {mib(int(final[3])):.2f} MiB, {fds(final)} fds "
      f"({final[4]} /dev/null and eventfd, {final[5]} track files, {final[6]} other)")
device = [int(r[4]) for r in after]
print(f"descriptors after track {base_tracks}: other {min(int(r[6]) for r in after)} to "
      f"{max(int(r[6]) for r in after)}, the device's {min(device)} to {max(device)} "
      f"(3 more while the PCM is open)")
rss = [int(r[3]) for r in after]
print(f"RSS after track {base_tracks}: {mib(min(rss)):.2f} to {mib(max(rss)):.2f} MiB, "
      f"max drift {mib(drift):.3f} MiB over {len(after)} samples")
problems = []
problems += order_problems[:5]
if reported != refusals:
    problems.append(f"{reported} refusals reported, not {refusals}")
# Under AddressSanitizer freed memory waits in its quarantine and RSS grows with it: the leak
# check at exit is what counts there.
if drift > 1024 and lsan != "1":
    problems.append(f"RSS drifted {mib(drift):.2f} MiB")
if fds(final) != fds(base):
    problems.append(f"descriptors: {fds(base)} after track {base_tracks}, {fds(final)} at the end "
                    f"(more: {sorted((Counter(final[8].split()) - Counter(base[8].split())).elements())})")
if other_changed:
    r = other_changed[0]
    problems.append(f"descriptors besides the device's and the tracks': {base[6]} after track "
                    f"{base_tracks}, {r[6]} at track {r[2]} of the second part "
                    f"(more: {sorted((Counter(r[8].split()) - Counter(base[8].split())).elements())})")
if status != 0:
    problems.append(f"the player exited with status {status}"
                    + (" (LeakSanitizer reported leaks: see below)" if status == 23 else ""))
text = open(log, errors="replace").read()
if status != 0:
    print(text[-20000:])
elif lsan == "1":
    used = text.find("Suppressions used:")
    print("LeakSanitizer: no leak reported; " + ("the toolkit's, left out:\n" + text[used:].strip()
          if used >= 0 else "nothing left out"))
for p in problems:
    print("FAIL:", p)
print("PASS" if not problems else "FAILED")
sys.exit(1 if problems else 0)
PY
