#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The main job: installs what is missing, builds, starts the register
# emulator on a pseudo-terminal as port 1 (a fiscalised register, its paper
# tape in build/tape.txt) and opens the test console on it. Closing the
# console stops the emulator.
#
#   bash scripts/run.sh              the console (needs a display)
#   xvfb-run -a bash scripts/run.sh  the console on a virtual display
#   bash scripts/run.sh --terminal   a first session with the driver, in
#                                    the terminal, on the same emulator
set -euo pipefail
cd "$(dirname "$0")/.."

mode=console
case "${1:-}" in
    "") ;;
    --terminal) mode=terminal ;;
    *) echo "usage: bash scripts/run.sh [--terminal]" >&2; exit 2 ;;
esac

# Said before anything is installed or built: without a display the console
# cannot open its window, and Qt's own message for that is no help.
if [ "$mode" = console ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    cat >&2 <<'MESSAGE'
There is no display here (neither DISPLAY nor WAYLAND_DISPLAY is set), so the
console's window cannot open. Either run it on a virtual display, from
Debian's package xvfb:

    apt-get install xvfb xauth
    xvfb-run -a bash scripts/run.sh

or try the driver from the terminal instead, on the same emulated register:

    bash scripts/run.sh --terminal
MESSAGE
    exit 1
fi

bash scripts/install-deps.sh
bash scripts/build.sh
build=${ZELM_BUILD_DIR:-build}
build=$(cd "$build" && pwd)

line="$build/ttyZELM1"
tape="$build/tape.txt"
"$build/emulator/zelm-emulator" --state fiscalised --link "$line" --tape "$tape" &
emulator=$!
trap 'kill $emulator 2>/dev/null; wait $emulator 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -e "$line" ] && break; sleep 0.05; done
if [ ! -e "$line" ]; then
    echo "The emulator did not come up on $line" >&2
    exit 1
fi

echo "Port 1 is $line; the register's paper tape is written to $tape"
if [ "$mode" = terminal ]; then
    ZELM_COM1="$line" "$build/examples/first_session" 1
else
    echo "Connect on the page \"connect\" with port 1; closing the console stops the emulator."
    # From its own folder: the library and ZELMEGH.H are read from there.
    cd "$build/console"
    ZELM_COM1="$line" ./ZELMTest
fi
