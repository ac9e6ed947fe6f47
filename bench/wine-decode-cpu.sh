#!/usr/bin/env bash
# Decoding CPU of tunpak-decode.exe under Wine against the Linux tunpak-decode, on the same file.
#
#   bench/wine-decode-cpu.sh [--build DIR] [--windows-build DIR] [--repeat N] [FILE...]
#
# Both decode the whole file to raw PCM on stdout (/dev/null): `tunpak-decode FILE -o -` and the
# same under Wine. Each runs N times (default 5), alternating, and the best CPU time (user +
# system) of each is printed with the ratio. The Wine figure is the Wine process's own CPU plus
# what the prefix's wineserver spent meanwhile; beside it, what Wine costs to start and end a
# program that does nothing (`--help`), so that the decoding itself can be told apart.
# Without files: the five-minute Layer III and Layer II tracks of bench/decode-vs-mpg123.sh
# (made into bench/data/ with lame and twolame when missing).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
build="$root/build"
windows_build="$root/build-windows"
repeat=5
files=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --windows-build) windows_build="$2"; shift 2 ;;
    --repeat) repeat="$2"; shift 2 ;;
    *) files+=("$1"); shift ;;
  esac
done

linux="$build/tools/tunpak-decode"
windows="$windows_build/tools/tunpak-decode.exe"
[[ -x "$linux" ]] || { echo "build tunpak-decode first (expected $linux)" >&2; exit 1; }
[[ -f "$windows" ]] || { echo "build the Windows tunpak-decode first (expected $windows)" >&2; exit 1; }

if [[ ${#files[@]} -eq 0 ]]; then
  data="$here/data"
  mkdir -p "$data"
  wav="$data/bench-44100-stereo-300s.wav"
  [[ -f "$wav" ]] || python3 "$here/make-bench-track.py" "$wav" 44100 300
  [[ -f "$data/bench-l3-js-128.mp3" ]] || lame --quiet -b 128 -m j "$wav" "$data/bench-l3-js-128.mp3"
  files+=("$data/bench-l3-js-128.mp3")
  if command -v twolame > /dev/null; then
    [[ -f "$data/bench-l2-st-192.mp2" ]] || twolame --quiet -b 192 -m s "$wav" "$data/bench-l2-st-192.mp2"
    files+=("$data/bench-l2-st-192.mp2")
  fi
fi

source "$root/scripts/wine-session.sh"
use_wine_prefix "$windows_build/wine-prefix"
start_wineserver
trap stop_wine EXIT
wine=$(wine_program)

# CPU seconds (user + system) of the command and its children, plus that of the wineserver
# serving $WINEPREFIX, which is no child of the command.
cpu_of() {
  python3 - "$@" <<'PY'
import os, resource, subprocess, sys

def wineserver_ticks():
    prefix = os.environ.get("WINEPREFIX", "").encode()
    total = 0
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/comm", "rb") as f:
                if not f.read().startswith(b"wineserver"):
                    continue
            with open(f"/proc/{pid}/environ", "rb") as f:
                if b"WINEPREFIX=" + prefix + b"\0" not in f.read():
                    continue
            with open(f"/proc/{pid}/stat", "rb") as f:
                fields = f.read().rsplit(b")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime
        except OSError:
            pass
    return total

ticks = os.sysconf("SC_CLK_TCK")
server_before = wineserver_ticks()
before = resource.getrusage(resource.RUSAGE_CHILDREN)
with open(os.devnull, "wb") as sink:
    subprocess.run(sys.argv[1:], stdout=sink, stderr=subprocess.DEVNULL, check=True)
after = resource.getrusage(resource.RUSAGE_CHILDREN)
server = (wineserver_ticks() - server_before) / ticks
print(f"{(after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime) + server:.3f}")
PY
}

best() { # the smallest of the numbers given
  printf '%s\n' "$@" | sort -g | head -1
}

startup=()
for ((i = 0; i < repeat; i++)); do
  startup+=("$(cpu_of "$wine" "$windows" --help)")
done
printf 'Wine start and end of tunpak-decode.exe --help: %.3f s CPU (best of %d)\n' \
  "$(best "${startup[@]}")" "$repeat"

for file in "${files[@]}"; do
  ours=()
  theirs=()
  for ((i = 0; i < repeat; i++)); do
    ours+=("$(cpu_of "$linux" "$file" -o -)")
    theirs+=("$(cpu_of "$wine" "$windows" "$file" -o -)")
  done
  l=$(best "${ours[@]}")
  w=$(best "${theirs[@]}")
  printf '%s\n  Linux %6.3f s   Wine %6.3f s   ratio %s\n' "$(basename "$file")" "$l" "$w" \
    "$(awk "BEGIN{printf \"%.2f\", $w / $l}")"
done
