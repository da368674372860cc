#!/usr/bin/env bash
# The Windows installer, silently, in a Wine prefix of its own: /S installs every shipped file (the same
# bytes as the build's) under Program Files, the Start menu folder, the uninstaller and its entry in the
# list of programs, and makes the data folder it was given without putting anything in it; the
# uninstaller's /S takes all of that away again and leaves the data folder alone once the program has
# made something in it (an empty one goes). A second install with the default data folder checks that.
#
# Usage: check_setup.sh SETUP WORK_FOLDER "FILE;..." "NAME;..." with-program|without-program
# Prints one line per failed check; exit status 1 when any failed.
set -euo pipefail
setup=$1 work=$2 with_program=$5
IFS=';' read -r -a files <<<"$3"
IFS=';' read -r -a names <<<"$4"
root=$(cd "$(dirname "$0")/../.." && pwd)

rm -rf "$work"
mkdir -p "$work"
export WINEPREFIX=$work/prefix WINEARCH=win32 WINEDEBUG=-all
# No .desktop files on the host for the Start menu entries the installer makes (winemenubuilder).
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# Runs a Windows program in the prefix and waits until every process it started has ended: an NSIS
# uninstaller copies itself to a temporary folder, starts the copy and returns at once, so the program's
# own end says nothing. The prefix's Wine server ends when its last program has (its services with it).
# Wine's output goes to a log, so that no Wine process holds CTest's output.
wine_wait() {
    timeout 120 "$root/scripts/wine-run" "$@" </dev/null >>"$work/wine.log" 2>&1 || {
        echo "FAILED: wine $* exited with $?"; tail -n 20 "$work/wine.log"; exit 1; }
    timeout 120 wineserver -w || { echo "FAILED: Wine did not finish after wine $*"; exit 1; }
}

drive=$WINEPREFIX/drive_c
installed=$drive/"Program Files"/orvancom
menu=$drive/ProgramData/Microsoft/Windows/"Start Menu"/Programs/orvancom
data=$drive/Transmissão
uninstall_key='[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\orvancom]'
settings_key='[Software\\orvancom]'
has_key() { grep -qF "$1" "$WINEPREFIX/system.reg"; }

wine_wait wineboot -i
wine_wait "$setup" /S '/DATA=C:\Transmissão'

# --- Installed. -------------------------------------------------------------------------------------------
expected=("${names[@]}" uninstall.exe)
for i in "${!files[@]}"; do
    cmp -s "${files[$i]}" "$installed/${names[$i]}" || fail "${names[$i]} is not installed as built"
done
[ -f "$installed/uninstall.exe" ] || fail "no uninstaller"
actual=$(cd "$installed" 2>/dev/null && ls -A | sort)
[ "$actual" = "$(printf '%s\n' "${expected[@]}" | sort)" ] ||
    fail "the program folder holds $(echo $actual), expected $(echo "${expected[@]}")"
[ -f "$menu/Desinstalar orvancom.lnk" ] || fail "no Start menu entry of the uninstaller"
if [ "$with_program" = with-program ]; then
    [ -f "$menu/orvancom.lnk" ] || fail "no Start menu entry of orvancom"
    grep -qa 'orvancom\.exe' "$menu/orvancom.lnk" 2>/dev/null || fail "the Start menu entry does not start orvancom.exe"
    # The program works in the folder it starts in: the entry's working folder (UTF-16 in the link).
    python3 -c 'import sys; sys.exit(sys.argv[2].encode("utf-16-le") not in open(sys.argv[1], "rb").read())' \
        "$menu/orvancom.lnk" 'C:\Transmissão' 2>/dev/null || fail "the Start menu entry does not start in the data folder"
fi
has_key "$uninstall_key" || fail "no entry in the list of programs"
grep -A 12 -F "$uninstall_key" "$WINEPREFIX/system.reg" | grep -qF '"QuietUninstallString"="\"C:\\Program Files\\orvancom\\uninstall.exe\" /S"' ||
    fail "the list of programs does not name the uninstaller"
[ -d "$data" ] || fail "the data folder was not made"
[ -z "$(ls -A "$data" 2>/dev/null)" ] || fail "the installer put something in the data folder: $(ls -A "$data")"

# --- The program's first start makes its folders; then the uninstaller runs. ------------------------------
mkdir -p "$data/dados"
echo tabela >"$data/dados/vestocfg.tps"
wine_wait 'C:\Program Files\orvancom\uninstall.exe' /S

[ ! -e "$installed" ] || fail "the program folder is still there: $(ls -A "$installed")"
[ ! -e "$menu" ] || fail "the Start menu folder is still there"
! has_key "$uninstall_key" || fail "the entry in the list of programs is still there"
! has_key "$settings_key" || fail "the installer's settings are still in the registry"
[ "$(cat "$data/dados/vestocfg.tps" 2>/dev/null)" = tabela ] || fail "the uninstaller touched the program's data"

# --- The default data folder, empty, goes with the uninstall. ---------------------------------------------
wine_wait "$setup" /S
[ -d "$drive/orvancom" ] || fail "the default data folder C:\\orvancom was not made"
wine_wait 'C:\Program Files\orvancom\uninstall.exe' /S
[ ! -e "$drive/orvancom" ] || fail "the empty data folder is still there"
[ ! -e "$installed" ] || fail "the program folder is still there after the second uninstall"

if [ $failures -eq 0 ]; then rm -rf "$work"; fi
exit $((failures > 0))
