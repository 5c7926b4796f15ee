#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# The tests' own code at -O1 with line tables: the libraries keep -O2 -g.
bash scripts/build.sh -DZELM_TEST_CODE_FLAGS="-O1;-g1"
build=${ZELM_BUILD_DIR:-build}
cd "$build"
# Twice as many tests as processors: many of them spend their time waiting
# on the emulated line, the driver's time-outs and paced answers.
ctest --output-on-failure -j "$((2 * $(nproc)))" -LE sweep
# The sweep of lost answers spends its time in the driver's 4 s time-outs,
# not on a processor: several of its tests wait at once.
ctest --output-on-failure -j 8 -L sweep
