#!/usr/bin/env bash
# The Debian packages end to end: built by scripts/package (lintian without errors), unpacked with
# dpkg-deb -x into a scratch root, and used from there as after an installation: the programs run, vnl
# packs and lists, orvancom-cli configures a folder, the systemd examples pass systemd-analyze verify, and
# a program outside the tree builds against the installed libraries with pkg-config and with CMake.
# Usage: test_package.sh SOURCE_DIR RELEASE_TREE SCRATCH
set -euo pipefail
source_dir=$1 tree=$2 scratch=$3
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check() { # check DESCRIPTION COMMAND...: the command must succeed
    local what=$1
    shift
    "$@" >"$scratch/out" 2>&1 || { fail "$what"; cat "$scratch/out" >&2; }
}

"$source_dir/scripts/package" --no-install "$tree"
version=$(sed -n 's/^project(orvancom VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
deb=$tree/orvancom_${version}_amd64.deb dev=$tree/orvancom-dev_${version}_amd64.deb
[ -f "$deb" ] && [ -f "$dev" ] || { echo "FAIL: no $deb or $dev" >&2; exit 1; }

rm -rf "$scratch"
mkdir -p "$scratch"
root=$scratch/root
dpkg-deb -x "$deb" "$root"
dpkg-deb -x "$dev" "$root"
libdir=$root/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)

# --- What the packages hold ---------------------------------------------------------------------------
for file in usr/bin/orvancom usr/bin/orvancom-cli usr/bin/vnl usr/include/vornel.h \
    usr/share/applications/orvancom.desktop usr/share/icons/hicolor/48x48/apps/orvancom.png \
    usr/share/man/man1/vnl.1.gz usr/share/man/man1/orvancom-cli.1.gz \
    usr/share/doc/orvancom/examples/systemd/orvancom@.service \
    usr/share/doc/orvancom/examples/systemd/orvancom@.timer usr/share/doc/orvancom/README.systemd; do
    [ -e "$root/$file" ] || fail "the packages lack /$file"
done
for lib in libvornelc32 libvornelx32; do
    soname=$(objdump -p "$libdir/$lib.so.$version" | awk '$1 == "SONAME" { print $2 }')
    [ "$soname" = "$lib.so.${version%%.*}" ] || fail "$lib's soname is '$soname'"
done
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libcurl4 libqt6widgets6 libodbc2 libsqlite3-0 zlib1g; do
    [[ $depends == *"$needed "* ]] || fail "Depends lacks $needed: $depends"
done
[ "$(dpkg-deb -f "$dev" Depends)" = "orvancom (= $version)" ] || fail "orvancom-dev's Depends: $(dpkg-deb -f "$dev" Depends)"

# --- The programs, run from the scratch root ----------------------------------------------------------
# Nothing points back to the build tree: no binary carries a library search path of its own.
for binary in "$root"/usr/bin/* "$libdir"/lib*.so.*.*; do
    ! readelf -d "$binary" | grep -q -E "RPATH|RUNPATH" || fail "$binary carries a library search path"
done
export LD_LIBRARY_PATH=$libdir
check "vnl --help" "$root/usr/bin/vnl" --help
check "orvancom-cli --help" "$root/usr/bin/orvancom-cli" --help
grep -q "Uso: orvancom-cli" "$scratch/out" || fail "orvancom-cli --help printed: $(cat "$scratch/out")"
missing=$(ldd "$root/usr/bin/orvancom" | grep "not found" || true)
[ -z "$missing" ] || fail "orvancom lacks libraries: $missing"

work=$scratch/work
mkdir -p "$work/sub"
printf 'produto;preço\r\n' >"$work/produto.sap"
head -c 70000 /dev/urandom >"$work/sub/clientes.sap"
check "vnl add" "$root/usr/bin/vnl" add "$work/pacote.vnl" "$work/produto.sap" "$work/sub/clientes.sap"
check "vnl list" "$root/usr/bin/vnl" list "$work/pacote.vnl"
for name in produto.sap clientes.sap; do grep -q "$name" "$scratch/out" || fail "vnl list lacks $name"; done
check "vnl extract" "$root/usr/bin/vnl" extract -d "$work/out" "$work/pacote.vnl"
cmp -s "$work/sub/clientes.sap" "$work/out/clientes.sap" || fail "vnl extract gave other bytes"

mkdir -p "$work/rep05"
check "orvancom-cli config" "$root/usr/bin/orvancom-cli" -C "$work/rep05" config --id 5 --point A \
    --server ftp.exemplo.com.br --user vendas --ftp-password segredo --password senha
[ -f "$work/rep05/dados/vestocfg.tps" ] || fail "orvancom-cli config stored no settings record"
"$root/usr/bin/orvancom-cli" -C "$work/rep05" run --bogus >/dev/null 2>&1 && status=0 || status=$?
[ "$status" = 2 ] || fail "orvancom-cli run --bogus exited with $status, not 2"

# --- The systemd examples, for one installation folder ------------------------------------------------
if command -v systemd-analyze >/dev/null; then
    units=$scratch/units
    mkdir -p "$units"
    instance=$(systemd-escape --path /srv/matriz)
    [ "$instance" = srv-matriz ] || fail "systemd-escape gave $instance"
    for kind in service timer; do
        # The unit as the head office installs it, but running the scratch root's program.
        sed "s|/usr/bin/orvancom-cli|$root/usr/bin/orvancom-cli|" \
            "$root/usr/share/doc/orvancom/examples/systemd/orvancom@.$kind" >"$units/orvancom@$instance.$kind"
    done
    systemd-analyze verify --man=no "$units/orvancom@$instance.service" "$units/orvancom@$instance.timer" \
        >"$scratch/out" 2>&1 || fail "systemd-analyze verify"
    [ ! -s "$scratch/out" ] || fail "systemd-analyze verify: $(cat "$scratch/out")"
else
    echo "systemd-analyze is not installed: the units were not verified"
fi

# --- A program outside the tree, built against the installed libraries --------------------------------
example=$source_dir/tests/package/example
printf 'primeiro item\n' >"$work/a.txt"
expected_crc=$(python3 -c "import zlib,sys; print('%08x' % zlib.crc32(open(sys.argv[1],'rb').read()))" "$work/a.txt")
expected="a.txt 14 $expected_crc ok"

flags=$(PKG_CONFIG_SYSROOT_DIR=$root PKG_CONFIG_LIBDIR=$libdir/pkgconfig pkg-config --cflags --libs vornel) ||
    fail "pkg-config found no vornel"
# shellcheck disable=SC2086 # the flags are separate words
check "the example builds with pkg-config" cc -Wall -Wextra -Werror -o "$scratch/example-pc" "$example/example.c" $flags
check "the pkg-config example runs" "$scratch/example-pc" "$work/pc.vnl" "$work/a.txt"
grep -qx "$expected" "$scratch/out" || fail "the pkg-config example printed: $(cat "$scratch/out")"

check "the example configures with CMake" cmake -S "$example" -B "$scratch/example-cmake" -G Ninja \
    -DCMAKE_PREFIX_PATH="$root/usr"
grep -q "$root/usr/lib" "$scratch/example-cmake/CMakeCache.txt" || fail "CMake found vornel outside the scratch root"
check "the example builds with CMake" cmake --build "$scratch/example-cmake"
check "the CMake example runs" "$scratch/example-cmake/vornel_example" "$work/cmake.vnl" "$work/a.txt"
grep -qx "$expected" "$scratch/out" || fail "the CMake example printed: $(cat "$scratch/out")"

if ((failures)); then
    echo "$failures failure(s)" >&2
    exit 1
fi
echo "the packages install and work"
