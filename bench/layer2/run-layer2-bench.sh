#!/bin/sh
# Layer II decoding speed against mpg123: CPU time (user + system) to decode a five-minute
# 44.1 kHz stereo track at 192 kbit/s made with twolame, best of several runs each.
#   sh bench/layer2/run-layer2-bench.sh [BUILD_DIR] [RUNS]
# BUILD_DIR (default: build) must hold tools/tunpak-decode. The track is made once and kept in
# bench/data/ (not committed). Needs python3, twolame, mpg123 and /usr/bin/time.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
runs=${2:-5}
decoder=$build/tools/tunpak-decode
[ -x "$decoder" ] || { echo "no $decoder: build the tunpak-decode target first" >&2; exit 1; }

data=$root/bench/data
mkdir -p "$data"
wav=$data/bench-44100-stereo-300s.wav
track=$data/bench-l2-44100-st-192-300s.mp2
[ -f "$wav" ] || python3 "$root/bench/make-bench-track.py" "$wav" 44100 300
[ -f "$track" ] || twolame --quiet -b 192 -m s "$wav" "$track"

times=$(mktemp)
trap 'rm -f "$times"' EXIT
best() { # best RUNS COMMAND... -> least user + system seconds over the runs
    n=$1
    shift
    min=""
    i=0
    while [ "$i" -lt "$n" ]; do
        /usr/bin/time -f '%U %S' -o "$times" "$@" >/dev/null 2>/dev/null
        t=$(awk '{ printf "%.3f", $1 + $2 }' "$times")
        min=$(awk -v a="$t" -v b="${min:-$t}" 'BEGIN { print (a < b) ? a : b }')
        i=$((i + 1))
    done
    echo "$min"
}

ours=$(best "$runs" "$decoder" "$track" -o -)
theirs=$(best "$runs" mpg123 -q -s "$track")
echo "track:   $track (300 s, Layer II 192 kbit/s stereo)"
echo "tunpak:  ${ours} s CPU (tunpak-decode -o -)"
echo "mpg123:  ${theirs} s CPU (mpg123 -q -s)"
awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "ratio:   %.2fx mpg123 (target <= 1.25x)\n", a / b }'
