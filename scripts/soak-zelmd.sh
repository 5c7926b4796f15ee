#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The service's soak: sales over HTTP from several web tills at once, on
# emulated registers whose lines have chaos on them, the service killed
# with SIGKILL and started again as it goes; then the journal judged
# against every register's tape and drawer (tests/zelmd/soak_http.py). Not
# run by CTest, which runs a short one (tests/zelmd/test_recovery.py).
#
#   bash scripts/soak-zelmd.sh                  # 2000 sales, chaos 0.15, a kill every 100 sales
#   bash scripts/soak-zelmd.sh --sales 5000 --clients 8 --registers 8 --chaos 0.05 --seed 3 --kill-every 0
#
# Arguments go to soak_http.py (--help lists them). ZELM_BUILD_DIR names the
# build (default build). The report is kept in <build>/soak-zelmd.txt; the
# exit status says whether the run passed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZELM_BUILD_DIR:-build}
if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
ninja -C "$build" zelmd zelm-emulator >/dev/null

if [ $# -eq 0 ]; then
    set -- --sales 2000 --clients 8 --registers 8 --chaos 0.15 --seed 1 --kill-every 100
fi
ZELMD="$build/zelmd/zelmd" ZELM_EMULATOR="$build/emulator/zelm-emulator" PYTHONDONTWRITEBYTECODE=1 \
    /usr/bin/python3 tests/zelmd/soak_http.py "$@" | tee "$build/soak-zelmd.txt"
exit "${PIPESTATUS[0]}"
