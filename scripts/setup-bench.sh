#!/bin/sh
# Installs what the peer benchmarks (bench/compare_peers.sh) need on Debian:
# OpenCV's development files for bench/peers/opencv_warp, hyperfine for the
# timings and ImageMagick as the other peer. The ordinary build and test run
# need none of them.
set -eu

if [ "$(id -u)" -ne 0 ]; then
    echo "setup-bench.sh: run as root (apt-get install)" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends libopencv-dev hyperfine imagemagick
