#!/usr/bin/env bash
# TN6200.dll under Wine against the virtual handset: the Linux build's `tn6200 sim` serves a
# pseudo-terminal, a throwaway Wine prefix maps it as COM5, and the Windows host (wine_host.exe,
# every job through the DLL's exports) reads the model's names, reads and writes a PRL, writes an
# NV item with a script and reads it back through the exported transport class, and runs a full
# firmware upgrade with a test image. What the handset holds (its NV items as a full backup file,
# the PRLs of NAM 1 and 2, its file tree) is taken with the Linux command line before and after
# the upgrade, and must be the same.
#
#   wine_test.sh TN6200_CLI WINDOWS_BUILD_DIR
#
# Exits 77 (skipped) only when the Windows build is not configured.
set -euo pipefail
cli=$(readlink -f "$1")
win=$2

if [ ! -f "$win/CMakeCache.txt" ]; then
  echo "the Windows build is not configured ($win): cmake --preset windows32 && cmake --build --preset windows32"
  exit 77
fi
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v wine >/dev/null || fail "wine is not installed (scripts/install-deps.sh installs it)"
for f in TN6200.dll wine_host.exe c_host.exe; do
  [ -f "$win/$f" ] || fail "$win/$f is missing: cmake --build --preset windows32"
done

work=$(mktemp -d /tmp/tn6200-wine.XXXXXX)
sim_pid=""
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
cleanup() {
  local rc=$?
  set +e
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; fi
  [ -d "$WINEPREFIX" ] && wineserver -k 2>/dev/null
  rm -rf "$work"
  exit "$rc"
}
trap cleanup EXIT

scale=0.02
export TN6200_TIME_SCALE=$scale
# The Windows programs keep their files (profile, backups, error login files) beside the DLL.
app=$work/app
mkdir -p "$app" "$work/efs" "$work/backup"
cp "$win/TN6200.dll" "$win/wine_host.exe" "$win/c_host.exe" "$app/"
winpath() { echo "Z:${1//\//\\}"; }
host() { wine "$app/wine_host.exe" "$@" 2>&1 | tr -d '\r'; }
lin() { "$cli" --time-scale "$scale" "$@"; }

start=$(date +%s)
wineboot -i >/dev/null 2>&1 || fail "wineboot could not make the Wine prefix"
echo "wine prefix made in $(( $(date +%s) - start )) s"

"$cli" --time-scale "$scale" sim --state "$work/efs" --link "$work/tty" >"$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do [ -e "$work/tty" ] && break; sleep 0.1; done
[ -e "$work/tty" ] || fail "the virtual handset did not start: $(cat "$work/sim.out")"
ln -s "$(readlink -f "$work/tty")" "$WINEPREFIX/dosdevices/com5"
port=4 # COM5

# The model's names, from both Windows programs.
names=$(host names)
[ "$names" = "TN6200|Tri Mode|TN62,TN6200|0|5181|5182" ] || fail "model names: $names"
c=$(wine "$app/c_host.exe" 2>&1 | tr -d '\r')
[ "$c" = "TN6200 Tri Mode TN62,TN6200 PRL item 5181 ERI item 5182" ] || fail "c_host: $c"
echo "names: $names"

# A PRL read from NAM 1, written into NAM 2, and read back from NAM 2 by the Linux side.
out=$(host prl-read $port 0 "$(winpath "$work/nam1.prl")") || fail "PRL read: $out"
[ -s "$work/nam1.prl" ] || fail "PRL read wrote no file"
out=$(host prl-write $port 1 "$(winpath "$work/nam1.prl")") || fail "PRL write: $out"
lin prl read -p "$work/tty" --nam 1 --out "$work/nam2.prl" >/dev/null || fail "PRL read (Linux)"
cmp -s "$work/nam1.prl" "$work/nam2.prl" || fail "NAM 2 does not hold the PRL written"
echo "PRL: $(stat -c %s "$work/nam1.prl") bytes read from NAM 1 and written into NAM 2"

# An NV item written by a script and read back through DADAred (and by the Linux side).
printf 'NV_WRITE PREF_MODE 1 "DIGITAL ONLY"\r\n' >"$work/pref.scr"
before=$(host nv-read $port 10 1) || fail "NV read: $before"
out=$(host script $port "$(winpath "$work/pref.scr")") || fail "NV script: $out"
after=$(host nv-read $port 10 1) || fail "NV read: $after"
echo "$after" | grep -q "^data: 01 01 00" || fail "PREF_MODE of NAM 2 after the script: $after (before: $before)"
lin nv read -p "$work/tty" NV_PREF_MODE_I --nam 1 | grep -q "data: 01 01 00" || fail "NV read (Linux)"
echo "NV item 10 of NAM 2: $(echo "$before" | grep data) -> $(echo "$after" | grep data)"

# What the handset holds: NV items, PRLs, files (a user's note among them).
echo "call the office" >"$work/note.txt"
lin efs mkdir -p "$work/tty" /user >/dev/null
lin efs put -p "$work/tty" "$work/note.txt" /user/note.txt >/dev/null || fail "efs put"
holdings() {
  lin nv backup -p "$work/tty" --out "$work/$1.bak" >/dev/null || fail "NV backup ($1)"
  lin prl read -p "$work/tty" --nam 0 --out "$work/$1.prl0" >/dev/null || fail "PRL read ($1)"
  lin prl read -p "$work/tty" --nam 1 --out "$work/$1.prl1" >/dev/null || fail "PRL read ($1)"
  (cd "$work/efs" && find . -type f -print0 | sort -z | xargs -0 sha256sum; find . -type d | sort) >"$work/$1.tree"
}
holdings before

# The full upgrade through the DLL.
lin image make-test --size 65536 --version-dir TN6200V7 "$work/TN6200V7.BIN" >/dev/null
t0=$(date +%s)
out=$(host upgrade $port "$(winpath "$work/TN6200V7.BIN")" "$(winpath "$work/backup")") ||
  fail "upgrade: $out"
echo "upgrade: $(echo "$out" | tail -1) in $(( $(date +%s) - t0 )) s"
ls "$work/backup"/COM5_*.bak >/dev/null 2>&1 || fail "no NV backup file in the backup folder"
lin dm -p "$work/tty" | grep -q "TN6200V7" || fail "the handset does not run the new software"

holdings after
for f in bak prl0 prl1 tree; do
  cmp -s "$work/before.$f" "$work/after.$f" || { diff <(xxd "$work/before.$f") <(xxd "$work/after.$f") | head -20;
    fail "the handset's holdings ($f) differ after the upgrade"; }
done
grep -q "call the office" "$work/efs/user/note.txt" || fail "the user's note is gone"
echo "holdings after the upgrade: the same NV items, PRLs and files"
echo "wine test: passed in $(( $(date +%s) - start )) s"
