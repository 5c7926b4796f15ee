# SPDX-License-Identifier: MIT
# What the installation and package tests share: checks that stop the test
# with a message saying what was wrong. Sourced, not run.
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# What each consumer prints: the API version "ВЕРСИЯ 5.10" and the message
# of status 0, "Нет ошибок" (with its NUL, 11 bytes), in Windows-1251.
expected_output='ZELM_getAPIVersion 0 c2c5d0d1c8df20352e3130
ZELM_getErrorString 0 11 cde5f220eef8e8e1eeea'

# What each till consumer prints: the driver's API version (through the
# till library's flags, which bring the driver's), then the outcome of each
# call of one sale on a register where nobody was at work.
expected_till_output='driver c2c5d0d1c8df20352e3130
zelm_till_open DONE 0 OK
zelm_till_login DONE 0 OK
zelm_till_sell DONE 0 OK
sale till-consumer closed'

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

# The Debian packages' control fields and files.
# field PACKAGE NAME: the control field's value.
field() { dpkg-deb -f "$1" "$2"; }
# The package's files and links, without folders, as "path" or "path -> target".
files() { dpkg-deb -c "$1" | grep -v '^d' | sed 's/^\([^ ]* *\)\{5\}//' | sort; }
expect_field() {
    local value
    value=$(field "$1" "$2")
    [ "$value" = "$3" ] || fail "$(basename "$1"): $2 is '$value', not '$3'"
}
# Depends must hold an entry matching each pattern given ("libc6 (>= *)":
# a version found by dpkg-shlibdeps).
expect_depends() {
    local deb=$1 depends
    shift
    depends=", $(field "$deb" Depends),"
    for entry in "$@"; do
        # shellcheck disable=SC2254 # the entry is a pattern
        case "$depends" in
        *", "$entry","*) ;;
        *) fail "$(basename "$deb"): Depends '$depends' has no '$entry'" ;;
        esac
    done
}
# The package holds exactly these files. The CMake package's files for the
# build's configuration (zelmTargets-relwithdebinfo.cmake and the till's)
# are left out here.
expect_files() {
    local deb=$1 expected held
    shift
    expected=$(printf '%s\n' "$@" | sort)
    held=$(files "$deb" | grep -v '^\./usr/lib/cmake/zelm/zelm\(till\)\?Targets-[a-z]*\.cmake$' || true)
    if [ "$held" != "$expected" ]; then
        diff <(echo "$expected") <(echo "$held") || true
        fail "$(basename "$deb") holds other files than expected (< expected, > held)"
    fi
}

# The compressed files of the packages give the same bytes in every build:
# no name and no time in the gzip header (gzip -n), maximum compression.
expect_reproducible_gzip() {
    local file=$1 header
    header=$(od -An -tx1 -N10 "$file" | tr -d ' \n')
    # Magic, deflate, no flags (FNAME would say a name follows), MTIME 0,
    # XFL 2 (the slowest compression, -9), any operating system.
    [[ $header == 1f8b08000000000002?? ]] || fail "$file's gzip header is $header: not made with gzip -9n"
    gzip -t "$file" || fail "$file is not whole"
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

# The emulated register that the till consumers sell on, one fresh for each;
# the caller's EXIT trap calls stop_emulator.
emulator_pid=
start_emulator() {
    local emulator=$1
    stop_emulator
    rm -f "$work/line" "$work/tape.txt"
    "$emulator" --link "$work/line" --tape "$work/tape.txt" >"$work/emulator.log" 2>&1 &
    emulator_pid=$!
    for _ in $(seq 200); do
        [ -e "$work/line" ] && return
        sleep 0.05
    done
    cat "$work/emulator.log"
    fail "the emulator did not come up"
}
stop_emulator() {
    if [ -n "$emulator_pid" ]; then
        kill "$emulator_pid" 2>/dev/null || true
        wait "$emulator_pid" 2>/dev/null || true
        emulator_pid=
    fi
}

# Runs a till consumer on a fresh emulated register (port 9, through
# ZELM_COM9) and checks what it printed, that it names the till library by
# its SONAME, that the loader took both libraries from the folder given,
# and that the register printed the sale, once.
run_till_consumer() {
    local program=$1 folder=$2 emulator=$3 output debug="$work/loader.txt" library count
    readelf -d "$program" | grep -q 'NEEDED.*\[libzelmtill\.so\.1\]' ||
        fail "$program does not name libzelmtill.so.1 among its libraries"
    start_emulator "$emulator"
    output=$(ZELM_COM9="$work/line" LD_DEBUG=libs "$program" 9 2>"$debug") ||
        { echo "$output"; fail "$program failed"; }
    stop_emulator
    for library in libzelmtill.so.1 libzelm.so.5; do
        if ! grep -qF "calling init: $folder/$library" "$debug"; then
            grep -F libzelm "$debug" || true
            fail "$program did not load $library from $folder"
        fi
    done
    if [ "$output" != "$expected_till_output" ]; then
        printf 'expected:\n%s\ngot:\n%s\n' "$expected_till_output" "$output"
        fail "$program printed something else"
    fi
    # 1.500 of it at 74.50: the register's amount is the till's.
    for line in "Кефир 2,5%" "  1.5 x 74.50                    =111.75" "ИТОГ                              111.75"; do
        count=$(grep -cxF -- "$line" "$work/tape.txt" || true)
        [ "$count" = 1 ] || { cat "$work/tape.txt"; fail "'$line' is on the register's tape $count times, not once"; }
    done
    echo "$(basename "$program"): sold, with $folder/libzelmtill.so.1 and $folder/libzelm.so.5"
}
