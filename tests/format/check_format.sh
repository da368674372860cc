#!/usr/bin/env bash
# The sources' layout: every C and C++ file of the repository as the project's .clang-format lays it out
# (clang-format 14, Debian's clang-format). Lists the files that differ, with clang-format's own words, and
# fails when there is one; `clang-format -i FILE` mends it. Usage: check_format.sh [CLANG_FORMAT]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
clang_format=${1:-clang-format}
cd "$root"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.c' '*.cpp' '*.h')
else
    mapfile -t files < <(find archive bench program tests tools -name build -prune -o \
                             \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print | sort)
fi
if ((${#files[@]} == 0)); then
    echo "FAILED: no sources found in $root"
    exit 1
fi
status=0
"$clang_format" --dry-run --Werror "${files[@]}" || status=$?
if ((status)); then
    echo "FAILED: the files above are not laid out as .clang-format says (clang-format -i FILE)"
else
    echo "${#files[@]} sources laid out as .clang-format says"
fi
exit $status
