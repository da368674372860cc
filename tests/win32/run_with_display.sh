#!/usr/bin/env bash
# Runs a test program of the Win32 windows under Wine on a virtual X server of its own (Wine draws its
# windows through X). The program's windows are left unmanaged: with no window manager on the virtual
# screen, Wine would otherwise wait a second for one at every window that hides.
# Usage: run_with_display.sh WINE_RUN PROGRAM [ARGUMENTS...]
set -euo pipefail
wine_run=$1 program=$2
shift 2
"$wine_run" reg add "HKCU\\Software\\Wine\\AppDefaults\\$(basename "$program")\\X11 Driver" \
    /v Managed /d N /f >/dev/null 2>&1
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$wine_run" "$program" "$@"
