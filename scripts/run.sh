#!/usr/bin/env bash
# The main job: installs what is missing, builds, starts the register
# emulator on a pseudo-terminal, points port 1 at it and holds a first
# session with the register through the driver.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
build=${ZELM_BUILD_DIR:-build}

line="$PWD/$build/ttyZELM1"
"$build/emulator/zelm-emulator" --link "$line" &
emulator=$!
trap 'kill $emulator 2>/dev/null; wait $emulator 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -e "$line" ] && break; sleep 0.05; done

echo "Port 1 is $line"
ZELM_COM1="$line" "$build/examples/first_session" 1
