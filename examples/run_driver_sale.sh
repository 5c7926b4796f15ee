#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the driver's sale example against the emulated register, as its
# comment tells a developer to, and checks what it printed and what the
# register's paper tape shows:
#   - a fiscalised register: the receipt printed whole, its lines rounded
#     by the register, paid and closed;
#   - cash short of the total: the register's refusal shown with the
#     driver's message, and the receipt annulled;
#   - a receipt another program left open (opened here with the tool
#     zelm): left alone, neither added to nor annulled;
#   - a register fresh from the factory, whose operation table holds no
#     sale: nothing opened;
#   - a port whose device is missing: the driver's message, nothing sent.
#
# usage: run_driver_sale.sh ZELM_EMULATOR DRIVER_SALE ZELM_TOOL
set -euo pipefail
emulator=$1 example=$2 tool=$3

. "$(dirname "$0")/emulated_register.sh"

expect_not_said() {
    ! grep -qF -- "$2" "$1" || { cat "$1"; fail "$(basename "$1") says '$2'"; }
}

# Runs the example with the given arguments, expecting the exit status;
# its output goes to $work/NAME.txt.
run() {
    local name=$1 expected=$2 status=0
    shift 2
    "$example" "$@" >"$work/$name.txt" 2>&1 || status=$?
    [ "$status" = "$expected" ] || { cat "$work/$name.txt"; fail "$name ended with status $status, not $expected"; }
}

step "a sale on a fiscalised register, on port 3"
start_emulator
ZELM_COM3="$work/tty" run sold 0 3
for call in ZELM_connect ZELM_login ZELM_printChequeHeader ZELM_getResult ZELM_closeCheque ZELM_disconnect; do
    expect_said "$work/sold.txt" "$call: 0"
done
[ "$(grep -cxF "ZELM_inputChequeBody: 0" "$work/sold.txt")" = 2 ] || { cat "$work/sold.txt"; fail "not two goods lines"; }
expect_said "$work/sold.txt" "operation 1 is a sale: Продажа"
# 45.50 x 2, and 899.00 x 0.350 less 10 %: 283.185, which the register
# rounds to 283.19.
expect_said "$work/sold.txt" "subtotal 374.19"
expect_said "$work/sold.txt" "paid 400.00, change 25.81"
for text in "КАССИР Петрова" "ОТДЕЛ 1 Бакалея" "Хлеб ржаной" "Сыр российский, вес" "СКИДКА -10%" "=91.00" \
    "=283.19"; do
    expect_on_tape "$text" 1
done
grep -qE '^ИТОГ +374\.19$' "$work/tape.txt" || { cat "$work/tape.txt"; fail "no total of 374.19 on the tape"; }
grep -qE '^НАЛИЧНЫМИ +400\.00$' "$work/tape.txt" || { cat "$work/tape.txt"; fail "no cash of 400.00 on the tape"; }
grep -qE '^СДАЧА +25\.81$' "$work/tape.txt" || { cat "$work/tape.txt"; fail "no change of 25.81 on the tape"; }
expect_on_tape "ЧЕК АННУЛИРОВАН" 0

step "cash short of the total: refused, the receipt annulled"
ZELM_COM3="$work/tty" run short 1 3 300
expect_said "$work/short.txt" "subtotal 374.19"
grep -qE '^ZELM_closeCheque: 131 .+' "$work/short.txt" || { cat "$work/short.txt"; fail "no refusal 131 with a message"; }
expect_said "$work/short.txt" "ZELM_cancellation: 0"
expect_said "$work/short.txt" "ZELM_disconnect: 0"
expect_not_said "$work/short.txt" "paid"
expect_on_tape "ЧЕК АННУЛИРОВАН" 1
# The first receipt's total alone: the second never reached its end.
expect_on_tape "ИТОГ" 1

step "a receipt another program left open: left alone"
start_emulator
"$tool" --device "$work/tty" call login admpassword=0000 password=1111 name=Other kode=2 changeDate=false mode=0 \
    >"$work/tool.txt" 2>&1 || { cat "$work/tool.txt"; fail "the tool could not log a cashier in"; }
"$tool" --device "$work/tty" call printChequeHeader driver=0 password=1111 section=Other kode=2 withTovCheck=false \
    >"$work/tool.txt" 2>&1 || { cat "$work/tool.txt"; fail "the tool could not open a receipt"; }
expect_on_tape "ОТДЕЛ 2 Other" 1
ZELM_COM3="$work/tty" run foreign 1 3
expect_said "$work/foreign.txt" "a document is open on the register already (status 1)"
expect_said "$work/foreign.txt" "ZELM_disconnect: 0"
expect_not_said "$work/foreign.txt" "ZELM_printChequeHeader"
expect_not_said "$work/foreign.txt" "ZELM_cancellation"
expect_on_tape "Хлеб ржаной" 0
expect_on_tape "ЧЕК АННУЛИРОВАН" 0

step "a register fresh from the factory: no operation is a sale"
start_emulator --state new
ZELM_COM3="$work/tty" run new 1 3
expect_said "$work/new.txt" "the register's operation table holds no sale (operSale)"
expect_said "$work/new.txt" "ZELM_disconnect: 0"
expect_not_said "$work/new.txt" "ZELM_login"
expect_not_said "$work/new.txt" "ZELM_printChequeHeader"
expect_on_tape "Бакалея" 0
stop_emulator

step "a port whose device is missing"
ZELM_COM5="$work/no-such-device" run missing 1 5
expect_said "$work/missing.txt" "ZELM_connect: 201 Отсутствует связь с ФР по данному COM-порту"
[ "$(wc -l <"$work/missing.txt")" = 1 ] || { cat "$work/missing.txt"; fail "more than the failed connect"; }
echo "PASSED"
