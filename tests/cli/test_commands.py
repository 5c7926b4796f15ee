# SPDX-License-Identifier: MIT
# zelm's commands on an emulated register, as a technician types them and
# as a script calls them with --json: what they print, their exit codes,
# what the register printed, and that a sale goes through exactly once
# however a run of the tool ends.
import json
import signal
import subprocess

import pytest

from conftest import ADMIN_PASSWORD, CASHIER, ZELM, zelm
from emulated_register import Emulator, Trace

SALE_ARGS = ["sell", *CASHIER, "--section", "Бакалея", "--admin-password", ADMIN_PASSWORD,
             "--line", "Хлеб", "45.50", "2", "--line", "Молоко", "80", "--cash", "200"]
GOODS_LINE, PAYMENT = 0x53, 0x8E


def receipts(emulator, name="Хлеб"):
    """How many times the register printed a goods line named `name`."""
    return sum(1 for line in emulator.tape_text().splitlines() if line.strip() == name)


def test_status_and_info_read_the_register(register):
    status = register.run("--json", "status")
    assert status.code == 0, status
    assert status.json["status"]["shift_open"] in (True, False)
    assert status.json["status"]["printer_text"] == "ready"
    assert status.json["sale"]["state"] == "none"
    assert "printer:" in register.run("status").out

    info = register.run("--json", "info")
    assert info.code == 0, info
    j = info.json
    assert j["serial"] and j["firmware"]["date"]
    assert j["registration"]["RegNo"] and isinstance(j["shift"]["number"], int)
    assert isinstance(j["cash"], int)
    # The emulator keeps this machine's clock.
    assert abs(j["clock"]["ahead_seconds"]) <= 120
    text = register.run("info").out
    for label in ("firmware:", "serial:", "registration:", "shift:", "cash:", "clock:"):
        assert label in text


def test_a_sale_from_arguments_prints_once_and_says_its_total(register):
    sold = register.run("--json", *SALE_ARGS, "--id", "a-1")
    assert sold.code == 0, sold
    assert sold.json["outcome"]["result"] == "done"
    assert (sold.json["total"], sold.json["change"]) == (17100, 2900)
    assert receipts(register) == 1
    assert "ИТОГ" in register.tape_text() and "171.00" in register.tape_text()

    # The same id again: reported, not sold.
    again = register.run("--json", *SALE_ARGS, "--id", "a-1")
    assert again.code == 0, again
    assert again.json["repeated"] is True
    assert receipts(register) == 1
    # Another id sells.
    assert register.run(*SALE_ARGS, "--id", "a-2").code == 0
    assert receipts(register) == 2


@pytest.mark.parametrize("source", ["file", "stdin"])
def test_a_sale_from_json(register, tmp_path, source):
    body = {"cashier": {"password": "1234", "name": "Иванова"}, "section": "Бакалея",
            "lines": [{"name": "Хлеб", "price": 4550, "quantity": 1500}],
            "payment": {"cash": 10000}, "admin_password": ADMIN_PASSWORD}
    if source == "file":
        path = tmp_path / "sale.json"
        path.write_text(json.dumps(body, ensure_ascii=False))
        sold = register.run("--json", "sell", "--file", path)
    else:
        sold = register.run("--json", "sell", "--file", "-", stdin=json.dumps(body))
    assert sold.code == 0, sold
    assert sold.json["total"] == 6825  # 45.50 x 1.5
    assert receipts(register) == 1


def test_without_a_payment_the_exact_total_is_paid_in_cash(register):
    sold = register.run("--json", "sell", *CASHIER, "--section", "Бакалея", "--admin-password", ADMIN_PASSWORD,
                        "--line", "Хлеб", "10.05", "3")
    assert sold.code == 0, sold
    assert (sold.json["total"], sold.json["change"]) == (3015, 0)


# Bad input: one line naming the problem, a documented exit code, and
# nothing sent to the register: its trace stays empty, except for values
# that only the till library can judge (a text's length or characters in
# the register's code page), which it judges after opening the line and
# before sending any of the sale.
BAD_INPUT = [
    (["frob"], 2, "frob: no such command"),
    (["sell", "--line", "Хлеб"], 2, "--line"),
    (["sell", *CASHIER, "--section", "Б", "--line", "Хлеб", "45.505"], 2, "price"),
    (["sell", *CASHIER, "--section", "Б", "--line", "Хлеб", "сорок"], 2, "price"),
    (["sell", *CASHIER, "--section", "Б", "--line", "Хлеб", "1", "-2"], 2, "quantity"),
    (["sell", "--section", "Б", "--line", "Хлеб", "1"], 2, "cashier.password"),
    (["sell", *CASHIER, "--section", "Б", "--line", "Ха" * 16, "1"], 2, "lines[0].name"),
    (["sell", *CASHIER, "--section", "Б", "--line", "日本", "1"], 2, "lines[0].name"),
    (["sell", *CASHIER, "--section", "Б"], 2, "--line"),
    (["sell", "--file", "{missing}"], 2, "cannot be read"),
    (["sell", "--file", "{bad_json}"], 2, "not JSON"),
    (["sell", "--file", "{wrong_types}"], 2, "lines[0].price: must be a whole number"),
    (["sell", "--file", "{bad_json}", "--line", "a", "1"], 2, "not both"),
    (["sell", *CASHIER, "--section", "Б", "--line", "Хлеб", "1", "--id", "x" * 64], 2, "--id"),
    (["call", "frobnicate"], 2, "no driver function"),
    (["call", "getOperation", "opNumber"], 2, "NAME=VALUE"),
    (["call", "getOperation", "number=1"], 2, "no such argument"),
    (["call", "getOperation", "opNumber=300"], 2, "opNumber"),
    (["call", "getOperation"], 2, "opNumber"),
    (["call", "printText", "text=日本"], 2, "text"),
    (["call", "connect", "portNum=1"], 2, "opens and closes the line itself"),
    (["z-report"], 2, "--admin-password"),
    (["--port", "0", "status"], 2, "--port"),
]


