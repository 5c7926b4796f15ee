# SPDX-License-Identifier: MIT
# Money and quantities: Decimal and int converted exactly, never through a
# float; rounding and reading typed amounts as the library does them.
from decimal import Decimal

import pytest

import zelm

# (value, kopecks)
EXACT_MONEY = {
    "int kopecks": (4599, 4599),
    "Decimal roubles": (Decimal("45.99"), 4599),
    "one place": (Decimal("45.9"), 4590),
    "trailing zeros": (Decimal("45.9900"), 4599),
    "an exponent": (Decimal("1E2"), 10000),
    "below zero": (Decimal("-0.01"), -1),
    "negative zero": (Decimal("-0"), 0),
    "the register's largest": (Decimal("99999999.99"), 9999999999),
    # 28 significant digits is where the default Decimal context rounds:
    # the conversion may not go through it.
    "beyond the context's precision": (Decimal("12345678901234567.89"), 1234567890123456789),
}


@pytest.mark.parametrize("value,expected", EXACT_MONEY.values(), ids=EXACT_MONEY.keys())
def test_money_is_converted_to_kopecks_exactly(value, expected):
    assert zelm.kopecks(value) == expected
    assert type(zelm.kopecks(value)) is int


# (value, the refusal's detail says)
REFUSED_MONEY = {
    "a thousandth of a rouble": (Decimal("0.001"), "more than 2 decimal places"),
    "half a kopeck": (Decimal("45.995"), "more than 2 decimal places"),
    "a fraction behind zeros": (Decimal("1.0000001"), "more than 2 decimal places"),
    "not a number": (Decimal("NaN"), "not a number"),
    "infinite": (Decimal("-Infinity"), "not a number"),
    "a huge exponent": (Decimal("1E999999"), "out of range"),
    "beyond 64 bits": (2 ** 63, "out of range"),
    "below 64 bits": (Decimal(-(2 ** 63) - 1).scaleb(-2), "out of range"),
}


@pytest.mark.parametrize("value,why", REFUSED_MONEY.values(), ids=REFUSED_MONEY.keys())
def test_money_that_is_not_whole_kopecks_is_refused_naming_the_field(value, why):
    with pytest.raises(zelm.Refused) as refused:
        zelm.kopecks(value, "payment.cash")
    e = refused.value
    assert (e.code, e.name, e.field) == (243, "BAD_PARAMETER", "payment.cash")
    assert why in e.detail


@pytest.mark.parametrize("value", [45.99, 0.0, "45.99", True, None], ids=repr)
def test_money_of_another_type_is_a_type_error(value):
    with pytest.raises(TypeError):
        zelm.kopecks(value)


@pytest.mark.parametrize("value,expected", [
    (1500, 1500), (Decimal("1.5"), 1500), (Decimal("0.001"), 1), (Decimal("99999.999"), 99999999), (Decimal("2"), 2000),
])
def test_quantities_are_converted_to_thousandths_exactly(value, expected):
    assert zelm.thousandths(value) == expected


def test_a_fraction_of_a_thousandth_is_refused():
    with pytest.raises(zelm.Refused) as refused:
        zelm.thousandths(Decimal("1.0005"), "lines[3].quantity")
    assert refused.value.field == "lines[3].quantity"
    with pytest.raises(TypeError):
        zelm.thousandths(1.5)


@pytest.mark.parametrize("kopecks", [0, 1, 99, 100, 4599, -4599, 9999999999, 2 ** 63 - 1])
def test_roubles_and_kopecks_go_back_and_forth(kopecks):
    roubles = zelm.roubles(kopecks)
    assert roubles.as_tuple().exponent == -2
    assert zelm.kopecks(roubles) == kopecks
    assert zelm.thousandths(zelm.units(kopecks)) == kopecks


def test_roubles_read_as_a_person_writes_them():
    assert str(zelm.roubles(100)) == "1.00"
    assert str(zelm.roubles(-5)) == "-0.05"
    assert str(zelm.units(1500)) == "1.500"


