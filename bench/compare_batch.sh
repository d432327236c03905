#!/usr/bin/env bash
# Times a batch of 200 extractions the ways users run them today against
# `flatora-extract --jobs`, all in one run:
#   - --jobs: one process runs the whole job list
#   - a shell loop of single flatora-extract runs
#   - GNU parallel running single flatora-extract runs on all CPUs
#   - GNU parallel running ImageMagick's convert -distort Perspective
# Sources: two 6000 x 4000 (24 Mpx) JPEGs and two 24-bit BMPs of that size;
# every job gives a 4000 x 3000 (12 Mpx) texture, written as a 24-bit BMP.
# Then the memory budget: 64 jobs of mixed sizes under a budget below their
# sum, the process's peak resident memory against budget + floor (the peak
# of the same process running one tiny job).
#
# Usage: bench/compare_batch.sh [BUILD_DIR]   (JOBS=200, MEMORY_JOBS=64)
# OUT_DIR=/dev/shm/x puts the textures on a memory file system, where the
# safe save's flush to disk costs nothing: what is left is the tools' own work.
# Needs scripts/setup-bench.sh (imagemagick, GNU parallel, GNU time).
# Disk: the sources (~0.2 GB) and one tool's outputs at a time (~7 GB, in
# OUT_DIR when given).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench-batch}
jobs=${JOBS:-200}
memory_jobs=${MEMORY_JOBS:-64}
cpus=$(nproc)

if command -v magick >/dev/null 2>&1; then
  convert_bin=$(command -v magick)
elif command -v convert-im6.q16 >/dev/null 2>&1; then
  convert_bin=$(command -v convert-im6.q16)
else
  echo "compare_batch: ImageMagick not found (scripts/setup-bench.sh)" >&2; exit 1
fi
command -v parallel >/dev/null || { echo "compare_batch: GNU parallel not found (scripts/setup-bench.sh)" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "compare_batch: GNU time not found (scripts/setup-bench.sh)" >&2; exit 1; }

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFLATORA_BUILD_TESTS=OFF -DFLATORA_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target flatora-extract >/dev/null 2>&1 \
  || { echo "compare_batch: build failed" >&2; exit 1; }
extract=$build/src/app/flatora-extract

work=$(mktemp -d "${TMPDIR:-/var/tmp}/compare_batch.XXXXXX")
out_dir=${OUT_DIR:-$work/out}
mkdir -p "$out_dir"
out_dir=$(cd "$out_dir" && pwd)
trap 'rm -rf "$work"; rm -f "$out_dir"/*.bmp' EXIT
cd "$work"

# Smooth, photo-like content (noise scaled up), so the JPEGs decode at a
# realistic pace; each source differs.
for i in 1 2; do
  "$convert_bin" -size 600x400 -seed "$i" xc:gray +noise Random -resize 6000x4000! -quality 90 "photo$i.jpg"
  "$convert_bin" -size 600x400 -seed "$((i + 2))" xc:gray +noise Random -resize 6000x4000! -type TrueColor "BMP3:scan$i.bmp"
done
sources=(photo1.jpg scan1.bmp photo2.jpg scan2.bmp)

# Job i: a source, a shape and an offset; every shape gives 4000 x 3000.
# Writes: jobs.txt (the job list), single.sh (one flatora-extract per line),
# magick.sh (one convert per line, the same quadrilateral).
w=4000 h=3000
: >jobs.txt; : >single.sh; : >magick.sh
for ((i = 0; i < jobs; i++)); do
  src=${sources[i % 4]}
  dx=$((i * 7 % 900)) dy=$((i * 11 % 900))
  out=$out_dir/t$i.bmp
  case $((i % 3)) in
    0) mode=rect presses="$((1000 + dx)) $((500 + dy)) $((5000 + dx)) $((3500 + dy))"
       corners="$((1000 + dx)) $((500 + dy)) $((5000 + dx)) $((500 + dy)) $((5000 + dx)) $((3500 + dy)) $((1000 + dx)) $((3500 + dy))" ;;
    1) mode=parallel presses="$((600 + dx)) $((300 + dy)) $((4600 + dx)) $((500 + dy)) $((4900 + dx)) $((3500 + dy))"
       corners="$((600 + dx)) $((300 + dy)) $((4600 + dx)) $((500 + dy)) $((4900 + dx)) $((3500 + dy)) $((900 + dx)) $((3300 + dy))" ;;
    2) mode=free presses="$((700 + dx)) $((400 + dy)) $((4700 + dx)) $((600 + dy)) $((4900 + dx)) $((3600 + dy)) $((900 + dx)) $((3400 + dy))"
       corners=$presses ;;
  esac
  echo "$mode $src $out $presses" >>jobs.txt
  echo "$extract --mode $mode $src $out $presses" >>single.sh
  read -r x1 y1 x2 y2 x3 y3 x4 y4 <<<"$corners"
  echo "$convert_bin $src -virtual-pixel black -interpolate Nearest -filter point -define distort:viewport=${w}x${h}+0+0" \
       "-distort Perspective $x1,$y1,0,0,$x2,$y2,$w,0,$x3,$y3,$w,$h,$x4,$y4,0,$h +repage -type TrueColor BMP3:$out" >>magick.sh
