#!/usr/bin/env bash
# Times flatora-extract against two peers on the same job: lift a
# quadrilateral out of a 6000 x 4000 BMP into an upright 4000 x 3000 BMP by
# nearest-neighbour sampling.
#   - ImageMagick: convert -distort Perspective with -filter point
#   - OpenCV: warpPerspective with INTER_NEAREST (bench/peers/opencv_warp)
# Whole process against whole process (read, warp, write), then the
# resampler alone against warpPerspective alone, on 1 thread and on all.
# Last, the jobs of the speed goals: the four-point shape from the BMP and
# from a JPEG of it (cjpeg -quality 95) against OpenCV's job, alternately,
# on all CPUs and pinned to 2 (taskset -c 0,1); goals: BMP <= 0.4x, JPEG
# <= 0.5x of OpenCV, and a JPEG with a restart marker every MCU row
# (cjpeg -restart 1) <= 0.25x on all CPUs; each line with the load average. Then the perspective mapping's goals, from the JPEG:
# to 4000 x 3000 with the linear filter against OpenCV's INTER_LINEAR job
# (<= 0.6x), to 1000 x 750 with the area filter against OpenCV's INTER_LINEAR
# job at that size (<= 0.8x), and the warp alone, 12 Mpx out, linear, on all
# CPUs, against warpPerspective on as many threads (<= 1.0x).
#
# Usage: bench/compare_peers.sh [BUILD_DIR]   (RUNS=5 by default; GOALS_ONLY=1
# runs the goal jobs alone)
# Needs scripts/setup-bench.sh (libopencv-dev, hyperfine, imagemagick).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench-peers}
runs=${RUNS:-5}
threads=$(nproc)

# The real ImageMagick, not a wrapper earlier on PATH.
if command -v magick >/dev/null 2>&1; then
  convert_bin=$(command -v magick); identify_bin="$convert_bin identify"
elif command -v convert-im6.q16 >/dev/null 2>&1; then
  convert_bin=$(command -v convert-im6.q16); identify_bin=$(command -v identify-im6.q16)
else
  echo "compare_peers: ImageMagick not found (scripts/setup-bench.sh)" >&2; exit 1
fi

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFLATORA_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target flatora-extract flatora_resample_time flatora_warp_time opencv_warp >/dev/null \
  || { echo "compare_peers: build failed (is libopencv-dev installed? scripts/setup-bench.sh)" >&2; exit 1; }
extract=$build/src/app/flatora-extract
resample_time=$build/bench/peers/flatora_resample_time
cv_warp=$build/bench/peers/opencv_warp
warp_time=$build/bench/peers/flatora_warp_time

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
src=$work/source.bmp
"$convert_bin" -size 6000x4000 -seed 7 xc:gray +noise Random -type TrueColor "BMP3:$src"

# name | mode | presses | the four corners they complete to. Each gives a
# 4000 x 3000 texture (x2 - x1 by y4 - y1).
shapes=(
  "rectangle|rect|1000 500 5000 3500|1000 500 5000 500 5000 3500 1000 3500"
  "parallelogram|parallel|1000 500 5000 800 5300 3800|1000 500 5000 800 5300 3800 1300 3500"
  "four-point|free|1000 500 5000 700 5200 3900 1200 3500|1000 500 5000 700 5200 3900 1200 3500"
)
width=4000
height=3000

