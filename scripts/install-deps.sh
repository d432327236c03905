#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# Usage: scripts/install-deps.sh [extra package ...]
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev libjpeg62-turbo-dev libpng-dev libtiff-dev libwebp-dev libuemf-dev libexif-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core fonts-liberation2 fonts-comic-neue
  imagemagick libjpeg-turbo-progs
  parallel bsdutils                         # the job-list tests: shards under GNU parallel, a pseudo-terminal
  libxcb1-dev
  xvfb xauth x11-utils                      # a virtual X server, and xprop to look at its windows
  qt6-wayland weston                        # Wayland sessions; a headless compositor for their check
  clang libclang-rt-14-dev                  # the test command's build with clang, its fuzz targets
  librsvg2-bin go-md2man groff-base man-db  # icons and manual pages, made at build time
  desktop-file-utils appstream              # checks of the desktop entry and the metainfo
  dpkg-dev file lintian devscripts          # the Debian package and its check (hardening-check)
  jq                                        # reading ctest's list of tests and their properties
  python3                                   # the include-cycle check
  slurmctld slurmd slurm-client munge       # a Slurm of one machine for the job-array check
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "install-deps: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=sudo
fi
echo "install-deps: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