JUDGED_BY_THE_TILL = {"cashier.password", "lines[0].name"}
# Opening a receipt and its section: what a sale sends first.
SALE_COMMANDS = {"6B", "49"}


@pytest.mark.parametrize("args,code,words", BAD_INPUT, ids=[" ".join(a)[:40] for a, _, _ in BAD_INPUT])
def test_bad_input_is_named_and_nothing_is_sent(tmp_path, args, code, words):
    emulator = Emulator(tmp_path, "register", "--trace", str(tmp_path / "line.trace")).start()
    try:
        (tmp_path / "bad.json").write_text("{\"lines\": [")
        (tmp_path / "wrong.json").write_text(json.dumps(
            {"cashier": {"password": "1234", "name": "Иванова"}, "section": "Б",
             "lines": [{"name": "Хлеб", "price": "45.50", "quantity": 1000}], "payment": {}}))
        names = {"missing": tmp_path / "nope.json", "bad_json": tmp_path / "bad.json",
                 "wrong_types": tmp_path / "wrong.json"}
        run = zelm(*[a.format(**names) for a in args],
                   env={"ZELM_DEVICE": str(emulator.link), "XDG_STATE_HOME": str(tmp_path / "state"),
                        "ZELM_ADMIN_PASSWORD": ""})
        assert run.code == code, run
        assert words in run.err, run
        assert len(run.err.strip().splitlines()) == 1, run
        trace = (tmp_path / "line.trace")
        sent = [line.split()[2] for line in trace.read_text().splitlines() if line.split()[1:2] == ["tx"]] \
            if trace.exists() else []
        if words in JUDGED_BY_THE_TILL:
            assert sent and not set(sent) & set(SALE_COMMANDS), sent
        else:
            assert not sent, "a request reached the register"
    finally:
        emulator.stop()


@pytest.mark.parametrize("device,words", [("{tmp}/nothing-here", "no such device"),
                                          ("/etc/hostname", "not a terminal")])
def test_a_device_that_cannot_hold_a_register_is_named(tmp_path, device, words):
    run = zelm("--json", "--device", device.format(tmp=tmp_path), "status")
    assert run.code == 4, run
    assert words in run.err
    assert run.json["exit"] == 4 and words in run.json["error"]


