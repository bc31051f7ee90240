#!/usr/bin/env bash
# Builds the optimised programs and runs the main job on the shipped sample.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DNARVO_TESTS=OFF >/dev/null
cmake --build build-release -j "$(nproc)" >/dev/null
exec build-release/bin/narvo-pdd "${1:-samples/sample.pdd}"
