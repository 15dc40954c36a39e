#!/usr/bin/env bash
# Jobs against the wire: efs get of 1 MiB (512- and 2048-byte reads), a 1 MiB NOR burn, a 4 MiB
# NAND flash, an nv backup and the full upgrade of a used handset, each over a paced line of
# 115,200 bit/s with a USB adapter latency of 0, 1 and 16 ms, on the virtual clock (the figures
# are the line's time; the run takes a minute or two). Builds bench_wire in the given preset
# first (default: release).
#
#   bench/wire.sh [--preset NAME] [--filter REGEX] [--rate BPS] [--image-mib N]
#
# Columns: line_s the job's time on the line; wire_s its bytes at the line rate; payload_share_%
# the payload over the line's byte rate; proto_limit_% the payload's share of the bytes on the
# wire (the protocol's own limit); of_limit_% how close the job comes to that limit.
set -euo pipefail
cd "$(dirname "$0")/.."
PRESET=release
FILTER=.
while [ $# -gt 0 ]; do
    case "$1" in
    --preset) PRESET=$2; shift 2 ;;
    --filter) FILTER=$2; shift 2 ;;
    --rate) export TN6200_WIRE_RATE=$2; shift 2 ;;
    --image-mib) export TN6200_WIRE_IMAGE_MIB=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done
[ -d "build/$PRESET" ] || cmake --preset "$PRESET" >/dev/null
cmake --build --preset "$PRESET" --target bench_wire >/dev/null
exec "build/$PRESET/bench/bench_wire" --benchmark_filter="$FILTER" --benchmark_counters_tabular=true
