# SPDX-License-Identifier: MIT
"""The driver's own functions (ZELMEGH.H), declared once, for calls the till
library does not make.

Every one of the driver's 48 functions, and its extension
``ZELM_connectDevice`` and raw exchange ``ZELM_doCommand``, is an attribute
of this module with its argument types set and its result type
``c_ubyte``, so a status comes back as the driver's 0..255 (241, not -15 as
ctypes' default ``int`` result can make of it)::

    from ctypes import byref, c_double, c_ubyte, create_string_buffer
    from zelm import driver

    cash = c_double()
    status = driver.ZELM_getCash(byref(cash))    # 0, and cash.value in roubles
    kind, name = c_ubyte(), create_string_buffer(20)
    driver.ZELM_getOperation(7, byref(kind), name)   # 241: never written
    driver.message(241)                          # the driver's message, as str

The types are the driver's, not this package's: money is a double of
roubles, texts for the register are bytes in code page 866
(``"Хлеб".encode("cp866")``), and the driver's own texts (``ZELM_getErrorString``,
``ZELM_getAPIVersion``, ``ZELM_printTextBuffer``'s buffer) are Windows-1251.
Output buffers are the caller's (``create_string_buffer`` of the size the
header gives).

The driver is the one the till library uses (``libzelm.so.5``, loaded with
it: see ``zelm._library`` for where it is looked for), and a process has one
line: a ``Till`` that is open holds it, and the driver's functions then work
on that line. Do not connect or disconnect under an open till.
"""

from __future__ import annotations

import ctypes
import threading
from ctypes import POINTER, Structure, c_byte, c_char, c_char_p, c_double, c_int, c_ubyte, c_uint
from typing import Any

from . import _library

__all__ = ["DateTimeRecord", "FactoryName", "DiagnosticRecord", "FUNCTIONS", "EXTENSIONS", "SYMBOLS", "library",
           "message"]


class DateTimeRecord(Structure):
    _fields_ = [("day", c_int), ("month", c_int), ("year", c_int), ("hour", c_int), ("minute", c_int)]


class FactoryName(Structure):
    _fields_ = [("fName1", c_char * 31), ("fName2", c_char * 31), ("fName3", c_char * 31), ("fName4", c_char * 31)]


class DiagnosticRecord(Structure):
    _fields_ = [(name, c_int) for name in (
        "totalNumDoc", "totalNumSmen", "blocking", "ncheck", "ncdz", "ncdn", "ncda", "ncdzpd", "nsn", "numDayResults",
        "day", "month", "year", "numReg", "numLastReport")]


STRUCTURES: tuple[type[Structure], ...] = (DateTimeRecord, FactoryName, DiagnosticRecord)

# Argument types. A text the driver reads or fills is c_char_p (bytes, or a
# create_string_buffer); bytes it only reads (a barcode's) likewise. Numbers
# it fills, and byte buffers, go by pointer (byref(c_uint()), a c_ubyte array).
TEXT = BYTES = c_char_p
BYTE, SBYTE, WORD, INT, DOUBLE = c_ubyte, c_byte, c_uint, c_int, c_double
P_BYTE, P_WORD, P_DOUBLE, P_DATE = POINTER(c_ubyte), POINTER(c_uint), POINTER(c_double), POINTER(DateTimeRecord)

