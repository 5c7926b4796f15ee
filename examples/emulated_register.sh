# SPDX-License-Identifier: MIT
# What the runners of the examples share, sourced by them: a scratch folder
# removed on exit, an emulated register started afresh on $work/tty with its
# paper tape in $work/tape.txt, and checks of the tape and of what an
# example printed. $emulator names the emulator's program.

work=$(mktemp -d)
emulator_pid=
stop_emulator() {
    if [ -n "$emulator_pid" ]; then
        kill "$emulator_pid" 2>/dev/null || true
        wait "$emulator_pid" 2>/dev/null || true
        emulator_pid=
    fi
}
trap 'stop_emulator; rm -rf "$work"' EXIT

step() { echo "== $*"; }
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# A fresh register on $work/tty, its tape in $work/tape.txt; options are
# the emulator's.
start_emulator() {
    stop_emulator
    rm -f "$work/tty" "$work/tape.txt"
    "$emulator" --link "$work/tty" --tape "$work/tape.txt" "$@" >"$work/emulator.log" 2>&1 &
    emulator_pid=$!
    for _ in $(seq 200); do
        [ -e "$work/tty" ] && return
        sleep 0.05
    done
    cat "$work/emulator.log"
    fail "the emulator did not come up"
}

# How many lines of the tape hold the text (none when there is no tape).
on_tape() { grep -cF -- "$1" "$work/tape.txt" 2>/dev/null || true; }
expect_on_tape() {
    local text=$1 times=$2 found
    found=$(on_tape "$text")
    [ "$found" = "$times" ] || { cat "$work/tape.txt" 2>/dev/null; fail "'$text' is on the tape $found times, not $times"; }
}
expect_said() {
    grep -qxF -- "$2" "$1" || { cat "$1"; fail "$(basename "$1") does not say '$2'"; }
}
