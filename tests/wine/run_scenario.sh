#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# run_scenario.sh "EMULATOR OPTIONS" PROGRAM [ARGS...]
# Starts the emulator with the options on a pseudo-terminal behind the
# prefix's COM1, runs PROGRAM under Wine, stops the emulator, and passes on
# PROGRAM's exit status.
set -euo pipefail
source "$(dirname "$0")/wine_env.sh"
options=$1
shift

rm -f "$ZELM_WINE_LINK"
emulator=
stop_emulator() {
    [ -n "$emulator" ] || return 0
    kill "$emulator" 2>/dev/null || true
    wait "$emulator" 2>/dev/null || true
}
trap stop_emulator EXIT

# shellcheck disable=SC2086  # the options are words to split
"$ZELM_HOST_EMULATOR" --link "$ZELM_WINE_LINK" $options >"$ZELM_WINE_HOME/emulator.log" 2>&1 &
emulator=$!
for _ in $(seq 100); do
    [ -L "$ZELM_WINE_LINK" ] && break
    kill -0 "$emulator" 2>/dev/null || { cat "$ZELM_WINE_HOME/emulator.log"; exit 1; }
    sleep 0.1
done
[ -L "$ZELM_WINE_LINK" ] || { echo "the emulator placed no link"; exit 1; }

# Wine's launcher now and then fails to start a program on a loaded machine
# ("Application could not be started"): the program never ran, so it is
# started once more. A program that ran and failed is not run again.
for attempt in 1 2; do
    status=0
    wine "$@" 2>"$ZELM_WINE_HOME/launch.log" || status=$?
    cat "$ZELM_WINE_HOME/launch.log" >&2
    grep -q 'could not be started' "$ZELM_WINE_HOME/launch.log" 2>/dev/null || break
    echo "run_scenario: Wine could not start $1 (attempt $attempt)" >&2
    wineserver -w 2>/dev/null || true
done
exit $status
