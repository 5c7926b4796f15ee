#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs, from Debian's packages, whatever of the build's needs is missing.
# Runs as root (or through sudo when it is there).
set -euo pipefail

# The build's own needs (nlohmann-json for the till's state file, dpkg-dev for the Debian packages' dependencies,
# groff-base for checking the manual pages; cpp-httplib, SQLite and libsystemd for the service, Python and
# pytest for its tests over HTTP), then whatever the caller names
# (e.g. the fuzzers' clang).
packages=(g++ cmake ninja-build pkg-config libgtest-dev libbenchmark-dev qt6-base-dev nlohmann-json3-dev dpkg-dev groff-base
    libcpp-httplib-dev libsqlite3-dev libsystemd-dev python3 python3-pytest python3-setuptools python3-pip python3-venv
    libudev-dev libcli11-dev # zelm: libudev lists the serial devices, CLI11 parses its command line
    # Headless Chromium for the status page's test: it loads the page and reads its console over the DevTools pipe.
    chromium
    # systemd-analyze, systemd-sysusers and systemd-tmpfiles, and strace: the service's package checked against its unit.
    systemd strace
    # Debian's checks of the packages (tests/install/check_lintian.sh).
    lintian
    "$@")

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
