#!/usr/bin/env bash
# The same sample network made by the Linux orvancom-sample and by orvancom-sample.exe under Wine: every table
# file comes out byte for byte the same (one SQLite, one record layout, one byte order), but the settings
# table, which holds each system's own path of the data folder. Usage: same_tables.sh LINUX_SAMPLE WINE_RUN EXE
set -euo pipefail
linux=$1 wine_run=$2 exe=$3
if [ ! -x "$linux" ]; then
    echo "same_tables: $linux is missing: build the Linux tree first (scripts/build test)" >&2
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
args=(--ftp-server 127.0.0.1:2121 --ftp-user u --ftp-password p --today 2026-12-01 --seed 3)
ASAN_OPTIONS=detect_leaks=0 "$linux" network "$work/linux" "${args[@]}" >/dev/null
(cd "$work" && "$wine_run" "$exe" network windows "${args[@]}" >/dev/null)
tables=$(cd "$work/linux" && find . -name '*.tps' | sort)
[ "$tables" = "$(cd "$work/windows" && find . -name '*.tps' | sort)" ] || { echo "not the same tables" >&2; exit 1; }
same=0 status=0
for table in $tables; do
    if cmp -s "$work/linux/$table" "$work/windows/$table"; then
        same=$((same + 1))
    elif [ "$(basename "$table")" != vestocfg.tps ]; then
        echo "differs: $table" >&2
        status=1
    fi
done
echo "$same of $(echo "$tables" | wc -l) tables byte for byte the same"
[ "$same" -gt 10 ] || status=1
exit $status
