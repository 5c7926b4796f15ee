# SPDX-License-Identifier: MIT
"""The package's dataclasses to the library's C structures and back. Fields
are named as the library names them in its refusals ("lines[2].price",
"payment.cash", "cashier.code"), so a refusal reads the same whichever side
made it.
"""

from __future__ import annotations

import ctypes
from ctypes import c_ubyte, c_uint

from . import _capi
from ._convert import integer, kopecks, optional_text, text, thousandths
from .model import Cashier, Line, LineKind, Payment, Sale, SaleInfo, SaleState, Status


def _join(prefix: str, name: str) -> str:
    return f"{prefix}.{name}" if prefix else name


def _is(value: object, cls: type, field: str) -> None:
    if not isinstance(value, cls):
        raise TypeError(f"{field}: a zelm.{cls.__name__} is wanted, not {type(value).__name__}")


def cashier(c: Cashier, prefix: str = "cashier") -> _capi.zelm_cashier:
    _is(c, Cashier, prefix)
    return _capi.zelm_cashier(text(c.password, _join(prefix, "password")), text(c.name, _join(prefix, "name")),
                              integer(c.code, _join(prefix, "code"), c_ubyte))


def line(l: Line, prefix: str = "line") -> _capi.zelm_line:
    _is(l, Line, prefix)
    return _capi.zelm_line(
        integer(LineKind(l.kind), _join(prefix, "kind")),
        integer(l.operation, _join(prefix, "operation"), c_uint),
        text(l.name, _join(prefix, "name")),
        optional_text(l.code, _join(prefix, "code")),
        optional_text(l.article, _join(prefix, "article")),
        kopecks(l.price, _join(prefix, "price")),
        thousandths(l.quantity, _join(prefix, "quantity")),
        integer(l.percent, _join(prefix, "percent")),
    )


def payment(p: Payment, prefix: str = "payment") -> _capi.zelm_payment:
    _is(p, Payment, prefix)
    return _capi.zelm_payment(
        kopecks(p.cash, _join(prefix, "cash")),
        kopecks(p.cashless, _join(prefix, "cashless")),
        kopecks(p.credit, _join(prefix, "credit")),
        kopecks(p.container, _join(prefix, "container")),
        optional_text(p.bill_number, _join(prefix, "bill_number")),
        integer(p.percent, _join(prefix, "percent")),
        integer(p.taxes, _join(prefix, "taxes"), c_ubyte),
    )


class SaleStruct:
    """A zelm_sale with the array of its lines, which must outlive the call."""

    def __init__(self, s: Sale) -> None:
        _is(s, Sale, "sale")
        lines = [line(l, f"lines[{i}]") for i, l in enumerate(s.lines)]
        self.lines = (_capi.zelm_line * len(lines))(*lines)
        self.struct = _capi.zelm_sale(
            optional_text(s.id, "id"),
            cashier(s.cashier),
            text(s.section, "section"),
            integer(s.section_code, "section_code", c_ubyte),
            ctypes.cast(self.lines, ctypes.POINTER(_capi.zelm_line)),
            len(lines),
            payment(s.payment),
        )


def sale_info(info: _capi.zelm_sale_info) -> SaleInfo:
    return SaleInfo(SaleState(info.state), info.id.decode("utf-8", "replace"), int(info.lines), int(info.subtotal),
                    bool(info.foreign))


def status(s: _capi.zelm_status) -> Status:
    return Status(int(s.running), int(s.printer), s.printer_text.decode("utf-8", "replace"), int(s.flags),
                  bool(s.shift_open), bool(s.document_open), bool(s.fiscal), bool(s.journal_active), int(s.document))
