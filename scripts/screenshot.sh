#!/usr/bin/env bash
# Makes the README's picture of the console again: docs/console.png. Builds,
# starts the emulator as port 1 (a fiscalised register) and, on a virtual
# display (Debian's xvfb), has the console connect on its first page and
# read the registration data; the window is then saved as it stands.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh xvfb xauth
bash scripts/build.sh
build=${ZELM_BUILD_DIR:-build}
build=$(cd "$build" && pwd)
output="$PWD/docs/console.png"
mkdir -p docs

work=$(mktemp -d)
line="$work/ttyZELM1"
"$build/emulator/zelm-emulator" --state fiscalised --link "$line" >/dev/null &
emulator=$!
trap 'kill $emulator 2>/dev/null; wait $emulator 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -e "$line" ] && break; sleep 0.05; done

cd "$build/console"
ZELM_COM1="$line" QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" ./zelmtest-snapshot "$output"
