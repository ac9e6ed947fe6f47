#!/usr/bin/env bash
# The Windows tools take file names beyond the ANSI code page (Cyrillic, CJK, a character outside
# the BMP) in their arguments and open and create files under them: tunpak-decode.exe decodes
# such a file into such a name, tunpak-pack.exe wraps and extracts through them.
#   unicode-paths.sh WINDOWS_TOOLS_DIR FIXTURES_DIR WINE_RUN...
set -uo pipefail
windows=$1 fixtures=$2
shift 2
wine_run=("$@")
# Wine hands the Unix arguments to the program as UTF-16, read in the locale's character set.
export LC_ALL=C.UTF-8
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0

folder="$scratch/Музыка ü"
mkdir -p "$folder"
track="$folder/音楽 🎵.mp3"
cp "$fixtures/l3-m1-44100-js-128-cbr.mp3" "$track"
"${wine_run[@]}" "$windows/tunpak-decode.exe" "$fixtures/l3-m1-44100-js-128-cbr.mp3" -o "$scratch/plain.wav" 2>/dev/null

if "${wine_run[@]}" "$windows/tunpak-decode.exe" "$track" -o "$folder/décodé 🎵.wav" 2>/dev/null &&
    cmp -s "$folder/décodé 🎵.wav" "$scratch/plain.wav"; then
    echo "ok   tunpak-decode.exe reads and writes names beyond the ANSI code page"
else
    echo "FAIL tunpak-decode.exe cannot decode \"$track\" into \"$folder/décodé 🎵.wav\""
    failed=$((failed + 1))
fi
if "${wine_run[@]}" "$windows/tunpak-pack.exe" --keep-debug --player "$windows/tunpak-pack.exe" \
    --mp3 "$track" -o "$folder/обёртка 🎵.exe" 2>/dev/null &&
    "${wine_run[@]}" "$windows/tunpak-pack.exe" --extract "$folder/обёртка 🎵.exe" \
        -o "$folder/извлечено.mp3" 2>/dev/null &&
    cmp -s "$folder/извлечено.mp3" "$track"; then
    echo "ok   tunpak-pack.exe wraps and extracts through names beyond the ANSI code page"
else
    echo "FAIL tunpak-pack.exe cannot wrap or extract through \"$folder\""
    failed=$((failed + 1))
fi
[ "$failed" -eq 0 ]
