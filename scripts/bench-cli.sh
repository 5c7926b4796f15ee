#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# zelm's speed on a paced line (not part of the tests): a `zelm sell` of 10
# lines against the same sale through the till library. Arguments go to
# bench/zelm_cli_bench.py (--help): e.g. --sales 20, --lines 3.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${ZELM_BUILD_DIR:-build}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target zelm_tool zelm-emulator zelm_till_sales
exec python3 bench/zelm_cli_bench.py --build "$build" "$@"
