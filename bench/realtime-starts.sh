#!/usr/bin/env bash
# Starts of the window player and of `tunpak-decode --play` on a 6 s sweep, judged at a real-time
# PulseAudio null sink by a recording of its monitor (tests/realtime/): every start must play the
# whole sweep without a gap (any gap stops the run). With the monitor at 10 ms latency it reports
# how soon each start was heard, and how many within 150 ms of the launch. Then the window commands
# (Play while playing, seek, Pause, Stop) and the loss of the sound server. Prints each run and a
# summary of the start times.
# usage: bench/realtime-starts.sh [BUILD_DIR] [STARTS]     (defaults: build, 20)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$src/build}" && pwd)
starts=${2:-20}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
SWEEP_SECONDS=${SWEEP_SECONDS:-6} START_LIMIT=${START_LIMIT:-10} \
    "$src/tests/realtime/realtime-playback.sh" "$build" "$src" \
    continuity-window "$starts" continuity-console "$starts" \
    start-window "$starts" start-console "$starts" commands server-loss 2>&1 | tee "$log" ||
    status=$?
python3 - "$log" <<'PY'
import re, statistics, sys
starts = {}
for line in open(sys.argv[1]):
    m = re.match(r"(window|console) start \d+, monitor (\w+): continuous: .* sound began (\d+) ms",
                 line)
    if m:
        starts.setdefault((m.group(1), m.group(2)), []).append(int(m.group(3)))
for (kind, monitor), ms in sorted(starts.items()):
    # With the plain monitor the sink works in 2 s blocks and the recording cannot place a moment
    # (its times are shown, not judged).
    print("%s, monitor %s: %d starts without a gap; sound began after %d ms median (%d..%d)%s"
          % (kind, monitor, len(ms), statistics.median(ms), min(ms), max(ms),
             "" if monitor == "plain" else
             ", %d of %d within 150 ms" % (sum(m <= 150 for m in ms), len(ms))))
PY
exit "$status"
