#!/usr/bin/env bash
# Times what a job costs against what it samples, whole processes under
# hyperfine, every ratio from one run:
#   - a 600 x 400 rectangle against the 4000 x 3000 four-point texture of
#     the same 6000 x 4000 source, from a q95 JPEG and from the 24-bit BMP
#     (wall and CPU time; goals: JPEG <= 0.5x wall and <= 0.35x CPU, BMP
#     <= 0.3x wall), and from the JPEG with a restart every MCU row;
#   - a job list of 40 such rectangles from one JPEG against the same list
#     naming 40 copies of the file (goals: <= 0.3x wall, <= 0.1x CPU), after
#     checking that both write the same bytes: replacing the last run's
#     outputs (each synced to the disk before it replaces one), and writing
#     new ones.
# The source is photo-like (ImageMagick's plasma under a little noise).
#
# Usage: bench/compare_region.sh [BUILD_DIR]   (RUNS=7 by default)
# Needs hyperfine, jq, ImageMagick and cjpeg (scripts/setup-bench.sh).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench-region}
runs=${RUNS:-7}

if command -v convert-im6.q16 >/dev/null 2>&1; then
  convert_bin=$(command -v convert-im6.q16)
elif command -v magick >/dev/null 2>&1; then
  convert_bin=$(command -v magick)
else
  echo "compare_region: ImageMagick not found (scripts/setup-bench.sh)" >&2; exit 1
fi
for tool in hyperfine jq cjpeg; do
  command -v "$tool" >/dev/null 2>&1 || { echo "compare_region: $tool not found (scripts/setup-bench.sh)" >&2; exit 1; }
done

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFLATORA_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target flatora-extract >/dev/null
extract=$build/src/app/flatora-extract

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$convert_bin" -size 6000x4000 -seed 7 plasma:fractal -attenuate 0.3 +noise Gaussian -type TrueColor "BMP3:$work/photo.bmp"
"$convert_bin" "$work/photo.bmp" ppm:- | cjpeg -quality 95 >"$work/photo.jpg"
# The same with a restart marker every MCU row: its region decodes from the markers.
"$convert_bin" "$work/photo.bmp" ppm:- | cjpeg -quality 95 -restart 1 >"$work/photo-restart.jpg"
mkdir -p "$work/shared" "$work/copies"

rect=(--mode rect)
rect_points=(2700 1800 3300 2200)
free_points=(1000 500 5000 700 5200 3900 1200 3500)

# hyperfine over two commands; prints "wallA cpuA wallB cpuB" in ms (median
# wall, mean user + system).
time_pair() {
  local json=$work/hf.json prepare=()
  [[ -n ${3:-} ]] && prepare=(--prepare "$3")
  hyperfine -N --warmup 1 --runs "$runs" --export-json "$json" "${prepare[@]}" -n a "$1" -n b "$2" >/dev/null 2>&1
  jq -r '[.results[] | (.median * 1000), ((.user + .system) * 1000)] | map(. * 10 | round / 10) | join(" ")' "$json"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "Source: 6000 x 4000, photo-like; JPEG q95 ($(stat -c %s "$work/photo.jpg") bytes), 24-bit BMP;" \
     "$(nproc) CPUs; median wall and mean CPU of $runs runs; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| job | region ms (wall / CPU) | four-point ms (wall / CPU) | wall ratio | CPU ratio | load |"
echo "|---|---:|---:|---:|---:|---|"
for kind in jpg bmp restart.jpg; do
  src=$work/photo.$kind
  [[ $kind == restart.jpg ]] && src=$work/photo-restart.jpg
  read -r rw rc fw fc < <(time_pair \
    "$extract ${rect[*]} $src $work/region.bmp ${rect_points[*]}" \
    "$extract $src $work/four.bmp ${free_points[*]}")
  echo "| 600 x 400 rectangle against 4000 x 3000 four-point, $kind | $rw / $rc | $fw / $fc | $(ratio "$rw" "$fw") | $(ratio "$rc" "$fc") | $(cut -d' ' -f1-3 /proc/loadavg) |"
done

# 40 rectangles of 600 x 400 spread over the picture, from one file and
# from 40 copies of it.
: >"$work/one.txt"
: >"$work/copies.txt"
for i in $(seq 0 39); do
  x=$(( (i % 8) * 700 + 100 )); y=$(( (i / 8) * 750 + 100 ))
  cp "$work/photo.jpg" "$work/copy$i.jpg"
  echo "rect $work/photo.jpg $work/shared/t$i.bmp $x $y $((x + 600)) $((y + 400))" >>"$work/one.txt"
  echo "rect $work/copy$i.jpg $work/copies/t$i.bmp $x $y $((x + 600)) $((y + 400))" >>"$work/copies.txt"
done
"$extract" --jobs "$work/one.txt" --quiet >/dev/null
"$extract" --jobs "$work/copies.txt" --quiet >/dev/null
for i in $(seq 0 39); do
  cmp -s "$work/shared/t$i.bmp" "$work/copies/t$i.bmp" \
    || { echo "compare_region: texture $i differs between the two lists" >&2; exit 1; }
done
read -r sw sc cw cc < <(time_pair "$extract --jobs $work/one.txt --quiet" "$extract --jobs $work/copies.txt --quiet")
# The same lists writing new files: before each run the last run's outputs
# move aside to a folder of their own and everything is written out (sync),
# so that no run replaces a file, which a safe save syncs to the disk.
mkdir -p "$work/old"
fresh="bash -c 'mv $work/shared $work/old/s\$RANDOM\$RANDOM; mv $work/copies $work/old/c\$RANDOM\$RANDOM; mkdir $work/shared $work/copies; sync'"
read -r fsw fsc fcw fcc < <(time_pair "$extract --jobs $work/one.txt --quiet" "$extract --jobs $work/copies.txt --quiet" "$fresh")
echo
echo "| job list | outputs | one file ms (wall / CPU) | 40 copies ms (wall / CPU) | wall ratio | CPU ratio |"
echo "|---|---|---:|---:|---:|---:|"
echo "| 40 rectangles of 600 x 400 | replaced | $sw / $sc | $cw / $cc | $(ratio "$sw" "$cw") | $(ratio "$sc" "$cc") |"
echo "| 40 rectangles of 600 x 400 | new | $fsw / $fsc | $fcw / $fcc | $(ratio "$fsw" "$fcw") | $(ratio "$fsc" "$fcc") |"
echo
echo "The two lists wrote the same 40 textures."
