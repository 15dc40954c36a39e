#!/usr/bin/env bash
# TN6200.dll exports every function of tn6200.h under its plain name (PIMWrite_Interface too, whose
# declaration has C++ linkage), and asks Windows for system DLLs only: the C and C++ run-time are
# linked in.
#
#   exports_test.sh TN6200_H WINDOWS_BUILD_DIR
#
# Exits 77 (skipped) only when the Windows build is not configured.
set -euo pipefail
header=$1
win=$2
if [ ! -f "$win/CMakeCache.txt" ]; then
  echo "the Windows build is not configured ($win): cmake --preset windows32 && cmake --build --preset windows32"
  exit 77
fi
fail() { echo "FAIL: $*" >&2; exit 1; }
dll=$win/TN6200.dll
[ -f "$dll" ] || fail "$dll is missing: cmake --build --preset windows32"
objdump=$(sed -n 's/^CMAKE_OBJDUMP:FILEPATH=//p' "$win/CMakeCache.txt")
[ -x "$objdump" ] || fail "no objdump of the Windows build's tool chain in $win/CMakeCache.txt"
table=$("$objdump" -p "$dll")

# The names the header declares: the word before "(" on each TN6200_API line.
declared=$(grep -o 'TN6200_API [^(]*(' "$header" | sed 's/($//; s/.*[ *]//' | sort -u)
exported=$(echo "$table" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk 'NF >= 2 {print $NF}' | sort -u)
count=$(echo "$declared" | wc -l)
[ "$count" -ge 50 ] || fail "only $count functions found in $header"
missing=$(comm -23 <(echo "$declared") <(echo "$exported"))
[ -z "$missing" ] || fail "not exported under their plain names: $missing"
# The transport class is there for C++ hosts.
echo "$exported" | grep -q '^_ZN6tn62007DADAred9AsyncTxRx' || fail "DADAred is not exported"

imports=$(echo "$table" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
for dll_name in $imports; do
  case $dll_name in
    kernel32.dll | advapi32.dll | setupapi.dll | user32.dll | gdi32.dll | comctl32.dll | msvcrt.dll | ws2_32.dll | \
      bcrypt.dll | shell32.dll) ;;
    *) fail "TN6200.dll imports $dll_name (not a system DLL)" ;;
  esac
done
echo "exports: $count functions of tn6200.h by their plain names, DADAred; imports: $(echo $imports)"
