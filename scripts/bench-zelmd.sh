#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# zelmd's speed on a paced line (not part of the tests): the status while a
# receipt prints, and a sale over HTTP against the same sale through the till
# library alone. Arguments go to bench/zelmd_bench.py (--help): e.g.
# --only sale, --sales 40, --pollers 1,4,8, --pause-ms 0,500.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${ZELM_BUILD_DIR:-build}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only what the benchmark runs: the build is shared, and the machine small.
cmake --build "$build" --target zelmd zelm-emulator zelmd_http_load zelm_till_sales
exec python3 bench/zelmd_bench.py --build "$build" "$@"
