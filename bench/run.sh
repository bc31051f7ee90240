#!/usr/bin/env bash
# Builds the optimised programs and runs a benchmark on a platform root of
# its own (removed afterwards). Without --pdd: the print benchmark, the
# driver's speed on full-page 600-dpi images, blank and vector pages, then
# the same chart pages side by side with Ghostscript's PCL XL devices
# (installed here when missing). With --pdd: the description compile
# benchmark, descriptions of N x N and 2N x 2N papers and resolutions (N 60),
# best of ROUNDS (3) each.
#
#   bench/run.sh [PAGES]
#   bench/run.sh --pdd [N [ROUNDS]]
set -euo pipefail
cd "$(dirname "$0")/.."
target=narvo-bench
args=("${1:-20}")
if [ "${1:-}" = "--pdd" ]; then
  target=narvo-pddbench
  args=("${2:-60}" "${3:-3}")
fi
bash scripts/deps.sh
# Ghostscript is the print benchmark's peer, not a build dependency.
if [ "$target" = narvo-bench ] && ! command -v gs >/dev/null; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  if ! { $SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq ghostscript; } >/dev/null 2>&1; then
    echo "bench/run.sh: could not install ghostscript: the side-by-side table shows only our figures" >&2
  fi
fi
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DNARVO_TESTS=OFF >/dev/null
cmake --build build-release -j "$(nproc)" --target "$target" narvo-print >/dev/null
root=$(mktemp -d /tmp/narvo-bench-XXXXXX)
trap 'rm -rf "$root"' EXIT
NARVO_ROOT="$root" "build-release/bin/$target" "${args[@]}"
