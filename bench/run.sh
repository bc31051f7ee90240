#!/usr/bin/env bash
# Builds the optimised programs and runs the print benchmark on a platform
# root of its own (removed afterwards): 20 full-page 600-dpi images, in
# colour and in monochrome with driver halftoning.
#
#   bench/run.sh [PAGES]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DNARVO_TESTS=OFF >/dev/null
cmake --build build-release -j "$(nproc)" --target narvo-bench >/dev/null
root=$(mktemp -d /tmp/narvo-bench-XXXXXX)
trap 'rm -rf "$root"' EXIT
NARVO_ROOT="$root" build-release/bin/narvo-bench "${1:-20}"
