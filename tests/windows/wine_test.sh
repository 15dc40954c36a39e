#!/usr/bin/env bash
# TN6200.dll under Wine against the virtual handset: the Linux build's `tn6200 sim` serves a
# pseudo-terminal, a throwaway Wine prefix maps it as COM5 (Wine's port map, so that the system's
# serial map lists it), and the Windows host (wine_host.exe, every job through the DLL's exports)
# reads the model's names, reads and writes a PRL, writes an NV item with a script and reads it
# back through the exported transport class, and runs a full firmware upgrade with a test image.
# What the handset holds (its NV items as a full backup file, the PRLs of NAM 1 and 2, its file
# tree) is taken with the Linux command line before and after the upgrade, and must be the same.
# Then the NV editor serves its page from the DLL, fetched from the Linux side (token and Host
# checked), and a job's error window writes its error login file beside the DLL, or in
# %APPDATA%\tn6200 when the DLL's folder cannot be written.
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
for f in TN6200.dll wine_host.exe c_host.exe win_ports.exe; do
  [ -f "$win/$f" ] || fail "$win/$f is missing: cmake --build --preset windows32"
done

work=$(mktemp -d /tmp/tn6200-wine.XXXXXX)
sim_pid=""
editor_pid=""
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
cleanup() {
  local rc=$?
  set +e
  if [ -n "$editor_pid" ]; then kill "$editor_pid" 2>/dev/null; wait "$editor_pid" 2>/dev/null; fi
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
cp "$win/TN6200.dll" "$win/wine_host.exe" "$win/c_host.exe" "$win/win_ports.exe" "$app/"
# The virtual handset's key files are placeholders: the host allows them in its profile.
printf '[Resources]\r\nPlaceholders=1\r\n' >"$app/tn6200.ini"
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
# Wine's port map: its device manager makes COM5 at its next start and lists it in
# HARDWARE\DEVICEMAP\SERIALCOMM, as Windows lists a port of a driver.
wine reg add 'HKLM\Software\Wine\Ports' /v COM5 /t REG_SZ /d "$(readlink -f "$work/tty")" /f >/dev/null 2>&1 ||
  fail "the port map entry could not be made"
wineserver -k
wineserver -w
port=4 # COM5

# The system's port list as the library reads it (SetupAPI, then the serial map).
ports=$(wine "$app/win_ports.exe" 2>&1 | tr -d '\r') || fail "port list: $ports"
echo "$ports" | grep -qx 'COM5|\\\\.\\COM5|-||opens' || fail "COM5 is not listed (or does not open): $ports"
echo "ports: $(echo $ports)"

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

# The NV editor's page, served by the DLL on the loopback address; its address (with the token)
# comes on the debug output. Requests from the Linux side, by hand: METHOD PATH HOST [BODY].
TN6200_DEBUG=1 wine "$app/wine_host.exe" nv-edit $port >"$work/editor.out" 2>"$work/editor.err" &
editor_pid=$!
url=""
for _ in $(seq 600); do
  url=$(grep -ao 'NV editor page: http://127\.0\.0\.1:[0-9]*/[0-9a-f]\{32\}/' "$work/editor.err" | head -1 |
    cut -d' ' -f4 || true)
  [ -n "$url" ] && break
  kill -0 "$editor_pid" 2>/dev/null || fail "the editor ended: $(cat "$work/editor.out" "$work/editor.err" | tail -5)"
  sleep 0.1
done
[ -n "$url" ] || fail "the editor's page address did not come"
hostport=${url#http://}; hostport=${hostport%%/*}
wport=${hostport#*:}; token=${url%/}; token=${token##*/}
request() {
  local body=${4-}
  exec 3<>"/dev/tcp/127.0.0.1/$wport" || return 1
  printf '%s %s HTTP/1.1\r\nHost: %s\r\nContent-Type: application/json\r\nContent-Length: %d\r\n\r\n%s' \
    "$1" "$2" "$3" "${#body}" "$body" >&3
  timeout 60 cat <&3 | tr -d '\r'
  exec 3<&-
}
status() { request "$@" | head -1 | cut -d' ' -f2; }
[ "$(status GET "/$token/" "$hostport")" = 200 ] || fail "the editor's page was not served"
request GET "/$token/" "$hostport" | grep -q '<html' || fail "the editor's page is not the page"
[ "$(status GET / "$hostport")" = 403 ] || fail "a request without the token was served"
other=${token%?}; [ "${token: -1}" = 0 ] && other+=1 || other+=0
[ "$(status GET "/$other/" "$hostport")" = 403 ] || fail "a request with another token was served"
[ "$(status GET "/$token/" "evil.example:$wport")" = 403 ] || fail "a request for another host was served"
[ "$(status GET "/$token/api/state" "localhost:$wport")" = 200 ] || fail "localhost was refused"
request GET "/$token/api/state" "$hostport" | grep -q '"pages":\[{' || fail "the editor's state has no pages"
request POST "/$token/api/action" "$hostport" '{"action":"read","page":0}' | grep -q '"busy":false' ||
  fail "Read on the page did not answer"
request POST "/$token/api/action" "$hostport" '{"action":"exit","page":0}' | grep -q '"ended":true' ||
  fail "Exit on the page did not end the editor"
wait "$editor_pid" || fail "the editor's job: $(cat "$work/editor.out")"
editor_pid=""
grep -q "^result: 1" "$work/editor.out" || fail "the editor's job: $(cat "$work/editor.out")"
echo "NV editor: page served at 127.0.0.1:$wport, token and Host checked, Read and Exit from the page"

# A job's error window (no desktop here: confirmed as the silent operator does) writes the error
# login file beside the DLL...
out=$(host shown-prl-read 8 "$(winpath "$work/none.prl")") && fail "a PRL read on a port without a handset: $out"
[ -s "$app/error_login_COM9.txt" ] || fail "no error login file beside the DLL: $out"
rm -f "$app/error_login_COM9.txt"
echo "error window: error login file beside the DLL"
# ...or, when the DLL's folder cannot be written, in %APPDATA%\tn6200. The folder is made read-only
# for Wine's server (which opens the files): by its mode where this is not root, else by a
# read-only bind mount in a mount name space of its own, where the system allows one.
readonly_app() {
  wineserver -k; wineserver -w
  if [ "$(id -u)" != 0 ]; then
    chmod a-w "$app"
    wine "$app/wine_host.exe" shown-prl-read 8 "$(winpath "$work/none.prl")" >"$work/ro.out" 2>&1
    wineserver -w
    chmod u+w "$app"
  elif unshare -m true 2>/dev/null; then
    unshare -m bash -c 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && {
      wine "$1/wine_host.exe" shown-prl-read 8 "$2" >"$3" 2>&1; wineserver -w; }' _ "$app" \
      "$(winpath "$work/none.prl")" "$work/ro.out"
  else
    return 1
  fi
}
if readonly_app; then
  found=$(find "$WINEPREFIX/drive_c/users" -path '*/AppData/Roaming/tn6200/error_login_COM9.txt' | head -1)
  [ -n "$found" ] || fail "no error login file in %APPDATA%\\tn6200: $(cat "$work/ro.out")"
  [ ! -e "$app/error_login_COM9.txt" ] || fail "an error login file was written into the read-only folder"
  echo "error window, the DLL's folder read-only: error login file in %APPDATA%\\tn6200"
else
  echo "the read-only folder case is left out: neither another user nor a mount name space of our own here"
fi
echo "wine test: passed in $(( $(date +%s) - start )) s"
