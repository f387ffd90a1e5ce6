#!/usr/bin/env bash
# Times the search screen's call (SearchCandidates with JSON encoding, once through the JSON
# tree the bridge builds and once through the direct writer) against the sqlite3
# shell running the bare SELECT of the 46 card columns on the same file, for 10,000 and
# 50,000 cards: no query, a one-word query (against the shell's nine-column LIKE) and a
# two-word query (against the shell's LIKE of each word over the nine columns). Then the
# duplicate check at 50,000 cards (target: under 20 ms a call), and the Hebrew date conversion
# against ICU's Hebrew calendar; prints the figures and the ratios.
#   bench/records_compare.sh [BUILD_DIR]     (default: build)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
BIN=$BUILD/bin/records_bench
RUNS=${RUNS:-5}
QUERY=${QUERY:-כהן}
QUERY2=${QUERY2:-משה כהן}
CALLS=${CALLS:-200}
[ -x "$BIN" ] || { echo "missing $BIN: build the target records_bench first" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "the sqlite3 shell is not installed" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

COLUMNS="id, first_name, last_name, nickname, gender, birth_date, birth_hy, birth_hm, birth_hd, phone, phone2, email, city, address, community, kehillah, religiosity, style, school, education, occupation, workplace, father_name, mother_name, siblings_count, family_background, parents_city, height_cm, appearance, hobbies, personality, health, want_age_min, want_age_max, want_community, want_kehillah, want_education, want_occupation, want_notes, status, shadchan_notes, private_notes, external_id, sync_status, created_at, updated_at"
ORDER="ORDER BY last_name COLLATE NOCASE, first_name COLLATE NOCASE"

# Best wall time of RUNS runs of a command, in seconds.
best_of() {
  local best="" i start end t
  for ((i = 0; i < RUNS; i++)); do
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  printf '%.6f' "$best"
}

printf '%-8s %-7s %9s %9s %9s %7s %7s %8s\n' cards query tree_s direct_s sqlite3_s tree/sh direct/sh rows
for n in 10000 50000; do
  home=$WORK/home-$n
  "$BIN" generate "$home" "$n" >/dev/null
  db=$home/kelvarinth/kelvarinth.db
  # The first call builds the folded copies of the freshly generated file; time the steady state.
  "$BIN" search "$home" 1 "$QUERY" >/dev/null
  for q in "" "$QUERY" "$QUERY2"; do
    if [ -z "$q" ]; then
      sql="SELECT $COLUMNS FROM candidates WHERE 1=1 $ORDER"
      label=empty
    else
      cond=""
      for word in $q; do
        p="'%${word}%'"
        cond="$cond AND (first_name LIKE $p OR last_name LIKE $p OR nickname LIKE $p OR phone LIKE $p OR city LIKE $p OR community LIKE $p OR kehillah LIKE $p OR shadchan_notes LIKE $p OR private_notes LIKE $p)"
      done
      sql="SELECT $COLUMNS FROM candidates WHERE 1=1 $cond $ORDER"
      if [ "$q" = "$QUERY" ]; then label=text; else label=words; fi
    fi
    read -r tree direct rows _bytes < <("$BIN" search "$home" "$RUNS" "$q")
    shell=$(best_of sqlite3 "$db" "$sql")
    printf '%-8s %-7s %9.4f %9.4f %9.4f %7.2f %7.2f %8s\n' "$n" "$label" "$tree" "$direct" "$shell" \
      "$(echo "$tree / $shell" | bc -l)" "$(echo "$direct / $shell" | bc -l)" "$rows"
  done
done

read -r worst p95 mean found < <("$BIN" duplicates "$WORK/home-50000" "$CALLS")
printf '\nFindDuplicates at 50000 cards, %s calls: mean %.2f ms, 95%% under %.2f ms, worst %.2f ms (target < 20 ms), %s found\n' \
  "$CALLS" "$(echo "$mean * 1000" | bc -l)" "$(echo "$p95 * 1000" | bc -l)" "$(echo "$worst * 1000" | bc -l)" "$found"

read -r ours icu days _ _ < <("$BIN" hebdate "$RUNS")
printf '\nGregorianToJewish over %s days: ours %.4f s, ICU %.4f s, ICU/ours %.1fx\n' "$days" "$ours" "$icu" \
  "$(echo "$icu / $ours" | bc -l)"
