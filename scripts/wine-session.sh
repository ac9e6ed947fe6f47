# Sourced by the Windows test stage, the benchmark and scripts/wine-run.sh: Wine in a prefix of
# our own (never the user's ~/.wine), quiet, with no offer to install Mono or Gecko, and with
# ALSA as its sound driver, so that an ALSA configuration of the caller's (ALSA_CONFIG_PATH)
# decides where a program's sound goes.
#   wine_program                 prints the Wine loader to run 64-bit programs with
#   use_wine_prefix DIR          exports WINEPREFIX=DIR and the settings above; makes the prefix
#                                on first use (about 15 s; concurrent callers wait for one another)
#   wine_sound_to_file DIR FILE  ALSA (so Wine) plays into FILE; wine_sound_none: no device at all
#   wine_services_up             starts Wine's services, their output not tied to the caller's
#   start_wineserver             keeps the prefix's wineserver (and services) up until stop_wine
#   stop_wine                    ends the prefix's wineserver and every program still in it

export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=-all

wine_program() {
    local candidate
    for candidate in /usr/lib/wine/wine64 "$(command -v wine64 || true)" "$(command -v wine || true)"; do
        if [ -n "$candidate" ] && [ -x "$candidate" ]; then
            echo "$candidate"
            return 0
        fi
    done
    echo "no Wine found (Debian package wine64)" >&2
    return 1
}

_wineserver_program() {
    local loader
    loader=$(wine_program) || return 1
    if [ -x "$(dirname "$loader")/wineserver" ]; then
        echo "$(dirname "$loader")/wineserver"
    else
        command -v wineserver
    fi
}

use_wine_prefix() {
    local dir=$1 wine
    wine=$(wine_program) || return 1
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    export WINEPREFIX=$dir
    [ -f "$dir/.tunpak-ready" ] && return 0
    (
        flock 9
        [ -f "$dir/.tunpak-ready" ] && exit 0
        "$wine" wineboot --init >"$dir/.wineboot.log" 2>&1 || exit 1
        # Wine tries PulseAudio first; ALSA alone makes the caller's ALSA configuration decide.
        "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Audio /d alsa /f >>"$dir/.wineboot.log" 2>&1 ||
            exit 1
        "$(_wineserver_program)" -w
        touch "$dir/.tunpak-ready"
    ) 9>"$dir.lock" || {
        echo "could not make the Wine prefix $dir (see $dir/.wineboot.log)" >&2
        return 1
    }
}

# Starts Wine's own services (services.exe, winedevice, ...) unless they run already. The first
# program of a session starts them otherwise, and they inherit its output and outlive it: a caller
# that reads that output to its end (ctest) would wait for them to go.
# A test run once lost a program's start without a word (no output after 0.04 s); a failing
# wineboot is the one silent exit on that way. It is tried again and said, and a program started
# without the services still runs (they come up with it).
wine_services_up() {
    local wine try
    wine=$(wine_program) || return 1
    for try in 1 2 3; do
        "$wine" wineboot </dev/null >/dev/null 2>&1 && return 0
        echo "wine-session: wineboot failed (try $try of 3)" >&2
        sleep 0.2
    done
    return 0
}

# One wineserver for the prefix until stop_wine, so that programs started one after another do
# not each wait for a new one (a test run starts hundreds).
start_wineserver() {
    # Refused (and harmless) when one runs already: it stays, as persistent as it was.
    "$(_wineserver_program)" -p 2>/dev/null || true
    wine_services_up
}

stop_wine() {
    [ -n "${WINEPREFIX:-}" ] || return 0
    "$(_wineserver_program)" -k 2>/dev/null || true
}

# $1: a folder for the configuration; $2: the file that receives, raw, the PCM every program in
# Wine plays from now on (ALSA's file plugin, on a null device: taken at once, no pacing).
wine_sound_to_file() {
    cat >"$1/asound-wine.conf" <<CONF
pcm.!default {
  type file
  slave.pcm { type null }
  file "$2"
  format "raw"
}
CONF
    export ALSA_CONFIG_PATH="$1/asound-wine.conf"
}

# $1: a folder for the configuration. From now on no sound device opens (a card that is not there).
wine_sound_none() {
    cat >"$1/asound-wine.conf" <<CONF
pcm.!default { type hw card 99 }
ctl.!default { type hw card 99 }
CONF
    export ALSA_CONFIG_PATH="$1/asound-wine.conf"
}
