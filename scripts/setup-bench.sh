#!/usr/bin/env bash
# Installs, beside the build's own packages, what the peer benchmarks
# (bench/compare_peers.sh) need: OpenCV's development files for
# bench/peers/opencv_warp, hyperfine for the timings, ImageMagick as the
# other peer. The ordinary build and test run need none of them.
set -euo pipefail
exec "$(dirname "$0")/install-deps.sh" libopencv-dev hyperfine imagemagick
