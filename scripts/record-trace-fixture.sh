#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Records the working day again into tests/fixtures/working_day.trace and
# .results, for when the driver's frames change on purpose: the replay test
# then fails until the fixture is made anew. Prints how the events (times
# aside, which differ on every recording) and the results differ from the
# committed fixture; review that before committing it. Builds into build/
# (or $ZELM_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZELM_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target zelm_record_day
fixture=tests/fixtures/working_day
"$build/tests/zelm_record_day" "$fixture.trace" "$fixture.results"

events() { grep -v '^#' | cut -d' ' -f2-; }
if git cat-file -e "HEAD:$fixture.trace" 2>/dev/null; then
    if diff -u <(git show "HEAD:$fixture.trace" | events) <(events <"$fixture.trace") &&
        git diff --quiet -- "$fixture.results"; then
        echo "the same events and results as the committed fixture"
    fi
    git diff --stat -- "$fixture.results"
fi
