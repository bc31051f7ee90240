#!/usr/bin/env bash
# Builds the optimised programs and runs the print benchmark on a platform
# root of its own (removed afterwards): the driver's speed on full-page
# 600-dpi images, blank and vector pages, then the same chart pages side by
# side with Ghostscript's PCL XL devices (installed here when missing).
#
#   bench/run.sh [PAGES]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# Ghostscript is the benchmark's peer, not a build dependency.
if ! command -v gs >/dev/null; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  if ! { $SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq ghostscript; } >/dev/null 2>&1; then
    echo "bench/run.sh: could not install ghostscript: the side-by-side table shows only our figures" >&2
  fi
fi
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DNARVO_TESTS=OFF >/dev/null
cmake --build build-release -j "$(nproc)" --target narvo-bench narvo-print >/dev/null
root=$(mktemp -d /tmp/narvo-bench-XXXXXX)
trap 'rm -rf "$root"' EXIT
NARVO_ROOT="$root" build-release/bin/narvo-bench "${1:-20}"
