#!/usr/bin/env bash
# Times the comparison document through our program and through WeasyPrint on the same
# logical input in the same run, for two sets of photos: six 800x800 JPEGs, and six
# 4000x3000 phone photos of about 2.5 MB. The program draws phone photos from the viewer
# copies it keeps beside them (made once, timed on their own line); WeasyPrint gets the
# originals. Prints wall time, peak memory, file size and
# the ratios against the targets, then the line count of a long Hebrew note beside
# Chromium's print of the same HTML.
#   bench/pdf_compare.sh [BUILD_DIR]     (default: build)
# RUNS (default 3) runs of each program; the best time and the highest peak are kept.
# KEEP=DIR keeps the PDFs and the HTML.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
BIN=$BUILD/bin/pdf_render_bench
RUNS=${RUNS:-3}
FONT=$ROOT/fonts/NotoSansHebrew-Regular.ttf
[ -x "$BIN" ] || { echo "missing $BIN: build the target pdf_render_bench first" >&2; exit 1; }
command -v weasyprint >/dev/null || { echo "weasyprint is not installed" >&2; exit 1; }
command -v convert >/dev/null || { echo "ImageMagick convert is not installed" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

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

verdict() { awk -v v="$1" -v limit="$2" 'BEGIN{print (v <= limit) ? "ok" : "MISSED"}'; }

# run_case NAME: renders $WORK/NAME/{a1..b3}.jpg with both programs and prints the rows.
run_case() {
  local name=$1 dir=$WORK/$1 ours_s ours_kib weasy_s weasy_kib
  "$BIN" html "$dir" "$dir/logical.html" "$FONT"
  read -r ours_s ours_kib < <(measure "$BIN" render "$dir" "$dir/ours.pdf" 1)
  read -r weasy_s weasy_kib < <(measure weasyprint "$dir/logical.html" "$dir/weasy.pdf")
  local ours_bytes weasy_bytes
  ours_bytes=$(stat -c %s "$dir/ours.pdf")
  weasy_bytes=$(stat -c %s "$dir/weasy.pdf")
  echo "== $name"
  printf '%-12s %10s %12s %10s %6s\n' program "wall (s)" "peak (MiB)" "file (KB)" pages
  for row in "kelvarinth $ours_s $ours_kib $ours_bytes $dir/ours.pdf" "weasyprint $weasy_s $weasy_kib $weasy_bytes $dir/weasy.pdf"; do
    set -- $row
    printf '%-12s %10.3f %12.1f %10.0f %6s\n' "$1" "$2" "$(awk -v k="$3" 'BEGIN{print k/1024}')" \
      "$(awk -v b="$4" 'BEGIN{print b/1024}')" "$(pdfinfo "$5" | awk '/^Pages:/ {print $2}')"
  done
  local ratio
  ratio=$(awk -v a="$ours_s" -v b="$weasy_s" 'BEGIN{printf "%.3f", a/b}')
  local target=0.1
  [ "$name" = phone ] && target=0.08
  echo "time ratio (ours/weasyprint, whole process): $ratio  [target <= $target: $(verdict "$ratio" $target)]"
  awk -v m="$ours_kib" -v n="$weasy_kib" 'BEGIN{printf "memory ratio: %.3f\n", m/n}'
  if [ "$name" = phone ]; then
    echo "peak memory: $(awk -v k="$ours_kib" 'BEGIN{printf "%.1f", k/1024}') MiB  [target <= 80: $(verdict "$ours_kib" 81920)]"
    echo "file: $(awk -v b="$ours_bytes" 'BEGIN{printf "%.2f", b/1048576}') MiB  [target <= 1.5: $(verdict "$ours_bytes" 1572864)]"
  fi
  "$BIN" render "$dir" "$dir/ours.pdf" 5
  if [ -n "${KEEP:-}" ]; then
    mkdir -p "$KEEP/$name" && cp "$dir"/ours.pdf "$dir"/weasy.pdf "$dir"/logical.html "$KEEP/$name"/
  fi
}

# Six distinct 800x800 photos, three per card.
mkdir -p "$WORK/small" "$WORK/phone"
seed=1
for p in a1 a2 a3 b1 b2 b3; do
  convert -seed "$seed" -size 800x800 plasma:fractal -blur 0x2 -quality 85 "$WORK/small/$p.jpg"
  # A phone photo: 12 megapixels with sensor-like noise, about 2.5 MB.
  convert -seed "$seed" -size 800x600 plasma:fractal -resize '4000x3000!' -attenuate 0.5 +noise Gaussian \
    -quality 85 "$WORK/phone/$p.jpg"
  seed=$((seed + 1))
done
echo "phone photos: $(du -ch "$WORK"/phone/*.jpg | tail -1 | cut -f1) for six"
"$BIN" copies "$WORK/phone"

run_case small
run_case phone

# Line count of a long Hebrew note: ours against Chromium's print of the same HTML.
if command -v chromium >/dev/null; then
  "$BIN" note "$WORK/note.pdf" "$WORK/note.html" "$FONT"
  chromium --headless --no-sandbox --disable-gpu --no-pdf-header-footer --print-to-pdf="$WORK/note-chromium.pdf" \
    "file://$WORK/note.html" >/dev/null 2>&1
  count_lines() { pdftotext -bbox-layout "$1" - | grep -c '<line ' || true; }
  ours_lines=$(count_lines "$WORK/note.pdf")
  chromium_lines=$(count_lines "$WORK/note-chromium.pdf")
  echo "== long note: $ours_lines lines here, $chromium_lines in Chromium" \
    "($(awk -v a="$ours_lines" -v b="$chromium_lines" 'BEGIN{printf "%+.1f%%", (a-b)*100/b}'), target within 5%)"
  [ -n "${KEEP:-}" ] && cp "$WORK"/note.pdf "$WORK"/note-chromium.pdf "$WORK"/note.html "$KEEP"/
fi
