# SPDX-License-Identifier: MIT
# Sales through zelm.Till on the emulated register: what is done is on the
# tape and in the drawer once; what is refused leaves nothing and names its
# field, whether the package or the library turned it down.
import ctypes
from dataclasses import replace
from decimal import Decimal

import pytest

import zelm
from zelm import driver

from conftest import CASHIER


def drawer() -> Decimal:
    """The cash in the register's drawer, through the driver's own call."""
    cash = ctypes.c_double()
    assert driver.ZELM_getCash(ctypes.byref(cash)) == 0
    return Decimal(round(cash.value * 100)).scaleb(-2)


def sale(*lines: zelm.Line, cash=None, **kw) -> zelm.Sale:
    lines = lines or (zelm.Line("Хлеб", 4599), zelm.Line("Молоко", 8900))
    s = zelm.Sale(CASHIER, "Бакалея", list(lines), zelm.Payment(), **kw)
    return replace(s, payment=zelm.Payment(cash=s.total() if cash is None else cash))


def test_a_whole_sale_is_printed_once_with_the_total_the_package_works_out(till, emulator):
    lines = [
        zelm.Line("Хлеб ржаной", Decimal("45.99"), Decimal("2")),
        zelm.Line("Сыр", 89900, 350, percent=-10),           # 314.65 less 10 %: 283.19
        zelm.Line("Гвозди", Decimal("1.00"), Decimal("0.005")),  # half a kopeck: 0.01
    ]
    s = zelm.Sale(CASHIER, "Бакалея", lines, zelm.Payment(cash=Decimal("4000")), id="py-sale-1")
    before = drawer()

    till.sell(s)

    [receipt] = emulator.receipts()
    assert receipt.completed
    assert receipt.names == ["Хлеб ржаной", "Сыр", "Гвозди"]
    assert receipt.total == zelm.roubles(s.total()) == Decimal("375.18")
    assert "ОТДЕЛ 1 Бакалея" in receipt.lines and "КАССИР Иванова" in receipt.lines
    assert drawer() - before == receipt.total
    info = till.sale_info()
    assert (info.state, info.id) == (zelm.SaleState.CLOSED, "py-sale-1")


def test_a_sale_step_by_step_reads_the_registers_subtotal(till, emulator):
    till.open_sale(CASHIER, "Отдел 1", id="py-steps")
    till.add(zelm.Line("Чай", Decimal("120.50"), 3000))
    till.add(zelm.Line("Тара", 500, kind=zelm.LineKind.RETURN))
    assert till.subtotal() == 36150 - 500
    info = till.sale_info()
    assert (info.state, info.lines, info.subtotal) == (zelm.SaleState.OPEN, 2, 35650)
    assert till.status().document_open

    till.pay(zelm.Payment(cashless=Decimal("356.50"), bill_number="Карта 0042"))

    [receipt] = emulator.receipts()
    assert receipt.completed and receipt.total == Decimal("356.50")
    assert "Карта 0042" in " ".join(receipt.lines)
    assert till.sale_info().state == zelm.SaleState.CLOSED
    assert not till.status().document_open


def test_an_annulled_sale_leaves_nothing_in_the_drawer(till, emulator):
    before = drawer()
    till.open_sale(CASHIER, "Отдел 1")
    till.add(zelm.Line("Кефир", 7000))
    till.annul()
    [receipt] = emulator.receipts()
    assert receipt.annulled and not receipt.completed
    assert drawer() == before
    assert till.sale_info().state == zelm.SaleState.ANNULLED


def test_a_line_the_register_refuses_annuls_the_whole_sale(till, emulator):
    # Operation 7 was never written: the register refuses the second line.
    s = sale(zelm.Line("Хлеб", 4599), zelm.Line("Соль", 1500, operation=7))
    with pytest.raises(zelm.Refused) as refused:
        till.sell(s)
    e = refused.value
    assert (e.code, e.name, e.message) == (161, "ADDRESS_ERROR", "Ошибка адреса в параметре команды")
    assert not [r for r in emulator.receipts() if r.completed]
    assert not till.status().document_open
    # And the till sells the next one.
    till.sell(sale())
    assert [r.completed for r in emulator.receipts()] == [False, True]


