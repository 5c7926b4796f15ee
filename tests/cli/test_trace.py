# SPDX-License-Identifier: MIT
"""zelm trace show and zelm trace redact as support and a technician use
them: on the driver's recorded working day, on traces the driver writes
here and now through zelm (a status read, a sale, every driver function
that carries a password, a line with faults), on the emulator's own
trace, and on files that are no trace at all."""
import json
import random
import re
import subprocess

import pytest

from conftest import ADMIN_PASSWORD, CASHIER, FIXTURES, Emulator, wait_until, zelm
from emulated_register import EMULATOR

WORKING_DAY = FIXTURES / "working_day.trace"

# Passwords nothing else in a session spells, so that a trace can be
# searched for them byte by byte.
ADMIN = "Zq7#"
CASHIER_PASSWORD = "Kw3!"
AUTHORIZATION = "Jm8$"


def hex_of(text: str) -> str:
    return " ".join(f"{b:02X}" for b in text.encode("cp866"))


def exchanges(document):
    return [e for e in document["events"] if e["type"] == "exchange"]


def password_fields(document):
    return [f for x in exchanges(document) for f in x["request"].get("fields", []) if f["kind"] == "password"]


def tx_lines(text: str):
    return [line for line in text.splitlines() if re.match(r"^\d+ (tx|fail write) ", line)]


def show(path, *options):
    run = zelm("--json", "trace", "show", path, *options)
    assert run.code == 0, run
    assert run.err == "", run
    return run.json


def redact_to(path, out):
    run = zelm("trace", "redact", path, "-o", out)
    assert run.code == 0, run
    # Comment lines are copied as they stand, whatever bytes they hold.
    return out.read_bytes().decode("utf-8", "replace")


# ---- the recorded working day ----


def test_show_gives_a_line_per_exchange_with_its_fields_answer_and_time():
    run = zelm("trace", "show", WORKING_DAY)
    assert run.code == 0 and run.err == "", run
    lines = run.out.splitlines()
    assert lines[0].startswith(f"{WORKING_DAY}: 62 exchanges in 1.018 s; passwords masked")
    exchange_lines = [line for line in lines if re.match(r"^ +\d+\.\d{3}  [0-9A-F]{2} ", line)]
    assert len(exchange_lines) == 62
    assert re.search(r"AF administrator password, check: password \*\*\*\*, mark 1 → OK  \[16\.3 ms\]", run.out)
    assert 'E0 cashier log-in: cashier password ****, name "Ivanova", clock not set, code 1 → OK' in run.out
    assert 'name "Milk", code "4600001", article "", price 80.00, quantity 2 → OK' in run.out
    assert "A8 subtotal → OK: subtotal 205.50" in run.out
    assert '"0000"' not in run.out and '"1234"' not in run.out


def test_show_json_is_one_document_of_events_and_exchanges():
    document = show(WORKING_DAY)
    assert set(document) == {"trace", "redacted", "passwords", "summary", "events"}
    assert document["passwords"] == "masked" and document["redacted"] is False
    assert document["summary"]["exchanges"] == 62 and document["summary"]["failed"] == 0
    assert [e["type"] for e in document["events"][:2]] == ["comment", "open"]
    assert document["events"][-1]["type"] == "close"
    for x in exchanges(document):
        assert set(x) >= {"line", "at_ms", "command", "request", "answer", "result", "retries", "repeats",
                          "timeouts", "answer_ms", "total_ms"}
        assert x["request"]["layout"] == "known"
        assert x["answer"]["status"] == {"code": 0, "name": "OK", "message": "Нет ошибок"}
        assert x["result"]["code"] == 0
        assert 16 <= x["answer_ms"] < 20
    assert {f["value"] for f in password_fields(document)} == {"****"}
    shown = show(WORKING_DAY, "--show-passwords")
    assert shown["passwords"] == "shown"
    assert [f["value"] for f in password_fields(shown)] == ["0000", "1234", "1234", "0000"]


def test_show_reads_stdin():
    from_file = show(WORKING_DAY)
    run = zelm("--json", "trace", "show", "-", stdin=WORKING_DAY.read_text(encoding="utf-8"))
    assert run.code == 0, run
    assert run.json["trace"] == "-"
    assert run.json["events"] == from_file["events"]


