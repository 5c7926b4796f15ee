# SPDX-License-Identifier: MIT
"""What a call that did not end in DONE raises.

Every call into the till library ends in one of three outcomes. DONE returns
normally; the other two raise:

``Refused``
    It did not happen, and nothing of it is left on the register. The
    register turned the request down, or the library did before sending
    anything (input the register could not take: then ``field`` names the
    input, e.g. ``"lines[2].name"``, and ``detail`` says what is wrong).

``Unknown``
    The register could not be reached to find out what it did. ``pending``
    names the step whose effect is not known (``"goods line 3"``,
    ``"payment and close"``). A sale left so blocks the next one until
    ``Till.resume()`` settles it, once the register answers again.

Both carry the status ``code`` in the driver's numbering (0..255, e.g. 131),
its ``name`` (``"PAYMENT_MISMATCH"``) and the driver's ``message`` in the
register's language; ``str()`` of either gives all of it on one line::

    try:
        till.sell(sale)
    except zelm.Refused as e:
        print(e.code, e.name, e.field, e.detail)
    except zelm.Unknown as e:
        print("not known whether it happened:", e.pending)

``LibraryNotFound`` is raised when the till library itself cannot be loaded;
it lists every place that was tried.
"""

from __future__ import annotations

from typing import Protocol

__all__ = ["ZelmError", "Refused", "Unknown", "LibraryNotFound", "raise_for"]

# zelm_result
_DONE, _REFUSED, _UNKNOWN = 0, 1, 2


class ZelmError(Exception):
    """A call that did not end in DONE: the base of Refused and Unknown."""

    result_name = "FAILED"

    def __init__(self, code: int, name: str, message: str = "", field: str = "", detail: str = "",
                 pending: str = "") -> None:
        self.code = code
        self.name = name
        self.message = message
        self.field = field
        self.detail = detail
        self.pending = pending
        super().__init__(self._text())

    def _text(self) -> str:
        # "REFUSED 131 PAYMENT_MISMATCH (payment): the payments come to ..."
        text = f"{self.result_name} {self.code} {self.name}"
        if self.field:
            text += f" ({self.field})"
        if self.detail:
            text += f": {self.detail}"
        elif self.message:
            text += f": {self.message}"
        if self.pending:
            text += f"; pending: {self.pending}"
        return text

    def __reduce__(self) -> tuple[type, tuple[object, ...]]:  # keeps the attributes through pickling
        return (type(self), (self.code, self.name, self.message, self.field, self.detail, self.pending))


class Refused(ZelmError):
    """It did not happen, and nothing of it is left on the register."""

    result_name = "REFUSED"


class Unknown(ZelmError):
    """The register could not be reached to find out what it did; ``pending``
    names the step. Settle a sale left so with ``Till.resume()``."""

    result_name = "UNKNOWN"


class LibraryNotFound(OSError):
    """The till library (libzelmtill.so.1) could not be loaded. ``tried``
    holds each place looked at with why it did not load."""

    def __init__(self, tried: list[tuple[str, str]]) -> None:
        self.tried = tuple(tried)
        lines = "\n".join(f"  {where}: {why}" for where, why in self.tried)
        super().__init__("the till library libzelmtill.so.1 could not be loaded; tried, in this order:\n" + lines +
                         "\nset ZELM_TILL_LIBRARY to the library's path, or ZELM_BUILD_DIR to a build tree")


class _Outcome(Protocol):
    result: int
    code: int
    name: bytes
    message: bytes
    field: bytes
    detail: bytes
    pending: bytes


def _text(raw: bytes) -> str:
    return raw.decode("utf-8", "replace")


def raise_for(outcome: _Outcome) -> None:
    """Returns when the outcome is DONE; raises Refused or Unknown otherwise."""
    if outcome.result == _DONE:
        return
    cls = Unknown if outcome.result == _UNKNOWN else Refused
    raise cls(outcome.code, _text(outcome.name), _text(outcome.message), _text(outcome.field),
              _text(outcome.detail), _text(outcome.pending))
