# SPDX-License-Identifier: MIT
"""zelm: selling on the ZELM fiscal register from Python.

A binding, with ctypes, of the till library ``libzelmtill`` (its C interface,
``zelm_till.h``): nothing is compiled when the package is installed, and the
library is looked for when first needed (see ``zelm._library`` for where).

- ``Till`` holds the register's line; a sale through it happens once, or not
  at all, and the caller is told which (``zelm.till``).
- A call returns when it happened, raises ``Refused`` when it did not and
  left nothing behind, and ``Unknown`` when the register could not be reached
  to find out (``zelm.errors``).
- Money is int kopecks or ``Decimal`` roubles, quantities int thousandths or
  ``Decimal`` units, converted exactly; texts are str (``zelm.money``,
  ``zelm.model``).
- ``zelm.driver`` has the driver's own 48 functions, declared, for what the
  till library does not do.
"""

from ._library import driver_path, library_path
from .codes import status_text
from .errors import LibraryNotFound, Refused, Unknown, ZelmError
from .model import (Cashier, Line, LineKind, Operation, Payment, ResumeChoice, Sale, SaleInfo, SaleState, Status,
                    Tax)
from .money import (Money, Quantity, kopecks, line_amount, parse_money, parse_quantity, roubles, thousandths,
                    total_with_percent, units)
from .till import Till

__version__ = "5.10.0"

__all__ = [
    "Till",
    "Cashier", "Line", "LineKind", "Payment", "Sale", "SaleInfo", "SaleState", "ResumeChoice", "Status", "Operation",
    "Tax",
    "ZelmError", "Refused", "Unknown", "LibraryNotFound",
    "Money", "Quantity", "kopecks", "thousandths", "roubles", "units", "line_amount", "total_with_percent",
    "parse_money", "parse_quantity",
    "status_text", "library_path", "driver_path",
]
