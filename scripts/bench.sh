#!/usr/bin/env bash
# Builds and runs the benchmarks (not part of the tests).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
"${ZELM_BUILD_DIR:-build}/bench/zelm_bench" --benchmark_counters_tabular=true "$@"
