# What the installation and package tests share: checks that stop the test
# with a message saying what was wrong. Sourced, not run.
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# What each consumer prints: the API version "ВЕРСИЯ 5.10" and the message
# of status 0, "Нет ошибок" (with its NUL, 11 bytes), in Windows-1251.
expected_output='ZELM_getAPIVersion 0 c2c5d0d1c8df20352e3130
ZELM_getErrorString 0 11 cde5f220eef8e8e1eeea'

step() { echo "== $*"; }
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

expect_file() { [ -f "$1" ] && [ ! -L "$1" ] || fail "no file $1"; }
expect_program() { [ -f "$1" ] && [ -x "$1" ] || fail "no program $1"; }
expect_same() {
    expect_file "$1"
    cmp -s "$1" "$2" || fail "$1 differs from $2"
}
# A symbolic link with exactly that target.
expect_link() {
    [ -L "$1" ] || fail "no symbolic link $1"
    [ "$(readlink "$1")" = "$2" ] || fail "$1 points to $(readlink "$1"), not $2"
}

# Runs a consumer and checks what it printed, that it names the library by
# its SONAME, and that the loader took the library from the folder given.
# The loader's account goes into the caller's $work folder.
run_consumer() {
    local program=$1 folder=$2 output debug="$work/loader.txt"
    readelf -d "$program" | grep -q 'NEEDED.*\[libzelm\.so\.5\]' ||
        fail "$program does not name libzelm.so.5 among its libraries"
    output=$(LD_DEBUG=libs "$program" 2>"$debug") || { cat "$debug"; fail "$program failed"; }
    if ! grep -qF "find library=libzelm.so.5 " "$debug" ||
        ! grep -qF "calling init: $folder/libzelm.so.5" "$debug"; then
        grep -F libzelm "$debug" || true
        fail "$program did not load libzelm.so.5 from $folder"
    fi
    if [ "$output" != "$expected_output" ]; then
        printf 'expected:\n%s\ngot:\n%s\n' "$expected_output" "$output"
        fail "$program printed something else"
    fi
    echo "$(basename "$program"): as expected, with $folder/libzelm.so.5"
}
