#!/usr/bin/env bash
# Runs a Windows program under Wine in the given prefix (made on first use):
#   scripts/wine-run.sh PREFIX_DIR PROGRAM.exe [ARGUMENTS...]
# The Windows build's CMake runs its test programs through this (CMAKE_CROSSCOMPILING_EMULATOR).
set -euo pipefail
source "$(dirname "$0")/wine-session.sh"
prefix=$1
shift
use_wine_prefix "$prefix"
wine_services_up
exec "$(wine_program)" "$@"
