#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while with its
# dictionary and seeds made here, then reports per target the inputs run and
# every crash, timeout and memory failure found (kept in build/fuzz/findings).
# Usage: scripts/fuzz.sh [seconds per target, default 60] [target ...]
# Environment: FUZZ_PARALLEL targets run at once (default 1), FUZZ_TIMEOUT
# seconds one input may take (default 20), FUZZ_RSS_MB memory one run may
# hold (default 3072: a picture at the pixel limit and the bitmap it is
# drawn onto, with the sanitizers' share).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" clang libclang-rt-14-dev
seconds=${1:-60}; shift || true
parallel=${FUZZ_PARALLEL:-1}
timeout=${FUZZ_TIMEOUT:-20}
rss=${FUZZ_RSS_MB:-3072}
build="$root/build/fuzz"
CXX=clang++ CC=clang cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DFLATORA_BUILD_FUZZ=ON >/dev/null
cmake --build "$build"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"

targets=("$@")
[[ ${#targets[@]} -gt 0 ]] ||
  mapfile -t targets < <(find "$build/fuzz" -maxdepth 1 -type f -perm -u+x -name 'fuzz_*' -printf '%f\n' | sort)

# Seeds: the committed ones (written by the reader tests) and a few made
# here from one small picture with libjpeg-turbo's and ImageMagick's tools
# (every PNG, TIFF and WebP seed is made here).
make_seeds() {
  local kind=$1 dir=$2
  rm -rf "$dir"; mkdir -p "$dir"
  if [[ -d "$root/fuzz/seeds/$kind" ]]; then cp "$root/fuzz/seeds/$kind"/* "$dir"/; fi
  local ppm="$dir/../$kind-picture.ppm"
  convert -size 24x16 gradient:red-blue -fill yellow -draw 'circle 12,8 15,8' "ppm:$ppm"
  case $kind in
    jpeg)
      local n=0
      for switches in "" "-progressive" "-grayscale" "-arithmetic" "-restart 1" "-sample 1x1 -optimize" \
                      "-progressive -sample 2x1"; do
        # shellcheck disable=SC2086
        cjpeg $switches "$ppm" > "$dir/cjpeg$n.jpg"
        n=$((n + 1))
      done ;;
    bmp)
      convert "$ppm" "BMP3:$dir/im24.bmp"
      convert "$ppm" "BMP2:$dir/os2.bmp"
      convert "$ppm" -colors 16 "BMP3:$dir/im4.bmp"
      convert "$ppm" -colors 200 -compress RLE "BMP3:$dir/rle8.bmp"
      convert "$ppm" -alpha set -channel A -evaluate set 50% "BMP:$dir/v5_32.bmp" ;;
    ico)
      convert "$ppm" -resize 16x16 "$dir/plain.ico"
      convert "$ppm" -alpha set -channel A -evaluate set 50% -define icon:auto-resize=16,24 "$dir/alpha.ico" ;;
    png)
      convert "$ppm" "PNG24:$dir/rgb8.png"
      convert "$ppm" -depth 16 "PNG48:$dir/rgb16.png"
      convert "$ppm" "PNG8:$dir/palette.png"
      convert "$ppm" -colorspace gray -depth 4 "$dir/grey4.png"
      convert "$ppm" -alpha set -channel A -evaluate set 50% "PNG32:$dir/rgba.png"
      convert "$ppm" -interlace PNG "PNG24:$dir/interlaced.png" ;;
    tiff)
      convert "$ppm" -compress none "$dir/plain.tif"
      convert "$ppm" -compress lzw -depth 16 "$dir/lzw16.tif"
      convert "$ppm" -compress zip -define tiff:tile-geometry=16x16 "$dir/tiled.tif"
      convert "$ppm" -colorspace cmyk "$dir/cmyk.tif"
      convert "$ppm" -alpha set -channel A -evaluate set 50% -define tiff:alpha=unassociated "$dir/alpha.tif"
      convert "$ppm" -colorspace gray -depth 1 "$dir/grey1.tif"
      convert "$ppm" -interlace plane "$dir/planes.tif"
      convert "$ppm" "$ppm" "$dir/pages.tif" ;;
    webp)
      convert "$ppm" -quality 80 "$dir/lossy.webp"
      convert "$ppm" -define webp:lossless=true "$dir/lossless.webp"
      convert "$ppm" -alpha set -channel A -evaluate set 50% -define webp:lossless=true "$dir/alpha.webp"
      convert "$ppm" -alpha set -channel A -evaluate set 50% -quality 70 "$dir/lossy-alpha.webp" ;;
  esac
  rm -f "$ppm"
}

mkdir -p "$build/findings" "$build/logs"
run_target() {
  local t=$1 kind=${1#fuzz_}
  local corpus="$build/corpus/$t" seeds="$build/seeds/$kind" log="$build/logs/$t.log"
  local dict="$root/fuzz/$t.dict"
  mkdir -p "$corpus"
  rm -f "$build/findings/$t-"*
  make_seeds "$kind" "$seeds"
  local args=(-max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb="$rss" -malloc_limit_mb="$rss"
              -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -print_final_stats=1
              -artifact_prefix="$build/findings/$t-")
  [[ -f "$dict" ]] && args+=(-dict="$dict")
  "$build/fuzz/$t" "${args[@]}" "$corpus" "$seeds" > "$log" 2>&1 || true
  # Fork mode's status lines: "#RUNS: cov: ... oom/timeout/crash: O/T/C time: Ss ...".
  local last
  last=$(grep -E '^#[0-9]+: ' "$log" | tail -n 1 || true)
  local runs=${last%%:*}
  local found
  found=$(find "$build/findings" -maxdepth 1 -name "$t-*" -printf '%f ' 2>/dev/null || true)
  echo "== $t: ${seconds}s, ${runs:-#0} inputs run; $(grep -oE 'oom/timeout/crash: [0-9/]+' <<<"$last" || echo 'no status line'); corpus $(ls "$corpus" | wc -l) files"
  [[ -n "$found" ]] && echo "   findings: $found"
  grep -hE 'ERROR: (AddressSanitizer|UndefinedBehaviorSanitizer|LeakSanitizer|libFuzzer)|runtime error:|SUMMARY:' \
      "$log" | sort | uniq -c | sed 's/^/   /' | head -n 20 || true # grep finds nothing in a clean run
  return 0
}

for t in "${targets[@]}"; do
  run_target "$t" &
  while (( $(jobs -rp | wc -l) >= parallel )); do wait -n; done
done
wait
for t in "${targets[@]}"; do
  if find "$build/findings" -maxdepth 1 -name "$t-*" | grep -q .; then
    echo "fuzz: findings kept in $build/findings"
    exit 1
  fi
done