def test_a_busy_device_names_its_holder(register):
    # The driver's own lock, as another till holding the line would keep it.
    import fcntl
    import os
    fd = os.open(register.link, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    fcntl.flock(fd, fcntl.LOCK_EX)
    holder = subprocess.Popen(["sleep", "60"], pass_fds=(fd,))
    try:
        run = register.run("status")
        assert run.code == 4, run
        assert "held by" in run.err
    finally:
        holder.kill()
        os.close(fd)


def test_call_reaches_any_function_and_reports_its_status(register):
    op = register.run("--json", "call", "getOperation", "opNumber=1")
    assert op.code == 0, op
    assert op.json["status"] == 0 and op.json["outputs"]["operName"]
    cash = register.run("call", "ZELM_getCash")
    assert cash.code == 0 and "cash:" in cash.out and "." in cash.out
    when = register.run("--json", "call", "eRepDateSmen", "type=0",
                        'dateStart={"day": 1, "month": 1, "year": 24}', 'dateFinish={"day": 2, "month": 1, "year": 24}')
    assert when.code in (0, 1), when
    # A status the register refuses with: exit 1, the status in the JSON.
    missing = register.run("--json", "call", "getOperation", "opNumber=40")
    assert missing.code == 1, missing
    assert missing.json["status"] != 0 and missing.json["name"]
    # What the driver answers by itself needs no register.
    message = zelm("--json", "--device", "/nonexistent", "call", "getErrorString", "errorCode=241")
    assert message.code == 0 and message.json["outputs"]["buffer"]
    listed = zelm("--json", "call", "--list")
    assert len(listed.json) == 48


def test_reports_and_printing(register):
    printed = register.run("print", "Добрый день", "второй ряд")
    assert printed.code == 0, printed
    assert "Добрый день" in register.tape_text()
    from_stdin = register.run("print", stdin="с ввода\n")
    assert from_stdin.code == 0 and "с ввода" in register.tape_text()
    # The reports are of a shift: a sale opens one.
    assert register.run(*SALE_ARGS).code == 0
    assert register.run("x-report", env={"ZELM_ADMIN_PASSWORD": ADMIN_PASSWORD}).code == 0
    wrong = register.run("--json", "z-report", "--admin-password", "9999")
    assert wrong.code == 1, wrong
    assert wrong.json["outcome"]["result"] == "refused"
    closed = register.run("z-report", "--admin-password", ADMIN_PASSWORD)
    assert closed.code == 0, closed
    assert register.run("--json", "status").json["status"]["shift_open"] is False


def frozen_mid_sale(emulator, tmp_path, *extra):
    """Starts a sale, and freezes the register (SIGSTOP) the moment it
    receives its second goods line: the tool loses its answer and ends
    with the sale's outcome unknown."""
    trace = Trace(emulator.trace_path)
    run = subprocess.Popen([ZELM, "--json", *SALE_ARGS, *extra], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           text=True, env=emulator.env)
    trace.wait_for(GOODS_LINE, 2)
    emulator.process.send_signal(signal.SIGSTOP)
    return run


@pytest.fixture
def paced(tmp_path):
    """A paced register with a trace, so that a test acts at a known step."""
    import os
    emulator = Emulator(tmp_path, "register", "--pace", "--trace", str(tmp_path / "line.trace")).start()
    emulator.trace_path = tmp_path / "line.trace"
    emulator.env = {**os.environ, "XDG_STATE_HOME": str(tmp_path / "state"), "ZELM_DEVICE": str(emulator.link)}
    emulator.run = lambda *a, **k: zelm(*a, env={**emulator.env, **k.pop("env", {})}, **k)
    yield emulator
    if emulator.process:
        emulator.process.send_signal(signal.SIGCONT)
    emulator.stop()


@pytest.mark.parametrize("settle,printed", [(["settle"], 1), (["annul"], 0), (["settle", "--annul"], 0)])
def test_a_sale_whose_answer_was_lost_is_settled_once(paced, tmp_path, settle, printed):
    run = frozen_mid_sale(paced, tmp_path)
    out, err = run.communicate(timeout=300)
    assert run.returncode == 3, (out, err)
    assert json.loads(out)["outcome"]["result"] == "unknown"
    assert "zelm settle" in err
    paced.process.send_signal(signal.SIGCONT)

    status = paced.run("--json", "status")
    assert status.json["sale"]["state"] in ("unsettled", "open"), status
    settled = paced.run("--json", *settle)
    assert settled.code == 0, settled
    assert "ИТОГ" in paced.tape_text() if printed else True
    assert paced.tape_text().count("ИТОГ") == printed
    assert paced.run("--json", "status").json["status"]["document_open"] is False
    # Settled is settled: nothing left to do.
    assert "nothing to settle" in paced.run("settle").out


def test_a_killed_run_is_finished_by_the_same_sale_repeated(paced, tmp_path):
    run = frozen_mid_sale(paced, tmp_path, "--id", "killed-1")
    run.kill()
    run.wait(30)
    paced.process.send_signal(signal.SIGCONT)
    again = paced.run("--json", *SALE_ARGS, "--id", "killed-1")
    assert again.code == 0, again
    assert paced.tape_text().count("ИТОГ") == 1
    third = paced.run("--json", *SALE_ARGS, "--id", "killed-1")
    assert third.code == 0 and third.json["repeated"] is True
    assert paced.tape_text().count("ИТОГ") == 1


def test_help_and_version():
    for args in (["--help"], ["sell", "--help"], ["--version"]):
        run = zelm(*args)
        assert run.code == 0, run
    assert "ports" in zelm("--help").out and "--line" in zelm("sell", "--help").out


def test_a_receipt_opened_elsewhere_is_annulled_not_settled(register):
    # A receipt opened through the driver's own functions, as another
    # program on the register would.
    assert register.run("call", "login", "admpassword=0000", "password=1234", "name=Иванова", "kode=1",
                        "changeDate=false", "mode=0").code == 0
    opened = register.run("call", "printChequeHeader", "driver=0", "password=1234", "section=Б", "kode=1",
                          "withTovCheck=false")
    assert opened.code == 0, opened
    status = register.run("--json", "status")
    assert status.json["sale"]["foreign"] is True and status.json["status"]["document_open"] is True
    said = register.run("status").out
    assert "zelm annul" in said and "zelm settle" not in said, said
    annulled = register.run("--json", "annul")
    assert annulled.code == 0, annulled
    assert annulled.json["sale"]["state"] == "annulled"
    assert register.run("--json", "status").json["status"]["document_open"] is False
    # Nothing is left to annul.
    assert register.run("annul").code == 1
