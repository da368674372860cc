#!/usr/bin/env bash
# The Debian packages end to end: built by scripts/package (lintian without errors or warnings), unpacked
# with dpkg-deb -x into a scratch root, and used from there as after an installation: the programs run and
# tell their version, vnl packs and lists, orvancom-cli configures a folder, the systemd examples pass
# systemd-analyze verify and security, the libraries' packages carry symbols files that match what they
# export, and a program outside the tree builds against the installed libraries with pkg-config and with
# CMake.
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
writer=$tree/libvornelc32-1_${version}_amd64.deb reader=$tree/libvornelx32-1_${version}_amd64.deb
for package in "$deb" "$dev" "$writer" "$reader"; do
    [ -f "$package" ] || { echo "FAIL: no $package" >&2; exit 1; }
done

rm -rf "$scratch"
mkdir -p "$scratch"
root=$scratch/root
for package in "$deb" "$dev" "$writer" "$reader"; do dpkg-deb -x "$package" "$root"; done
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
libdir=$root/usr/lib/$multiarch

# --- What the packages hold ---------------------------------------------------------------------------
for file in usr/bin/orvancom usr/bin/orvancom-cli usr/bin/vnl usr/include/vornel.h \
    usr/share/applications/orvancom.desktop usr/share/icons/hicolor/48x48/apps/orvancom.png \
    usr/share/man/man1/vnl.1.gz usr/share/man/man1/orvancom-cli.1.gz \
    usr/share/doc/orvancom/examples/systemd/orvancom@.service usr/lib/sysusers.d/orvancom.conf \
    usr/share/doc/orvancom/examples/systemd/orvancom@.timer usr/share/doc/orvancom/README.systemd \
    usr/share/doc/orvancom/examples/systemd/orvancom-status@.service; do
    [ -e "$root/$file" ] || fail "the packages lack /$file"
done
for lib in libvornelc32 libvornelx32; do
    soname=$(objdump -p "$libdir/$lib.so.$version" | awk '$1 == "SONAME" { print $2 }')
    [ "$soname" = "$lib.so.${version%%.*}" ] || fail "$lib's soname is '$soname'"
    # The library is in the package named after its soname, and only there.
    package=$tree/$lib-${version%%.*}_${version}_amd64.deb
    [[ $(dpkg-deb -c "$package") == *"/usr/lib/$multiarch/$lib.so.$version"* ]] || fail "$package lacks $lib"
    [[ $(dpkg-deb -c "$deb") != *"$lib.so"* ]] || fail "orvancom holds $lib too"
    # Its symbols file names exactly the functions it exports; the linker's cache is left to the trigger.
    control=$scratch/control-$lib
    dpkg-deb -e "$package" "$control"
    [ -f "$control/symbols" ] || fail "$package has no symbols file"
    [ ! -e "$control/postinst" ] && [ ! -e "$control/postrm" ] || fail "$package has maintainer scripts"
    grep -qx "activate-noawait ldconfig" "$control/triggers" || fail "$package lacks the ldconfig trigger"
    exported=$(nm -D --defined-only "$libdir/$lib.so.$version" | awk '{ print $3 }' | sort)
    listed=$(awk '/^ / { sub(/@.*/, "", $1); print $1 }' "$control/symbols" | sort)
    [ -n "$exported" ] && [ "$exported" = "$listed" ] ||
        fail "$lib exports other symbols than its symbols file lists: $(diff <(echo "$exported") <(echo "$listed"))"
done
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libcurl4 libqt6widgets6 libodbc2 libsqlite3-0 "libvornelc32-1 (= $version)" \
    "libvornelx32-1 (= $version)"; do
    [[ "$depends, " == *"$needed"[\ ,]* ]] || fail "Depends lacks $needed: $depends"
done
for package in "$writer" "$reader"; do
    [[ $(dpkg-deb -f "$package" Depends) == *"zlib1g "* ]] || fail "$package's Depends lacks zlib1g"
done
dev_depends=$(dpkg-deb -f "$dev" Depends | tr ',' '\n' | sed 's/^ *//' | sort | paste -sd ,)
[ "$dev_depends" = "libvornelc32-1 (= $version),libvornelx32-1 (= $version)" ] ||
    fail "orvancom-dev's Depends: $dev_depends"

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
for program in orvancom orvancom-cli vnl; do
    check "$program --version" env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/$program" --version
    grep -qx "$program $version (libvornelc32 1610, libvornelx32 1610)" "$scratch/out" ||
        fail "$program --version printed: $(cat "$scratch/out")"
done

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
    for unit in orvancom@.service orvancom@.timer orvancom-status@.service; do
        # The unit as the head office installs it, but running the scratch root's program.
        sed "s|/usr/bin/orvancom-cli|$root/usr/bin/orvancom-cli|" \
            "$root/usr/share/doc/orvancom/examples/systemd/$unit" >"$units/${unit/@./@$instance.}"
    done
    systemd-analyze verify --man=no "$units/orvancom@$instance.service" "$units/orvancom@$instance.timer" \
        "$units/orvancom-status@$instance.service" \
        >"$scratch/out" 2>&1 || fail "systemd-analyze verify"
    [ ! -s "$scratch/out" ] || fail "systemd-analyze verify: $(cat "$scratch/out")"
    # The service's exposure, as systemd rates it from the unit file alone (no running systemd is needed):
    # at most 4.0 (the threshold counts in tenths).
    (cd "$units" && systemd-analyze security --offline=true --threshold=40 "orvancom@$instance.service") \
        >"$scratch/out" 2>&1 || fail "systemd-analyze security: $(grep Overall "$scratch/out")"
    grep -q "Overall exposure level" "$scratch/out" || fail "systemd-analyze security: $(cat "$scratch/out")"
    # The service's user, as the postinst makes it, here in a scratch root of its own.
    users=$scratch/users
    mkdir -p "$users/etc"
    systemd-sysusers --root="$users" "$root/usr/lib/sysusers.d/orvancom.conf" >"$scratch/out" 2>&1 ||
        fail "systemd-sysusers: $(cat "$scratch/out")"
    grep -q "^orvancom:x:[0-9]*:[0-9]*:.*:/usr/sbin/nologin$" "$users/etc/passwd" || fail "no system user orvancom"
    grep -q "^User=orvancom$" "$units/orvancom@$instance.service" || fail "the service runs as another user"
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
