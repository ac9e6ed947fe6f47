#!/usr/bin/env bash
# Decode speed against mpg123: CPU time of a whole-track decode to /dev/null, side by side.
#
#   bench/decode-vs-mpg123.sh [--build DIR] [--repeat N] [FILE...]
#
# Without files it generates (into bench/data/, not committed) a five-minute 128 kbit/s
# joint-stereo Layer III track with lame, and a five-minute 192 kbit/s stereo Layer II track with
# twolame when twolame is installed, both from a synthesised signal. For each file it runs
# `tunpak-bench-decode FILE --pcm > /dev/null` and `mpg123 -q -s FILE > /dev/null` N times
# (default 5), alternating, and prints the best CPU time (user + system) of each and the ratio.
# Target: ratio <= 0.9.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
build="$root/build"
repeat=5
files=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --repeat) repeat="$2"; shift 2 ;;
    *) files+=("$1"); shift ;;
  esac
done

ours="$build/bench/tunpak-bench-decode"
if [[ ! -x "$ours" ]]; then
  echo "build the target tunpak-bench-decode first (expected $ours)" >&2
  exit 1
fi
command -v mpg123 > /dev/null || { echo "mpg123 is not installed" >&2; exit 1; }

if [[ ${#files[@]} -eq 0 ]]; then
  data="$here/data"
  mkdir -p "$data"
  wav="$data/bench-44100-stereo-300s.wav"
  [[ -f "$wav" ]] || python3 "$here/make-bench-track.py" "$wav" 44100 300
  if [[ ! -f "$data/bench-l3-js-128.mp3" ]]; then
    lame --quiet -b 128 -m j "$wav" "$data/bench-l3-js-128.mp3"
  fi
  files+=("$data/bench-l3-js-128.mp3")
  if command -v twolame > /dev/null; then
    [[ -f "$data/bench-l2-st-192.mp2" ]] || twolame --quiet -b 192 -m s "$wav" "$data/bench-l2-st-192.mp2"
    files+=("$data/bench-l2-st-192.mp2")
  fi
fi

# Best CPU time (user + system, seconds) of the command over $repeat runs, alternating with the
# peer so that both see the same machine load.
cpu_of() {
  python3 - "$@" <<'PY'
import os, resource, subprocess, sys
before = resource.getrusage(resource.RUSAGE_CHILDREN)
with open(os.devnull, "wb") as sink:
    subprocess.run(sys.argv[1:], stdout=sink, stderr=subprocess.DEVNULL, check=True)
after = resource.getrusage(resource.RUSAGE_CHILDREN)
print(f"{(after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime):.3f}")
PY
}

status=0
for file in "${files[@]}"; do
  best_ours=""
  best_peer=""
  for ((i = 0; i < repeat; i++)); do
    t=$(cpu_of "$ours" "$file" --pcm)
    p=$(cpu_of mpg123 -q -s "$file")
    if [[ -z "$best_ours" ]] || awk "BEGIN{exit !($t < $best_ours)}"; then best_ours=$t; fi
    if [[ -z "$best_peer" ]] || awk "BEGIN{exit !($p < $best_peer)}"; then best_peer=$p; fi
  done
  ratio=$(awk "BEGIN{printf \"%.2f\", $best_ours / $best_peer}")
  printf '%s\n  tunpak %6.3f s   mpg123 %6.3f s   ratio %s (target <= 0.9)\n' \
    "$(basename "$file")" "$best_ours" "$best_peer" "$ratio"
  if awk "BEGIN{exit !($ratio > 0.9)}"; then status=1; fi
done
exit $status
