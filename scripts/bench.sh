#!/usr/bin/env bash
# Builds the benchmark program (bench preset: x86-64 Release, no sanitizers) and runs it. It closes
# with a table: each benchmark's module time, its baseline's time, their ratio against its target,
# and the heap allocations per model call; the exit status is non-zero when a target is missed.
# Arguments go to the program, e.g. --benchmark_filter=sort.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

scripts/set-up.sh bench

cmake --preset bench
cmake --build --preset bench -j "$(nproc)"
exec build/bench/bin/vyr_bench "$@"
