# SPDX-License-Identifier: MIT
"""``Till``: the register's line held open, and everything a till does on it.

A sale through it happens on the register exactly once, or not at all, and
the caller is told which: each method returns when it happened, raises
``Refused`` when it did not (and left nothing behind), and ``Unknown`` when
the register could not be reached to find out::

    import zelm
    from decimal import Decimal

    cashier = zelm.Cashier("1234", "Иванова", 1)
    with zelm.Till(device="/dev/serial/by-id/usb-...", state_file="/var/lib/shop/till.state") as till:
        till.login("0000", cashier)
        till.sell(zelm.Sale(cashier, "Бакалея", [
            zelm.Line("Хлеб ржаной", Decimal("45.99"), Decimal("2")),
            zelm.Line("Сыр", 89900, 350, percent=-10),
        ], zelm.Payment(cash=Decimal("4000"))))

The line is opened by ``Till(...)`` and closed by ``close()`` or at the end of
the ``with`` block. The driver holds one line per process, so a process has
one open till at a time (a second is refused with 253); its methods may be
called from any thread, one at a time.

A sale left ``Unknown`` (the line died inside a step, or the process was
killed: with a ``state_file`` the next process finds it) blocks the next sale
(148) until ``resume()`` settles it once the register answers again::

    try:
        till.sell(sale)
    except zelm.Unknown:
        ...                                   # tell the cashier; later:
        info = till.resume(zelm.ResumeChoice.CONTINUE)
        assert info.state == zelm.SaleState.CLOSED
"""

from __future__ import annotations

import ctypes
import os
import threading
from collections.abc import Callable
from ctypes import byref, c_longlong, c_uint
from types import TracebackType
from typing import Any

from . import _capi, _marshal
from ._convert import integer, text
from .errors import raise_for
from .model import Cashier, Line, Operation, Payment, ResumeChoice, Sale, SaleInfo, Status, Tax

__all__ = ["Till"]


def _path(value: str | os.PathLike[str] | None, field: str) -> bytes | None:
    return None if value is None else text(os.fspath(value), field)


