#!/usr/bin/env bash
# Checks a Windows DLL's export table: exactly the names its .def file lists, undecorated (no "@" and no
# leading "_"). Usage: check_exports.sh OBJDUMP DLL DEF [DLL DEF ...]
set -euo pipefail
objdump=$1
shift
status=0
while (($# >= 2)); do
    dll=$1 def=$2
    shift 2
    # The names of the export table: the lines "[ N] NAME" after "[Ordinal/Name Pointer] Table".
    exported=$("$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
        sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' | sort)
    expected=$(sed -n 's/^[[:space:]]*\(VNL_[A-Z_0-9]*\)@[0-9]*[[:space:]]*$/\1/p' "$def" | sort)
    if [ -z "$exported" ] || [ "$exported" != "$expected" ]; then
        echo "$(basename "$dll"): the exports differ from $(basename "$def"):"
        diff <(echo "$expected") <(echo "$exported") || true
        status=1
    elif grep -q '[@]\|^_' <<<"$exported"; then
        echo "$(basename "$dll"): decorated export names"
        status=1
    else
        echo "$(basename "$dll"): $(wc -l <<<"$exported") undecorated exports"
    fi
done
exit $status
