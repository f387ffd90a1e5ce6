#!/usr/bin/env bash
# Desktop start to the first answered call, under Xvfb: five starts in fresh homes, the
# median, and where the time went (the window's own log of its start).
#   bench/desktop_start.sh [BUILD_DIR]     (default: build)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
BIN=$BUILD/bin/kelvarinth
RUNS=${RUNS:-5}
[ -x "$BIN" ] || { echo "missing $BIN: build the target kelvarinth first" >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "xvfb-run is not installed" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

cat >"$WORK/one.sh" <<'INNER'
#!/usr/bin/env bash
# One start inside the X server: waits for the first answered call, closes the window.
set -u
bin=$1 home=$2
mkdir -p "$home/run" && chmod 700 "$home/run"
NO_AT_BRIDGE=1 HOME=$home XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/run "$bin" 2>"$home/stderr" &
pid=$!
for _ in $(seq 300); do
  grep -q "start: first call answered" "$home/stderr" && break
  sleep 0.05
done
kill -TERM $pid
wait $pid || true
INNER
chmod +x "$WORK/one.sh"

for i in $(seq "$RUNS"); do
  xvfb-run -a "$WORK/one.sh" "$BIN" "$WORK/home$i" >/dev/null 2>&1
  grep -o "start: first call answered ([A-Za-z]*) at [0-9]* ms" "$WORK/home$i/stderr" | grep -o '[0-9]* ms' | tr -d ' ms' >>"$WORK/times"
done
echo "first answered call after process start (ms): $(tr '\n' ' ' <"$WORK/times")"
median=$(sort -n "$WORK/times" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
echo "median: $median ms  [target < 800: $(awk -v m="$median" 'BEGIN{print (m < 800) ? "ok" : "MISSED"}')]"
echo "where the time went (last start):"
grep -o "start: .*" "$WORK/home$RUNS/stderr" | sed 's/^/  /'
grep -o "page called [A-Za-z]* ([0-9]* ms after start)" "$WORK/home$RUNS/stderr" | head -3 | sed 's/^/  /'
