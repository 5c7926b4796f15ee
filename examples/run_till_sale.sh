#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the till examples against the emulated register, as their comments
# tell a till developer to, and checks what they printed and what the
# register's paper tape shows:
#   - the C example on a port (ZELM_COM<n>) of a register where nobody is at
#     work: refused with 148, the cashier logged in, sold;
#   - the C++ example on the device's path, with a state file: sold at once;
#   - the C example killed in the middle of its sale on a paced line, then
#     run again with the same state file: the sale is continued, not begun
#     again, and every line of it is printed once.
#
# usage: run_till_sale.sh ZELM_EMULATOR TILL_SALE_C TILL_SALE_CPP
set -euo pipefail
emulator=$1 example_c=$2 example_cpp=$3

. "$(dirname "$0")/emulated_register.sh"

# Runs an example; its output goes to $work/NAME.txt.
run() {
    local name=$1 status=0
    shift
    "$@" >"$work/$name.txt" 2>&1 || status=$?
    [ "$status" = 0 ] || { cat "$work/$name.txt"; fail "$name ended with status $status"; }
}

step "C, on port 7, nobody at work on the register"
start_emulator
ZELM_COM7="$work/tty" run c-port "$example_c" 7
expect_said "$work/c-port.txt" "zelm_till_sell: REFUSED"
expect_said "$work/c-port.txt" "  code    148 FORBIDDEN_COMMAND: Запрещенная команда"
expect_said "$work/c-port.txt" "zelm_till_login: DONE"
expect_said "$work/c-port.txt" "zelm_till_sell: DONE"
expect_said "$work/c-port.txt" "total 540.36"
expect_said "$work/c-port.txt" "change 59.64"
for name in "Хлеб бородинский" "Сыр российский, вес" "Молоко 3,2% 1 л" "КАССИР Петрова" "ОТДЕЛ 1 Бакалея"; do
    expect_on_tape "$name" 1
done
# The line the register priced matches the amount the till computed.
expect_on_tape "=170.81" 1
expect_on_tape "540.36" 1

step "C++, on the device's path, with a state file, the cashier at work"
run cpp-device "$example_cpp" "$work/tty" "$work/cpp.state"
expect_said "$work/cpp-device.txt" "sell: DONE"
grep -qxF "logIn: DONE" "$work/cpp-device.txt" && fail "the C++ example logged in a cashier already at work"
expect_said "$work/cpp-device.txt" "total 525.93"
for name in "Чай чёрный, 100 г" "Яблоки, вес" "Сахар 1 кг"; do
    expect_on_tape "$name" 1
done
expect_on_tape "=187.38" 1
expect_on_tape "ИТОГ" 2
[ ! -s "$work/cpp.state" ] || fail "the state file still holds a record after the sale was settled"

step "C, killed in the middle of its sale, then run again"
# On a paced line the sale takes about a second; the first run is killed
# when its first goods line is printed. A machine too slow to catch it
# there gets another try.
for attempt in 1 2 3; do
    start_emulator --pace
    rm -f "$work/c.state"
    ZELM_COM7="$work/tty" "$example_c" 7 "$work/c.state" >"$work/c-killed.txt" 2>&1 &
    example_pid=$!
    for _ in $(seq 1000); do
        [ "$(on_tape "Хлеб бородинский")" = 0 ] || break
        sleep 0.01
    done
    kill -KILL "$example_pid" 2>/dev/null || true
    status=0
    # (The shell's own notice of the kill is not wanted.)
    { wait "$example_pid"; } 2>/dev/null || status=$?
    [ "$status" = 137 ] && break
    echo "the first run ended by itself (status $status), before it could be killed"
    [ "$attempt" = 3 ] && fail "the sale could not be caught in the middle in 3 tries"
done
[ "$(on_tape "ИТОГ")" = 0 ] || fail "the killed sale was closed already"
ZELM_COM7="$work/tty" run c-resumed "$example_c" 7 "$work/c.state"
grep -qE '^Sale "sale-[0-9]+" was left unsettled by the last run; continuing it\.$' "$work/c-resumed.txt" ||
    { cat "$work/c-resumed.txt"; fail "the second run did not find the sale left unsettled"; }
expect_said "$work/c-resumed.txt" "zelm_till_resume: DONE"
grep -qE '^sale "sale-[0-9]+": closed$' "$work/c-resumed.txt" ||
    { cat "$work/c-resumed.txt"; fail "the sale left unsettled did not end closed"; }
expect_said "$work/c-resumed.txt" "zelm_till_sell: DONE"
# The sale continued, and the next one: each line twice, never three times.
for name in "Хлеб бородинский" "Сыр российский, вес" "Молоко 3,2% 1 л"; do
    expect_on_tape "$name" 2
done
expect_on_tape "ИТОГ" 2
echo "PASSED"
