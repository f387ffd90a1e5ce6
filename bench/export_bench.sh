#!/usr/bin/env bash
# Times the comparison export end to end for two cards with three photos each.
#   bench/export_bench.sh [BUILD_DIR] [OUT_DIR]     (default: build, a temporary folder)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
BIN=$BUILD/bin/export_bench
RUNS=${RUNS:-5}
[ -x "$BIN" ] || { echo "missing $BIN: build the target export_bench first" >&2; exit 1; }
CONVERT=/usr/bin/convert
[ -x "$CONVERT" ] || { echo "ImageMagick convert is not installed" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
OUT=${2:-$WORK/out}
mkdir -p "$OUT"

# Six distinct 800x800 photos, as a phone would send them.
seed=1
for p in a1 a2 a3 b1 b2 b3; do
  "$CONVERT" -seed "$seed" -size 800x800 plasma:fractal -blur 0x2 -quality 85 "$WORK/$p.jpg"
  seed=$((seed + 1))
done
"$BIN" "$WORK" "$OUT" "$RUNS"
