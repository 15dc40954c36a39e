#!/usr/bin/env bash
# The installed package as a user and a host developer meet it: `cmake --install` into a fresh
# prefix, then the C host example built against it with pkg-config and with find_package, and
# the installed headers compiled on their own.
#   install_test.sh BUILD_DIR SOURCE_DIR WORK_DIR
set -euo pipefail
build=$1 src=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
prefix=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

libdir=$(cd "$prefix" && dirname "$(find . -name 'libTN6200.so.1' | head -n1)")
[ -n "$libdir" ] && [ "$libdir" != . ] || fail "libTN6200.so.1 not installed"
libdir=$prefix/${libdir#./}
for f in bin/tn6200 include/tn6200/tn6200.h include/tn6200/export.h include/tn6200/dadared.h \
         share/man/man1/tn6200.1.gz share/bash-completion/completions/tn6200 lib/udev/rules.d/60-tn6200.rules; do
    [ -e "$prefix/$f" ] || fail "$f not installed"
done
for f in tn6200.pc; do [ -e "$libdir/pkgconfig/$f" ] || fail "pkgconfig/$f not installed"; done
[ -e "$libdir/cmake/TN6200/TN6200Config.cmake" ] || fail "CMake package not installed"
# The versioned library, its SONAME and the two links.
[ -L "$libdir/libTN6200.so" ] && [ -L "$libdir/libTN6200.so.1" ] || fail "libTN6200.so links missing"
readelf -d "$libdir/libTN6200.so.1" | grep -q 'SONAME.*\[libTN6200\.so\.1\]' || fail "SONAME is not libTN6200.so.1"
# Only the public headers: nothing of the library's inside.
extra=$(ls "$prefix/include/tn6200" | grep -vxE 'tn6200\.h|export\.h|dadared\.h|comm_port\.h|async\.h|diag_types\.h|frame_log\.h' || true)
[ -z "$extra" ] || fail "headers that are not the host's interface: $extra"

# Each installed header stands on its own; tn6200.h is C.
for h in "$prefix"/include/tn6200/*.h; do
    echo "#include <tn6200/$(basename "$h")>" | c++ -std=c++17 -Wall -Wextra -Werror -fsyntax-only \
        -I"$prefix/include" -x c++ - || fail "$h does not compile as C++"
done
echo '#include <tn6200/tn6200.h>' | cc -std=c99 -Wall -Wextra -Werror -pedantic -fsyntax-only \
    -I"$prefix/include" -x c - || fail "tn6200.h does not compile as C"

expected='TN6200 Tri Mode TN62,TN6200 PRL item 5181 ERI item 5182'

# pkg-config.
export PKG_CONFIG_PATH=$libdir/pkgconfig
[ "$(pkg-config --modversion tn6200)" = "$(sed -n 's/^project(tn6200 VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")" ] \
    || fail "pkg-config version"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Werror "$src/examples/c_host/c_host.c" $(pkg-config --cflags --libs tn6200) \
    -o "$work/c_host_pc" || fail "the C host does not build with pkg-config"
readelf -d "$work/c_host_pc" | grep -q 'NEEDED.*\[libTN6200\.so\.1\]' || fail "the C host does not need libTN6200.so.1"
out=$(LD_LIBRARY_PATH=$libdir "$work/c_host_pc") || fail "the C host (pkg-config) failed"
[ "$out" = "$expected" ] || fail "the C host (pkg-config) printed: $out"

# CMake's find_package.
cmake -S "$src/examples/c_host" -B "$work/c_host_cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_C_COMPILER_LAUNCHER= >/dev/null || fail "find_package(TN6200) failed"
cmake --build "$work/c_host_cmake" >/dev/null || fail "the C host does not build with find_package"
out=$(LD_LIBRARY_PATH=$libdir "$work/c_host_cmake/c_host") || fail "the C host (CMake) failed"
[ "$out" = "$expected" ] || fail "the C host (CMake) printed: $out"

# The installed program and its manual page.
"$prefix/bin/tn6200" --version | grep -q '^tn6200 ' || fail "tn6200 --version"
man -l "$prefix/share/man/man1/tn6200.1.gz" >/dev/null 2>&1 || [ ! -x "$(command -v man)" ] || fail "man page does not format"
echo "install ok"
