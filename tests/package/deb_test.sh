#!/usr/bin/env bash
# The Debian package: built with CPack, its contents and dependencies looked at with dpkg-deb,
# then unpacked into an empty root (dpkg -x), where the program runs, serves a virtual handset,
# and the C host example built against the unpacked library reads a PRL from that handset.
#   deb_test.sh BUILD_DIR SOURCE_DIR WORK_DIR
set -euo pipefail
build=$1 src=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) \
    || { cat "$work/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$work"/out/*.deb)
[ "$(echo "$deb" | wc -l)" = 1 ] || fail "expected one package, got: $deb"

[ "$(dpkg-deb -f "$deb" Package)" = tn6200 ] || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
for d in libserialport0 libstdc++6 libc6; do
    echo "$depends" | grep -q "$d" || fail "Depends lacks $d: $depends"
done

contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
for f in ./usr/bin/tn6200 ./usr/lib/libTN6200.so.1 ./usr/lib/libTN6200.so ./usr/include/tn6200/tn6200.h \
         ./usr/lib/pkgconfig/tn6200.pc ./usr/lib/cmake/TN6200/TN6200Config.cmake \
         ./usr/lib/cmake/TN6200/TN6200Targets.cmake ./usr/share/man/man1/tn6200.1 \
         ./usr/share/bash-completion/completions/tn6200 ./usr/lib/udev/rules.d/60-tn6200.rules; do
    echo "$contents" | grep -qxF "$f" || fail "$f not in the package"
done
# Nothing of the build or the tests.
if echo "$contents" | grep -E 'test_|bench_|\.a$|tn6200_sim' >/dev/null; then fail "build files in the package"; fi
dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -q postinst || fail "no postinst (udev reload)"

root=$work/root
dpkg -x "$deb" "$root"
lib=$root/usr/lib
"$root/usr/bin/tn6200" --version | grep -qx "tn6200 $(dpkg-deb -f "$deb" Version)" || fail "tn6200 --version"
grep -q 'ID_MM_DEVICE_IGNORE}="1"' "$root/usr/lib/udev/rules.d/60-tn6200.rules" || fail "udev rule"

# The unpacked program serves a virtual handset; a C host built against the unpacked library
# reads its PRL through the port map.
export TN6200_HOME=$work/home TN6200_TIME_SCALE=0.05
mkdir -p "$TN6200_HOME"
export PKG_CONFIG_PATH=$lib/pkgconfig
# shellcheck disable=SC2046
cc -std=c99 "$src/examples/c_host/c_host.c" $(pkg-config --cflags --libs tn6200) -o "$work/c_host" \
    || fail "the C host does not build against the package"
"$root/usr/bin/tn6200" sim --link "$work/handset" >"$work/sim.out" 2>&1 &
sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -e "$work/handset" ] && break; sleep 0.05; done
[ -e "$work/handset" ] || fail "the packaged virtual handset did not start"
printf '[Ports]\nCOM1=%s\n' "$work/handset" >"$TN6200_HOME/tn6200.ini"
LD_LIBRARY_PATH=$lib "$work/c_host" 0 "$work/nam1.prl" >"$work/c_host.out" 2>&1 || { cat "$work/c_host.out" >&2; fail "the C host's PRL read"; }
[ -s "$work/nam1.prl" ] || fail "no PRL read"
echo "deb ok"
