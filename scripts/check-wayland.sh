#!/usr/bin/env bash
# Starts flatora-it under a headless Wayland compositor (weston), alone and
# beside a virtual X server, and checks which platform its windows take:
#   Wayland only                      -> Wayland, with the app id and title;
#   DISPLAY and WAYLAND_DISPLAY set   -> X11, no Wayland traffic, the window
#                                        at its fixed first position, with
#                                        its class and icon;
#   both, and QT_QPA_PLATFORM=wayland -> Wayland, as the user asked.
# Usage: scripts/check-wayland.sh [flatora-it, default build/test/src/app/flatora-it]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
app=${1:-$root/build/test/src/app/flatora-it}
[[ -x $app ]] || { echo "check-wayland: no program $app" >&2; exit 1; }
fail() { echo "check-wayland: $*" >&2; exit 1; }

work=$(mktemp -d /tmp/flatora-wayland.XXXXXX)
chmod 700 "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR=$work
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

socket=flatora-check
weston --backend=headless-backend.so --socket=$socket --idle-time=0 >"$work/weston.log" 2>&1 &
pids+=($!)
xvfb_display=:$((90 + $$ % 400))
Xvfb "$xvfb_display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  [[ -S $work/$socket ]] && DISPLAY=$xvfb_display xprop -root >/dev/null 2>&1 && break
  sleep 0.1
done
[[ -S $work/$socket ]] || fail "weston did not start: $(tail -3 "$work/weston.log")"

# Runs the program for a few seconds with the given environment, in a
# session that says it is Wayland's (as Qt would then prefer Wayland); its
# Wayland requests (WAYLAND_DEBUG) land in $work/NAME.log.
run_app() {
  local name=$1; shift
  env "$@" XDG_SESSION_TYPE=wayland WAYLAND_DEBUG=client timeout 6 "$app" >"$work/$name.out" 2>"$work/$name.log" &
  local pid=$!
  pids+=($pid)
  sleep 4
  echo $pid
}
expect_still_running() { # name pid
  kill -0 "$2" 2>/dev/null || fail "$1: the program ended early: $(grep -v '^\[' "$work/$1.log" | tail -3)"
}

echo "== Wayland only"
pid=$(run_app wayland WAYLAND_DISPLAY=$socket)
expect_still_running wayland "$pid"
grep -q 'xdg_toplevel@[0-9]*\.set_app_id("org.flatora.FlatoraIt")' "$work/wayland.log" || fail "Wayland only: no app id"
grep -q 'xdg_toplevel@[0-9]*\.set_title("Flatora It!  v1.0")' "$work/wayland.log" || fail "Wayland only: no main window"
kill "$pid"

echo "== X11 beside Wayland"
pid=$(run_app both DISPLAY=$xvfb_display WAYLAND_DISPLAY=$socket)
expect_still_running both "$pid"
! grep -q 'xdg_toplevel' "$work/both.log" || fail "X11 beside Wayland: the windows went to Wayland"
info=$(DISPLAY=$xvfb_display xwininfo -name "Flatora It!  v1.0") || fail "X11 beside Wayland: no main window on X"
window=$(awk '/Window id:/ {print $4}' <<<"$info")
# The frame Qt reports is the client area's: no window manager runs here.
grep -q 'Absolute upper-left X:  147' <<<"$info" && grep -q 'Absolute upper-left Y:  87' <<<"$info" ||
  fail "X11: the main window is not at 147, 87: $info"
# Task bars match the window to its desktop entry by this class.
wm_class=$(sed -n 's/^StartupWMClass=//p' "$root/data/org.flatora.FlatoraIt.desktop")
DISPLAY=$xvfb_display xprop -id "$window" WM_CLASS | grep -q "= \"flatora-it\", \"$wm_class\"\$" ||
  fail "X11: WM_CLASS is $(DISPLAY=$xvfb_display xprop -id "$window" WM_CLASS), the desktop entry says $wm_class"
DISPLAY=$xvfb_display xprop -id "$window" _NET_WM_ICON | grep -q 'Icon (' ||
  fail "X11: the main window has no icon"
kill "$pid"

echo "== QT_QPA_PLATFORM=wayland beside X11"
pid=$(run_app chosen DISPLAY=$xvfb_display WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland)
expect_still_running chosen "$pid"
grep -q 'xdg_toplevel@[0-9]*\.set_app_id("org.flatora.FlatoraIt")' "$work/chosen.log" ||
  fail "QT_QPA_PLATFORM=wayland: the windows did not go to Wayland"
kill "$pid"
echo "check-wayland: X11 where DISPLAY is set, Wayland without it or when chosen"
