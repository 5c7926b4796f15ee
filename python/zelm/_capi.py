# SPDX-License-Identifier: MIT
"""The till library's C interface (zelm_till.h) as ctypes sees it: its
structures, field for field, and every function's argument and result types,
declared from one table. Nothing here converts or checks a value; the rest of
the package does that before it calls in.

``lib()`` gives the loaded library with every function of the table
declared, so ``lib().zelm_line_amount(4599, 2000, 0)`` returns 9198.
"""

from __future__ import annotations

import ctypes
import threading
from ctypes import (POINTER, Structure, c_char, c_char_p, c_int, c_longlong, c_size_t, c_ubyte, c_uint,
                    c_void_p)
from typing import Any

from . import _library

# zelm_result
DONE, REFUSED, UNKNOWN = 0, 1, 2


class zelm_outcome(Structure):
    _fields_ = [
        ("result", c_int),
        ("code", c_ubyte),
        ("name", c_char * 40),
        ("message", c_char * 256),
        ("field", c_char * 64),
        ("detail", c_char * 256),
        ("pending", c_char * 128),
    ]


class zelm_till_options(Structure):
    _fields_ = [
        ("device", c_char_p),
        ("port", c_uint),
        ("state_file", c_char_p),
        ("sync_state_file", c_int),
    ]


class zelm_cashier(Structure):
    _fields_ = [
        ("password", c_char_p),
        ("name", c_char_p),
        ("code", c_ubyte),
    ]


class zelm_line(Structure):
    _fields_ = [
        ("kind", c_int),
        ("operation", c_uint),
        ("name", c_char_p),
        ("code", c_char_p),
        ("article", c_char_p),
        ("price", c_longlong),
        ("quantity", c_longlong),
        ("percent", c_int),
    ]


class zelm_payment(Structure):
    _fields_ = [
        ("cash", c_longlong),
        ("cashless", c_longlong),
        ("credit", c_longlong),
        ("container", c_longlong),
        ("bill_number", c_char_p),
        ("percent", c_int),
        ("taxes", c_ubyte),
    ]


class zelm_sale(Structure):
    _fields_ = [
        ("id", c_char_p),
        ("cashier", zelm_cashier),
        ("section", c_char_p),
        ("section_code", c_ubyte),
        ("lines", POINTER(zelm_line)),
        ("line_count", c_size_t),
        ("payment", zelm_payment),
    ]


class zelm_sale_info(Structure):
    _fields_ = [
        ("state", c_int),
        ("id", c_char * 64),
        ("lines", c_size_t),
        ("subtotal", c_longlong),
        ("foreign", c_int),
    ]


class zelm_status(Structure):
    _fields_ = [
        ("running", c_uint),
        ("printer", c_uint),
        ("printer_text", c_char * 32),
        ("flags", c_uint),
        ("shift_open", c_int),
        ("document_open", c_int),
        ("fiscal", c_int),
        ("journal_active", c_int),
        ("document", c_uint),
    ]


STRUCTURES: tuple[type[Structure], ...] = (zelm_outcome, zelm_till_options, zelm_cashier, zelm_line, zelm_payment,
                                           zelm_sale, zelm_sale_info, zelm_status)

# An open till is opaque: a pointer the library hands out and takes back.
TILL = c_void_p
OUT_TILL = POINTER(c_void_p)
OUT_I64 = POINTER(c_longlong)
OUT_UINT = POINTER(c_uint)
NAME_LINE = c_char * 128  # char lines[4][128] is passed as a pointer to its first line

# name: (result type, argument types), in the header's order.
FUNCTIONS: dict[str, tuple[Any, tuple[Any, ...]]] = {
    "zelm_till_open": (zelm_outcome, (OUT_TILL, POINTER(zelm_till_options))),
    "zelm_till_close": (None, (TILL,)),
    "zelm_sale_open": (zelm_outcome, (TILL, c_char_p, POINTER(zelm_cashier), c_char_p, c_ubyte)),
    "zelm_sale_add": (zelm_outcome, (TILL, POINTER(zelm_line))),
    "zelm_sale_subtotal": (zelm_outcome, (TILL, OUT_I64)),
    "zelm_sale_pay": (zelm_outcome, (TILL, POINTER(zelm_payment))),
    "zelm_sale_annul": (zelm_outcome, (TILL,)),
    "zelm_till_sell": (zelm_outcome, (TILL, POINTER(zelm_sale))),
    "zelm_till_sale_info": (None, (TILL, POINTER(zelm_sale_info))),
    "zelm_till_resume": (zelm_outcome, (TILL, c_int, POINTER(zelm_sale_info))),
    "zelm_line_amount": (c_longlong, (c_longlong, c_longlong, c_int)),
    "zelm_total_with_percent": (c_longlong, (c_longlong, c_int)),
    "zelm_parse_money": (zelm_outcome, (c_char_p, c_char_p, OUT_I64)),
    "zelm_parse_quantity": (zelm_outcome, (c_char_p, c_char_p, OUT_I64)),
    "zelm_till_login": (zelm_outcome, (TILL, c_char_p, POINTER(zelm_cashier))),
    "zelm_till_x_report": (zelm_outcome, (TILL, c_char_p)),
    "zelm_till_z_report": (zelm_outcome, (TILL, c_char_p)),
    "zelm_till_print_line": (zelm_outcome, (TILL, c_char_p)),
    "zelm_till_print_bytes": (zelm_outcome, (TILL, c_char_p)),
    "zelm_till_status": (zelm_outcome, (TILL, POINTER(zelm_status))),
    "zelm_till_enterprise_name": (zelm_outcome, (TILL, POINTER(NAME_LINE))),
    "zelm_till_operation": (zelm_outcome, (TILL, c_uint, OUT_UINT, c_char_p)),
    "zelm_till_tax": (zelm_outcome, (TILL, c_uint, OUT_UINT, c_char_p)),
    "zelm_status_text": (None, (c_ubyte, c_char_p, c_char_p)),
}

_lock = threading.Lock()
_declared: ctypes.CDLL | None = None


def lib() -> ctypes.CDLL:
    """The till library with every function of FUNCTIONS declared."""
    global _declared
    if _declared is None:
        library = _library.load()
        with _lock:
            for name, (restype, argtypes) in FUNCTIONS.items():
                function = getattr(library, name)
                function.restype = restype
                function.argtypes = argtypes
            _declared = library
    return _declared
