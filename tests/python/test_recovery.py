# SPDX-License-Identifier: MIT
# A sale whose outcome could not be learnt raises zelm.Unknown, blocks the
# next sale, and is settled by Till.resume() once the register answers: on
# the tape and in the drawer once, or not at all.
import ctypes
from decimal import Decimal

import pytest

import zelm
from zelm import driver

from conftest import ADMIN_PASSWORD, CASHIER, Emulator

FIRST, SECOND = zelm.Line("Первый", 1000), zelm.Line("Второй", Decimal("20.00"))


def drawer() -> int:
    cash = ctypes.c_double()
    assert driver.ZELM_getCash(ctypes.byref(cash)) == 0
    return round(cash.value * 100)


@pytest.mark.parametrize("choice", [zelm.ResumeChoice.CONTINUE, zelm.ResumeChoice.ANNUL], ids=["continue", "annul"])
def test_a_line_the_register_went_silent_on_is_settled_once_it_answers(till, emulator, choice):
    till.open_sale(CASHIER, "Отдел 1", id="silent")
    till.add(FIRST)
    cash_before = drawer()

    # The register freezes, holding its open receipt, for longer than the
    # driver and the till wait.
    emulator.pause()
    try:
        with pytest.raises(zelm.Unknown) as unknown:
            till.add(SECOND)
    finally:
        emulator.carry_on()
    e = unknown.value
    assert (e.code, e.name) == (250, "LINK_DEAD")
    assert e.pending == "goods line 2"
    assert str(e).endswith("; pending: goods line 2")

    assert till.sale_info().state == zelm.SaleState.UNSETTLED
    for blocked in (lambda: till.open_sale(CASHIER, "Отдел 1"), lambda: till.add(SECOND), till.subtotal):
        with pytest.raises(zelm.Refused) as refused:
            blocked()
        assert refused.value.code == 148

    info = till.resume(choice)

    if choice == zelm.ResumeChoice.ANNUL:
        assert info.state == zelm.SaleState.ANNULLED
        assert not [r for r in emulator.receipts() if r.completed]
        assert drawer() == cash_before
        return
    # Left open with the lines the register took: the second, or not.
    assert (info.state, info.id) == (zelm.SaleState.OPEN, "silent")
    taken = [FIRST, SECOND][:info.lines]
    assert info.lines in (1, 2) and info.subtotal == sum(l.amount() for l in taken)
    assert till.subtotal() == info.subtotal
    till.pay(zelm.Payment(cash=info.subtotal))
    [receipt] = emulator.receipts()
    assert receipt.completed and receipt.names == [l.name for l in taken]
    assert zelm.kopecks(receipt.total) == info.subtotal == drawer() - cash_before


def test_a_whole_sale_whose_register_died_is_sold_once_on_the_next_by_the_next_till(tmp_path, emulator):
    state = tmp_path / "till.state"
    sale = zelm.Sale(CASHIER, "Бакалея", [FIRST, SECOND], zelm.Payment(cash=5000), id="orphan")
    with zelm.Till(device=emulator.device, state_file=state) as till:
        till.login(ADMIN_PASSWORD, CASHIER)
        emulator.kill()
        with pytest.raises(zelm.Unknown) as unknown:
            till.sell(sale)
        assert unknown.value.pending
        # Nobody answers: settling it stays unknown, and can be tried later.
        with pytest.raises(zelm.Unknown):
            till.resume()
        assert till.sale_info().state == zelm.SaleState.UNSETTLED

    # Another register on the line, empty; another till, from the state file.
    fresh = Emulator(tmp_path, "fresh")
    fresh.link = emulator.link
    fresh.start()
    try:
        with zelm.Till(device=fresh.device, state_file=state) as till:
            info = till.sale_info()
            assert (info.state, info.id) == (zelm.SaleState.UNSETTLED, "orphan")
            with pytest.raises(zelm.Refused) as refused:
                till.sell(sale)
            assert refused.value.code == 148
            till.login(ADMIN_PASSWORD, CASHIER)
            assert till.resume().state == zelm.SaleState.CLOSED
            till.sell(zelm.Sale(CASHIER, "Бакалея", [zelm.Line("Следующий", 100)], zelm.Payment(cash=100)))
        completed = [r.names for r in fresh.receipts() if r.completed]
        assert completed == [["Первый", "Второй"], ["Следующий"]]
        assert not [r for r in emulator.receipts() if r.completed]
    finally:
        fresh.stop()

    # Settled: a till opened on the state file now finds nothing to resume.
    fresh.start()
    try:
        with zelm.Till(device=fresh.device, state_file=state) as till:
            assert till.sale_info().state == zelm.SaleState.NONE
            assert till.resume().state == zelm.SaleState.NONE
    finally:
        fresh.stop()