class Till:
    """An open till on the register's line: by the device's path
    (``device="/dev/serial/by-id/..."``) or by port number (``port=1``, as
    the driver maps it: ``ZELM_COM1`` or ``/dev/ttyS0``).

    ``state_file`` records the sale under way before each of its steps, so
    that the next process can resume a sale this one left; with
    ``sync_state_file`` each record reaches the disk first.

    Raises ``Refused`` when the line cannot be opened (201, 253), ``Unknown``
    when the register does not answer.
    """

    def __init__(self, device: str | os.PathLike[str] | None = None, *, port: int | None = None,
                 state_file: str | os.PathLike[str] | None = None, sync_state_file: bool = True) -> None:
        self._handle: int | None = None
        self._lock = threading.RLock()
        if (device is None) == (port is None):
            raise TypeError("Till: give either device or port")
        options = _capi.zelm_till_options(
            _path(device, "device"),
            0 if port is None else integer(port, "port", c_uint),
            _path(state_file, "state_file"),
            1 if sync_state_file else 0,
        )
        handle = ctypes.c_void_p()
        raise_for(_capi.lib().zelm_till_open(byref(handle), byref(options)))
        self._handle = handle.value

    # ---- the line ----------------------------------------------------------

    def close(self) -> None:
        """Closes the line. A sale left open stays open on the register (and
        in the state file) for the next till to resume. Closing twice is
        harmless."""
        with self._lock:
            handle, self._handle = self._handle, None
            if handle is not None:
                _capi.lib().zelm_till_close(handle)

    @property
    def closed(self) -> bool:
        return self._handle is None

    def __enter__(self) -> Till:
        return self

    def __exit__(self, kind: type[BaseException] | None, value: BaseException | None,
                 traceback: TracebackType | None) -> None:
        self.close()

    def __del__(self) -> None:
        if getattr(self, "_handle", None) is not None:
            self.close()

    def __repr__(self) -> str:
        return f"<zelm.Till {'closed' if self.closed else 'open'}>"

    def _call(self, function: Callable[..., Any], *args: Any) -> None:
        # A closed till goes in as NULL, which the library refuses (201).
        with self._lock:
            raise_for(function(self._handle, *args))

    # ---- the sale, step by step -------------------------------------------

    def open_sale(self, cashier: Cashier, section: str, *, section_code: int = 1, id: str | None = None) -> None:
        """Opens a receipt in the cashier's name (who must be logged in) and
        prints its header. Refused with 148 while another sale is open or
        unsettled."""
        self._call(_capi.lib().zelm_sale_open, None if id is None else text(id, "id"), byref(_marshal.cashier(cashier)),
                   text(section, "section"), integer(section_code, "section_code", ctypes.c_ubyte))

    def add(self, line: Line) -> None:
        """Adds a goods line to the open receipt. A line that comes to 0.00
        is refused: the register's subtotal could not tell it from none."""
        self._call(_capi.lib().zelm_sale_add, byref(_marshal.line(line)))

    def subtotal(self) -> int:
        """The register's subtotal of the open receipt, in kopecks."""
        kopecks = c_longlong()
        self._call(_capi.lib().zelm_sale_subtotal, byref(kopecks))
        return kopecks.value

    def pay(self, payment: Payment) -> None:
        """Pays and closes the receipt. Refused before anything is sent (131)
        when the payments fall short of the total, or non-cash money goes
        beyond it."""
        self._call(_capi.lib().zelm_sale_pay, byref(_marshal.payment(payment)))

    def annul(self) -> None:
        """Annuls the open receipt: nothing of it counts."""
        self._call(_capi.lib().zelm_sale_annul)

    # ---- the whole sale ---------------------------------------------------

    def sell(self, sale: Sale) -> None:
        """Opens the receipt, adds every line and pays: the whole sale in one
        call. When refused, the receipt has been annulled or never opened:
        nothing is left."""
        struct = _marshal.SaleStruct(sale)
        self._call(_capi.lib().zelm_till_sell, byref(struct.struct))

    def sale_info(self) -> SaleInfo:
        """The sale under way or last settled, as this till knows it."""
        info = _capi.zelm_sale_info()
        with self._lock:
            _capi.lib().zelm_till_sale_info(self._handle, byref(info))
        return _marshal.sale_info(info)

    def resume(self, choice: ResumeChoice = ResumeChoice.CONTINUE) -> SaleInfo:
        """Settles an unsettled sale (or a foreign receipt, which can only be
        annulled): finds out from the register what it took, then continues
        or annuls. Returns the sale's state afterwards: CLOSED, ANNULLED,
        OPEN (a sale built step by step, with the lines the register took),
        or NONE (nothing was unsettled, or the sale left nothing: it may be
        sold again). Raises Unknown while the register cannot be reached."""
        info = _capi.zelm_sale_info()
        self._call(_capi.lib().zelm_till_resume, integer(ResumeChoice(choice), "choice"), byref(info))
        return _marshal.sale_info(info)

    # ---- beyond sales -----------------------------------------------------

    def login(self, admin_password: str, cashier: Cashier) -> None:
        """Logs the cashier in, with the administrator's password."""
        self._call(_capi.lib().zelm_till_login, text(admin_password, "admin_password"),
                   byref(_marshal.cashier(cashier)))

    def x_report(self, admin_password: str) -> None:
        """Prints the shift's readings; the shift stays open."""
        self._call(_capi.lib().zelm_till_x_report, text(admin_password, "admin_password"))

    def z_report(self, admin_password: str) -> None:
        """Closes the shift with its report."""
        self._call(_capi.lib().zelm_till_z_report, text(admin_password, "admin_password"))

    def print_line(self, line: str) -> None:
        """Prints one line of text (at most 250 characters) outside a receipt."""
        self._call(_capi.lib().zelm_till_print_line, text(line, "text"))

    def print_bytes(self, data: str) -> None:
        """Prints text straight through the printer's buffer; "\\n" ends a
        line (at most 250 bytes in the register's code page)."""
        self._call(_capi.lib().zelm_till_print_bytes, text(data, "text"))

    def status(self) -> Status:
        """The register's state: one status poll and its document status."""
        status = _capi.zelm_status()
        self._call(_capi.lib().zelm_till_status, byref(status))
        return _marshal.status(status)

    def enterprise_name(self) -> tuple[str, str, str, str]:
        """The enterprise name printed on every receipt: four lines."""
        lines = (_capi.NAME_LINE * 4)()
        self._call(_capi.lib().zelm_till_enterprise_name, lines)
        a, b, c, d = (line.value.decode("utf-8", "replace") for line in lines)
        return a, b, c, d

    def operation(self, number: int) -> Operation:
        """An entry of the operation table; refused with 241 when never
        written."""
        kind, name = c_uint(), ctypes.create_string_buffer(64)
        self._call(_capi.lib().zelm_till_operation, integer(number, "number", c_uint), byref(kind), name)
        return Operation(number, kind.value, name.value.decode("utf-8", "replace"))

    def tax(self, number: int) -> Tax:
        """An entry of the tax table; refused with 239 when never written."""
        rate, name = c_uint(), ctypes.create_string_buffer(64)
        self._call(_capi.lib().zelm_till_tax, integer(number, "number", c_uint), byref(rate), name)
        return Tax(number, rate.value, name.value.decode("utf-8", "replace"))
