# SPDX-License-Identifier: MIT
"""Python values to the exact C values the library takes, or a refusal that
names the field. Nothing here rounds, wraps or cuts: a Decimal with a
fraction of a kopeck, an int too big for its C field, a text with a NUL in
it, are refused rather than passed on changed.
"""

from __future__ import annotations

import ctypes
import functools
from decimal import Decimal
from typing import Any

from .codes import BAD_PARAMETER, INVALID_CHARACTER, refused_input

_INT64 = (-(2 ** 63), 2 ** 63 - 1)


@functools.cache
def _range(ctype: Any) -> tuple[int, int]:
    bits = 8 * ctypes.sizeof(ctype)
    signed = ctype(-1).value == -1
    return (-(2 ** (bits - 1)), 2 ** (bits - 1) - 1) if signed else (0, 2 ** bits - 1)


def integer(value: object, field: str, ctype: Any = ctypes.c_int) -> int:
    """An int that fits ctype (an IntEnum is an int; a bool is not)."""
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{field}: an int is wanted, not {type(value).__name__}")
    low, high = _range(ctype)
    if not low <= value <= high:
        raise refused_input(BAD_PARAMETER, field, f"{value} does not fit the field ({low} to {high})")
    return int(value)


def text(value: object, field: str) -> bytes:
    """A str as the UTF-8 the library takes."""
    if not isinstance(value, str):
        raise TypeError(f"{field}: a str is wanted, not {type(value).__name__}")
    if "\0" in value:
        raise refused_input(INVALID_CHARACTER, field, "a text holds a NUL character")
    try:
        return value.encode("utf-8")
    except UnicodeEncodeError as e:
        raise refused_input(INVALID_CHARACTER, field, f"not Unicode text: {e.reason}") from None


def optional_text(value: object, field: str) -> bytes | None:
    return None if value is None else text(value, field)


def scaled(value: object, places: int, field: str, unit: str) -> int:
    """int as it stands (already in hundredths or thousandths), or Decimal
    times 10**places exactly; refused when a Decimal has more places, is not
    finite, or the result does not fit 64 bits."""
    if isinstance(value, bool) or not isinstance(value, (int, Decimal)):
        raise TypeError(f"{field}: an int of {unit} or a Decimal is wanted, not {type(value).__name__}"
                        + (" (binary floating point is not exact: use Decimal)" if isinstance(value, float) else ""))
    if isinstance(value, int):
        result = int(value)
    else:
        if not value.is_finite():
            raise refused_input(BAD_PARAMETER, field, f"{value} is not a number")
        sign, digits, exponent = value.as_tuple()
        assert isinstance(exponent, int)
        # Beyond 30 digits before the point it cannot fit: refused before
        # 10**exponent is worked out.
        if len(digits) + exponent > 30:
            raise refused_input(BAD_PARAMETER, field, f"{value} is out of range")
        mantissa = int("".join(map(str, digits)) or "0")
        shift = exponent + places
        if shift >= 0:
            result = mantissa * 10 ** shift
        else:
            whole, rest = divmod(mantissa, 10 ** -shift)
            if rest:
                raise refused_input(BAD_PARAMETER, field,
                                    f"{value} has more than {places} decimal places: not a whole number of {unit}")
            result = whole
        result = -result if sign else result
    if not _INT64[0] <= result <= _INT64[1]:
        raise refused_input(BAD_PARAMETER, field, f"{value} is out of range")
    return result


def kopecks(value: object, field: str) -> int:
    return scaled(value, 2, field, "kopecks")


def thousandths(value: object, field: str) -> int:
    return scaled(value, 3, field, "thousandths")
