#!/usr/bin/env bash
# Builds the optimised programs and runs a benchmark on a platform root of
# its own (removed afterwards). Without --pdd: the print benchmark, 20
# full-page 600-dpi images, in colour and in monochrome with driver
# halftoning. With --pdd: the description compile benchmark, descriptions of
# N x N and 2N x 2N papers and resolutions (N 60), best of ROUNDS (3) each.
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
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DNARVO_TESTS=OFF >/dev/null
cmake --build build-release -j "$(nproc)" --target "$target" >/dev/null
root=$(mktemp -d /tmp/narvo-bench-XXXXXX)
trap 'rm -rf "$root"' EXIT
NARVO_ROOT="$root" "build-release/bin/$target" "${args[@]}"
