#!/usr/bin/env bash
# The soak: thousands of driver calls through a line with chaos on it, and
# the figures at the end (README, "Robustness"). The tests run only a short
# smoke of it. Arguments go to zelm_soak, e.g.
#   bash scripts/soak.sh --calls 6000 --seed 3 --rate 0.1 --pace
# The report is also kept in <build>/soak-report.txt; the exit status says
# whether the soak passed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${ZELM_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target zelm_soak
"$build/tests/soak/zelm_soak" "$@" | tee "$build/soak-report.txt"
