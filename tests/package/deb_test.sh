#!/usr/bin/env bash
# The Debian packages: built with CPack, their control data, contents and dependencies looked at
# with dpkg-deb, the library's exports checked against its symbols file with dpkg-gensymbols,
# lintian run on them; then installed with dpkg into an empty root, where the program runs and
# serves a virtual handset, and the C host built against the installed library reads a PRL from
# that handset; then removed again.
#   deb_test.sh BUILD_DIR SOURCE_DIR WORK_DIR
set -euo pipefail
build=$1 src=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) \
    || { cat "$work/cpack.log" >&2; fail "cpack"; }
version=$(sed -n 's/^project(tn6200 VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
lib=libtn6200-1 dev=libtn6200-dev tool=tn6200
for p in $lib $dev $tool; do
    [ -f "$work/out/${p}_${version}_${arch}.deb" ] || fail "no package $p: $(ls "$work/out")"
done
[ "$(ls "$work"/out/*.deb | wc -l)" = 3 ] || fail "more than the three packages: $(ls "$work/out")"
deb() { echo "$work/out/${1}_${version}_${arch}.deb"; }
field() { dpkg-deb -f "$(deb "$1")" "$2"; }
contents() { dpkg-deb --contents "$(deb "$1")" | awk '{print $6 ($7 == "->" ? " -> " $8 : "")}'; }
control() { dpkg-deb --ctrl-tarfile "$(deb "$1")" | tar -xOf - "./$2" 2>/dev/null; }

# ---- control data: sections and dependencies (dpkg-deb -I shows what apt would see) ----
for p in $lib $dev $tool; do dpkg-deb -I "$(deb "$p")" >"$work/$p.info"; done
depends() { sed -n 's/^ Depends: //p' "$work/$1.info"; }
[ "$(field $lib Section)" = libs ] && [ "$(field $dev Section)" = libdevel ] && [ "$(field $tool Section)" = utils ] \
    || fail "sections: $(field $lib Section) $(field $dev Section) $(field $tool Section)"
# The library needs libserialport and the C and C++ run-time, and nothing else: no TLS, no
# compression, no database library.
lib_depends=$(depends $lib)
for d in libserialport0 libstdc++6 libc6 libgcc-s1; do
    echo "$lib_depends" | grep -q "\b$d\b" || fail "$lib Depends lacks $d: $lib_depends"
done
others=$(echo "$lib_depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -vxE 'libserialport0|libstdc\+\+6|libc6|libgcc-s1' || true)
[ -z "$others" ] || fail "$lib depends on more than libserialport and the run-time: $others"
[ "$(depends $dev)" = "$lib (= $version)" ] || fail "$dev Depends: $(depends $dev)"
tool_depends=$(depends $tool)
# The command line keeps the service records: SQLite at a bench, PostgreSQL's client library for a floor.
for d in libserialport0 libstdc++6 libc6 libsqlite3-0 libpq5; do
    echo "$tool_depends" | grep -q "\b$d\b" || fail "$tool Depends lacks $d: $tool_depends"
done

# ---- contents: each file in its package ----
expect() { # package, then the paths it holds, exactly
    local p=$1; shift
    local want got
    want=$(printf '%s\n' "$@" ./usr/share/doc/"$p"/copyright ./usr/share/doc/"$p"/changelog.gz | sort)
    got=$(contents "$p" | grep -v '/$' | sort)
    [ "$want" = "$got" ] || fail "$p holds:"$'\n'"$got"$'\n'"expected:"$'\n'"$want"
}
libdir=./usr/lib/$multiarch
expect $lib "$libdir/libTN6200.so.$version" "$libdir/libTN6200.so.1 -> libTN6200.so.$version"
expect $dev ./usr/include/tn6200/{async,comm_port,dadared,diag_types,export,frame_log,tn6200}.h \
    "$libdir/libTN6200.so -> libTN6200.so.1" "$libdir/pkgconfig/tn6200.pc" \
    "$libdir/cmake/TN6200/TN6200Config.cmake" "$libdir/cmake/TN6200/TN6200ConfigVersion.cmake" \
    "$libdir/cmake/TN6200/TN6200Targets.cmake" \
    "$libdir/cmake/TN6200/TN6200Targets-$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt" | tr 'A-Z' 'a-z').cmake"
expect $tool ./usr/bin/tn6200 ./usr/share/man/man1/tn6200.1.gz ./usr/share/bash-completion/completions/tn6200 \
    ./usr/lib/udev/rules.d/60-tn6200.rules

# ---- control files: ldconfig by trigger, symbols and shlibs; udev reloaded on install and removal ----
[ "$(control $lib triggers | grep -v '^#')" = "activate-noawait ldconfig" ] || fail "$lib: no ldconfig trigger"
! control $lib postinst >/dev/null || fail "$lib has a postinst (ldconfig runs by trigger)"
control $lib shlibs | grep -qx "libTN6200 1 $lib (>= $version)" || fail "$lib shlibs: $(control $lib shlibs)"
control $lib symbols >"$work/symbols"
head -n1 "$work/symbols" | grep -qx "libTN6200.so.1 $lib #MINVER#" || fail "$lib symbols header"
for s in postinst postrm; do
    control $tool $s | grep -q 'udevadm control --reload-rules' || fail "$tool $s does not reload the udev rules"
done

# ---- the binaries: stripped; the library links no TLS, compression or database library ----
x=$work/x
dpkg-deb -x "$(deb $lib)" "$x" && dpkg-deb -x "$(deb $tool)" "$x"
for f in "$x/usr/lib/$multiarch/libTN6200.so.$version" "$x/usr/bin/tn6200"; do
    sections=$(readelf -S "$f")
    ! grep -qE '\.symtab|\.debug_' <<<"$sections" || fail "$f is not stripped"
done
needed=$(objdump -p "$x/usr/lib/$multiarch/libTN6200.so.$version" | awk '$1 == "NEEDED" {print $2}')
others=$(echo "$needed" | grep -vE '^(libserialport\.so\.0|libstdc\+\+\.so\.6|libm\.so\.6|libgcc_s\.so\.1|libc\.so\.6|ld-linux.*)$' || true)
[ -z "$others" ] || fail "libTN6200 needs more than libserialport and the run-time: $others"

# ---- every exported symbol is in the symbols file, and every listed one is exported ----
# (dpkg-gensymbols compares the library with the list; -c4 fails on any difference.)
mkdir -p "$work/gensym/debian" "$work/gensym/pkg/DEBIAN"
cp -a "$x/usr" "$work/gensym/pkg/"
(cd "$work/gensym" && dpkg-gensymbols -p$lib -v"$version" -Ppkg -I"$src/dist/debian/libtn6200-1.symbols" \
    -O"$work/gensym/out.symbols" -c4 >"$work/gensym.log" 2>&1) || { cat "$work/gensym.log" >&2; fail "symbols file"; }

# ---- lintian: no error, no warning (overrides, each with its reason, ship in the packages) ----
if command -v lintian >/dev/null 2>&1; then
    lintian --fail-on error,warning --display-level '>=warning' "$(deb $lib)" "$(deb $dev)" "$(deb $tool)" \
        >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log" >&2; fail "lintian"; }
    # (As root, lintian says so first.)
    ! grep -v '^running with root privileges' "$work/lintian.log" >&2 || fail "lintian has something to say"
elif [ -n "${CI:-}" ]; then
    fail "lintian is not installed (scripts/install-deps.sh installs it)"
else
    echo "note: lintian is not installed; the packages were not linted" >&2
fi

# ---- installed with dpkg into an empty root; the maintainer scripts run outside a chroot with
# DPKG_ROOT set (and leave this machine's udev alone) ----
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
: >"$root/var/lib/dpkg/status"
rootdpkg() {
    dpkg --root="$root" --log=/dev/null --force-not-root --force-depends --force-script-chrootless "$@"
}
rootdpkg -i "$(deb $lib)" "$(deb $dev)" "$(deb $tool)" >"$work/dpkg.log" 2>&1 \
    || { cat "$work/dpkg.log" >&2; fail "dpkg --root -i"; }
[ "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f '${Status}\n' $lib $dev $tool | sort -u)" = "install ok installed" ] \
    || fail "not all three installed: $(dpkg-query --admindir="$root/var/lib/dpkg" -W -f '${Package} ${Status}\n')"

"$root/usr/bin/tn6200" --version | grep -qx "tn6200 $version" || fail "tn6200 --version"
grep -q 'TAG+="uaccess"' "$root/usr/lib/udev/rules.d/60-tn6200.rules" || fail "udev rule without uaccess"
gzip -t "$root/usr/share/man/man1/tn6200.1.gz" || fail "manual page"

# The installed program serves a virtual handset; a C host built against the installed library
# reads its PRL through the port map.
export TN6200_HOME=$work/home TN6200_TIME_SCALE=0.05
mkdir -p "$TN6200_HOME"
export PKG_CONFIG_PATH=$root/usr/lib/$multiarch/pkgconfig
# shellcheck disable=SC2046
cc -std=c99 "$src/examples/c_host/c_host.c" $(pkg-config --cflags --libs tn6200) -o "$work/c_host" \
    || fail "the C host does not build against the installed packages"
"$root/usr/bin/tn6200" sim --link "$work/handset" >"$work/sim.out" 2>&1 &
sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -e "$work/handset" ] && break; sleep 0.05; done
[ -e "$work/handset" ] || fail "the installed virtual handset did not start"
printf '[Ports]\nCOM1=%s\n' "$work/handset" >"$TN6200_HOME/tn6200.ini"
LD_LIBRARY_PATH=$root/usr/lib/$multiarch "$work/c_host" 0 "$work/nam1.prl" >"$work/c_host.out" 2>&1 \
    || { cat "$work/c_host.out" >&2; fail "the C host's PRL read"; }
[ -s "$work/nam1.prl" ] || fail "no PRL read"
kill $sim 2>/dev/null || true

# Removed again: nothing of the packages stays behind.
rootdpkg --purge $tool $dev $lib >"$work/dpkg-remove.log" 2>&1 || { cat "$work/dpkg-remove.log" >&2; fail "dpkg --purge"; }
left=$(cd "$root" && find usr -not -type d 2>/dev/null || true)
[ -z "$left" ] || fail "left after removal: $left"
echo "deb ok"
