#!/usr/bin/env bash
# Runs vnl on real files in a scratch folder and checks its output and exit status.
# Usage: test_vnl.sh PATH_TO_VNL
set -u
VNL=$(realpath "$1")
work=$(mktemp -d -t vnl-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
# VNL_WINDOWS is set when the program under test is vnl.exe under Wine: a few checks of things Windows does
# not have (FIFOs, control characters in file names) are left out, and paths may show "\" for "/".
windows=${VNL_WINDOWS:-}

# vnl without a terminal (no controlling terminal, standard input empty): questions go by flags.
vnl() { setsid -w "$VNL" "$@" </dev/null >out 2>err; }

fail() {
    echo "FAIL: $*"
    echo "--- stdout"; cat out; echo "--- stderr"; cat err
    failures=$((failures + 1))
}
# expect STATUS DESCRIPTION -- vnl ARGS...: runs vnl and checks its exit status.
expect() {
    local status=$1 what=$2
    shift 3
    "$@"
    local got=$?
    [ "$got" -eq "$status" ] || fail "$what: exit status $got, expected $status"
}
has() { grep -qF -- "$2" "$1" || fail "$1 lacks '$2'"; }
# has_path FILE PATH: the file holds the path, its "/" written as "/" or "\".
has_path() {
    local pattern
    pattern=$(sed 's/[][\.*^$]/\\&/g; s#/#[/\\]#g' <<<"$2")
    grep -q -- "$pattern" "$1" || fail "$1 lacks '$2'"
}
lacks() { ! grep -qF -- "$2" "$1" || fail "$1 has '$2'"; }
same() { cmp -s "$1" "$2" || fail "$1 differs from $2"; }

seq 1 20000 | sed 's/^/cliente /' >clientes.txt
head -c 30000 /dev/urandom >dados.bin
mkdir -p sub && printf 'pedido 1\npedido 2\n' >sub/pedidos.txt && printf 'senha do cofre\n' >sub/segredo.txt
printf 'chave secreta\n' >key.txt
printf 'outra chave\n' >wrong.txt
: >vazio.dat

# Help and usage errors.
expect 0 "help" -- vnl --help
for word in add list test extract delete split combine --key-file "Exit status"; do has out "$word"; done
expect 2 "no command" -- vnl
expect 2 "unknown option" -- vnl list -Z pkg.vnl
expect 2 "split without a size" -- vnl split pkg.vnl
expect 2 "add without files" -- vnl add pkg

# Add: deflate, store, stored paths, encryption with a key from a file; ".vnl" appended to the name.
expect 0 "add" -- vnl add pkg clientes.txt vazio.dat
has out "adding: clientes.txt"
[ -f pkg.vnl ] || fail "add did not create pkg.vnl"
expect 0 "add stored" -- vnl add -0 pkg.vnl dados.bin
expect 0 "add with paths" -- vnl add -p -9 pkg.vnl sub/pedidos.txt
expect 0 "add encrypted" -- vnl add -e --key-file key.txt -1 -p pkg.vnl sub/segredo.txt
expect 1 "encrypted add without a key" -- vnl add -e pkg.vnl clientes.txt
has err "no terminal to ask for the key"
expect 0 "add keeps an existing item with -k" -- vnl add -k pkg.vnl dados.bin
has out "kept: dados.bin"
expect 1 "add of a missing file" -- vnl add pkg.vnl missing.txt
has err "missing.txt"
expect 1 "a folder without -r" -- vnl add pkg.vnl sub
has err "is a folder"

# One add of many files gives the bytes of one add per file, and adds all of them or none.
for file in clientes.txt dados.bin sub/pedidos.txt vazio.dat sub/pedidos.txt; do
    expect 0 "add $file alone" -- vnl add -p each.vnl "$file"
done
expect 0 "add the same files at once" -- vnl add -p once.vnl clientes.txt dados.bin sub/pedidos.txt vazio.dat \
    sub/pedidos.txt
same each.vnl once.vnl
cp once.vnl before.vnl
expect 1 "add with one file missing" -- vnl add once.vnl sub/segredo.txt missing.txt dados.bin
has err "nothing was added"
same before.vnl once.vnl
ls VNL* >/dev/null 2>&1 && fail "a working copy was left behind"
expect 0 "add a folder with -r" -- vnl add -r tree sub
expect 0 "list the folder's archive" -- vnl list tree.vnl
grep -E ' sub\\ +pedidos.txt$' out >/dev/null && grep -E ' sub\\ +segredo.txt$' out >/dev/null ||
    fail "-r does not store what the folder holds with its directory"

# List: every column a user needs.
expect 0 "list" -- vnl list pkg.vnl
has out "clientes.txt"
has out "Defl:N"
has out "Stored"
has out "Defl:X"
has out "sub\\"
grep -E 'Defl:F +[0-9]+ +-?[0-9]+% +[0-9-]+ [0-9:]+ +[0-9a-f]{8}  \*  sub\\ +segredo.txt' out >/dev/null ||
    fail "the encrypted item's line lacks its mark, fast method or directory"
grep -E '^ +0  Defl:N .* vazio.dat$' out >/dev/null || fail "the empty file is not listed with its length 0"
has out "5 items"
size=$(stat -c %s clientes.txt)
grep -E "^ +$size  Defl:N" out >/dev/null || fail "clientes.txt is not listed with its size"

# Test: the key from a file or standard input; a wrong key and a damaged archive fail.
expect 1 "test without a key" -- vnl test pkg.vnl
has out "no key"
expect 1 "test with a wrong key" -- vnl test --key-file wrong.txt pkg.vnl
has out "wrong key"
expect 0 "test" -- vnl test --key-file key.txt pkg.vnl
has out "No errors detected in pkg.vnl (5 items)."
setsid -w "$VNL" test --key-file - pkg.vnl <key.txt >out 2>err || fail "test with the key on standard input"
cp pkg.vnl damaged.vnl
printf 'X' | dd of=damaged.vnl bs=1 seek=2000 conv=notrunc status=none
expect 1 "test of a damaged archive" -- vnl test --key-file key.txt damaged.vnl
grep -E "CRC error|invalid compressed data" out >/dev/null || fail "the damage is not named"
expect 1 "list of a file that is not an archive" -- vnl list clientes.txt
has err "not an archive"

# Extract: into a folder, stored paths restored, existing files by policy, names by pattern.
expect 0 "extract" -- vnl extract --key-file key.txt -d out1 pkg.vnl
same clientes.txt out1/clientes.txt
same dados.bin out1/dados.bin
same vazio.dat out1/vazio.dat
same sub/pedidos.txt out1/sub/pedidos.txt
same sub/segredo.txt out1/sub/segredo.txt
expect 1 "extract over existing files without a terminal" -- vnl x -d out1 pkg.vnl clientes.txt
has err "answered No"
expect 0 "extract -n keeps existing files" -- vnl x -n -d out1 pkg.vnl clientes.txt
has out "kept: clientes.txt"
echo changed >out1/clientes.txt
expect 0 "extract -o replaces" -- vnl x -o -d out1 pkg.vnl clientes.txt
same clientes.txt out1/clientes.txt
expect 0 "extract by pattern, paths ignored" -- vnl x -j -d out2 --key-file key.txt pkg.vnl '*.TXT'
[ -f out2/pedidos.txt ] && [ -f out2/segredo.txt ] && [ ! -e out2/dados.bin ] && [ ! -e out2/sub ] ||
    fail "pattern or -j ignored"
expect 1 "extract an unknown name" -- vnl x -d out3 pkg.vnl nothing.here
has err "nothing.here: no such item"

# Delete.
expect 0 "delete" -- vnl delete pkg.vnl vazio.dat
has out "deleting: vazio.dat"
expect 0 "list after delete" -- vnl list pkg.vnl
lacks out "vazio.dat"
has out "4 items"
expect 1 "delete an unknown name" -- vnl delete pkg.vnl nothing.here

expect 1 "add a missing file to a new archive" -- vnl add fresh missing.txt
[ ! -e fresh.vnl ] && [ ! -e fresh ] || fail "a new archive that received nothing was left behind"
: >kept.vnl
expect 1 "add a missing file to an existing empty archive" -- vnl add kept.vnl missing.txt
[ -e kept.vnl ] || fail "an existing archive was removed"

# Split and combine.
expect 1 "split into volumes below 1 KB" -- vnl split -s 0 pkg.vnl
has err "below 1 KB"
mkdir vol
expect 0 "split" -- vnl split -s 4k -d vol pkg.vnl
has_path out "vol/pkg.-01"
has_path out "vol/pkg._"
expect 0 "list a split set" -- vnl list --key-file key.txt vol/pkg.-01
has out "4 items"
expect 1 "list a split set without the key of its encrypted item" -- vnl list vol/pkg.-01
has err "could not be read through"
expect 0 "test a split set" -- vnl test --key-file key.txt vol/pkg.-01
for command in list test x; do
    expect 1 "$command a later volume of a split set" -- vnl $command --key-file key.txt vol/pkg.-02
    has err "give its first volume, vol/pkg.-01"
done
expect 0 "extract a split set" -- vnl x --key-file key.txt -d out4 vol/pkg.-01
same clientes.txt out4/clientes.txt
same dados.bin out4/dados.bin
mkdir joined
expect 0 "combine" -- vnl combine -d joined vol/pkg.-02
has_path out "joined/pkg.VNL"
same pkg.vnl joined/pkg.VNL
expect 1 "combine over an existing archive without a terminal" -- vnl combine -d joined vol/pkg
expect 0 "combine -o" -- vnl combine -o -d joined vol/pkg
same pkg.vnl joined/pkg.VNL
expect 0 "split into a folder not there yet" -- vnl split -s 4k -d new/vol pkg.vnl
has_path out "new/vol/pkg._"
expect 0 "combine into a folder not there yet" -- vnl combine -d new/joined new/vol/pkg.-01
same pkg.vnl new/joined/pkg.VNL
expect 1 "split into a file" -- vnl split -s 4k -d clientes.txt pkg.vnl
has err "clientes.txt is not a folder"
expect 1 "combine into a file" -- vnl combine -d clientes.txt vol/pkg
has err "clientes.txt is not a folder"
rm vol/pkg.-02
expect 1 "combine with a volume missing" -- vnl combine -o -d joined vol/pkg
has err "Please insert disk # 02"
has err "cancelled"
expect 1 "combine with a volume still missing after the disk prompt" -- vnl combine -y -o -d joined vol/pkg
has err "not found: vol/pkg._02"
[ ! -e joined/pkg.VNL ] || fail "the incomplete joined archive was left behind"
expect 1 "test a split set with a volume missing" -- vnl test -y --key-file key.txt vol/pkg.-01
has err "the test stops at an item that could not be read through"
lacks err "not an archive"
expect 1 "extract from a split set with a volume missing" -- vnl x -y --key-file key.txt -d out5 vol/pkg.-01
has err "extraction stops at an item that could not be read through"
lacks err "not an archive"

# Archives from elsewhere: names that no writer of ours stores, and files that are no archive.
# forge ARCHIVE NAME DIRECTORY [CRC]: one stored item holding "data", written byte by byte.
forge() {
    /usr/bin/python3 - "$@" <<'EOF_PY'
import os, struct, sys, zlib
path, name, directory = sys.argv[1], os.fsencode(sys.argv[2]), os.fsencode(sys.argv[3])
data = b"data"
crc = int(sys.argv[4], 16) if len(sys.argv) > 4 else zlib.crc32(data)
header = struct.pack("<4sHHHHHIIIHHHIHH", b"ZR\x03\x04", 10, 0, 9, 0x528F, 0x386F, crc, len(data), len(data),
                     0, 0, 0, 0, len(name), len(directory))
with open(path, "wb") as f:
    f.write(header + name + directory + data)
EOF_PY
}
# clean FILE: what vnl wrote holds no control character but its line ends.
clean() { ! tr -d '\n' <"$1" | LC_ALL=C grep -q '[[:cntrl:]]' || fail "$1 holds control characters"; }

forge unsafe.vnl '..\escaped.txt' '\'
forge climbing.vnl 'x.txt' '..\..\'
for archive in unsafe.vnl climbing.vnl; do
    expect 1 "test of $archive, whose item extraction refuses" -- vnl test $archive
    has out "unsafe path"
    lacks out "No errors detected"
    expect 1 "extract of $archive" -- vnl x -d unsafe-out $archive
done

: >empty.key
expect 1 "add with an empty key file" -- vnl add -e --key-file empty.key keyless clientes.txt
has err "holds no key"
[ ! -e keyless.vnl ] || fail "an empty key file encrypted an archive"
expect 1 "test with an empty key file" -- vnl test --key-file empty.key pkg.vnl
has err "holds no key"

if [ -z "$windows" ]; then # Windows has no FIFOs
    mkfifo pipe.vnl
    for command in list test x; do
        timeout -s KILL 20 "$VNL" $command pipe.vnl </dev/null >out 2>err
        status=$?
        [ "$status" -eq 1 ] || fail "$command of a FIFO: exit status $status (137: it waited for a writer)"
        has err "pipe.vnl is not a regular file"
    done
fi

forge escapes.vnl $'red\e[31m.txt' $'sub\e]0;title\a\\'
forge bad-escapes.vnl $'bad\e[2J.txt' '\' 12345678
expect 0 "list of items with terminal escapes in their names" -- vnl list escapes.vnl
has out 'red\x1b[31m.txt'
has out 'sub\x1b]0;title\x07\'
clean out
expect 0 "test of items with terminal escapes in their names" -- vnl test escapes.vnl
has out 'title\x07/red\x1b[31m.txt'
clean out
if [ -z "$windows" ]; then # Windows file names cannot hold control characters
    expect 0 "extract of items with terminal escapes in their names" -- vnl x -d esc escapes.vnl
    has out 'extracting: sub\x1b]0;title\x07/red\x1b[31m.txt'
    clean out
    [ "$(cat esc/sub$'\e]0;title\a'/red$'\e[31m'.txt)" = data ] || fail "the item with escapes was not extracted"
    expect 1 "a damaged item with terminal escapes in its name" -- vnl x -d esc bad-escapes.vnl
    has err 'CRC-failure: '
    has err 'bad\x1b[2J.txt'
    clean err
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all vnl checks passed"