# The 48, in the header's order: name, argument types. Every one returns
# StatusCode (unsigned char).
FUNCTIONS: tuple[tuple[str, tuple[Any, ...]], ...] = (
    ("ZELM_getErrorString", (TEXT, P_WORD, BYTE)),
    ("ZELM_connect", (BYTE,)),
    ("ZELM_disconnect", ()),
    ("ZELM_getAPIVersion", (TEXT,)),
    ("ZELM_isAlive", (P_BYTE, P_BYTE, P_WORD)),
    ("ZELM_getPrnStatus", (P_BYTE, P_BYTE, P_WORD)),
    ("ZELM_requestLastAnswer", (P_BYTE, P_BYTE)),
    ("ZELM_getROMVersion", (P_BYTE, TEXT)),
    ("ZELM_getSerialNo", (TEXT,)),
    ("ZELM_testFR", (POINTER(DiagnosticRecord),)),
    ("ZELM_setDateTime", (P_DATE,)),
    ("ZELM_getDateTime", (P_DATE,)),
    ("ZELM_getCash", (P_DOUBLE,)),
    ("ZELM_isSmenaOpen", (P_WORD,)),
    ("ZELM_getStartSmenaDate", (P_DATE,)),
    ("ZELM_getNumSmen", (P_WORD,)),
    ("ZELM_login", (TEXT, TEXT, TEXT, BYTE, BYTE, TEXT, BYTE)),
    ("ZELM_changeKass", (TEXT, TEXT, TEXT, BYTE)),
    ("ZELM_setAvtPassword", (TEXT,)),
    ("ZELM_changeAdmPassword", (TEXT, TEXT)),
    ("ZELM_setOperation", (TEXT, BYTE, BYTE, TEXT)),
    ("ZELM_getOperation", (BYTE, P_BYTE, TEXT)),
    ("ZELM_setTax", (TEXT, BYTE, BYTE, TEXT)),
    ("ZELM_getTax", (BYTE, P_BYTE, TEXT)),
    ("ZELM_setFactoryName", (TEXT, TEXT, FactoryName)),
    ("ZELM_getFactoryName", (POINTER(FactoryName),)),
    ("ZELM_getRegData", (P_WORD, P_DATE, TEXT, TEXT, P_BYTE, TEXT, P_WORD, P_DATE)),
    ("ZELM_getLastINN", (TEXT,)),
    ("ZELM_isFisk", (P_BYTE,)),
    ("ZELM_printChequeHeader", (BYTE, TEXT, TEXT, BYTE, BYTE)),
    ("ZELM_inputChequeBody", (BYTE, BYTE, INT, TEXT, TEXT, TEXT, DOUBLE, DOUBLE)),
    ("ZELM_repeatWare", ()),
    ("ZELM_getResult", (P_DOUBLE,)),
    ("ZELM_closeCheque", (INT, BYTE, TEXT, DOUBLE, DOUBLE, DOUBLE, DOUBLE)),
    ("ZELM_cancellation", ()),
    ("ZELM_getDocStatus", (P_WORD,)),
    ("ZELM_printText", (TEXT,)),
    ("ZELM_printTextBuffer", (TEXT, BYTE)),
    ("ZELM_cutCheque", (BYTE,)),
    ("ZELM_printBarCode", (BYTE, BYTE, BYTE, BYTE, BYTE, BYTE, BYTE, BYTES)),
    ("ZELM_blanking", (TEXT, SBYTE)),
    ("ZELM_actirovanie", (WORD,)),
    ("ZELM_eRepNumSmen", (BYTE, WORD, WORD)),
    ("ZELM_eRepDateSmen", (BYTE, DateTimeRecord, DateTimeRecord)),
    ("ZELM_eRepResultSmen", (WORD,)),
    ("ZELM_eRepResultAct", ()),
    ("ZELM_eRepDocKPK", (INT,)),
    ("ZELM_eRepTape", (WORD,)),
)

# Beyond the 48: opening a device by its path, and the raw exchange of one
# request frame (CRC included) for its answer (255 bytes to hold it).
EXTENSIONS: tuple[tuple[str, tuple[Any, ...]], ...] = (
    ("ZELM_connectDevice", (TEXT,)),
    ("ZELM_doCommand", (P_BYTE, WORD, P_BYTE, P_WORD)),
)

# The exported symbol of a name, where it is not the name: the raw exchange
# is exported with C++ linkage.
SYMBOLS: dict[str, str] = {"ZELM_doCommand": "_Z14ZELM_doCommandPhjS_Pj"}

_lock = threading.Lock()
_functions: dict[str, Any] = {}
_library_handle: ctypes.CDLL | None = None


def library() -> ctypes.CDLL:
    """The driver the till library uses, every function of the tables
    declared (``restype`` c_ubyte)."""
    global _library_handle
    with _lock:
        if _library_handle is None:
            handle = ctypes.CDLL(_library.driver_path())
            for name, argtypes in FUNCTIONS + EXTENSIONS:
                function = getattr(handle, SYMBOLS.get(name, name))
                function.restype = c_ubyte
                function.argtypes = argtypes
                _functions[name] = function
            _library_handle = handle
        return _library_handle


def message(code: int) -> str:
    """The driver's message for a status code (ZELM_getErrorString), as str."""
    buffer = ctypes.create_string_buffer(256)
    length = c_uint(len(buffer))
    status = __getattr__("ZELM_getErrorString")(buffer, ctypes.byref(length), code)
    if status != 0:
        raise ValueError(f"ZELM_getErrorString({code}) returned {status}")
    return buffer.value.decode("cp1251")


def __getattr__(name: str) -> Any:
    # driver.ZELM_getCash and the rest: the declared function of the library.
    if name.startswith("ZELM_"):
        library()
        if name in _functions:
            return _functions[name]
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


def __dir__() -> list[str]:
    return sorted(list(globals()) + [name for name, _ in FUNCTIONS + EXTENSIONS])
