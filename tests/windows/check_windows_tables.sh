#!/usr/bin/env bash
# A head office and its representatives all on Windows make the tables a Linux network makes: scripts/cycles
# runs the same two cycles on the same sample network (same seeds, same sales) once with the Linux
# orvancom-cli everywhere and once under Wine everywhere (orvancom-cli.exe, the first representative
# through orvancom.exe's main window; the head office reaching PostgreSQL through Wine's ODBC for its send). Each must reach its verdict, and every table of every
# installation must hold the same records in both. Only the fields that name the run's own surroundings may
# differ: the FTP server's address (each run has a server on a free port) and the head office's data
# folder (each network lies in a folder of its own, named as its system names it).
#
# Usage: check_windows_tables.sh LINUX_TREE WINDOWS_TREE WORK_FOLDER
set -euo pipefail
linux=$1 windows=$2 work=$3
root=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$work"
mkdir -p "$work"

if ! "$root/scripts/cycles" --bin "$linux" --network "$work/linux" >"$work/linux.log" 2>&1; then
    tail -n 30 "$work/linux.log"
    echo "FAILED: the cycles on Linux (all of it in $work/linux.log)"
    exit 1
fi
if ! "$root/scripts/cycles" --bin "$linux" --windows "$windows" --windows-office --network "$work/windows" \
    >"$work/windows.log" 2>&1; then
    tail -n 30 "$work/windows.log"
    echo "FAILED: the cycles under Wine (all of it in $work/windows.log)"
    exit 1
fi
grep '^Verdict' "$work/windows.log"
python3 "$(dirname "$0")/compare_tables.py" "$work/linux" "$work/windows" \
    --ignore VESTOCFG.FTP_SERVER --ignore REP.FTP_SERVER --ignore VESTOCFG.PASTA_DADOS
