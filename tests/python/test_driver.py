# SPDX-License-Identifier: MIT
# zelm.driver and the till library's declarations against the C headers,
# and the driver's calls with the types declared: status codes 0..255 (a
# code above 127 is not a negative number), arguments where the driver
# looks for them.
import ctypes
import re
from ctypes import POINTER, byref, c_byte, c_char, c_char_p, c_double, c_int, c_longlong, c_size_t, c_ubyte, c_uint

import pytest

import zelm
from zelm import _capi, driver

from conftest import SOURCE

STRUCTS = {cls.__name__: cls for cls in _capi.STRUCTURES + driver.STRUCTURES}
SCALARS = {"unsigned char": c_ubyte, "StatusCode": c_ubyte, "signed char": c_byte, "unsigned int": c_uint,
           "int": c_int, "double": c_double, "long long": c_longlong, "size_t": c_size_t,
           "zelm_resume_choice": c_int, "void": None}


def ctype_of(declaration: str):
    """The ctypes type a C parameter declaration (name included) or result
    type calls for: texts and byte buffers read as c_char_p, a byte buffer
    written by the callee as POINTER(c_ubyte), an array parameter as the
    pointer it decays to, the opaque till as c_void_p."""
    declaration = declaration.strip()
    dims = re.findall(r"\[(\d+)\]", declaration)
    declaration = re.sub(r"\[\d+\]", "", declaration)
    const = declaration.startswith("const ")
    words = declaration.removeprefix("const ").replace("*", " * ").split()
    stars = words.count("*") + (1 if dims else 0)
    words = [w for w in words if w != "*"]
    if len(words) > 1 and " ".join(words) not in SCALARS:
        words = words[:-1]  # the parameter's name
    base = " ".join(words)
    if base == "zelm_till":
        return c_void_p_levels(stars)
    if base == "char" or (base == "unsigned char" and const and stars == 1):
        if len(dims) == 2:
            return POINTER(c_char * int(dims[1]))
        assert stars == 1, declaration
        return c_char_p
    target = STRUCTS.get(base) or SCALARS[base]
    for _ in range(stars):
        target = POINTER(target)
    return target


def c_void_p_levels(stars: int):
    return ctypes.c_void_p if stars == 1 else POINTER(ctypes.c_void_p)


def prototypes(header: str, marker: str) -> dict:
    text = (SOURCE / header).read_text(encoding="utf-8")
    found = {}
    for result, name, params in re.findall(marker + r"\s+([\w\s]+?)\s*(?:ZELM_CALL\s+)?\b(\w+)\s*\(([^)]*)\)\s*;", text):
        params = [] if params.strip() in ("", "void") else [p for p in params.split(",")]
        found[name] = (ctype_of(result), tuple(ctype_of(p) for p in params))
    return found


def test_the_drivers_table_is_the_headers_48_functions_and_two_extensions():
    header = prototypes("driver/ZELMEGH.H", "ZELM_API")
    names = [name for name, _ in driver.FUNCTIONS]
    assert len(names) == 48
    assert names + [name for name, _ in driver.EXTENSIONS] == list(header)
    for name, argtypes in driver.FUNCTIONS + driver.EXTENSIONS:
        assert header[name] == (c_ubyte, argtypes), name
        declared = getattr(driver, name)
        assert (declared.restype, tuple(declared.argtypes)) == (c_ubyte, argtypes), name


def test_the_till_librarys_table_is_its_headers_functions():
    header = prototypes("till/zelm_till.h", "ZELM_TILL_API")
    assert list(_capi.FUNCTIONS) == list(header)
    for name, (restype, argtypes) in _capi.FUNCTIONS.items():
        assert header[name] == (restype, argtypes), name
        declared = getattr(_capi.lib(), name)
        assert (declared.restype, tuple(declared.argtypes)) == (restype, argtypes), name


def _date(day, month=3, year=24):
    return driver.DateTimeRecord(day, month, year, 0, 0)


def _error_string_into_one_byte():
    buffer, length = ctypes.create_string_buffer(1), c_uint(1)
    return driver.ZELM_getErrorString(buffer, byref(length), 0)


