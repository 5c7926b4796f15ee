#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer harnesses with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) into build-fuzz/, replays the regression
# cases kept in tests/fuzz/regressions/, then fuzzes each harness for the
# given number of seconds (default 60). A crash leaves its input in
# build-fuzz/artifacts/; once fixed, copy it into the harness's regressions
# folder so that it is replayed on every run. A harness with a corpus kept
# in tests/fuzz/corpus/ starts from it, so that a short run goes on from
# where the last long one (scripts/fuzz-long.sh) ended; what it finds goes
# into build-fuzz/corpus/ only.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
source scripts/fuzz-common.sh
fuzz_configure
harnesses=(fuzz_driver_answers fuzz_emulator_requests fuzz_trace_reading fuzz_till_inputs)
# The console's harnesses exist only where Qt 6 is installed.
for harness in fuzz_console_ini fuzz_console_header; do
    if cmake --build "$build" --target help | grep -q "^$harness:"; then
        harnesses+=("$harness")
    else
        echo "== $harness: not built (no Qt 6)"
    fi
done
cmake --build "$build" -j "$(nproc)" --target "${harnesses[@]}"

# Absolute paths: a harness may work in a folder of its own.
build=$(cd "$build" && pwd)
mkdir -p "$build/artifacts"
for harness in "${harnesses[@]}"; do
    binary="$build/tests/fuzz/$harness"
    regressions="$PWD/tests/fuzz/regressions/$harness"
    if compgen -G "$regressions/*" >/dev/null; then
        echo "== $harness: replaying $(ls "$regressions" | wc -l) regression cases"
        "$binary" -runs=0 "$regressions"/* 2>&1 | tail -n 1
    fi
    # libFuzzer writes new inputs into the first folder only.
    corpus=("$build/corpus/$harness")
    mkdir -p "${corpus[0]}"
    kept=$(kept_corpus "$harness")
    [ -d "$kept" ] && corpus+=("$kept")
    echo "== $harness: fuzzing for $seconds s, from $(find "${corpus[@]}" -type f | wc -l) inputs"
    log="$build/$harness.log"
    "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$harness-" "${corpus[@]}" >"$log" 2>&1 || true
    grep -E '^(#[0-9]+[[:space:]]+(INITED|DONE)|stat::number_of_executed_units|stat::peak_rss_mb|Done|==[0-9]+==ERROR|SUMMARY)' \
        "$log" || true
    # A harness that never got to fuzzing has found nothing: say why.
    if ! grep -q '^Done [0-9]* runs' "$log"; then
        echo "$harness did not run to the end:"
        tail -n 20 "$log"
        exit 1
    fi
    if compgen -G "$build/artifacts/$harness-*" >/dev/null; then
        echo "$harness found a failing input:" "$build/artifacts/$harness-"*
        exit 1
    fi
done
