#!/usr/bin/env bash
# tunpak-pack with a Windows executable as the player (tunpak-decode.exe stands in for the Windows
# player, which does not exist yet), packed on Linux and under Wine:
# - on Linux the executable part goes in without its debug sections and symbols and still runs
#   under Wine;
# - the Linux track source reads the wrapped .exe as a wrapped file (the trailer decides): its
#   music decodes as the MP3 alone does, and --extract gives the MP3 back byte for byte;
# - tunpak-pack.exe under Wine writes the same file as the Linux packer (--keep-debug), and one
#   that runs and extracts when it strips (or says that it cannot).
#   pack-wraps-windows-exe.sh LINUX_TOOLS_DIR WINDOWS_TOOLS_DIR FIXTURES_DIR WINE_RUN...
set -uo pipefail
linux=$1 windows=$2 fixtures=$3
shift 3
wine_run=("$@")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() {
    echo "FAIL $*"
    failed=$((failed + 1))
}
ok() { echo "ok   $*"; }

mp3=$fixtures/l3-m1-44100-js-128-cbr.mp3
exe=$windows/tunpak-decode.exe
texts=(--scroll "Packed for Windows" --info "About: a wrapped .exe" --link "https://www.debian.org/")

# The executable part's size: the MP3 region's offset in the trailer (a wrapped file written by
# tunpak-pack puts the MP3 right after the player).
player_bytes() {
    local size
    size=$(stat -c %s "$1")
    od -An -tu4 -j $((size - 76 + 8)) -N4 "$1" | tr -d ' '
}

# What a wrapped .exe must do wherever it was packed: run as the program it wraps, and give its
# MP3 back through the Linux packer and the Linux track source.
check_wrapped() { # WHAT FILE
    local what=$1 file=$2
    "${wine_run[@]}" "$file" --info "$mp3" 2>&1 | tr -d '\r' >"$scratch/run.info"
    if diff -q "$scratch/run.info" "$scratch/mp3.info" >/dev/null; then
        ok "$what: the wrapped .exe still runs under Wine"
    else
        fail "$what: the wrapped .exe does not run as tunpak-decode.exe: $(head -3 "$scratch/run.info")"
    fi
    if "$linux/tunpak-decode" --info "$file" 2>&1 | grep -qx "wrapped=1" &&
        "$linux/tunpak-decode" "$file" -o - 2>/dev/null | cmp -s - "$scratch/mp3.raw"; then
        ok "$what: the Linux track source plays the wrapped .exe's music"
    else
        fail "$what: the Linux track source does not read the wrapped .exe as the MP3 it holds"
    fi
    rm -f "$scratch/extracted.mp3"
    if "$linux/tunpak-pack" --extract "$file" -o "$scratch/extracted.mp3" &&
        cmp -s "$scratch/extracted.mp3" "$mp3"; then
        ok "$what: --extract gives the MP3 back"
    else
        fail "$what: --extract does not give the MP3 back"
    fi
}

"$linux/tunpak-decode" --info "$mp3" >"$scratch/mp3.info" 2>&1
"$linux/tunpak-decode" "$mp3" -o - >"$scratch/mp3.raw" 2>/dev/null

# Packed on Linux, stripped.
if "$linux/tunpak-pack" --player "$exe" --mp3 "$mp3" "${texts[@]}" -o "$scratch/linux.exe" \
    2>"$scratch/pack.err"; then
    packed=$(player_bytes "$scratch/linux.exe")
    if [ "$packed" -lt "$(stat -c %s "$exe")" ] && ! grep -q note "$scratch/pack.err"; then
        ok "packed on Linux: the .exe went in without debug sections and symbols ($packed of $(stat -c %s "$exe") bytes)"
    else
        fail "packed on Linux: the .exe went in whole ($packed bytes): $(cat "$scratch/pack.err")"
    fi
    check_wrapped "packed on Linux" "$scratch/linux.exe"
else
    fail "tunpak-pack refuses a Windows executable: $(cat "$scratch/pack.err")"
fi

# Packed under Wine: the same file as on Linux when nothing is stripped.
"$linux/tunpak-pack" --keep-debug --player "$exe" --mp3 "$mp3" "${texts[@]}" -o "$scratch/linux-keep.exe"
if "${wine_run[@]}" "$windows/tunpak-pack.exe" --keep-debug --player "$exe" --mp3 "$mp3" \
    "${texts[@]}" -o "$scratch/wine-keep.exe" && cmp -s "$scratch/linux-keep.exe" "$scratch/wine-keep.exe"; then
    ok "packed under Wine with --keep-debug: the same bytes as on Linux"
else
    fail "packed under Wine with --keep-debug: not the file the Linux packer writes"
fi
if "${wine_run[@]}" "$windows/tunpak-pack.exe" --player "$exe" --mp3 "$mp3" "${texts[@]}" \
    -o "$scratch/wine.exe" 2>"$scratch/pack.err"; then
    ok "packed under Wine, $(player_bytes "$scratch/wine.exe") bytes of player;" \
        "$(tr -d '\r' <"$scratch/pack.err" | head -1)"
    check_wrapped "packed under Wine" "$scratch/wine.exe"
else
    fail "tunpak-pack.exe under Wine: $(tr -d '\r' <"$scratch/pack.err")"
fi
[ "$failed" -eq 0 ]