def test_redact_masks_every_password_and_its_check_bytes_and_keeps_the_rest(tmp_path):
    original = WORKING_DAY.read_text(encoding="utf-8")
    to_stdout = zelm("trace", "redact", WORKING_DAY)
    assert to_stdout.code == 0 and to_stdout.err == "", to_stdout
    out = tmp_path / "redacted.trace"
    run = zelm("trace", "redact", WORKING_DAY, "-o", out)
    assert run.code == 0 and run.err == "", run
    assert run.out.strip() == f"{out}: 4 passwords masked in 4 requests, 0 lines that are not trace lines left out"
    redacted = out.read_text(encoding="utf-8")
    assert redacted == to_stdout.out
    assert redacted.splitlines()[0].startswith("# ZELM line trace, redacted by zelm trace redact")
    assert redacted.splitlines()[1:] == [
        line.replace("AF 30 30 30 30 01 8F 82", "AF 2A 2A 2A 2A 01 F2 F6")
            .replace("E0 31 32 33 34", "E0 2A 2A 2A 2A").replace("01 1B F5", "01 AD 0A")
            .replace("6B 31 32 33 34 00 73 9D", "6B 2A 2A 2A 2A 00 B6 27")
        for line in original.splitlines()]

    document = show(out, "--show-passwords")
    assert document["redacted"] is True
    assert document["summary"]["request_crc_wrong"] == 0
    assert [(f["value"], f["masked"]) for f in password_fields(document)] == [("****", True)] * 4
    assert "(redacted)" in zelm("trace", "show", out).out.splitlines()[0]

    as_json = zelm("--json", "trace", "redact", WORKING_DAY, "-o", out)
    assert as_json.json == {"trace": str(WORKING_DAY), "output": str(out), "frames": 4, "passwords": 4,
                            "unknown_commands": 0, "left_out_lines": 0}


def test_redact_will_not_write_over_the_trace_it_reads(tmp_path):
    trace = tmp_path / "day.trace"
    trace.write_bytes(WORKING_DAY.read_bytes())
    run = zelm("trace", "redact", trace, "-o", tmp_path / "." / "day.trace")
    assert run.code == 2 and run.out == "", run
    assert str(trace) in run.err and len(run.err.splitlines()) == 1
    assert trace.read_bytes() == WORKING_DAY.read_bytes()


# ---- bad input ----


@pytest.mark.parametrize("command", ["show", "redact"])
def test_a_missing_file_or_a_folder_is_refused_in_one_line(tmp_path, command):
    missing = tmp_path / "nowhere.trace"
    run = zelm("trace", command, missing)
    assert run.code == 2 and run.out == "", run
    assert run.err == f"zelm: trace {missing}: cannot be read: No such file or directory\n"
    folder = zelm("trace", command, tmp_path)
    assert folder.code == 2 and folder.err == f"zelm: trace {tmp_path}: is a folder, not a trace\n", folder
    as_json = zelm("--json", "trace", command, missing)
    assert as_json.code == 2 and as_json.json["exit"] == 2 and str(missing) in as_json.json["error"]


def test_redact_to_a_place_it_cannot_write_is_refused(tmp_path):
    run = zelm("trace", "redact", WORKING_DAY, "-o", tmp_path / "no" / "such" / "folder.trace")
    assert run.code == 2 and len(run.err.splitlines()) == 1 and "cannot be written" in run.err, run


def test_a_file_that_is_no_trace_is_read_for_what_it_holds(tmp_path):
    garbage = tmp_path / "garbage.bin"
    rng = random.Random(5)
    garbage.write_bytes(bytes(rng.randrange(256) for _ in range(200_000)) + b"\n12 close\n")
    document = show(garbage)
    assert document["summary"]["exchanges"] == 0
    assert document["summary"]["unreadable_lines"] > 100
    assert document["events"][-1]["type"] == "close"
    text = zelm("trace", "show", garbage)
    assert text.code == 0 and "not read" in text.out, text
    redacted = zelm("trace", "redact", garbage, "-o", tmp_path / "r.trace")
    assert redacted.code == 0, redacted
    for line in (tmp_path / "r.trace").read_bytes().splitlines():
        assert line.startswith(b"#") or line.strip() == b"" or line == b"12 close", line


def random_line(rng, lines):
    choice = rng.randrange(6)
    line = rng.choice(lines)
    if choice == 0:
        return line[:rng.randrange(len(line) + 1)]
    if choice == 1:
        return bytes(rng.randrange(256) for _ in range(rng.randrange(60)))
    if choice == 2:
        words = line.split(b" ")
        rng.shuffle(words)
        return b" ".join(words)
    if choice == 3:
        return b"%d %s %s" % (rng.randrange(10**25), rng.choice([b"tx", b"rx", b"fail write", b"result", b"retry"]),
                              b" ".join(b"%02X" % rng.randrange(256) for _ in range(rng.randrange(300))))
    if choice == 4:
        return line + b" " + rng.choice(lines)
    return line


