#!/usr/bin/env bash
# Installs what is missing, builds and starts Flatora It!.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Said before the build, not after it.
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  cat >&2 <<'MSG'
run: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set), so the window cannot open.
Run this on a desktop session, or start it under a virtual X server:
MSG
  # A fresh system has no xvfb-run until scripts/test.sh installed it.
  if ! command -v xvfb-run >/dev/null; then
    sudo=""
    [[ $(id -u) -eq 0 ]] || sudo="sudo "
    echo "    ${sudo}apt-get install xvfb xauth" >&2
  fi
  echo '    xvfb-run -a -s "-screen 0 1024x768x24" scripts/run.sh' >&2
  exit 1
fi
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DFLATORA_BUILD_TESTS=OFF -DFLATORA_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build/release" --target flatora-it
# Qt warns as root without a private runtime folder (su, containers); give it one.
if [[ -z "${XDG_RUNTIME_DIR:-}" ]]; then
  XDG_RUNTIME_DIR=$(mktemp -d /tmp/flatora-xdg.XXXXXX)
  chmod 700 "$XDG_RUNTIME_DIR"
  export XDG_RUNTIME_DIR
fi
exec "$root/build/release/src/app/flatora-it"
