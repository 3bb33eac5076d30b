#!/usr/bin/env bash
# Writes the seed corpus of the MemoryToCLF fuzz target (fuzz/corpus/memory_to_clf) from the test
# classifier bodies. Usage: scripts/write-clf-seeds.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cmake -S "$root" -B "$build" -DVARNO_TESTS=ON >/dev/null
cmake --build "$build" --target write_clf_seeds -j"$(nproc)"
"$build/tests/write_clf_seeds" "$root/fuzz/corpus/memory_to_clf"
