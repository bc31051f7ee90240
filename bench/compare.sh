#!/usr/bin/env bash
# Whole-job byte comparison: prints a fixed set of jobs (the benchmark's
# pages, the comparison chart, the sample page, a page of bitmaps of every
# depth and scale, posters, N-up, other resolutions; each in colour and in
# monochrome with driver and printer halftoning) with the optimised build and
# keeps or compares the printer's bytes.
#
#   bench/compare.sh save DIR    prints every job into DIR (the reference)
#   bench/compare.sh check DIR   prints them again and compares with DIR
#
# The inputs are kept in DIR/inputs (written by narvo-bench --inputs and
# copied from samples/ when missing), so a check reads exactly what the
# reference was made from.
set -euo pipefail
mode=${1:-}
ref=${2:-}
if [ "$mode" != save ] && [ "$mode" != check ] || [ -z "$ref" ]; then
  echo "usage: bench/compare.sh save|check DIR" >&2
  exit 2
fi
case "$ref" in /*) ;; *) ref="$PWD/$ref" ;; esac
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DNARVO_TESTS=OFF >/dev/null
cmake --build build-release -j "${JOBS:-4}" --target narvo-print narvo-bench >/dev/null
bin=$PWD/build-release/bin
root=$(mktemp -d /tmp/narvo-compare-XXXXXX)
trap 'rm -rf "$root"' EXIT
export NARVO_ROOT=$root
in=$ref/inputs
[ -f "$in/chart.png" ] || "$bin/narvo-bench" --inputs "$in"
# The sample page too: it changes as the system learns to draw more.
[ -f "$in/sample.script" ] || cp samples/sample.script "$in/sample.script"
mkdir -p "$ref"

# Bitmaps of every depth copied 1:1 at odd places, enlarged and reduced by
# whole and broken factors, flipped, and the chart.
cat >"$root/raster.script" <<EOF
bitblt 301 300 557 428 0xCCCC gradient 256 128 8
bitblt 701 300 957 428 0xCCCC gradient 256 128 4
copybits 1103 300 1359 428 gradient 256 128 1
copybits 1505 300 1761 428 gradient 256 128 24
copybits 1907 300 2163 428 gradient 256 128 32
copybits 2309 300 2480 428 gradient 256 128 1 from 8 0
copybits 2709 300 2880 428 gradient 256 128 24 from 5 3
stretchblt 300 600 1300 1100 gradient 100 50 24
stretchblt 1400 600 2407 1093 gradient 77 31 24
stretchblt 2500 600 3500 1100 gradient 100 50 32
stretchblt 300 1200 1300 1700 gradient 100 50 8
stretchblt 1400 1200 2403 1711 gradient 100 50 4
stretchblt 2500 1200 3500 1700 gradient 100 50 1
stretchblt 3600 1200 4400 1700 gradient 37 23 1
stretchblt 300 1800 500 1900 gradient 1000 500 24
stretchblt 600 1800 777 1911 gradient 999 555 8
stretchblt 900 1800 1100 1900 gradient 1000 500 4
stretchblt 1200 1800 1400 1900 gradient 1000 500 1
stretchblt 1500 1800 1700 1900 gradient 1000 500 32
stretchblt 1800 1800 2100 2000 gradient 301 199 24
stretchblt 300 2000 4300 2003 gradient 50 3 24
stretchblt 300 2100 301 2400 gradient 3 50 24
stretchblt 300 2900 1300 2500 gradient 200 100 24
stretchblt 1500 2500 3001 4513 image $in/chart.png
stretchblt 3100 2500 4400 3100 image $in/chart.png from 100 200 700 900
brush solid #FF0000
stretchbltrop 300 3100 1300 3600 0xB8B8 gradient 32 32 1
stretchbltrop 300 3700 1300 4200 0x6666 gradient 16 16 8 from 4 4 12 12
EOF

"$bin/narvo-print" install "Narvo Sample" --description "$bin/samples/sample.pdd" >/dev/null

C="--set color=on"
D="--set color=off --set halftone=driver"
P="--set color=off --set halftone=printer"
pages="$in/page0.png $in/page1.png $in/page2.png $in/page3.png"
chart="$in/chart.png"
sample="--script $in/sample.script"
raster="--script $root/raster.script"

failed=0
count=0
job() {
  local name=$1
  shift
  local out="$root/$name.prn"
  # shellcheck disable=SC2068
  "$bin/narvo-print" print -o "$out" -q $@
  count=$((count + 1))
  if [ "$mode" = save ]; then
    mv "$out" "$ref/$name.prn"
  elif cmp -s "$out" "$ref/$name.prn"; then
    rm -f "$out"
  else
    echo "DIFFERS: $name ($(cmp "$out" "$ref/$name.prn" 2>&1 | head -1))"
    failed=$((failed + 1))
  fi
}

for m in C D P; do
  s=${!m}
  job "bench-$m" $s $pages
  job "chart-$m" $s --set paper=Letter $chart $chart
  job "sample-$m" $s $sample
  job "raster-$m" $s $raster
  job "nup2-$m" $s --set nup=2 $chart $raster $chart
  job "nup4-$m" $s --set nup=4 $chart $sample $raster $in/page0.png $chart
  job "res-$m" $s --set resolution=1200x600dpi $chart $raster
done
for m in C D; do
  s=${!m}
  job "poster-$m" $s --set poster=200 $chart $raster
  job "poster3-$m" $s --set poster=300 --set poster-overlap=100,50 $sample
  job "nup6-$m" $s --set nup=6 --set border=on $chart $raster $sample
  job "landscape-$m" $s --set orientation=landscape --set paper=Letter $chart $raster
  job "zoom-$m" $s --set zoom=70 $chart $raster
  job "a5-$m" $s --set paper=A5 $in/page1.png $raster
done

if [ "$mode" = save ]; then
  echo "saved $count jobs in $ref"
elif [ "$failed" -eq 0 ]; then
  echo "all $count jobs give the same bytes as $ref"
else
  echo "$failed of $count jobs differ from $ref"
  exit 1
fi
