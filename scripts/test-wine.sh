#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds ZELM.DLL for 32-bit and 64-bit Windows with MinGW-w64 and runs the
# driver's Windows tests under Wine, against the emulator of the Linux build
# (which it builds when missing). Installs what is missing first, Wine's
# 32-bit half included.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if ! dpkg --print-foreign-architectures | grep -qx i386; then
    sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" dpkg --add-architecture i386
    "${sudo[@]}" apt-get update -q
fi
bash scripts/install-deps.sh mingw-w64 g++-mingw-w64-i686 g++-mingw-w64-x86-64 googletest \
    wine wine64 wine32:i386

# The emulator runs on Linux: take the Linux build's, or build just it.
host=${ZELM_BUILD_DIR:-build}
if [ ! -x "$host/emulator/zelm-emulator" ]; then
    host=build-host
    cmake -S . -B "$host" -G Ninja -DZELM_BUILD_CONSOLE=OFF -DZELM_BUILD_TESTS=OFF \
        -DZELM_BUILD_BENCHMARKS=OFF >/dev/null
    cmake --build "$host" --target zelm-emulator
fi
emulator=$root/$host/emulator/zelm-emulator

for arch in i686 x86_64; do
    build=build-windows-$arch
    echo "== ZELM.DLL for $arch"
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-$arch.cmake" \
        -DZELM_HOST_EMULATOR="$emulator" >/dev/null
    cmake --build "$build" -j "$(nproc)"
    # One at a time: the scenarios share the prefix's COM1, and Wine's
    # timing has a tail when the cores are busy.
    ctest --test-dir "$build" --output-on-failure -j 1
done
