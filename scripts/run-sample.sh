#!/usr/bin/env bash
# Builds the optimised programs and runs the main job: a sample page printed
# on the sample printer, which is installed from samples/sample.pdd and its
# plug-in on first use. The printer's bytes go to OUT (default ./sample.prn),
# whose path the program prints.
#
#   scripts/run-sample.sh [OUT]
#   scripts/run-sample.sh --pdd [DESCRIPTION.pdd]   # show a compiled description instead
set -euo pipefail
out=${1:-sample.prn}
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DNARVO_TESTS=OFF >/dev/null
cmake --build build-release -j "$(nproc)" >/dev/null
if [ "${1:-}" = "--pdd" ]; then
  exec build-release/bin/narvo-pdd "${2:-samples/sample.pdd}"
fi
exec build-release/bin/narvo-print print -o "$out" --script samples/sample.script
