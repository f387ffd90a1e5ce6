#!/usr/bin/env bash
# Times the comparison document through our pipeline and through WeasyPrint on the same
# input in the same run, and prints wall time, peak memory and the ratios.
#   bench/pdf_compare.sh [BUILD_DIR]     (default: build)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
BIN=$BUILD/bin/pdf_render_bench
RUNS=${RUNS:-3}
[ -x "$BIN" ] || { echo "missing $BIN: build the target pdf_render_bench first" >&2; exit 1; }
command -v weasyprint >/dev/null || { echo "weasyprint is not installed" >&2; exit 1; }
command -v convert >/dev/null || { echo "ImageMagick convert is not installed" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# Six distinct 800x800 photos, three per card.
seed=1
for p in a1 a2 a3 b1 b2 b3; do
  convert -seed "$seed" -size 800x800 plasma:fractal -blur 0x2 -quality 85 "$WORK/$p.jpg"
  seed=$((seed + 1))
done
"$BIN" html "$WORK" "$WORK/logical.html" "$ROOT/fonts/NotoSansHebrew-Regular.ttf"

# Runs a command RUNS times under /usr/bin/time; prints "best_seconds peak_kib".
measure() {
  local best="" peak=0 i wall rss
  for ((i = 0; i < RUNS; i++)); do
    /usr/bin/time -v -o "$WORK/time.txt" "$@" >/dev/null 2>"$WORK/stderr.txt" || {
      cat "$WORK/stderr.txt" >&2
      return 1
    }
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,t,":"); s=0; for(j=1;j<=n;j++) s=s*60+t[j]; print s}' "$WORK/time.txt")
    rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$WORK/time.txt")
    if [ -z "$best" ] || awk -v a="$wall" -v b="$best" 'BEGIN{exit !(a<b)}'; then best=$wall; fi
    [ "$rss" -gt "$peak" ] && peak=$rss
  done
  echo "$best $peak"
}

read -r ours_s ours_kib < <(measure "$BIN" render "$WORK" "$WORK/ours.pdf" 1)
read -r weasy_s weasy_kib < <(measure weasyprint "$WORK/logical.html" "$WORK/weasy.pdf")
"$BIN" render "$WORK" "$WORK/ours.pdf" 5

printf '%-12s %10s %12s %8s\n' program "wall (s)" "peak (MiB)" pages
printf '%-12s %10.3f %12.1f %8s\n' kelvarinth "$ours_s" "$(awk -v k="$ours_kib" 'BEGIN{print k/1024}')" \
  "$(pdfinfo "$WORK/ours.pdf" | awk '/^Pages:/ {print $2}')"
printf '%-12s %10.3f %12.1f %8s\n' weasyprint "$weasy_s" "$(awk -v k="$weasy_kib" 'BEGIN{print k/1024}')" \
  "$(pdfinfo "$WORK/weasy.pdf" | awk '/^Pages:/ {print $2}')"
awk -v a="$ours_s" -v b="$weasy_s" -v m="$ours_kib" -v n="$weasy_kib" \
  'BEGIN{printf "time ratio (ours/weasyprint): %.3f   memory ratio: %.3f\n", a/b, m/n}'
if [ -n "${KEEP:-}" ]; then
  mkdir -p "$KEEP" && cp "$WORK"/ours.pdf "$WORK"/weasy.pdf "$WORK"/logical.html "$KEEP"/
  echo "kept the PDFs in $KEEP"
fi
