#!/usr/bin/env bash
# Every file matching PATTERN in DIR, decoded by the Linux tunpak-decode and by tunpak-decode.exe
# under Wine: the same PCM bytes (raw, on a binary stdout), the same --info text and the same exit
# status, for the streams that decode and for those that are refused alike.
#   decode-matches.sh LINUX_DECODE WINDOWS_DECODE DIR PATTERN WINE_RUN...
set -uo pipefail
linux=$1 windows=$2 dir=$3 pattern=$4
shift 4
wine_run=("$@")

if [ ! -d "$dir" ]; then
    case "$dir" in
    */shared/*) echo "needs ../shared, which is absent: $dir" ;;
    *) echo "no folder $dir" && exit 1 ;;
    esac
    exit 0
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

files=0 failed=0
for file in "$dir"/$pattern; do
    [ -f "$file" ] || continue
    files=$((files + 1))
    name=$(basename "$file")
    "$linux" "$file" -o - >"$scratch/linux.raw" 2>/dev/null
    linux_status=$?
    "${wine_run[@]}" "$windows" "$file" -o - >"$scratch/windows.raw" 2>/dev/null
    windows_status=$?
    "$linux" --info "$file" >"$scratch/linux.info" 2>&1
    # The Windows console ends its lines with CR LF.
    "${wine_run[@]}" "$windows" --info "$file" 2>&1 | tr -d '\r' >"$scratch/windows.info"
    if [ "$linux_status" != "$windows_status" ]; then
        echo "FAIL $name: exit status $windows_status under Wine, $linux_status on Linux"
        failed=$((failed + 1))
    elif ! cmp -s "$scratch/linux.raw" "$scratch/windows.raw"; then
        echo "FAIL $name: PCM differs ($(stat -c %s "$scratch/windows.raw") bytes under Wine," \
            "$(stat -c %s "$scratch/linux.raw") on Linux; first difference:" \
            "$(cmp "$scratch/linux.raw" "$scratch/windows.raw" 2>&1 | head -1))"
        failed=$((failed + 1))
    elif ! diff -q "$scratch/linux.info" "$scratch/windows.info" >/dev/null; then
        echo "FAIL $name: --info differs"
        diff "$scratch/linux.info" "$scratch/windows.info" | head -10
        failed=$((failed + 1))
    else
        echo "ok   $name ($(stat -c %s "$scratch/linux.raw") bytes, exit status $linux_status)"
    fi
done
[ "$files" -gt 0 ] || { echo "no $pattern in $dir"; exit 1; }
echo "$files files, $failed differ"
[ "$failed" -eq 0 ]