def test_random_lines_never_make_it_fail(tmp_path):
    lines = WORKING_DAY.read_bytes().splitlines()
    rng = random.Random(2026)
    trace = tmp_path / "random.trace"
    for _ in range(25):
        trace.write_bytes(b"\n".join(random_line(rng, lines) for _ in range(300)))
        document = show(trace, "--show-passwords")
        assert document["summary"]["exchanges"] >= 0
        assert zelm("trace", "show", trace).code == 0
        out = tmp_path / "out.trace"
        redact_to(trace, out)
        again = show(out, "--show-passwords")
        assert again["summary"]["unreadable_lines"] == 0
        assert {f["value"] for f in password_fields(again)} <= {"****"}


# ---- traces the driver writes now ----


def test_a_status_read_traced_by_the_driver_decodes(register, tmp_path):
    trace = tmp_path / "status.trace"
    assert register.run("--trace", trace, "status").code == 0
    document = show(trace)
    names = {x["command"]["name"] for x in exchanges(document)}
    assert "status poll" in names
    assert all(x["request"]["layout"] == "known" and x["result"] is not None for x in exchanges(document))
    assert document["events"][1]["type"] == "open" and document["events"][-1]["type"] == "close"


def sale(run, trace, admin, cashier):
    return run("--trace", trace, "sell", "--admin-password", admin, "--cashier-password", cashier,
               "--cashier-name", "Иванова", "--section", "Бакалея", "--line", "Хлеб", "45.50", "2",
               "--line", "Молоко", "80", "--cash", "200")


def test_a_sale_traced_by_the_driver_decodes_in_utf8_and_redacts(register, tmp_path):
    trace = tmp_path / "sale.trace"
    assert sale(register.run, trace, ADMIN_PASSWORD, CASHIER[1]).code == 0
    document = show(trace)
    lines = [x for x in exchanges(document) if x["command"]["name"] == "sale line"]
    assert [{f["name"]: f["value"] for f in x["request"]["fields"]}["name"] for x in lines] == ["Хлеб", "Молоко"]
    assert {f["name"]: f["value"] for f in lines[0]["request"]["fields"]}["quantity"] == 2
    assert {f["name"]: f["value"] for f in lines[0]["request"]["fields"]}["price"] == 45.5
    shown = show(trace, "--show-passwords")
    assert {f["value"] for f in password_fields(shown)} == {ADMIN_PASSWORD, CASHIER[1]}
    text = zelm("trace", "show", trace).out
    assert 'name "Иванова"' in text and 'section "Бакалея"' in text

    redacted = redact_to(trace, tmp_path / "sale.redacted")
    for line in tx_lines(redacted):
        assert hex_of(ADMIN_PASSWORD) not in line and hex_of(CASHIER[1]) not in line, line
    assert {f["value"] for f in password_fields(show(tmp_path / "sale.redacted", "--show-passwords"))} == {"****"}


def test_a_redacted_trace_replays_as_the_same_session_with_masked_passwords(register, tmp_path):
    """The check bytes of a redacted frame are made anew, not zeroed: the
    redacted trace is the trace of the same session with every password
    "****", so the emulator replays it to the same calls made with that
    password."""
    trace = tmp_path / "sale.trace"
    assert sale(register.run, trace, ADMIN_PASSWORD, CASHIER[1]).code == 0
    redacted = tmp_path / "sale.redacted"
    redact_to(trace, redacted)
    link = tmp_path / "replay.tty"
    replay = subprocess.Popen([EMULATOR, "--link", str(link), "--replay", str(redacted)], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True)
    try:
        wait_until(link.exists, what="the replay's line")
        env = {"ZELM_DEVICE": str(link), "XDG_STATE_HOME": str(tmp_path / "replay-state")}
        run = sale(lambda *args: zelm(*args, env=env), tmp_path / "replayed.trace", "****", "****")
    finally:
        replay.terminate()
        out, err = replay.communicate(timeout=10)
    assert run.code == 0, run
    assert replay.returncode == 0, (out, err)
    assert "recorded requests came as recorded" in out, (out, err)


