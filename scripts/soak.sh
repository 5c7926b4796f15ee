#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The soak (README, "Robustness"): sales through the till library and
# driver calls through a line with chaos on it, on both of the register's
# models of a receipt's runs, at two rates of faults and once paced; then
# the till's process killed in the middle of its sales, on both models.
# The tests run only short smokes of it. With no arguments, the whole set
# (hours: several thousand sales); with arguments, one run of zelm_soak:
#   bash scripts/soak.sh
#   bash scripts/soak.sh --calls 600 --seed 3 --rate 0.1 --strict-runs
#   bash scripts/soak.sh --kill 20 --pace
# ZELM_SOAK_CALLS and ZELM_SOAK_KILLS change the set's sizes. Reports are
# kept in <build>/soak-*.txt; the exit status says whether all passed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${ZELM_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target zelm_soak
soak="$build/tests/soak/zelm_soak"

if [ $# -gt 0 ]; then
    "$soak" "$@" | tee "$build/soak-report.txt"
    exit "${PIPESTATUS[0]}"
fi

calls=${ZELM_SOAK_CALLS:-6000}
kills=${ZELM_SOAK_KILLS:-50}
failed=()
run() {
    local name=$1
    shift
    echo "== $name: zelm_soak $*"
    local start=$SECONDS
    if "$soak" "$@" >"$build/soak-$name.txt" 2>&1; then
        echo "   PASSED in $((SECONDS - start)) s"
    else
        echo "   FAILED in $((SECONDS - start)) s"
        failed+=("$name")
    fi
    # The sales' figures and whatever disagreed.
    sed -n -e '/^Sales started/,/^Sale-level disagreements/p' -e '/^Sales begun/,/^Sale-level/p' \
        "$build/soak-$name.txt" | sed 's/^/   /'
    echo "   report: $build/soak-$name.txt"
}

run lenient-0.05 --calls "$calls" --seed 1 --rate 0.05
run lenient-0.15 --calls "$calls" --seed 101 --rate 0.15
run strict-0.05 --calls "$calls" --seed 201 --rate 0.05 --strict-runs
run strict-0.15 --calls "$calls" --seed 301 --rate 0.15 --strict-runs
run paced --calls "$calls" --seed 401 --rate 0.05 --pace
run kill-lenient --kill "$kills" --seed 501 --rate 0.05
run kill-strict --kill "$kills" --seed 601 --rate 0.05 --strict-runs

if [ ${#failed[@]} -gt 0 ]; then
    echo "FAILED: ${failed[*]}"
    exit 1
fi
echo "PASSED"
