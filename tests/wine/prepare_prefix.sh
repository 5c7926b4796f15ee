#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the tests' Wine prefix and maps its serial ports: COM1 and COM12 to
# the emulator's link, COM7 to a plain file. Wine reads the mapping from the registry when
# wineserver starts. (A port mapped to a device that does not exist still
# opens under Wine, and only its reads and writes fail; a port with no
# mapping and no /dev/ttyS of its number is refused, as on Windows.)
set -euo pipefail
source "$(dirname "$0")/wine_env.sh"
wineboot --init >/dev/null 2>&1 || true
map_port() {
    wine reg add 'HKLM\Software\Wine\Ports' /v "$1" /d "$2" /f >/dev/null
}
map_port COM1 "$ZELM_WINE_LINK"
map_port COM12 "$ZELM_WINE_LINK"
# COM7 opens, but on a plain file, which takes no line settings.
printf 'not a line\n' >"$ZELM_WINE_HOME/not-a-line"
map_port COM7 "$ZELM_WINE_HOME/not-a-line"
wineserver -k || true
wineserver -w || true
echo "Wine prefix ready: $WINEPREFIX ($(wine --version))"
