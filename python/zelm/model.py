# SPDX-License-Identifier: MIT
"""The values a till deals in: who sells, what is sold, how it is paid, and
what the register and the sale are like afterwards.

Inputs (``Cashier``, ``Line``, ``Payment``, ``Sale``) are frozen dataclasses;
money in them is int kopecks or Decimal roubles and quantities int
thousandths or Decimal units (see ``zelm.money``); texts are str, and the
register prints them in its own code page: a character it has none for is
refused, naming the field.

Outputs (``SaleInfo``, ``Status``, ``Operation``, ``Tax``) are what the
library read or knows, with money as int kopecks.
"""

from __future__ import annotations

from collections.abc import Sequence
from dataclasses import dataclass
from decimal import Decimal
from enum import IntEnum

from .money import Money, Quantity, line_amount, roubles, total_with_percent

__all__ = ["LineKind", "SaleState", "ResumeChoice", "Cashier", "Line", "Payment", "Sale", "SaleInfo", "Status",
           "Operation", "Tax", "PRINTER_READY", "PRINTER_NOT_READY"]


class LineKind(IntEnum):
    SALE = 0    # goods sold
    RETURN = 1  # goods taken back: the line counts below zero


class SaleState(IntEnum):
    NONE = 0       # no sale under way, or it left nothing on the register (it may be sold again)
    OPEN = 1       # the receipt is open: add lines, pay or annul
    CLOSED = 2     # paid and closed, once
    ANNULLED = 3   # annulled: nothing of it counts
    UNSETTLED = 4  # its outcome is not known: resume it


class ResumeChoice(IntEnum):
    CONTINUE = 0  # finish what was asked: a whole sale is closed; one built step by step is left open
    ANNUL = 1     # annul the receipt, unless the register already took its payment (then it is closed)


@dataclass(frozen=True)
class Cashier:
    """A cashier: the password (1 to 4 characters) opens receipts in their
    name; name (1 to 10 characters) and code are used when logging in."""

    password: str
    name: str = ""
    code: int = 0


@dataclass(frozen=True)
class Line:
    """One goods line. ``price`` per unit; ``quantity`` 1000 thousandths (one
    unit) unless given; ``percent`` a markup above 0 or a discount below,
    -100 to 127; ``operation`` the register's operation-table entry that
    makes the line a sale (the emulated register sells under 1)."""

    name: str
    price: Money
    quantity: Quantity = 1000
    percent: int = 0
    operation: int = 1
    kind: LineKind = LineKind.SALE
    code: str | None = None     # 0 to 10 characters
    article: str | None = None  # 0 to 20 characters

    def amount(self) -> int:
        """What the register will make of the line, in kopecks."""
        return line_amount(self.price, self.quantity, self.percent)


@dataclass(frozen=True)
class Payment:
    """How a receipt is paid and closed. ``cash`` is what the customer
    hands over, change included; non-cash money may not go beyond the total.
    ``bill_number`` (at most 20 characters) is required exactly when
    ``cashless`` or ``credit`` is not 0. ``percent`` is receipt-wide;
    ``taxes`` the taxes the total includes (bit 0 tax 1 ...)."""

    cash: Money = 0
    cashless: Money = 0
    credit: Money = 0
    container: Money = 0
    bill_number: str | None = None
    percent: int = 0
    taxes: int = 0


@dataclass(frozen=True)
class Sale:
    """A whole sale for ``Till.sell``: at least one line. ``id`` (at most 63
    characters) is the caller's name for it, kept in the state file."""

    cashier: Cashier
    section: str  # 1 to 20 characters
    lines: Sequence[Line]
    payment: Payment
    section_code: int = 1
    id: str | None = None

    def total(self, percent: int | None = None) -> int:
        """The receipt's total as the register will print it, in kopecks:
        the lines' amounts (returns below zero), with the payment's
        receipt-wide percent unless another is given."""
        subtotal = sum(-l.amount() if l.kind == LineKind.RETURN else l.amount() for l in self.lines)
        return total_with_percent(subtotal, self.payment.percent if percent is None else percent)


@dataclass(frozen=True)
class SaleInfo:
    """The sale under way or last settled, as the till knows it."""

    state: SaleState
    id: str
    lines: int      # lines the register holds
    subtotal: int   # their sum, kopecks
    foreign: bool   # a receipt open on the register that no sale of this till knows: it can only be annulled

    @property
    def subtotal_roubles(self) -> Decimal:
        return roubles(self.subtotal)


PRINTER_READY = 0
PRINTER_NOT_READY = 8  # any other value is the printer's own fault code


@dataclass(frozen=True)
class Status:
    """The register's state, from one status poll and its document status."""

    running: int        # the command still being carried out, 0 when idle
    printer: int        # PRINTER_READY, PRINTER_NOT_READY, or the printer's fault code
    printer_text: str   # "ready", "not ready", "fault 5"
    flags: int          # the flags word, bit by bit below
    shift_open: bool
    document_open: bool
    fiscal: bool
    journal_active: bool
    document: int       # 0 no document, 1 a receipt open, 2 a receipt closing

    @property
    def ready(self) -> bool:
        return self.running == 0 and self.printer == PRINTER_READY


@dataclass(frozen=True)
class Operation:
    """An entry of the register's operation table; ``type`` is the driver's
    operPut (0), operService, operSale, operPurchase or operPayment (4)."""

    number: int
    type: int
    name: str


@dataclass(frozen=True)
class Tax:
    """An entry of the register's tax table, its rate in percent."""

    number: int
    rate: int
    name: str
