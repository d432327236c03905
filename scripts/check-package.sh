#!/usr/bin/env bash
# Builds the Debian package in a built folder and checks it as a user's
# machine meets it: lintian, the files it holds, the programs' hardening,
# sections and RUNPATH, and the programs and manual pages run from a scratch
# root it is unpacked into.
# Usage: scripts/check-package.sh [build folder, default build/test]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/test}" && pwd)
fail() { echo "check-package: $*" >&2; exit 1; }

(cd "$build" && rm -f flatora-it_*.deb && cpack -G DEB >/dev/null)
deb="$build/flatora-it_1.0_amd64.deb"
[[ -f $deb ]] || fail "cpack made no $deb"
echo "== $deb"

# No error and no warning; what lintian only notes is shown. Of its notes,
# none on the programs' hardening or their sections.
lintian_out=$(lintian --fail-on error,warning --display-info "$deb" 2> >(grep -v 'running with root privileges' >&2)) ||
  { echo "$lintian_out"; fail "lintian found errors or warnings"; }
[[ -z $lintian_out ]] || echo "$lintian_out"
! grep -E 'hardening-no-|binary-has-unneeded-section' <<<"$lintian_out" >/dev/null ||
  fail "lintian finds the programs unhardened or with unneeded sections"

scratch=$(mktemp -d /tmp/flatora-package.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
dpkg -x "$deb" "$scratch"
for f in usr/bin/flatora-it usr/bin/flatora-extract \
         usr/share/applications/org.flatora.FlatoraIt.desktop \
         usr/share/metainfo/org.flatora.FlatoraIt.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/org.flatora.FlatoraIt.svg \
         usr/share/man/man1/flatora-it.1.gz usr/share/man/man1/flatora-extract.1.gz \
         usr/share/doc/flatora-it/copyright usr/share/doc/flatora-it/changelog.gz; do
  [[ -f $scratch/$f ]] || fail "the package lacks $f"
done
for size in 16 22 24 32 48 64 128 256; do
  png="$scratch/usr/share/icons/hicolor/${size}x${size}/apps/org.flatora.FlatoraIt.png"
  file -b "$png" | grep -q "^PNG image data, $size x $size," || fail "no ${size}x${size} PNG icon: $(file -b "$png")"
done
dpkg-deb -f "$deb" Recommends | grep -q 'qt6-wayland' || fail "the package does not recommend qt6-wayland"

for program in flatora-it flatora-extract; do
  exe="$scratch/usr/bin/$program"
  # PIE, stack protector, fortified calls, read-only relocations bound at
  # load. Not control-flow marking: Debian 12's C start files (crt1.o, crti.o)
  # carry no CET note, so no program linked with them is marked.
  hardening-check --quiet --nocfprotection "$exe" >&2 || fail "$program is not hardened"
  [[ $(readelf -S -W "$exe") != *" .comment "* ]] || fail "$program keeps a .comment section"
  ! readelf -d "$exe" | grep -qE '\((RUNPATH|RPATH)\)' || fail "$program carries a RUNPATH: $(readelf -d "$exe" | grep PATH)"
  version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$exe" --version)
  [[ $version == "$program 1.0"$'\n'"Copyright (C) "*" the Flatora It! authors"$'\n'"License: MIT "* ]] ||
    fail "$program --version printed: $version"
done

# One extraction by the installed command, without a display.
convert -size 40x30 xc:'#336699' -fill '#cc3300' -draw 'rectangle 10,5 29,24' "BMP3:$scratch/wall.bmp"
summary=$(env -u DISPLAY -u WAYLAND_DISPLAY "$scratch/usr/bin/flatora-extract" --mode rect \
          "$scratch/wall.bmp" "$scratch/texture.bmp" 10 5 30 25)
[[ $summary == "columns 20 rows 19" ]] || fail "flatora-extract printed: $summary"
[[ $(identify -format '%w %h %[pixel:p{10,10}]' "$scratch/texture.bmp") == "20 20 srgb(204,51,0)" ]] ||
  fail "the texture is not the marked square: $(identify -format '%w %h %[pixel:p{10,10}]' "$scratch/texture.bmp")"

# The manual pages as man shows them, every groff warning on, on a UTF-8
# terminal and in the C locale of a system with no locale set (ASCII).
for page in "$scratch"/usr/share/man/man1/*.1.gz; do
  for locale in C.UTF-8 C; do
    warnings=$(LC_ALL=$locale MANWIDTH=80 man --warnings=w -l "$page" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "man -l $(basename "$page") warns in the $locale locale: $warnings"
  done
  lexgrog "$page" >/dev/null || fail "no whatis entry in $(basename "$page")"
  # Sections in capitals; a heading in lower case is a subsection, indented.
  ! zcat "$page" | grep '^\.SH' | grep '[a-z]' >&2 || fail "$(basename "$page") sets a subsection as a section"
done
echo "check-package: $(basename "$deb") checked"
