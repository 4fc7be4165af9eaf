#!/usr/bin/env bash
# interrupt.sh ROOT: Ctrl-C (SIGINT) in terminal mode is Escape. An endless loop typed at the
# command line is cancelled by it, the next line runs, a Ctrl-C while a line is awaited only
# clears the command line, and quit still writes the ini file.
set -euo pipefail
root=$1
work=$(mktemp -d)
pid=
cleanup() { [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
mkdir -p "$work/cfg"
cp -r "$root" "$work/root"
rm -f "$work/root/private/vorn.ini"
export XDG_CONFIG_HOME="$work/cfg"
unset VRROOT VRDATA DISPLAY
mkfifo "$work/in"
"$work/root/vornapp" --headless < "$work/in" > "$work/out" 2>&1 &
pid=$!
exec 3> "$work/in"
# Each step waits for the output of the line before it, so a slow start cannot take the first
# Ctrl-C before the program listens for it.
wait_for() { for _ in $(seq 300); do grep -qx "  $1" "$work/out" && return 0; sleep 0.1; done; return 1; }
echo 'print 4' >&3
wait_for 4
echo 'while (1) ;' >&3
sleep 0.5
kill -INT "$pid"
echo 'print 5' >&3
# Only after the line after the loop is the program waiting for a line again.
wait_for 5
kill -INT "$pid"
sleep 0.2
echo 'print 6' >&3
echo 'quit' >&3
exec 3>&-
status=0
wait "$pid" || status=$?
pid=
printf '  4\n  5\n  6\n' > "$work/expected"
if [ "$status" != 0 ] || ! diff -u "$work/expected" "$work/out"; then
  echo "interrupt: exit status $status, output differs" >&2
  exit 1
fi
grep -q "Version_number=6.00" "$work/root/private/vorn.ini"
