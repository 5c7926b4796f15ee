#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the driver, the emulator and their tests with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-sanitize/ and runs that suite. Any
# report stops the test that made it, and so fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${ZELM_SANITIZE_BUILD_DIR:-build-sanitize}
# GCC's may-be-uninitialized analysis misfires inside libstdc++'s regex
# under AddressSanitizer's instrumentation; the warning stays on elsewhere.
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -Wno-maybe-uninitialized"
# -O1 with line tables only: the sanitizers' reports keep their files and
# lines, and the build takes a third of the time it takes at -O2 -g (the
# large tables of test cases are what the instrumentation slows most). The
# tests' own code is built at -O0, which halves its time again; the code
# they test keeps -O1.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DZELM_BUILD_CONSOLE=OFF -DZELM_BUILD_BENCHMARKS=OFF -DZELM_TEST_CODE_FLAGS="-O0;-g1" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" -j "$(nproc)"
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
cd "$build"
# The sweep of lost answers over a whole sale is mostly the driver's time-outs;
# its recovery runs here through the sweep of answers cut short.
# Twice as many tests as processors, as in scripts/test.sh: most of the
# time is spent waiting on the line.
ctest --output-on-failure -j "$((2 * $(nproc)))" -LE sweep
