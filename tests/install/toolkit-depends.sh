#!/usr/bin/env bash
# Holds the committed dependencies on the libraries that tunpak-player loads itself to what
# dpkg-shlibdeps gives for them: a probe library that links exactly those libraries and uses
# exactly the functions the player calls through its trampolines is shown to dpkg-shlibdeps,
# whose packages and floors must be the list's, no more and no fewer.
# usage: toolkit-depends.sh LIST LIBRARIES FUNCTIONS CXX
#   LIST       the committed dependencies, one a line ("#" starts a comment line)
#   LIBRARIES  "soname path" per deferred library, FUNCTIONS "soname function" per function (both
#              written with the trampolines)
#   CXX        a C++ compiler to build the probe with
set -uo pipefail
list=${1:?usage: toolkit-depends.sh LIST LIBRARIES FUNCTIONS CXX}
libraries=${2:?} functions=${3:?} cxx=${4:?}
scratch=$(mktemp -d /tmp/tunpak-toolkit-depends.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

[ -s "$functions" ] || { echo "FAIL: no function is called through the trampolines"; exit 1; }
{
    awk '{ print "extern \"C\" void " $2 "();" }' "$functions"
    echo 'extern "C" void (*const tunpak_toolkit_used[])() = {'
    awk '{ print "    " $2 "," }' "$functions"
    echo '};'
} >"$scratch/probe.cpp"
mapfile -t paths < <(awk '{ print $2 }' "$libraries")
# Nothing but the deferred libraries is NEEDED: no C library, no C++ runtime.
"$cxx" -shared -fPIC -nostdlib -o "$scratch/probe.so" "$scratch/probe.cpp" \
    -Wl,--no-as-needed "${paths[@]}" 2>"$scratch/cxx.log" ||
    { cat "$scratch/cxx.log"; echo "FAIL: the probe does not link"; exit 1; }

# dpkg-shlibdeps reads the source package's control file, as when CPack calls it.
mkdir "$scratch/debian" && : >"$scratch/debian/control"
found=$(cd "$scratch" && dpkg-shlibdeps -O probe.so 2>"$scratch/shlibdeps.log") ||
    { cat "$scratch/shlibdeps.log"; echo "FAIL: dpkg-shlibdeps failed"; exit 1; }
found=$(sed -n 's/^shlibs:Depends=//p' <<<"$found" | sed 's/, /\n/g' | sort)
committed=$(grep -v '^#' "$list" | sed '/^[[:space:]]*$/d' | sort)
if [ -z "$found" ]; then
    echo "FAIL: dpkg-shlibdeps found no dependency for $(awk '{ print $1 }' "$libraries" | xargs)"
    exit 1
fi
if [ "$found" != "$committed" ]; then
    echo "FAIL: $list does not match dpkg-shlibdeps for the functions the player calls:"
    diff <(echo "$committed") <(echo "$found") | sed -n 's/^</  listed:   /p; s/^>/  expected: /p'
    echo "The lines dpkg-shlibdeps gives:"
    echo "$found"
    exit 1
fi
echo "toolkit depends: all right ($(wc -l <<<"$found") packages)"
