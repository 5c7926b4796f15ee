# SPDX-License-Identifier: MIT
"""Money and quantities, exactly.

Money is an ``int`` of kopecks (``4599`` is 45.99) or a ``decimal.Decimal``
of roubles (``Decimal("45.99")``); quantities an ``int`` of thousandths
(``1500`` is 1.5 kg) or a ``Decimal`` of units (``Decimal("1.5")``). A
Decimal is converted exactly: one with a fraction of a kopeck (or of a
thousandth) is refused, never rounded. A ``float`` is refused with a
TypeError: binary floating point cannot hold 0.1, and the register's rounding
is decided at the half kopeck.

Amounts come back as int kopecks; ``roubles()`` turns them into a Decimal::

    >>> zelm.kopecks(Decimal("45.99"))
    4599
    >>> zelm.line_amount(Decimal("19.99"), Decimal("0.333"))
    666
    >>> zelm.roubles(666)
    Decimal('6.66')

``line_amount`` and ``total_with_percent`` are the library's, and round as
the register rounds each line and a receipt-wide percent (half a kopeck away
from zero), so a total worked out here is the total the register prints.
``parse_money`` and ``parse_quantity`` read amounts typed by a person, with
the register's number of places at most.
"""

from __future__ import annotations

import ctypes
from decimal import Decimal

from . import _capi, _convert
from .codes import BAD_PARAMETER, refused_input
from .errors import raise_for

__all__ = ["Money", "Quantity", "kopecks", "thousandths", "roubles", "units", "line_amount", "total_with_percent",
           "parse_money", "parse_quantity"]

Money = int | Decimal
"""int kopecks, or Decimal roubles."""

Quantity = int | Decimal
"""int thousandths, or Decimal units."""


def kopecks(value: Money, field: str = "amount") -> int:
    """Money as int kopecks: an int is kopecks already; a Decimal of roubles
    is converted exactly. Refused (243, naming ``field``) for a fraction of a
    kopeck; TypeError for anything but int and Decimal."""
    return _convert.kopecks(value, field)


def thousandths(value: Quantity, field: str = "quantity") -> int:
    """A quantity as int thousandths: an int is thousandths already; a
    Decimal of units is converted exactly (``Decimal("0.75")`` is 750)."""
    return _convert.thousandths(value, field)


def roubles(kopecks: int) -> Decimal:
    """Kopecks as a Decimal of roubles with two places: 4599 is 45.99."""
    return Decimal(_convert.integer(kopecks, "kopecks", ctypes.c_longlong)).scaleb(-2)


def units(thousandths: int) -> Decimal:
    """Thousandths as a Decimal of units with three places: 1500 is 1.500."""
    return Decimal(_convert.integer(thousandths, "thousandths", ctypes.c_longlong)).scaleb(-3)


def line_amount(price: Money, quantity: Quantity = 1000, percent: int = 0) -> int:
    """What the register makes of a goods line, in kopecks: price times
    quantity, raised or lowered by percent, rounded half a kopeck away from
    zero. Refused (243) when an argument is out of the register's range or
    the amount goes beyond 99 999 999.99."""
    amount = _capi.lib().zelm_line_amount(kopecks(price, "price"), thousandths(quantity, "quantity"),
                                          _convert.integer(percent, "percent"))
    if amount < 0:
        raise refused_input(BAD_PARAMETER, "", "the price, quantity or percent is out of the register's range, "
                                               "or the line comes to more than 99999999.99")
    return int(amount)


def total_with_percent(total: Money, percent: int) -> int:
    """A receipt's total raised (percent above 0) or lowered (below 0) by a
    receipt-wide percent, rounded as the register rounds it, in kopecks."""
    return int(_capi.lib().zelm_total_with_percent(kopecks(total, "total"), _convert.integer(percent, "percent")))


def _parse(function: str, text: str, field: str) -> int:
    out = ctypes.c_longlong()
    raise_for(getattr(_capi.lib(), function)(_convert.text(text, field), _convert.text(field, "field"),
                                             ctypes.byref(out)))
    return out.value


def parse_money(text: str, field: str = "amount") -> int:
    """A typed amount ("12.5", "1234.56") as kopecks. Refused (243, naming
    ``field``) when it is not a number, has more than 2 decimal places or is
    out of the register's range."""
    return _parse("zelm_parse_money", text, field)


def parse_quantity(text: str, field: str = "quantity") -> int:
    """A typed quantity ("0.75", "2") as thousandths; at most 3 places."""
    return _parse("zelm_parse_quantity", text, field)