done

sync
# Wall seconds and peak resident KiB of one command; the outputs are
# checked, then removed.
timed() {
  local name=$1; shift
  /usr/bin/time -f "%e %M" -o "time.$name" "$@" >"log.$name" 2>"err.$name" || true
  local made
  made=$(find "$out_dir" -name '*.bmp' | wc -l)
  [[ "$made" == "$jobs" ]] || { echo "compare_batch: $name wrote $made of $jobs textures" >&2; cat "err.$name" >&2; exit 1; }
  if [[ $name == batch ]]; then cp "$out_dir/t1.bmp" ref1.bmp; cp "$out_dir/t2.bmp" ref2.bmp; fi
  if [[ $name == single ]]; then
    cmp -s "$out_dir/t1.bmp" ref1.bmp && cmp -s "$out_dir/t2.bmp" ref2.bmp \
      || { echo "compare_batch: --jobs and single runs differ" >&2; exit 1; }
  fi
  rm -f "$out_dir"/*.bmp
  sync
}

timed batch "$extract" --jobs jobs.txt --quiet
timed parallel parallel --will-cite -j "$cpus" <single.sh
timed magick parallel --will-cite -j "$cpus" <magick.sh
timed single bash single.sh

read -r t_batch m_batch <time.batch
read -r t_par m_par <time.parallel
read -r t_im m_im <time.magick
read -r t_loop m_loop <time.single

rate() { awk -v s="$1" -v n="$jobs" 'BEGIN { printf "%.1f", n / s }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
budget=$(awk '/MemTotal/ { printf "%d", $2 / 2 }' /proc/meminfo) # KiB, the default (no cgroup limit here)

echo "$jobs jobs: sources 6000 x 4000 (two JPEG, two BMP), textures 4000 x 3000 BMP in $(df --output=fstype "$out_dir" | tail -1);" \
     "$cpus CPUs; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| way | seconds | jobs/s | --jobs speed-up | peak RSS of one process, MiB |"
echo "|---|---:|---:|---:|---:|"
echo "| flatora-extract --jobs | $t_batch | $(rate "$t_batch") | 1.00 | $((m_batch / 1024)) |"
echo "| parallel, single flatora-extract runs | $t_par | $(rate "$t_par") | $(ratio "$t_par" "$t_batch") | $((m_par / 1024)) |"
echo "| parallel, ImageMagick convert | $t_im | $(rate "$t_im") | $(ratio "$t_im" "$t_batch") | $((m_im / 1024)) |"
echo "| shell loop, single flatora-extract runs | $t_loop | $(rate "$t_loop") | $(ratio "$t_loop" "$t_batch") | $((m_loop / 1024)) |"
echo
echo "--jobs peak RSS $((m_batch / 1024)) MiB of a default budget of $((budget / 1024)) MiB"

# The memory budget: sources of 24 and 6 Mpx, textures from 0.5 to 12 Mpx.
"$convert_bin" -size 300x200 -seed 9 xc:gray +noise Random -resize 3000x2000! -quality 90 small.jpg
: >mixed.txt
need=0
for ((i = 0; i < memory_jobs; i++)); do
  case $((i % 4)) in
    0) src=photo1.jpg sw=6000 sh=4000 ;;
    1) src=scan1.bmp sw=6000 sh=4000 ;;
    2) src=small.jpg sw=3000 sh=2000 ;;
    3) src=scan2.bmp sw=6000 sh=4000 ;;
  esac
  tw=$((sw / (1 + i % 3) - 10)) th=$((sh / (1 + i % 2) - 10))
  echo "rect $src $out_dir/m$i.bmp 5 5 $((5 + tw)) $((5 + th))" >>mixed.txt
  need=$((need + (sw * sh + tw * th) * 4 / 1024 + 2 * $(stat -c %s "$src") / 1024))
done
echo "rect small.jpg $out_dir/tiny.bmp 0 0 1 1" >tiny.txt
/usr/bin/time -f "%M" -o time.tiny "$extract" --jobs tiny.txt --quiet >/dev/null
floor=$(cat time.tiny)
mem_budget=$((need / 4 / 1024)) # MiB: a quarter of the sum of the needs
/usr/bin/time -f "%e %M" -o time.mixed "$extract" --jobs mixed.txt --quiet --memory "${mem_budget}M" >/dev/null
read -r t_mixed m_mixed <time.mixed
rm -f "$out_dir"/*.bmp
echo
echo "Memory: $memory_jobs jobs needing $((need / 1024)) MiB in all, --memory ${mem_budget}M:" \
     "peak RSS $((m_mixed / 1024)) MiB, floor (one tiny job) $((floor / 1024)) MiB," \
     "budget + floor $((mem_budget + floor / 1024)) MiB ($(ratio "$m_mixed" "$((mem_budget * 1024 + floor))") of it), ${t_mixed} s"
