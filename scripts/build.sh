#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures and builds everything into build/ (or $ZELM_BUILD_DIR). Any
# arguments go to CMake's configuration (-DNAME=VALUE).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZELM_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
