#!/usr/bin/env bash
# run_scenario.sh ROOT DIR NAME: runs DIR/NAME.in through a fresh copy of the installation ROOT
# and compares the output with DIR/NAME.out.
set -euo pipefail
root=$1 dir=$(cd "$2" && pwd) name=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/cfg"
cp -r "$root" "$work/root"
# A fresh installation has no ini file; tests that run in the build folder may have left one.
rm -f "$work/root/private/vorn.ini"
export XDG_CONFIG_HOME="$work/cfg"
export ROOT="$work/root" DATA="$work/root/private" WORK="$work"
unset VRROOT VRDATA DISPLAY
if [ -f "$dir/$name.setup" ]; then
  (cd "$work" && bash "$dir/$name.setup")
fi
# An optional <name>.env (shell) sets the environment of the program's run; the run starts in
# the copy's folder, so that relative paths stay inside it.
if [ -f "$dir/$name.env" ]; then
  . "$dir/$name.env"
fi
status=0
# An optional <name>.args holds further arguments of the program, on one line.
args=()
if [ -f "$dir/$name.args" ]; then
  read -ra args < "$dir/$name.args"
fi
(cd "$work" && "$ROOT/vornapp" --headless "${args[@]}") < "$dir/$name.in" > "$work/actual.out" 2>&1 || status=$?
echo "exit $status" >> "$work/actual.out"
sed -i "s|$work|WORK|g" "$work/actual.out"
if ! diff -u "$dir/$name.out" "$work/actual.out"; then
  echo "scenario $name: output differs" >&2
  exit 1
fi
if [ -f "$dir/$name.check" ]; then
  (cd "$work" && bash "$dir/$name.check")
fi