# Every driver function that reaches the register, with passwords of its
# own, so that the trace holds every frame the driver builds: each must
# fit a form of the catalogue, and after redaction none may hold a password.
DATE = '{"day": 1, "month": 1, "year": 24}'
CALLS = [
    ["isAlive"], ["getROMVersion"], ["getDateTime"], ["getCash"], ["getNumSmen"], ["getDocStatus"],
    ["getSerialNo"], ["isFisk"], ["requestLastAnswer"],
    ["changeAdmPassword", "oldPassword=0000", f"newPassword={ADMIN}"],
    ["setAvtPassword", f"password={AUTHORIZATION}"],
    ["setFactoryName", f"password={ADMIN}", f"avtPass={AUTHORIZATION}", "fName1=ООО Ромашка", "fName2=Москва",
     "fName3=ИНН 7700000000", "fName4=Спасибо"],
    ["setTax", f"password={ADMIN}", "taxNumber=1", "taxPercent=20", "taxname=НДС"],
    ["setOperation", f"SOpass={ADMIN}", "opNumber=1", "operType=1", "operName=Продажа"],
    ["getOperation", "opNumber=1"], ["getTax", "taxNumber=1"], ["getFactoryName"],
    ["login", f"admpassword={ADMIN}", f"password={CASHIER_PASSWORD}", "name=Иванова", "kode=1",
     "changeDate=false", "datetime=", "mode=1"],
    ["login", f"admpassword={ADMIN}", f"password={CASHIER_PASSWORD}", "name=Иванова", "kode=1",
     "changeDate=false", "datetime=", "mode=0"],
    ["changeKass", f"CKadmPass={ADMIN}", f"CKkassPass={CASHIER_PASSWORD}", "CKkassName=Петрова", "CKkode=2"],
    ["printChequeHeader", "driver=0", f"password={CASHIER_PASSWORD}", "section=Бакалея", "kode=1",
     "withTovCheck=false"],
    ["inputChequeBody", "chequetype=0", "opnum=1", "markup=5", "waresname=Хлеб", "warescode=123",
     "waresartic=A1", "cost=4550", "unitnumber=1500"],
    ["repeatWare"], ["getResult"],
    ["closeCheque", "discontPercent=-5", "taxNum=1", "billnumber=Б-17", "summCash=50000", "summCashless=1000",
     "summCredit=0", "summContainer=0"],
    ["printChequeHeader", "driver=1", f"password={CASHIER_PASSWORD}", "section=Бакалея", "kode=1",
     "withTovCheck=false"],
    ["inputChequeBody", "chequetype=1", "opnum=1", "markup=0", "waresname=Хлеб", "warescode=", "waresartic=",
     "cost=4550", "unitnumber=1000"],
    ["cancellation"],
    ["printText", "text=Привет"], ["printText", "text="], ["printTextBuffer", "textbuf=Строка"],
    ["cutCheque", "cutMode=1"],
    ["printBarCode", "type=0", "scale=2", "height=40", "pos=0", "font=0", "align=0", "data=34363030303031"],
    ["getPrnStatus"],
    ["setDateTime", 'dateTime={"day": 1, "month": 1, "year": 24, "hour": 0, "minute": 0}'],
    ["blanking", f"admpassword={ADMIN}", "mode=1"], ["blanking", f"admpassword={ADMIN}", "mode=3"],
    ["blanking", f"admpassword={ADMIN}", "mode=0"], ["blanking", f"admpassword={ADMIN}", "mode=2"],
    ["blanking", f"admpassword={ADMIN}", "mode=4"],
    ["actirovanie", "check=1"],
    ["eRepNumSmen", "type=0", "numStart=1", "numFinish=2"], ["eRepNumSmen", "type=1", "numStart=1", "numFinish=2"],
    ["eRepDateSmen", "type=0", f"dateStart={DATE}", f"dateFinish={DATE}"],
    ["eRepDateSmen", "type=1", f"dateStart={DATE}", f"dateFinish={DATE}"],
    ["eRepResultSmen", "num=1"], ["eRepResultAct"], ["eRepDocKPK", "doc=1"], ["eRepTape", "num=1"],
]

# Every row of the catalogue, as (command, form); the driver's frames above
# must come to exactly these.
CATALOGUE = {
    ("05", None), ("20", None), ("21", None), ("24", None), ("25", None), ("2A", None), ("30", None),
    ("3F", None), ("41", None), ("44", None), ("46", None), ("47", None), ("49", None), ("4E", None),
    ("52", "tape of shift"), ("52", "document"), ("52", "by dates"), ("52", "by dates, brief"),
    ("52", "by shifts"), ("52", "by shifts, brief"), ("52", "shift totals"), ("52", "activation totals"),
    ("53", None), ("56", None), ("57", None), ("58", None), ("61", None), ("62", None), ("63", None),
    ("64", None), ("67", None), ("6B", None), ("6F", None), ("73", None), ("74", "second code"), ("76", None),
    ("79", None), ("7A", "second code"), ("7C", None), ("83", None), ("88", None), ("8B", None), ("8E", None),
    ("91", None), ("96", None), ("97", None), ("A3", None), ("A8", None), ("AE", "second code"),
    ("AF", "check"), ("AF", "change"), ("E0", None), ("E1", None), ("E7", None),
}


