#!/usr/bin/env bash
# Long fuzzing runs: every target (or the ones named) for SECONDS each, JOBS at a time, in
# libFuzzer's fork mode so that a crash is saved and the run goes on. Logs, crashes and the
# grown corpus stay in BUILD_DIR/fuzz-long/; a summary line per target is printed at the end.
#   fuzz/run-long.sh BUILD_DIR SECONDS [JOBS] [TARGET...]
set -uo pipefail
build=$(cd "${1:?usage: run-long.sh BUILD_DIR SECONDS [JOBS] [TARGET...]}" && pwd)
seconds=${2:?seconds per target}
jobs=${3:-1}
shift 3 2>/dev/null || shift $#
here=$(cd "$(dirname "$0")" && pwd)
targets=${*:-$(cd "$build/fuzz" && ls fuzz_* | grep -v '\.')}
out="$build/fuzz-long"
mkdir -p "$out"

run_one() {
    local target=$1
    local corpus="$build/fuzz-corpus/$target"
    mkdir -p "$corpus" "$out/$target-crashes"
    local start=$(date +%s)
    timeout $((seconds + 300)) "$build/fuzz/$target" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 \
        -ignore_ooms=1 -max_len="$("$here/max-len.sh" "$target")" -timeout=25 -rss_limit_mb=2048 \
        -max_total_time="$seconds" -artifact_prefix="$out/$target-crashes/" \
        "$corpus" "$build/fuzz-seeds/$target" >"$out/$target.log" 2>&1
    local took=$(( $(date +%s) - start ))
    # Fork mode reports progress as "#<executions>: cov: ... crashes: <n>" lines.
    local last=$(grep -E '^#[0-9]+: cov' "$out/$target.log" | tail -1)
    local crashes=$(ls "$out/$target-crashes" | grep -c -E '^(crash|timeout|oom|leak)-' || true)
    echo "$target: ${took}s; ${last:-no progress line}; saved crash/timeout/oom inputs: $crashes" \
        | tee -a "$out/summary.txt"
}

running=0
for target in $targets; do
    run_one "$target" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n
        running=$((running - 1))
    fi
done
wait
