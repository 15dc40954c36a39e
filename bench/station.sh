#!/usr/bin/env bash
# Times `tn6200 station` on a bench of 1, 4 and 8 virtual handsets served by one `tn6200 sim`
# process, with every wait scaled by TIME_SCALE: total time, handsets per minute and the peak
# memory of a job process. The job is given after the options (default: a full firmware upgrade
# with a 1 MiB test image).
#
#   bench/station.sh [--tn6200 PATH] [--counts "1 4 8"] [-- JOB ARGS...]
set -euo pipefail
cd "$(dirname "$0")/.."
TN6200=./build/release/tn6200
COUNTS="1 4 8"
SCALE=${TIME_SCALE:-0.01}
while [ $# -gt 0 ]; do
    case "$1" in
    --tn6200) TN6200=$2; shift 2 ;;
    --counts) COUNTS=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done
WORK=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$WORK"' EXIT
if [ $# -eq 0 ]; then
    "$TN6200" image make-test "$WORK/TN6200V2.BIN" --size 1048576 >/dev/null
    set -- upgrade "$WORK/TN6200V2.BIN"
fi
printf "%-8s %10s %14s %16s\n" handsets seconds handsets/min "peak RSS (KiB)"
for n in $COUNTS; do
    "$TN6200" sim --count "$n" --link-prefix "$WORK/h$n-" --state "$WORK/state$n" --time-scale "$SCALE" >"$WORK/sim$n" &
    sim=$!
    for _ in $(seq 50); do [ -e "$WORK/h$n-$((n - 1))" ] && break; sleep 0.1; done
    ports=$(seq -s, -f "$WORK/h$n-%g" 0 $((n - 1)))
    start=$(date +%s.%N)
    "$TN6200" --time-scale "$SCALE" station --ports "$ports" --json "$@" >"$WORK/out$n" 2>/dev/null || true
    end=$(date +%s.%N)
    kill "$sim"; wait "$sim" 2>/dev/null || true
    ok=$(grep -c '"result":1,' "$WORK/out$n" || true)
    rss=$(grep -o '"max_rss_kib":[0-9]*' "$WORK/out$n" | cut -d: -f2 | sort -n | tail -1)
    secs=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
    rate=$(awk -v n="$n" -v s="$secs" 'BEGIN { print n * 60 / s }')
    printf "%-8s %10.2f %14.1f %16s   (%s of %s succeeded)\n" "$n" "$secs" "$rate" "${rss:-?}" "$ok" "$n"
done
