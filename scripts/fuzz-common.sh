# SPDX-License-Identifier: MIT
# Sourced by scripts/fuzz.sh and scripts/fuzz-long.sh: the clang build of
# the libFuzzer harnesses (AddressSanitizer and UndefinedBehaviorSanitizer
# on) in $build, build-fuzz/ unless ZELM_FUZZ_BUILD_DIR says otherwise, and
# where each harness keeps its inputs.
build=${ZELM_FUZZ_BUILD_DIR:-build-fuzz}

# Installs clang if need be and configures the build.
fuzz_configure() {
    bash scripts/install-deps.sh clang libclang-rt-14-dev
    local flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
    CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DZELM_BUILD_FUZZERS=ON -DZELM_BUILD_CONSOLE=OFF -DZELM_BUILD_BENCHMARKS=OFF \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
}

# The corpus kept in the repository: where a run starts from. Runs write
# what they find elsewhere; only scripts/fuzz-long.sh merges back into it.
kept_corpus() { echo "$PWD/tests/fuzz/corpus/$1"; }