def test_every_frame_the_driver_builds_is_in_the_catalogue_and_loses_its_passwords(register, tmp_path):
    trace = tmp_path / "all.trace"
    for call in CALLS:
        run = register.run("--trace", trace, "call", *call)
        assert run.code in (0, 1), (call, run)
    document = show(trace)
    assert [x for x in exchanges(document) if x["request"]["layout"] != "known"] == []
    seen = {(x["command"]["hex"], x["command"]["form"]) for x in exchanges(document)}
    assert seen == CATALOGUE
    # Both forms of 0xA3: the readings report and the cashier change.
    a3 = {len(x["request"]["fields"]) for x in exchanges(document) if x["command"]["hex"] == "A3"}
    assert a3 == {1, 3}

    sent = [re.sub(r"^\d+ (tx|fail write) ", "", line) for line in tx_lines(trace.read_text(encoding="utf-8"))]
    for password in (ADMIN, CASHIER_PASSWORD, AUTHORIZATION):
        assert any(hex_of(password) in frame for frame in sent), password
    redacted = redact_to(trace, tmp_path / "all.redacted")
    frames = [re.sub(r"^\d+ (tx|fail write) ", "", line) for line in tx_lines(redacted)]
    for password in (ADMIN, CASHIER_PASSWORD, AUTHORIZATION):
        assert [frame for frame in frames if hex_of(password) in frame] == [], password
    # "0000" is spelt by other fields too (a goods code, a zero date); it
    # was a password only in the administrator's frames.
    assert [frame for frame in frames if frame.startswith("AF ") and hex_of("0000") in frame] == []
    again = show(tmp_path / "all.redacted", "--show-passwords")
    assert again["summary"]["request_crc_wrong"] == 0
    assert {f["value"] for f in password_fields(again)} == {"****"}
    assert len(password_fields(again)) == len(password_fields(document))
    assert {(x["command"]["hex"], x["command"]["form"]) for x in exchanges(again)} == CATALOGUE


# ---- a line with faults, and the emulator's own trace ----


def faulty_register(tmp_path, *faults):
    emulator = Emulator(tmp_path, "faulty", *faults).start()
    env = {"XDG_STATE_HOME": str(tmp_path / "state"), "ZELM_DEVICE": str(emulator.link)}
    return emulator, lambda *args: zelm(*args, env=env)


def test_retries_and_repeats_are_shown_on_the_exchange_they_belong_to(tmp_path):
    emulator, run = faulty_register(tmp_path, "--short-answer", "1:1", "--reply-128", "1", "--wrong-crc", "1")
    try:
        trace = tmp_path / "faults.trace"
        assert run("--trace", trace, "status").code == 0
    finally:
        emulator.stop()
    first = exchanges(show(trace))[0]
    assert first["retries"] == ["short", "128"] and first["repeats"] == ["crc"]
    assert first["attempts"] == 4
    assert first["answer"]["crc"] == "sound" and first["result"]["code"] == 0
    assert first["total_ms"] > first["answer_ms"]
    text = zelm("trace", "show", trace).out.splitlines()
    at = next(i for i, line in enumerate(text) if "retry" in line)
    assert f'{first["command"]["hex"]} {first["command"]["name"]}' in text[at - 1]
    assert text[at].strip().startswith("retry short; retry 128; repeat crc; 4 sendings in")


def test_silence_is_shown_as_no_answer_with_the_drivers_result(tmp_path):
    emulator, run = faulty_register(tmp_path, "--drop-answer", "1")
    try:
        trace = tmp_path / "silence.trace"
        assert run("--trace", trace, "status").code in (0, 4)
    finally:
        emulator.stop()
    first = exchanges(show(trace))[0]
    assert first["answer"] is None and first["timeouts"] == 1
    assert first["result"]["name"] == "LINK_DEAD"
    text = zelm("trace", "show", trace).out
    assert "→ no answer" in text and "1 time-out; result 250 LINK_DEAD (Нет связи с ФР)" in text


def test_the_emulators_own_trace_decodes(tmp_path):
    trace = tmp_path / "emulator.trace"
    emulator, run = faulty_register(tmp_path, "--trace", str(trace))
    try:
        assert run("status").code == 0
    finally:
        emulator.stop()
    document = show(trace)
    assert document["events"][1]["type"] == "open" and document["events"][1]["port"] == "emulator"
    assert exchanges(document) and all(
        x["request"]["layout"] == "known" and x["answer"]["crc"] == "sound" and x["result"] is None
        for x in exchanges(document))
