#!/usr/bin/env bash
# Runs a test program of the Win32 windows under Wine on a virtual X server of its own (Wine draws its
# windows through X), in a Wine prefix of its own: a Wine server draws every window of its programs through
# the display its first program met, so this prefix's server starts inside the virtual display and is ended
# with it (the shared prefix's server, started by scripts/test, has no display). The program's windows are
# left unmanaged: with no window manager on the virtual screen, Wine would otherwise wait a second for one at
# every window that hides.
# Usage: run_with_display.sh WINE_RUN PREFIX PROGRAM [ARGUMENTS...]
set -euo pipefail
export WINE_RUN=$1 WINEPREFIX=$2 PROGRAM=$3
shift 3
exec xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    "$WINE_RUN" reg add "HKCU\\Software\\Wine\\AppDefaults\\$(basename "$PROGRAM")\\X11 Driver" \
        /v Managed /d N /f >/dev/null 2>&1
    status=0
    "$WINE_RUN" "$PROGRAM" "$@" || status=$?
    wineserver -k 2>/dev/null || true
    exit $status' run_with_display "$@"
