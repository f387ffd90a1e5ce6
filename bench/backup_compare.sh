#!/usr/bin/env bash
# Backup of 10,000 cards with 2,000 photos of about 200 KB against `tar czf` of the same
# folder, and the search screen's latency alone and while a backup runs.
#   bench/backup_compare.sh [BUILD_DIR]     (default: build)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
BIN=$BUILD/bin/backup_bench
RUNS=${RUNS:-3}
CARDS=${CARDS:-10000}
PHOTOS=${PHOTOS:-2000}
PHOTO_BYTES=${PHOTO_BYTES:-204800}
[ -x "$BIN" ] || { echo "missing $BIN: build the target backup_bench first" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
"$BIN" generate "$WORK/home" "$CARDS" "$PHOTOS" "$PHOTO_BYTES" >/dev/null
data=$WORK/home/kelvarinth

# Both read the same files; the first pass warms the page cache for both.
tar cf /dev/null -C "$data" .
best=""
for ((i = 0; i < RUNS; i++)); do
  start=$(date +%s.%N)
  tar czf "$WORK/peer.tar.gz" -C "$data" kelvarinth.db photos
  end=$(date +%s.%N)
  t=$(echo "$end - $start" | bc -l)
  if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
done
tar_bytes=$(stat -c %s "$WORK/peer.tar.gz")

read -r ours ours_bytes alone_med alone_worst during_med during_worst searches < <("$BIN" run "$WORK/home" "$RUNS")
printf '%s cards, %s photos of %s bytes (%s MB of data)\n' "$CARDS" "$PHOTOS" "$PHOTO_BYTES" "$(du -sm "$data" --exclude=backups | cut -f1)"
printf '%-10s %9s %12s\n' "" seconds bytes
printf '%-10s %9.2f %12s\n' backup "$ours" "$ours_bytes"
printf '%-10s %9.2f %12s\n' "tar czf" "$best" "$tar_bytes"
printf 'backup / tar czf: %.2fx time, %.2fx size\n' "$(echo "$ours / $best" | bc -l)" "$(echo "$ours_bytes / $tar_bytes" | bc -l)"
printf 'search "כהן": median %.1f ms, worst %.1f ms alone; median %.1f ms, worst %.1f ms during a backup (%s searches)\n' \
  "$alone_med" "$alone_worst" "$during_med" "$during_worst" "$searches"