# The register's rounding of a line: price x quantity, raised or lowered by
# the percent, half a kopeck away from zero. (price, quantity, percent, kopecks)
LINES = {
    "1.00 x 1.005": (Decimal("1.00"), Decimal("1.005"), 0, 101),
    "10.00, 33 % off": (1000, 1000, -33, 670),
    "10.10 plus 5 %": (Decimal("10.10"), 1000, 5, 1061),
    "19.99 x 0.333": (1999, Decimal("0.333"), 0, 666),
    "half a kopeck": (100, 5, 0, 1),
    "just under half": (99, 5, 0, 0),
    "100 % off": (4599, 1000, -100, 0),
}


@pytest.mark.parametrize("price,quantity,percent,expected", LINES.values(), ids=LINES.keys())
def test_a_lines_amount_is_rounded_as_the_register_rounds_it(price, quantity, percent, expected):
    assert zelm.line_amount(price, quantity, percent) == expected
    assert zelm.Line("x", price, quantity, percent).amount() == expected


@pytest.mark.parametrize("price,quantity,percent", [
    (-1, 1000, 0), (10 ** 10, 1000, 0), (100, -1, 0), (100, 10 ** 8, 0), (100, 1000, -101), (100, 1000, 128),
    (9999999999, 99999999, 0),  # the line comes to more than the register holds
], ids=["price below 0", "price beyond", "quantity below 0", "quantity beyond", "percent below -100", "percent beyond 127", "amount beyond"])
def test_a_line_out_of_the_registers_range_is_refused(price, quantity, percent):
    with pytest.raises(zelm.Refused) as refused:
        zelm.line_amount(price, quantity, percent)
    assert refused.value.code == 243


@pytest.mark.parametrize("total,percent,expected", [
    (1, 50, 2), (Decimal("10.00"), -33, 670), (Decimal("10.10"), 5, 1061), (-1000, -33, -670), (4599, 0, 4599),
])
def test_a_receipt_wide_percent_is_rounded_as_the_register_rounds_it(total, percent, expected):
    assert zelm.total_with_percent(total, percent) == expected


def test_a_sales_total_counts_returns_below_zero_and_its_percent():
    lines = [zelm.Line("a", 1000, 2000), zelm.Line("b", 333, Decimal("0.5"), -10),
             zelm.Line("c", 500, kind=zelm.LineKind.RETURN)]
    s = zelm.Sale(zelm.Cashier("1"), "s", lines, zelm.Payment(percent=5))
    subtotal = 2000 + zelm.line_amount(333, 500, -10) - 500
    assert s.total() == zelm.total_with_percent(subtotal, 5)
    assert s.total(percent=0) == subtotal


# (text, kopecks); the register keeps 2 places of money and 3 of quantities.
@pytest.mark.parametrize("text,expected", [("12.5", 1250), ("1234.56", 123456), ("-3", -300), ("0.01", 1)])
def test_typed_money_is_read_into_kopecks(text, expected):
    assert zelm.parse_money(text) == expected


@pytest.mark.parametrize("text,expected", [("0.75", 750), ("2", 2000), ("0.001", 1)])
def test_typed_quantities_are_read_into_thousandths(text, expected):
    assert zelm.parse_quantity(text) == expected


@pytest.mark.parametrize("parse,text", [
    (zelm.parse_money, "1.234"), (zelm.parse_money, "12,50"), (zelm.parse_money, ""),
    (zelm.parse_money, "100000000"), (zelm.parse_quantity, "1.2345"), (zelm.parse_quantity, "abc"),
])
def test_typed_amounts_beyond_the_registers_places_are_refused_naming_the_field(parse, text):
    with pytest.raises(zelm.Refused) as refused:
        parse(text, "price typed")
    assert (refused.value.code, refused.value.field) == (243, "price typed")
    assert repr(text)[1:-1] in refused.value.detail
