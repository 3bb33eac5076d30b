#!/usr/bin/env bash
# Builds the benchmark programs (Release), runs each with interleaved repetitions and writes the
# table of our time, the peer's time and the ratio to docs/performance.md.
# Usage: scripts/bench.sh [build-dir] [repetitions]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
reps=${2:-5}
# A build directory configured before keeps its build type (every optimised type compiles with -O3).
if [ -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DVARNO_BENCH=ON >/dev/null
else
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVARNO_BENCH=ON -DVARNO_EXAMPLES=OFF >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target bench_correlation bench_filters bench_search bench_learn

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
flags=(--benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true --benchmark_color=false
       --benchmark_report_aggregates_only=true)
for program in correlation filters search learn; do
    echo "== bench_$program" >&2
    extra=()
    # learning runs a fixed 3 iterations per repetition; fewer repetitions keep it short
    [ "$program" = learn ] && extra=(--benchmark_repetitions=3 --benchmark_filter=BM_Learn)
    "$build/bench/bench_$program" "${flags[@]}" "${extra[@]}" | tee "$out/$program.txt" >&2
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

doc="$root/docs/performance.md"
{
    echo "# Performance"
    echo
    echo "Our time beside the peer's, from one run of each benchmark program: CPU milliseconds, the"
    echo "median of $reps interleaved repetitions, one thread (OpenCV with setNumThreads(1)). Where the"
    echo "peer is one of our own calls (the search rows) or a goal time (learning), the row says so."
    echo
    echo "| work | ours (ms) | peer | peer (ms) | ratio | goal |"
    echo "|---|---|---|---|---|---|"
    # colour codes of the console reporter may lead a line
    sed 's/\x1b\[[0-9;]*m//g' "$out"/*.txt | awk -F'\t' '$1 == "summary" { printf "| %s | %s | %s | %s | %s | %s |\n", $2, $3, $4, $5, $6, $7 }'
    echo
    echo "- Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(nproc) cores;" \
         "build type $(grep -m1 '^CMAKE_BUILD_TYPE' "$build/CMakeCache.txt" | cut -d= -f2)"
    echo "- Load average before / after: $load_before / $load_after"
    echo "- Date: $(date -u '+%Y-%m-%d %H:%M UTC')"
    echo "- Command: \`scripts/bench.sh${1:+ $1}${2:+ $2}\` (commit $(git -C "$root" rev-parse --short HEAD))"
} >"$doc"
echo "wrote $doc" >&2
