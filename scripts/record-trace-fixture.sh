#!/usr/bin/env bash
# Records the working day again into tests/fixtures/working_day.trace and
# .results, for when the driver's frames change on purpose: the replay test
# then fails until the fixture is made anew. Review the difference (git diff)
# before committing it. Builds into build/ (or $ZELM_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZELM_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target zelm_record_day
"$build/tests/zelm_record_day" tests/fixtures/working_day.trace tests/fixtures/working_day.results
