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
# Xvfb picks a free display number itself and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do
  [[ -S $work/$socket && -s $work/display ]] && break
  sleep 0.1
done
[[ -S $work/$socket ]] || fail "weston did not start: $(tail -3 "$work/weston.log")"
[[ -s $work/display ]] || fail "Xvfb did not start: $(tail -3 "$work/xvfb.log")"
x_display=:$(head -n 1 "$work/display")

# Starts the program with the given environment, in a session that says it
# is Wayland's (as Qt would then prefer Wayland); its Wayland requests
# (WAYLAND_DEBUG) land in $work/NAME.log.
start_app() {
  local name=$1; shift
  env "$@" XDG_SESSION_TYPE=wayland WAYLAND_DEBUG=client timeout 120 "$app" \
      >"$work/$name.out" 2>"$work/$name.log" &
  app_pid=$!
  pids+=($app_pid)
  app_name=$name
}
# Waits up to 30 s until the command succeeds, while the program runs.
wait_for() {
  for _ in $(seq 300); do
    "$@" && return 0
    kill -0 "$app_pid" 2>/dev/null ||
      fail "$app_name: the program ended early: $(grep -v '^\[' "$work/$app_name.log" | tail -3)"
    sleep 0.1
  done
  return 1
}
stop_app() { kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; }
in_log() { grep -q "$1" "$work/$app_name.log"; }
on_x() { DISPLAY=$x_display xwininfo -name "Flatora It!  v1.0" >"$work/xwininfo" 2>/dev/null; }
app_id='xdg_toplevel@[0-9]*\.set_app_id("org.flatora.FlatoraIt")'

echo "== Wayland only"
start_app wayland WAYLAND_DISPLAY=$socket
wait_for in_log 'xdg_toplevel@[0-9]*\.set_title("Flatora It!  v1.0")' || fail "Wayland only: no main window"
in_log "$app_id" || fail "Wayland only: no app id"
stop_app

echo "== X11 beside Wayland"
start_app both DISPLAY=$x_display WAYLAND_DISPLAY=$socket
wait_for on_x || fail "X11 beside Wayland: no main window on X"
! in_log 'xdg_toplevel' || fail "X11 beside Wayland: the windows went to Wayland"
window=$(awk '/Window id:/ {print $4}' "$work/xwininfo")
# The frame Qt reports is the client area's: no window manager runs here.
grep -q 'Absolute upper-left X:  147' "$work/xwininfo" && grep -q 'Absolute upper-left Y:  87' "$work/xwininfo" ||
  fail "X11: the main window is not at 147, 87: $(cat "$work/xwininfo")"
# Task bars match the window to its desktop entry by this class.
wm_class=$(sed -n 's/^StartupWMClass=//p' "$root/data/org.flatora.FlatoraIt.desktop")
DISPLAY=$x_display xprop -id "$window" WM_CLASS | grep -q "= \"flatora-it\", \"$wm_class\"\$" ||
  fail "X11: WM_CLASS is $(DISPLAY=$x_display xprop -id "$window" WM_CLASS), the desktop entry says $wm_class"
# The icon may be set a moment after the window is first seen.
has_icon() { DISPLAY=$x_display xprop -id "$window" _NET_WM_ICON | grep -q 'Icon ('; }
wait_for has_icon || fail "X11: the main window has no icon"
stop_app

echo "== QT_QPA_PLATFORM=wayland beside X11"
start_app chosen DISPLAY=$x_display WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland
wait_for in_log "$app_id" || fail "QT_QPA_PLATFORM=wayland: the windows did not go to Wayland"
stop_app
echo "check-wayland: X11 where DISPLAY is set, Wayland without it or when chosen"