# Input that cannot go to the register, refused before anything is sent:
# by the library (its field names) or by this package (the same names).
# (what, how the good sale is spoiled, code, name, field)
BAD_SALES = {
    "an empty goods name": (lambda s: _line(s, 1, name=""), 245, "MISSING_TEXT", "lines[1].name"),
    "a name longer than its field": (lambda s: _line(s, 0, name="Ж" * 31), 244, "BAD_TEXT_LENGTH", "lines[0].name"),
    "a character the register has not": (lambda s: _line(s, 0, name="Кофе €"), 137, "INVALID_CHARACTER",
                                         "lines[0].name"),
    "a NUL inside a name": (lambda s: _line(s, 1, name="Молоко\0 3.2%"), 137, "INVALID_CHARACTER", "lines[1].name"),
    "a percent beyond 127": (lambda s: _line(s, 0, percent=128), 243, "BAD_PARAMETER", "lines[0].percent"),
    "a fraction of a kopeck": (lambda s: _line(s, 1, price=Decimal("89.005")), 243, "BAD_PARAMETER",
                               "lines[1].price"),
    "a fraction of a thousandth": (lambda s: _line(s, 0, quantity=Decimal("0.0005")), 243, "BAD_PARAMETER",
                                   "lines[0].quantity"),
    # 2**64 + 4599 would be 45.99 in a C long long: refused, not wrapped.
    "a price beyond 64 bits": (lambda s: _line(s, 0, price=2 ** 64 + 4599), 243, "BAD_PARAMETER", "lines[0].price"),
    "a cashier's code beyond a byte": (lambda s: replace(s, cashier=replace(CASHIER, code=257)), 243,
                                       "BAD_PARAMETER", "cashier.code"),
    "an empty section": (lambda s: replace(s, section=""), 245, "MISSING_TEXT", "section"),
    "payments short of the total": (lambda s: replace(s, payment=zelm.Payment(cash=s.total() - 1)), 131,
                                    "PAYMENT_MISMATCH", "payment"),
    "a bill number without cashless money": (
        lambda s: replace(s, payment=replace(s.payment, bill_number="Карта 1")), 243, "BAD_PARAMETER",
        "payment.bill_number"),
    "no lines": (lambda s: replace(s, lines=[]), 243, "BAD_PARAMETER", "lines"),
}


def _line(s: zelm.Sale, i: int, **change) -> zelm.Sale:
    lines = list(s.lines)
    lines[i] = replace(lines[i], **change)
    return replace(s, lines=lines)


@pytest.mark.parametrize("spoil,code,name,field", BAD_SALES.values(), ids=BAD_SALES.keys())
def test_input_the_register_cannot_take_is_refused_naming_its_field(till, emulator, spoil, code, name, field):
    with pytest.raises(zelm.Refused) as refused:
        till.sell(spoil(sale()))
    e = refused.value
    assert (e.code, e.name, e.field) == (code, name, field), str(e)
    assert e.message and e.detail
    assert str(e).startswith(f"REFUSED {code} {name} ({field}): ")
    # Nothing reached the register, and the till is free for the next sale.
    assert emulator.tape_text() == ""
    assert till.sale_info().state == zelm.SaleState.NONE
    till.sell(sale())
    assert len(emulator.receipts()) == 1


@pytest.mark.parametrize("line", [
    zelm.Line("Хлеб", 45.99),                     # binary floating point
    zelm.Line("Хлеб", "45.99"),                   # a text: parse_money reads those
    zelm.Line("Хлеб", 4599, True),                # a bool is no quantity
    zelm.Line(b"\x95\xab\xa5\xa1", 4599),         # bytes in the register's code page
], ids=["float price", "str price", "bool quantity", "bytes name"])
def test_values_of_the_wrong_type_are_a_type_error_before_any_call(till, emulator, line):
    with pytest.raises(TypeError):
        till.add(line)
    assert emulator.tape_text() == ""


def test_step_by_step_input_is_named_as_the_one_line(till, emulator):
    till.open_sale(CASHIER, "Отдел 1")
    for bad, field in [(zelm.Line("", 100), "line.name"), (zelm.Line("Х", Decimal("0.001")), "line.price"),
                       (zelm.Line("Х", 100, operation=2 ** 32), "line.operation")]:
        with pytest.raises(zelm.Refused) as refused:
            till.add(bad)
        assert refused.value.field == field
    till.add(zelm.Line("Соль", 1500))
    with pytest.raises(zelm.Refused) as refused:
        till.pay(zelm.Payment(cash=-1))
    assert refused.value.field == "payment.cash"
    # The receipt stayed open with the one good line.
    assert till.subtotal() == 1500
    till.pay(zelm.Payment(cash=1500))
    [receipt] = emulator.receipts()
    assert receipt.names == ["Соль"] and receipt.total == Decimal("15.00")
