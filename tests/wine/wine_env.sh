#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Wine of the tests: a prefix of their own under $ZELM_WINE_HOME (never
# the user's, whose COM1 is the machine's real /dev/ttyS0), no display, no
# debug output. Sourced by the other scripts; run with a command, it runs
# that command in this environment.
: "${ZELM_WINE_HOME:?ZELM_WINE_HOME names the folder of the tests prefix}"
mkdir -p "$ZELM_WINE_HOME"
export WINEPREFIX="$ZELM_WINE_HOME/prefix"
export HOME="$ZELM_WINE_HOME"
export WINEDEBUG=-all
# The prefix needs neither .NET nor a browser engine: do not offer them.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# The link the emulator places, to which the prefix's COM1 and COM12 lead.
export ZELM_WINE_LINK="$ZELM_WINE_HOME/ttyZELM"

if [ "${BASH_SOURCE[0]}" = "$0" ] && [ $# -gt 0 ]; then
    exec "$@"
fi
