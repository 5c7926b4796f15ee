# SPDX-License-Identifier: MIT
# zelm.Till beyond the sale: the line it holds and gives back, the
# register's state and tables, printing and the shift's reports.
import gc

import pytest

import zelm

from conftest import ADMIN_PASSWORD, CASHIER


def test_the_with_block_gives_the_line_back_for_the_next_till(emulator):
    with zelm.Till(device=emulator.device) as till:
        assert not till.closed
        # The driver holds one line per process: a second till is refused.
        with pytest.raises(zelm.Refused) as second:
            zelm.Till(device=emulator.device)
        assert second.value.code == 253
    assert till.closed
    with zelm.Till(device=emulator.device) as again:
        assert again.status().fiscal


def test_the_line_is_given_back_when_the_with_block_raises(emulator):
    with pytest.raises(RuntimeError):
        with zelm.Till(device=emulator.device):
            raise RuntimeError("the till's program failed")
    with zelm.Till(device=emulator.device) as again:
        assert again.status().fiscal


def test_a_till_dropped_without_close_gives_the_line_back(emulator):
    zelm.Till(device=emulator.device)
    gc.collect()
    with zelm.Till(device=emulator.device) as again:
        assert again.status().fiscal


def test_a_closed_till_refuses_every_call(emulator):
    till = zelm.Till(device=emulator.device)
    till.close()
    till.close()  # harmless
    for call in (till.status, lambda: till.sell(zelm.Sale(CASHIER, "s", [zelm.Line("x", 1)], zelm.Payment(cash=1))),
                 lambda: till.login(ADMIN_PASSWORD, CASHIER)):
        with pytest.raises(zelm.Refused) as refused:
            call()
        assert (refused.value.code, refused.value.field) == (201, "till")


@pytest.mark.parametrize("kwargs,code,field", [
    ({"device": "/nonexistent/ttyZELM"}, 201, "device"),
    ({"port": 0}, 243, "port"),
    ({"port": 2 ** 32 + 1}, 243, "port"),  # not port 1
], ids=["no such device", "port 0", "a port beyond an unsigned int"])
def test_a_line_that_cannot_be_opened_is_refused(kwargs, code, field):
    with pytest.raises(zelm.Refused) as refused:
        zelm.Till(**kwargs)
    assert (refused.value.code, refused.value.field) == (code, field)


def test_a_till_is_opened_by_device_or_by_port_not_both(emulator):
    for kwargs in ({}, {"device": emulator.device, "port": 1}):
        with pytest.raises(TypeError):
            zelm.Till(**kwargs)


def test_a_port_number_reaches_the_device_the_environment_names(emulator, monkeypatch):
    monkeypatch.setenv("ZELM_COM7", emulator.device)
    with zelm.Till(port=7) as till:
        assert till.status().fiscal


def test_the_status_follows_the_receipt_and_the_shift(till):
    s = till.status()
    assert (s.running, s.printer, s.printer_text, s.ready) == (0, zelm.model.PRINTER_READY, "ready", True)
    assert (s.fiscal, s.journal_active, s.shift_open, s.document_open, s.document) == (True, True, False, False, 0)
    assert s.flags == 0x4 | 0x8

    till.open_sale(CASHIER, "Отдел 1")
    s = till.status()
    assert (s.document_open, s.document, s.flags & 0x2) == (True, 1, 0x2)
    till.add(zelm.Line("Хлеб", 4599))
    till.pay(zelm.Payment(cash=4599))
    s = till.status()
    assert (s.document_open, s.document, s.shift_open, s.flags) == (False, 0, True, 0x1 | 0x4 | 0x8)

    till.z_report(ADMIN_PASSWORD)
    assert not till.status().shift_open


def test_reports_wait_for_the_receipt_and_a_wrong_password_is_refused(till, emulator):
    till.sell(zelm.Sale(CASHIER, "Отдел 1", [zelm.Line("Хлеб", 4599)], zelm.Payment(cash=5000)))
    till.open_sale(CASHIER, "Отдел 1")
    with pytest.raises(zelm.Refused) as refused:
        till.z_report(ADMIN_PASSWORD)
    assert refused.value.code == 148
    till.annul()
    till.x_report(ADMIN_PASSWORD)
    assert "ОТЧЕТ БЕЗ ГАШЕНИЯ" in emulator.tape_text().splitlines()
    with pytest.raises(zelm.Refused) as refused:
        till.z_report("9999")
    assert (refused.value.code, refused.value.name) == (135, "WRONG_PASSWORD")
    assert till.status().shift_open


def test_a_stranger_cannot_open_a_receipt(till):
    with pytest.raises(zelm.Refused) as refused:
        till.open_sale(zelm.Cashier("9999"), "Отдел 1")
    assert refused.value.code == 135
    assert till.sale_info().state == zelm.SaleState.NONE
    till.open_sale(CASHIER, "Отдел 1")


def test_the_names_the_register_keeps_come_back_as_text(till, emulator):
    name = till.enterprise_name()
    assert name[0] == 'ООО "Ромашка"' and len(name) == 4
    till.sell(zelm.Sale(CASHIER, "Отдел 1", [zelm.Line("Хлеб", 4599)], zelm.Payment(cash=5000)))
    # Each receipt begins with them, as printed.
    assert tuple(emulator.receipts()[0].lines[:4]) == name

    assert till.operation(1) == zelm.Operation(1, 2, "Продажа")  # operSale
    assert till.tax(1) == zelm.Tax(1, 20, "НДС 20%")


@pytest.mark.parametrize("lookup,number,code,name", [
    ("operation", 7, 241, "NO_SUCH_OPERATION"),
    ("tax", 8, 239, "NO_SUCH_TAX"),
])
def test_an_entry_never_written_is_refused_with_its_code_above_127(till, lookup, number, code, name):
    with pytest.raises(zelm.Refused) as refused:
        getattr(till, lookup)(number)
    assert (refused.value.code, refused.value.name) == (code, name)
    assert zelm.status_text(code)[0] == name


def test_printed_text_is_on_the_tape_once(till, emulator):
    till.print_line("Акция: второй кефир в подарок")
    till.print_bytes("Строка 1\nСтрока 2\n")
    tape = emulator.tape_text().splitlines()
    assert tape.count("Акция: второй кефир в подарок") == 1
    assert tape[-2:] == ["Строка 1", "Строка 2"]
    with pytest.raises(zelm.Refused) as refused:
        till.print_line("Цена в €")
    assert (refused.value.code, refused.value.field) == (137, "text")
    assert "€" not in emulator.tape_text()


def test_status_text_gives_every_codes_name_and_the_drivers_message():
    from zelm import driver
    for code in range(256):
        name, message = zelm.status_text(code)
        assert name and message == driver.message(code), code
    assert [zelm.status_text(c)[0] for c in (0, 131, 241, 250)] == [
        "OK", "PAYMENT_MISMATCH", "NO_SUCH_OPERATION", "LINK_DEAD"]
    with pytest.raises(ValueError):
        zelm.status_text(256)
