#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Formats C and C++ files with clang-format and the repository's
# .clang-format: the files named, or every C and C++ file git knows of.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || bash scripts/install-deps.sh clang-format
if [ $# -gt 0 ]; then
    clang-format -i "$@"
else
    git ls-files -z '*.c' '*.cpp' '*.h' '*.hpp' '*.H' | xargs -0 clang-format -i
fi
