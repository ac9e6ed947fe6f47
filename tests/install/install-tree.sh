#!/usr/bin/env bash
# Checks what `cmake --install` and `cpack -G DEB` give for a built tree.
#   tests/install/install-tree.sh BUILD_DIR [--deb]
# Installs (stripped) into a scratch prefix and checks the programs, the desktop entry (which
# desktop-file-validate must pass in silence), the icons, and that the installed tunpak-pack wraps
# the installed player. With --deb it builds the Debian package instead and checks its fields and
# contents. Prints what is wrong and exits 1; exits 0 when all is right.
set -uo pipefail
build=$(cd "${1:?usage: install-tree.sh BUILD_DIR [--deb]}" && pwd)
mode=${2:-tree}
here=$(cd "$(dirname "$0")" && pwd)
fixture=$here/../fixtures/l3-m1-44100-js-128-cbr.mp3
scratch=$(mktemp -d /tmp/tunpak-install.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
sizes=(16 32 48 64 128 256)
programs=(tunpak-player tunpak-pack tunpak-decode)

# PNG width and height from the IHDR chunk.
png_size() {
    local w h
    w=$(od -An -tu1 -j16 -N4 "$1" | awk '{print $1*16777216 + $2*65536 + $3*256 + $4}')
    h=$(od -An -tu1 -j20 -N4 "$1" | awk '{print $1*16777216 + $2*65536 + $3*256 + $4}')
    echo "${w}x${h}"
}

check_tree() { # PREFIX
    local p=$1 program size icon desktop out
    for program in "${programs[@]}"; do
        [ -x "$p/bin/$program" ] || fail "bin/$program missing or not executable"
        if readelf -S "$p/bin/$program" 2>/dev/null | grep -qE '\.debug_|\.symtab'; then
            fail "bin/$program is not stripped"
        fi
    done
    desktop=$p/share/applications/tunpak-player.desktop
    if [ -f "$desktop" ]; then
        out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate failed"
        [ -z "$out" ] || fail "desktop-file-validate says: $out"
        for line in 'Name=Tunpak Player' 'Exec=tunpak-player %F' 'Icon=tunpak-player' \
            'MimeType=audio/mpeg;' 'Terminal=false' 'Categories=AudioVideo;Audio;Player;'; do
            grep -qxF "$line" "$desktop" || fail "the desktop entry lacks: $line"
        done
    else
        fail "share/applications/tunpak-player.desktop missing"
    fi
    for size in "${sizes[@]}"; do
        icon=$p/share/icons/hicolor/${size}x${size}/apps/tunpak-player.png
        if [ -f "$icon" ]; then
            [ "$(png_size "$icon")" = "${size}x${size}" ] ||
                fail "$icon is $(png_size "$icon"), not ${size}x${size}"
        else
            fail "icon ${size}x${size} missing"
        fi
    done
}

if [ "$mode" = --deb ]; then
    # The package, built from the build tree's configuration into the scratch folder.
    (cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/pkg") \
        >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log"; fail "cpack -G DEB failed"; }
    deb=$(ls "$scratch"/pkg/tunpak-player_*.deb 2>/dev/null | head -1)
    if [ -z "$deb" ]; then
        fail "no tunpak-player_*.deb made"
    else
        [ "$(dpkg-deb -f "$deb" Package)" = tunpak-player ] || fail "package name"
        [ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no maintainer"
        [ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "no description"
        # From shlibdeps: the libraries the programs link (ALSA's among them); and those the
        # player loads itself when it reaches the toolkit, which shlibdeps cannot see: GTK's
        # stack as far as the player calls it, each with a version floor.
        depends=$(dpkg-deb -f "$deb" Depends)
        for lib in libc6 libasound2 libglib2.0-0 libgtk-3-0 libcairo2 libpango-1.0-0 \
            libpangocairo-1.0-0 libgdk-pixbuf-2.0-0; do
            echo "$depends" | grep -qE "(^|, )$lib(t64)? \(>= [^)]+\)" ||
                fail "Depends lacks $lib with a version: $depends"
        done
        # Where the player loads them itself, every line of the committed list is there as
        # written (tests/install/toolkit-depends.sh holds the list to shlibdeps).
        if [ -s "$build/ui/toolkit-libraries.txt" ]; then
            while read -r dependency; do
                grep -qF ", $dependency, " <<<", $depends, " ||
                    fail "Depends lacks $dependency: $depends"
            done < <(grep -v '^#' "$here/../../cmake/deferred-toolkit-depends.txt")
        fi
        dpkg-deb -x "$deb" "$scratch/root"
        check_tree "$scratch/root/usr"
    fi
else
    prefix=$scratch/prefix
    cmake --install "$build" --prefix "$prefix" --strip >"$scratch/install.log" 2>&1 ||
        { cat "$scratch/install.log"; fail "cmake --install failed"; }
    check_tree "$prefix"
    "$prefix/bin/tunpak-decode" --help | grep -q '^usage: tunpak-decode' ||
        fail "tunpak-decode --help"
    # Without --player the installed tunpak-pack wraps the installed (stripped) player: the same
    # file as when that player is named.
    if "$prefix/bin/tunpak-pack" --mp3 "$fixture" -o "$scratch/found" &&
        "$prefix/bin/tunpak-pack" --player "$prefix/bin/tunpak-player" --mp3 "$fixture" \
            -o "$scratch/named"; then
        cmp -s "$scratch/found" "$scratch/named" ||
            fail "the installed tunpak-pack wrapped another player than the installed one"
    else
        fail "the installed tunpak-pack cannot wrap a file"
    fi
fi

[ "$failures" -eq 0 ] || exit 1
echo "install ($mode): all right"
