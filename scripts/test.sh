#!/usr/bin/env bash
# Installs what is missing and checks that no modules of src/ include each
# other (but the windows). Builds and runs every test twice: in the
# AddressSanitizer + UndefinedBehaviorSanitizer build, then in the release
# build, the only one that builds the benchmarks. Builds once more with
# clang, warnings as errors, the fuzz targets included (no tests run there).
# Then checks the Debian package and the windows under Wayland and X11, and
# runs a job list as a Slurm job array (as root; elsewhere that check skips).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/check-include-cycles.py" "$root/src"

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
# Qt warns as root without a private runtime folder; give it one.
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d /tmp/flatora-xdg.XXXXXX)}"
chmod 700 "$XDG_RUNTIME_DIR"
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

build_and_test() {
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  "$root/scripts/check-test-properties.sh" "$dir"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600)
}

echo "== sanitizer build (ASan + UBSan)"
build_and_test "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug -DFLATORA_SANITIZE=ON -DFLATORA_BUILD_BENCH=OFF
echo "== release build"
build_and_test "$root/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFLATORA_BUILD_BENCH=ON
echo "== clang build, warnings as errors, fuzz targets included (build only)"
cmake -S "$root" -B "$root/build/clang" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DCMAKE_CXX_FLAGS=-Werror -DFLATORA_BUILD_BENCH=OFF \
      -DFLATORA_BUILD_FUZZ_TARGETS=ON >/dev/null
cmake --build "$root/build/clang" -j "$jobs"
echo "== Debian package"
"$root/scripts/check-package.sh" "$root/build/test"
echo "== Wayland and X11"
"$root/scripts/check-wayland.sh" "$root/build/test/src/app/flatora-it"
echo "== Slurm job array"
"$root/scripts/check-slurm.sh" "$root/build/test/src/app/flatora-extract"
