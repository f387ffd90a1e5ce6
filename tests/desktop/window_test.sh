#!/usr/bin/env bash
# The desktop window as a user meets it, under Xvfb: it opens with its title, the page
# talks to the backend, a second start brings the first forward and exits, closing exits
# 0, an unusable configuration folder still gives a window, and an unusable runtime folder
# gives a dialog that says so.
# Usage (inside xvfb-run): window_test.sh /path/to/kelvarinth
set -u
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export NO_AT_BRIDGE=1
passed=0
failed=0
check() {  # check "what" command...
  local what=$1
  shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL: $what"; fi
}
wait_for() {  # wait_for SECONDS command...
  local until=$((SECONDS + $1))
  shift
  while [ $SECONDS -lt $until ]; do "$@" && return 0; sleep 0.2; done
  return 1
}
has_window() { xwininfo -root -tree 2>/dev/null | grep -q '"קלברינת"'; }

start() {  # start HOME-DIR CONFIG-HOME
  mkdir -p "$1/run"
  chmod 700 "$1/run"
  HOME=$1 XDG_CONFIG_HOME=$2 XDG_RUNTIME_DIR=$1/run "$bin" >"$1/stdout" 2>"$1/stderr" &
  pid=$!
}

# --- a normal start
home=$work/one
start "$home" "$home/config"
check "the window opens with its title" wait_for 30 has_window
check "the page calls AppInfo" wait_for 30 grep -q "page called AppInfo" "$home/stderr"
grep -o "page called AppInfo ([0-9]* ms after start)" "$home/stderr" | sed 's/^/measured: /'
size=$(xwininfo -root -tree | grep '"קלברינת"' | grep -o ' [0-9]*x[0-9]*+' | tr -d ' +' | head -1)
check "the window is 1280x860 (got $size)" test "$size" = "1280x860"
check "the database is in the configuration folder" test -f "$home/config/kelvarinth/kelvarinth.db"
check "the log file is in the configuration folder" test -f "$home/config/kelvarinth/kelvarinth.log"

started=$SECONDS
HOME=$home XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/run timeout 10 "$bin" >/dev/null 2>&1
code=$?
check "a second start exits 0 (got $code)" test $code -eq 0
check "a second start exits within 2 s" test $((SECONDS - started)) -le 2
check "the first instance is asked to show itself" wait_for 3 grep -q "show requested" "$home/stderr"

# Another session (its own runtime folder) on the same configuration folder: same data, refused.
mkdir -p "$home/run2"
chmod 700 "$home/run2"
HOME=$home XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/run2 timeout 10 "$bin" >/dev/null 2>&1
code=$?
check "a start from another runtime folder exits 0 too (got $code)" test $code -eq 0

kill -TERM $pid
wait $pid
code=$?
check "closing exits 0 (got $code)" test $code -eq 0

# --- an unusable configuration folder: a file where the program's folder should be
home=$work/two
mkdir -p "$home/config"
echo "not a folder" >"$home/config/kelvarinth"
start "$home" "$home/config"
check "the window opens without a configuration folder" wait_for 30 has_window
check "the log says paths: " wait_for 10 grep -q "paths: " "$home/stderr"
check "the page still works" wait_for 30 grep -q "page called AppInfo" "$home/stderr"
kill -TERM $pid
wait $pid
check "and closes with 0" test $? -eq 0

# --- a runtime folder that cannot be used: a dialog says so, no silent exit
home=$work/three
mkdir -p "$home"
HOME=$home XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/no-such-folder "$bin" >"$home/stdout" 2>"$home/stderr" &
pid=$!
check "a dialog opens when the runtime folder is unusable" wait_for 30 has_window
check "the reason goes to standard error" grep -q "single-instance lock cannot be taken" "$home/stderr"
check "the program waits for the user instead of exiting" kill -0 $pid
kill -TERM $pid
wait $pid

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
