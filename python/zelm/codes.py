# SPDX-License-Identifier: MIT
"""Status codes: the driver's numbering, 0..255, with a name and a message.

Every ``Refused`` and ``Unknown`` carries its code with both already; for any
other code, ``status_text(code)`` gives them::

    >>> zelm.status_text(241)
    ('NO_SUCH_OPERATION', '...')

The codes this package gives input it refuses before calling the library are
the library's own: ``BAD_PARAMETER`` (243) for a number that is not one the
register's field holds, ``INVALID_CHARACTER`` (137) for a text the register
cannot print (a NUL, or one that is not Unicode text).
"""

from __future__ import annotations

import ctypes

from . import _capi
from .errors import LibraryNotFound, Refused

__all__ = ["status_text", "OK", "INVALID_CHARACTER", "BAD_PARAMETER", "refused_input"]

OK = 0
INVALID_CHARACTER = 137
BAD_PARAMETER = 243


def status_text(code: int) -> tuple[str, str]:
    """The name and the message (UTF-8 decoded) of any status code 0..255."""
    if isinstance(code, bool) or not isinstance(code, int) or not 0 <= code <= 255:
        raise ValueError(f"a status code is an int from 0 to 255, not {code!r}")
    name = ctypes.create_string_buffer(40)
    message = ctypes.create_string_buffer(256)
    _capi.lib().zelm_status_text(code, name, message)
    return name.value.decode("utf-8", "replace"), message.value.decode("utf-8", "replace")


def refused_input(code: int, field: str, detail: str) -> Refused:
    """The refusal of input this package turns down before any call, named
    and worded as the library words its own."""
    try:
        name, message = status_text(code)
    except LibraryNotFound:
        name, message = {INVALID_CHARACTER: "INVALID_CHARACTER", BAD_PARAMETER: "BAD_PARAMETER"}.get(code, ""), ""
    return Refused(code, name, message, field, detail)
