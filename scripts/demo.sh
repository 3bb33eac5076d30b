#!/usr/bin/env bash
# The first thing to run: installs what is missing, builds the demo and runs it. It renders lines of
# serial numbers, builds a training set, learns a classifier (with a progress bar), reads a separate
# test set and prints the accuracy table. Files go to <build-dir>/demo-output.
# Usage: scripts/demo.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-demo}
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVARNO_TESTS=OFF -DVARNO_BENCH=OFF
cmake --build "$build" --target serial_demo -j"$(nproc)"
mkdir -p "$build/demo-output"
"$build/examples/serial_demo" "$build/demo-output"
