#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and runs the benchmarks (not part of the tests). Arguments go to the
# benchmark program: --benchmark_filter=Paced runs those on a paced line,
# --benchmark_filter=PacedSaleThroughTill the till library's cost alone.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
"${ZELM_BUILD_DIR:-build}/bench/zelm_bench" --benchmark_counters_tabular=true "$@"
