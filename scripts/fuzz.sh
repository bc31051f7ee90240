#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz and runs each for a bounded
# time, in parallel, one process per target.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS per target (default 600); TARGET names such as fuzz_pdd (default:
# every target built). FUZZ_JOBS caps how many run at once (default 6).
# Each target reads its checked-in seeds (fuzz/corpus/TARGET) and keeps
# what it finds in build-fuzz/corpus/TARGET; a crash, leak or timeout
# leaves its input in build-fuzz/findings/TARGET and the log beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
seconds=${1:-600}
shift || true
jobs=${FUZZ_JOBS:-6}

cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNARVO_FUZZ=ON -DNARVO_TESTS=OFF >/dev/null
cmake --build build-fuzz --target fuzzers -j "$(nproc)"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in build-fuzz/fuzz/fuzz_*; do
    [ -x "$f" ] && targets+=("$(basename "$f")")
  done
fi

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"

top=$PWD
run_one() {
  local t=$1
  local work=$top/build-fuzz/corpus/$t findings=$top/build-fuzz/findings/$t
  mkdir -p "$work" "$findings"
  # Absolute paths: a target may change its working directory.
  # -timeout: an input that runs this long is a hang; -rss_limit_mb: a run
  # that grows this large is a leak.
  "$top/build-fuzz/fuzz/$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$work" "$top/fuzz/corpus/$t" >"$findings/log.txt" 2>&1
}

pids=()
names=()
status=0
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
  run_one "$t" &
  pids+=($!)
  names+=("$t")
done

printf '%-18s %12s %8s %s\n' target executions corpus result
for i in "${!pids[@]}"; do
  t=${names[$i]}
  result=ok
  wait "${pids[$i]}" || { result="FAILED (build-fuzz/findings/$t/log.txt)"; status=1; }
  log=build-fuzz/findings/$t/log.txt
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  corpus=$(find "build-fuzz/corpus/$t" "fuzz/corpus/$t" -type f | wc -l)
  printf '%-18s %12s %8s %s\n' "$t" "${execs:-?}" "$corpus" "$result"
done
exit $status
