#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer harnesses with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) into build-fuzz/, replays the regression
# cases kept in tests/fuzz/regressions/, then fuzzes each harness for the
# given number of seconds (default 60). A crash leaves its input in
# build-fuzz/artifacts/; once fixed, copy it into the harness's regressions
# folder so that it is replayed on every run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
bash scripts/install-deps.sh clang libclang-rt-14-dev
build=${ZELM_FUZZ_BUILD_DIR:-build-fuzz}
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZELM_BUILD_FUZZERS=ON -DZELM_BUILD_CONSOLE=OFF -DZELM_BUILD_BENCHMARKS=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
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
    corpus="$build/corpus/$harness"
    mkdir -p "$corpus"
    echo "== $harness: fuzzing for $seconds s"
    log="$build/$harness.log"
    "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$harness-" "$corpus" >"$log" 2>&1 || true
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|Done|==[0-9]+==ERROR|SUMMARY)' "$log" || true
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