# Calls the driver answers without a register: arguments it checks before
# the connection, and the connection's own refusals. (call, status)
NO_REGISTER = {
    "connect to port 0": (lambda: driver.ZELM_connect(0), 252),
    "disconnect with no port open": (lambda: driver.ZELM_disconnect(), 201),
    "a message into 1 byte": (_error_string_into_one_byte, 237),
    "version into a null buffer": (lambda: driver.ZELM_getAPIVersion(None), 243),
    "an empty device": (lambda: driver.ZELM_connectDevice(b""), 245),
    "a text of 251 bytes": (lambda: driver.ZELM_printText(b"x" * 251), 244),
    "write off document 0": (lambda: driver.ZELM_actirovanie(0), 238),
    "tax entry 9": (lambda: driver.ZELM_setTax(b"0000", 9, 10, b"x"), 243),
    # Structures by value: a day 32 in the second one, then both good.
    "a report up to the 32nd": (lambda: driver.ZELM_eRepDateSmen(0, _date(1), _date(32)), 243),
    "a report over good dates": (lambda: driver.ZELM_eRepDateSmen(0, _date(1), _date(31)), 201),
    # Eight arguments with two doubles last: the name, then the price, are
    # where the driver reads them.
    "a goods line without a name": (lambda: driver.ZELM_inputChequeBody(0, 1, 0, b"", b"", b"", 1.0, 1.0), 245),
    "a goods line of price -1": (lambda: driver.ZELM_inputChequeBody(0, 1, 0, b"x", b"", b"", -1.0, 1.0), 243),
    "a good goods line": (lambda: driver.ZELM_inputChequeBody(0, 1, 0, b"x", b"", b"", 1.0, 1.0), 201),
    "the cash with no port open": (lambda: driver.ZELM_getCash(byref(c_double())), 201),
}


@pytest.mark.parametrize("call,status", NO_REGISTER.values(), ids=NO_REGISTER.keys())
def test_a_status_above_127_comes_back_as_the_drivers_code(call, status):
    code = call()
    assert type(code) is int
    assert code == status


def test_the_drivers_calls_work_on_the_line_an_open_till_holds(till):
    till.sell(zelm.Sale(zelm.Cashier("1234"), "Отдел 1", [zelm.Line("Хлеб", 4599)], zelm.Payment(cash=5000)))

    cash = c_double()
    assert driver.ZELM_getCash(byref(cash)) == 0
    assert round(cash.value * 100) == 4599

    kind, name = c_ubyte(), ctypes.create_string_buffer(20)
    assert driver.ZELM_getOperation(1, byref(kind), name) == 0
    assert (kind.value, name.value.decode("cp866").rstrip()) == (2, "Продажа")
    assert driver.ZELM_getOperation(7, byref(kind), name) == 241
    percent = c_ubyte()
    assert driver.ZELM_getTax(8, byref(percent), ctypes.create_string_buffer(19)) == 239

    factory = driver.FactoryName()
    assert driver.ZELM_getFactoryName(byref(factory)) == 0
    lines = tuple(getattr(factory, f).decode("cp866").rstrip() for f in ("fName1", "fName2", "fName3", "fName4"))
    assert lines == till.enterprise_name()

    cmd, prn, flags = c_ubyte(), c_ubyte(), c_uint()
    assert driver.ZELM_isAlive(byref(cmd), byref(prn), byref(flags)) == 0
    assert (cmd.value, prn.value, flags.value) == (0, 0, till.status().flags)

    blank, journal_blank, activations = c_uint(), c_uint(), c_ubyte()
    reg_date, journal_date = driver.DateTimeRecord(), driver.DateTimeRecord()
    reg_no, inn, journal_no = (ctypes.create_string_buffer(n) for n in (13, 13, 11))
    assert driver.ZELM_getRegData(byref(blank), byref(reg_date), reg_no, inn, byref(activations), journal_no,
                                  byref(journal_blank), byref(journal_date)) == 0
    assert len(reg_no.value) == len(inn.value) == 12 and 1 <= reg_date.month <= 12 and activations.value >= 1

    version = ctypes.create_string_buffer(12)
    assert driver.ZELM_getAPIVersion(version) == 0
    assert version.value.decode("cp1251") == "ВЕРСИЯ 5.10"


def test_the_raw_exchange_gives_a_damaged_requests_code_unsigned(till):
    # A status poll whose CRC is spoilt: the register answers 128 to each of
    # the driver's tries, and 128 is what the exchange returns.
    request, answer, length = (c_ubyte * 255)(0x3F, 0x00, 0x00), (c_ubyte * 255)(), c_uint()
    assert driver.ZELM_doCommand(request, 3, answer, byref(length)) == 128
    assert answer[0] == 128 and 3 <= length.value <= 255


def test_driver_message_is_the_drivers_text():
    assert driver.message(241) == zelm.status_text(241)[1]
    assert driver.message(0) == zelm.status_text(0)[1]
