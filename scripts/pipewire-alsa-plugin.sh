#!/usr/bin/env bash
# Prints a folder holding PipeWire's own ALSA plugin (libasound_module_pcm_pipewire.so and its
# ctl), for a private ALSA configuration to name. Debian's pipewire-alsa package conflicts with
# pulseaudio, which other checks need, so it is never installed: its package, of the version that
# matches the installed libpipewire, is downloaded and unpacked into a cache under /var/tmp.
set -euo pipefail
version=$(dpkg-query -W -f='${Version}' libpipewire-0.3-0 2>/dev/null) ||
    { echo "libpipewire-0.3-0 is not installed" >&2; exit 1; }
cache=${TUNPAK_PIPEWIRE_ALSA_CACHE:-/var/tmp/tunpak-pipewire-alsa}/$version
lib=$cache/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)/alsa-lib
if [ ! -f "$lib/libasound_module_pcm_pipewire.so" ]; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    # apt drops to its own user for downloads; a folder it may write to keeps it quiet.
    chmod 755 "$work"
    (cd "$work" && apt-get download -q "pipewire-alsa=$version" >/dev/null 2>&1) || {
        apt-get update -qq >/dev/null 2>&1 || true
        (cd "$work" && apt-get download -q "pipewire-alsa=$version" >/dev/null)
    } || { echo "could not download pipewire-alsa $version" >&2; exit 1; }
    mkdir -p "$cache"
    dpkg-deb -x "$work"/pipewire-alsa_*.deb "$cache"
fi
echo "$lib"
