#!/usr/bin/env bash
# Pictures of the console maximised on a netbook's screen (1024 x 600) and on
# a large one (1920 x 1080), connected to an emulated register after reading
# its registration data: docs/console-1024x600.png and
# docs/console-1920x1080.png. The screens are the offscreen platform's, so
# no display is needed; an installed font gives the texts their shapes.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZELM_BUILD_DIR:-build}
ninja -C "$build" ZELMTest zelm zelm-emulator zelmtest-snapshot >/dev/null
build=$(cd "$build" && pwd)
screens="$PWD/tests/console/screens"
out="$PWD/docs"
mkdir -p "$out"

work=$(mktemp -d)
line="$work/ttyZELM1"
"$build/emulator/zelm-emulator" --state fiscalised --link "$line" >/dev/null &
emulator=$!
trap 'kill $emulator 2>/dev/null; wait $emulator 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -e "$line" ] && break; sleep 0.05; done

cd "$build/console"
for screen in 1024x600 1920x1080; do
    ZELM_COM1="$line" QT_QPA_PLATFORM="offscreen:configfile=$screens/$screen.json" \
        ./zelmtest-snapshot "$out/console-$screen.png" --maximized
done