# Median wall time of a command in ms.
median_ms() {
  if command -v hyperfine >/dev/null 2>&1; then
    local csv=$work/hf.csv
    hyperfine -N --warmup 1 --runs "$runs" --export-csv "$csv" -n run "$1" >/dev/null 2>&1
    awk -F, 'NR == 2 { printf "%.0f", $4 * 1000 }' "$csv"
  else
    local i s e
    for ((i = 0; i <= runs; i++)); do # the first run warms up
      s=$(date +%s.%N); $1 >/dev/null; e=$(date +%s.%N)
      ((i > 0)) && awk -v s="$s" -v e="$e" 'BEGIN { print (e - s) * 1000 }'
    done | sort -n | awk '{ a[NR] = $1 } END { printf "%.0f", a[int((NR + 1) / 2)] }'
  fi
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "Source: 6000 x 4000, 24-bit BMP; texture ${width} x ${height}; median of $runs runs; $threads threads;" \
     "huge pages: $(cat /sys/kernel/mm/transparent_hugepage/enabled 2>/dev/null || echo unknown)"
if [[ -z ${GOALS_ONLY:-} ]]; then
echo
echo "Whole process (read BMP, warp, write BMP), ms:"
echo
echo "| shape | flatora-extract | ImageMagick | OpenCV | ImageMagick / ours | OpenCV / ours |"
echo "|---|---:|---:|---:|---:|---:|"
for shape in "${shapes[@]}"; do
  IFS='|' read -r name mode presses corners <<<"$shape"
  read -r x1 y1 x2 y2 x3 y3 x4 y4 <<<"$corners"
  ours="$extract --mode $mode $src $work/ours.bmp $presses"
  im="$convert_bin $src -virtual-pixel black -interpolate Nearest -filter point \
-define distort:viewport=${width}x${height}+0+0 \
-distort Perspective $x1,$y1,0,0,$x2,$y2,$width,0,$x3,$y3,$width,$height,$x4,$y4,0,$height \
+repage -type TrueColor BMP3:$work/im.bmp"
  cv="$cv_warp $src $work/cv.bmp $width $height $corners"

  # One run each first: every tool must succeed and give the same size.
  $ours >/dev/null
  $im
  $cv
  for f in ours im cv; do
    size=$($identify_bin -format '%wx%h' "$work/$f.bmp")
    [[ "$size" == "${width}x${height}" ]] || { echo "compare_peers: $f gave $size for $name" >&2; exit 1; }
  done

  t_ours=$(median_ms "$ours")
  t_im=$(median_ms "$im")
  t_cv=$(median_ms "$cv")
  echo "| $name | $t_ours | $t_im | $t_cv | $(ratio "$t_im" "$t_ours") | $(ratio "$t_cv" "$t_ours") |"
done

echo
echo "In process: ResampleQuad alone against warpPerspective alone (OpenCV's faster of 3- and 4-channel pixels), ms:"
echo
echo "| shape | threads | ResampleQuad | warpPerspective | warpPerspective / ours |"
echo "|---|---:|---:|---:|---:|"
for shape in "${shapes[@]}"; do
  IFS='|' read -r name mode presses corners <<<"$shape"
  for t in 1 "$threads"; do
    r_ours=$("$resample_time" "$runs" "$t" "$src" $corners | awk '{ print $2 }')
    r_cv=$("$cv_warp" --time-only "$runs" "$t" "$src" "$width" "$height" $corners \
           | awk 'NR == 1 || $3 < m { m = $3 } END { print m }')
    echo "| $name | $t | $r_ours | $r_cv | $(ratio "$r_cv" "$r_ours") |"
  done
done
fi

# Milliseconds one run of a command takes.
run_ms() {
  local s e
  s=$(date +%s%N); "$@" >/dev/null; e=$(date +%s%N)
  echo $(((e - s) / 1000000))
}

# Median of a column of numbers on standard input.
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

jpeg=$work/source.jpg
"$convert_bin" "$src" ppm:- | cjpeg -quality 95 >"$jpeg"
# The same with a restart marker every MCU row, as many cameras write them.
jpeg_restart=$work/source-restart.jpg
"$convert_bin" "$src" ppm:- | cjpeg -quality 95 -restart 1 >"$jpeg_restart"
IFS='|' read -r _ _ presses corners <<<"${shapes[2]}"

echo
echo "Goal jobs, four-point, whole process, ours and OpenCV alternately, median of $runs rounds (spread of the ratio);"
echo "the load average when each line was done (the machine may be shared):"
echo
echo "| source | CPUs | flatora-extract ms | OpenCV ms | ours / OpenCV | goal | load |"
echo "|---|---|---:|---:|---:|---:|---|"
for source in bmp jpeg jpeg-restart; do
  file=$src goal=0.40
  [[ $source == jpeg ]] && file=$jpeg goal=0.50
  [[ $source == jpeg-restart ]] && file=$jpeg_restart goal=0.25
  for pin in all "0,1"; do
    prefix=()
    [[ $pin != all ]] && prefix=(taskset -c "$pin")
    rounds=$work/rounds.txt
    : >"$rounds"
    for ((i = 0; i <= runs; i++)); do # the first round warms up
      rm -f "$work/ours.bmp" "$work/cv.bmp" # each job writes a new file
      if ((i % 2)); then
        a=$(run_ms "${prefix[@]}" $extract --mode free "$file" "$work/ours.bmp" $presses)
        b=$(run_ms "${prefix[@]}" $cv_warp "$file" "$work/cv.bmp" $width $height $corners)
      else
        b=$(run_ms "${prefix[@]}" $cv_warp "$file" "$work/cv.bmp" $width $height $corners)
        a=$(run_ms "${prefix[@]}" $extract --mode free "$file" "$work/ours.bmp" $presses)
      fi
      ((i > 0)) && echo "$a $b" >>"$rounds"
    done
    t_ours=$(awk '{ print $1 }' "$rounds" | median)
    t_cv=$(awk '{ print $2 }' "$rounds" | median)
    r=$(awk '{ printf "%.3f\n", $1 / $2 }' "$rounds" | median)
    lo=$(awk '{ printf "%.2f\n", $1 / $2 }' "$rounds" | sort -n | head -1)
    hi=$(awk '{ printf "%.2f\n", $1 / $2 }' "$rounds" | sort -n | tail -1)
    shown_goal="<= $goal"
    [[ $source == jpeg-restart && $pin != all ]] && shown_goal="-" # the goal is for all CPUs
    echo "| $source | $pin | $t_ours | $t_cv | $(printf %.2f "$r") ($lo - $hi) | $shown_goal | $(cut -d' ' -f1-3 /proc/loadavg) |"
  done
done

# Rounds of two commands, alternately, the first one a warm-up; prints the
# medians of both, the median ratio and its spread.
alternate() {
  local rounds=$work/rounds.txt a b
  : >"$rounds"
  for ((i = 0; i <= runs; i++)); do
    rm -f "$work"/out-*.bmp
    if ((i % 2)); then
      a=$(run_ms "${ours_cmd[@]}"); b=$(run_ms "${peer_cmd[@]}")
    else
      b=$(run_ms "${peer_cmd[@]}"); a=$(run_ms "${ours_cmd[@]}")
    fi
    ((i > 0)) && echo "$a $b" >>"$rounds"
  done
  local r lo hi
  r=$(awk '{ printf "%.3f\n", $1 / $2 }' "$rounds" | median)
  lo=$(awk '{ printf "%.2f\n", $1 / $2 }' "$rounds" | sort -n | head -1)
  hi=$(awk '{ printf "%.2f\n", $1 / $2 }' "$rounds" | sort -n | tail -1)
  echo "$(awk '{ print $1 }' "$rounds" | median) | $(awk '{ print $2 }' "$rounds" | median) | $(printf %.2f "$r") ($lo - $hi)"
}

echo
echo "Perspective goal jobs from the JPEG, four-point corners, ours and OpenCV alternately, median of $runs rounds:"
echo
echo "| job | flatora-extract ms | OpenCV ms | ours / OpenCV | goal |"
echo "|---|---:|---:|---:|---:|"
ours_cmd=($extract --perspective --filter linear --size 4000x3000 "$jpeg" "$work/out-ours.bmp" $presses)
peer_cmd=($cv_warp --linear "$jpeg" "$work/out-cv.bmp" 4000 3000 $corners)
echo "| 4000 x 3000, linear | $(alternate) | <= 0.60 |"
ours_cmd=($extract --perspective --filter area --size 1000x750 "$jpeg" "$work/out-ours.bmp" $presses)
peer_cmd=($cv_warp --linear "$jpeg" "$work/out-cv.bmp" 1000 750 $corners)
echo "| 1000 x 750, area (OpenCV linear) | $(alternate) | <= 0.80 |"
w_ours=$("$warp_time" linear 4000 3000 "$runs" "$threads" "$src" $corners | awk '{ print $2 }')
w_cv=$("$cv_warp" --linear --time-only "$runs" "$threads" "$src" 4000 3000 $corners \
       | awk 'NR == 1 || $3 < m { m = $3 } END { print m }')
echo "| warp alone, 12 Mpx, linear, $threads threads | $w_ours | $w_cv | $(ratio "$w_ours" "$w_cv") | <= 1.00 |"
echo
echo "load average: $(cat /proc/loadavg)"
