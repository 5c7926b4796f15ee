#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the README's pictures of the console again. Builds, starts the
# emulator as port 1 (a fiscalised register) and has the console connect on
# its first page and read the registration data; the window is then saved as
# it stands: docs/console.png on a virtual display (Debian's xvfb), and
# maximised on a netbook's screen and on a large one, docs/console-1024x600.png
# and docs/console-1920x1080.png, on the offscreen platform, whose screens
# are given by the files of tests/console/screens.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh xvfb xauth
bash scripts/build.sh
build=${ZELM_BUILD_DIR:-build}
build=$(cd "$build" && pwd)
docs="$PWD/docs"
screens="$PWD/tests/console/screens"
mkdir -p docs

work=$(mktemp -d)
line="$work/ttyZELM1"
"$build/emulator/zelm-emulator" --state fiscalised --link "$line" >/dev/null &
emulator=$!
trap 'kill $emulator 2>/dev/null; wait $emulator 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -e "$line" ] && break; sleep 0.05; done

cd "$build/console"
ZELM_COM1="$line" QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" ./zelmtest-snapshot "$docs/console.png"
for screen in 1024x600 1920x1080; do
    ZELM_COM1="$line" QT_QPA_PLATFORM="offscreen:configfile=$screens/$screen.json" \
        ./zelmtest-snapshot "$docs/console-$screen.png" --maximized
done
