#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the player need, when missing.
# Usage: scripts/ensure-deps.sh [build|test|run|windows|windows-build|peers]   (default: test;
# windows: the cross compiler, GoogleTest's sources and Wine for the Windows build and its tests,
# apart so that ./test can go on without them; windows-build: the cross compiler alone, for
# ./run's .exe; peers: the players bench/peers.sh measures against)
set -euo pipefail
kind=${1:-test}

# binutils: tunpak-pack runs objcopy to leave the player's debug sections out.
build_pkgs=(cmake ninja-build g++ binutils pkg-config libgtk-3-dev libx11-dev libpango1.0-dev libcairo2-dev
            libasound2-dev libgtest-dev fonts-dejavu-core)
run_pkgs=(lame alsa-utils libasound2-plugins xvfb xdotool x11-utils pulseaudio imagemagick)
# dbus: the single-instance and MPRIS tests run a private bus; playerctl reads MPRIS as a desktop
# does. desktop-file-utils, dpkg-dev: the install and package checks. pipewire, wireplumber,
# pipewire-pulse: the real-time checks on PipeWire (its ALSA plugin: scripts/pipewire-alsa-plugin.sh).
# weston: the Wayland end-to-end test's compositor. at-spi2-core, python3-pyatspi: the
# accessibility bus and an AT-SPI client for the window's test.
test_pkgs=(lame mpg123 twolame alsa-utils libasound2-plugins xvfb xdotool x11-utils
           clang clang-format libclang-rt-14-dev pulseaudio pulseaudio-utils imagemagick python3
           dbus desktop-file-utils dpkg-dev playerctl
           pipewire wireplumber pipewire-pulse weston
           at-spi2-core python3-pyatspi python3-gi)

# MinGW-w64 with posix threads (std::thread, std::filesystem); googletest: its sources, built for
# Windows; wine64 runs the Windows programs (Wine 8, 64-bit only).
windows_build_pkgs=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 cmake ninja-build)
windows_pkgs=("${windows_build_pkgs[@]}" googletest wine64)

# Benchmark peers only (bench/peers.sh), never part of ./test.
peer_pkgs=(audacious qmmp mpg123 lame pulseaudio pulseaudio-utils alsa-utils libasound2-plugins
           xvfb x11-utils python3)

case "$kind" in
build) want=("${build_pkgs[@]}") ;;
windows) want=("${windows_pkgs[@]}") ;;
windows-build) want=("${windows_build_pkgs[@]}") ;;
peers) want=("${build_pkgs[@]}" "${peer_pkgs[@]}") ;;
run) want=("${build_pkgs[@]}" "${run_pkgs[@]}") ;;
*) want=("${build_pkgs[@]}" "${test_pkgs[@]}") ;;
esac

missing=()
for p in "${want[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing Debian packages: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "need root or sudo to install: ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
