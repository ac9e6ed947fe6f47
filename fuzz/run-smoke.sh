#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build briefly: first over its saved regressions
# (fuzz/regressions/<target>/), then SECONDS of fuzzing from the seed corpus. Fails on any crash,
# sanitizer report, failed check, timeout or memory blow-up.
#   fuzz/run-smoke.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=${1:?usage: run-smoke.sh BUILD_DIR [SECONDS]}
seconds=${2:-30}
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$build" && pwd)

# An input that takes longer than this (or more memory) is a finding, not a slow machine.
timeout_seconds=25
rss_limit_mb=2048

targets=$(cd "$build/fuzz" && ls fuzz_* 2>/dev/null | grep -v '\.' || true)
if [ -z "$targets" ]; then
    echo "no fuzz targets in $build/fuzz" >&2
    exit 1
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"
status=0
for target in $targets; do
    binary="$build/fuzz/$target"
    # A fresh corpus each time: a corpus grown by earlier runs would make the start-up run of
    # every input it holds longer than the smoke itself.
    corpus="$scratch/$target"
    seeds="$build/fuzz-seeds/$target"
    mkdir -p "$corpus" "$seeds"
    log="$artifacts/$target.log"
    max_len=$("$here/max-len.sh" "$target")
    common=(-max_len=$max_len -timeout=$timeout_seconds -rss_limit_mb=$rss_limit_mb
            -artifact_prefix="$artifacts/$target-" -print_final_stats=1)
    regressions="$here/regressions/$target"
    if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
        if ! "$binary" "${common[@]}" "$regressions"/* >"$log.regressions" 2>&1; then
            echo "FAIL $target: a saved regression crashes again (see $log.regressions)"
            status=1
            continue
        fi
    fi
    if "$binary" "${common[@]}" -max_total_time="$seconds" "$corpus" "$seeds" >"$log" 2>&1; then
        execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
        echo "ok   $target: ${seconds}s, $execs executions"
    else
        echo "FAIL $target (log: $log)"
        grep -E 'ERROR|fuzz check failed|SUMMARY|Test unit written' "$log" | head -5 || true
        status=1
    fi
done
exit $status
