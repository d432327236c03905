#!/usr/bin/env bash
# Installs, beside the build's own packages, what the peer benchmarks
# (bench/compare_peers.sh, bench/compare_batch.sh) need: OpenCV's development
# files for bench/peers/opencv_warp, hyperfine and GNU time for the timings,
# ImageMagick as the other peer, GNU parallel. The ordinary build and test run
# need none of them beyond what install-deps.sh installs.
set -euo pipefail
exec "$(dirname "$0")/install-deps.sh" libopencv-dev hyperfine imagemagick parallel time
