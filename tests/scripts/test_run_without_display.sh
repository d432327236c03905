#!/usr/bin/env bash
# scripts/run.sh without a display says so at once, before installing or
# building anything, and exits 1; where xvfb-run is missing (a fresh system)
# it also names the packages that bring it.
# Usage: test_run_without_display.sh path/to/scripts/run.sh
set -euo pipefail
run=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
bare=$(mktemp -d)
trap 'rm -rf "$bare"' EXIT
# Only what the script needs before it stops.
for tool in bash cat dirname id; do ln -s "$(command -v "$tool")" "$bare/$tool"; done

for path in "$PATH" "$bare"; do
  status=0
  message=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM PATH="$path" "$bare/bash" "$run" 2>&1) || status=$?
  [[ $status -eq 1 ]] || fail "exit status $status with PATH=$path: $message"
  [[ $message == "run: no display found "* ]] || fail "no 'no display' message first: $message"
  [[ $message == *'xvfb-run -a -s "-screen 0 1024x768x24" scripts/run.sh' ]] || fail "no xvfb-run line last: $message"
  if PATH=$path command -v xvfb-run >/dev/null; then
    [[ $message != *"apt-get install"* ]] || fail "asks to install xvfb-run, which is there: $message"
  else
    [[ $message == *"apt-get install xvfb xauth"* ]] || fail "does not say where xvfb-run comes from: $message"
  fi
done
echo "run.sh without a display: checked"
