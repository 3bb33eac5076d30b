#!/usr/bin/env bash
# Regenerates the accuracy table of docs/accuracy.md: builds the printed-line benchmark (Release, in
# <build-dir>, default build-accuracy), then reads every variant's test lines for each font in its own
# process and writes the tables to <build-dir>/accuracy-<font>.md, printing them.
# Usage: scripts/accuracy.sh [build-dir] [lines per variant, default 200]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-accuracy}
lines=${2:-200}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVARNO_TESTS=OFF -DVARNO_BENCH=ON -DVARNO_EXAMPLES=OFF >/dev/null
cmake --build "$build" --target accuracy_eval bench_reading -j"$(nproc)"
pids=()
for font in OCR-B DejaVuSansMono; do
  "$build/bench/accuracy/accuracy_eval" --lines "$lines" --fonts "$font" --augment none,all \
    --out "$build/accuracy-$font.md" >/dev/null 2>"$build/accuracy-$font.log" &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p"; done
cat "$build"/accuracy-*.md
"$build/bench/accuracy/bench_reading" --benchmark_min_time=1
