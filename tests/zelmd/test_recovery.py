# SPDX-License-Identifier: MIT
# The service's recovery: zelmd killed in the middle of a sale and started
# again on its folder; the register's line gone silent mid-sale, or the
# register gone (stopped, or killed mid-sale) and a fresh one started on
# the link; a line with chaos on it. Each ends with the journal judged
# against what the register printed and holds (reconcile.py): no sale
# twice, none lost, none left unsettled, the drawer moved by the done sales.
import json
import os
import signal
import subprocess
import sys
import threading
from pathlib import Path

import pytest

from conftest import Emulator, Service, sale, wait_until
from emulated_register import Trace
from reconcile import (Client, children, kill_service, parse_tape, read_journal, reconcile, sale_names, sale_total,
                       tape_lines)

OPEN_RECEIPT, SECTION, GOODS_LINE, LINE_TAIL_END, PAYMENT, CLOSE = 0x6B, 0x49, 0x53, 0x91, 0x8E, 0x88


def kill_emulator(emulator):
    emulator.process.send_signal(signal.SIGSTOP)
    emulator.process.kill()
    emulator.process.wait(30)
    emulator.process = None


def goods(tag, count, price=100):
    return [(f"{tag}.{i}", price + i, 1000) for i in range(count)]


def final_sale(service, key, seconds=120):
    def settled():
        got = service.get(f"/v1/registers/front/sales/{key}")
        return got.json if got.status == 200 and got.json["stage"] in ("done", "refused") else None
    return wait_until(settled, seconds, f"sale {key} settled")


def cash(service, register="front"):
    return Client(service, register, deadline=120).call("getCash")["cash"]


def send_in_background(service, key, body):
    """The sale's request from another thread: the service may die under
    it, which the thread notes rather than raises."""
    answer = {}

    def send():
        try:
            answer["reply"] = service.sell("front", key, body)
        except Exception as e:  # the connection dies with the service
            answer["error"] = e

    thread = threading.Thread(target=send)
    thread.start()
    return thread, answer


@pytest.fixture
def paced(folder):
    em = Emulator(folder, "front", "--pace", "--trace", str(folder / "front.trace")).start()
    yield em
    em.stop()


@pytest.fixture
def paced_service(folder, paced):
    s = Service(folder, {"front": paced}).start()
    s.wait_online("front")
    yield s
    s.stop()


def assert_agrees(service, emulator, cash_before):
    """The journal against the whole tape and the drawer."""
    result = reconcile(read_journal(service.folder / "journal.sqlite"), parse_tape(emulator.tape_text()))
    assert result.sound, result
    assert cash(service) - cash_before == result.done_total, result
    return result


# Where the service dies, as commands the register has just received; the
# second kill of a row strikes while the restarted service settles the sale.
HEADER = """ООО "Ромашка"
г. Москва, ул. Садовая, д. 1
ИНН 770123456789
Спасибо за покупку!
КАССИР Иванова
ОТДЕЛ 1 Бакалея
ДОК. №{n}                  13.12.26 09:17
----------------------------------------
"""
END = """----------------------------------------
ИТОГ                               {total}
НАЛИЧНЫМИ                          {total}
========================================
"""
# As the emulator prints them: a completed receipt, an annulled one, one
# cut off by the next header (its register died), a shift report, and a
# second completed receipt of the first sale's goods.
TAPE = (HEADER.format(n=7) + "A.0\n  1 x 1.00                         =1.00\n" + END.format(total="1.00")
        + HEADER.format(n=8) + "B.0\n  2 x 3.00                         =6.00\n"
        + "ЧЕК АННУЛИРОВАН\n========================================\n"
        + HEADER.format(n=9) + "C.0\n  1 x 2.00                         =2.00\n"
        + "X-ОТЧЕТ\nПРОДАЖИ                             1.00\n========================================\n"
        + HEADER.format(n=10) + "A.0\n  1 x 1.00                         =1.00\n" + END.format(total="1.00"))


def journal_entry(key, stage, *names, price=100):
    return {"key": key, "register": "front", "stage": stage, "body": sale(*[(n, price, 1000) for n in names])}


def test_the_judge_tells_completed_receipts_from_the_rest():
    receipts = parse_tape(TAPE)
    assert [(r.document, r.state, r.names) for r in receipts] == [
        (7, "completed", ["A.0"]), (8, "annulled", ["B.0"]), (9, "cut", ["C.0"]), (10, "completed", ["A.0"])]
    assert receipts[0].items == [("A.0", 100)] and receipts[0].total == 100
    # Sold twice; done without a completed receipt; refused yet completed;
    # unsettled; and a receipt no sale asked for.
    judged = reconcile([journal_entry("a", "done", "A.0"), journal_entry("b", "done", "B.0"),
                        journal_entry("c", "unknown", "C.0")], receipts)
    assert (judged.duplicates, judged.lost, judged.unsettled) == (["A.0"], ["b"], ["c"])
    judged = reconcile([journal_entry("a", "refused", "A.0")], receipts[:1])
    assert judged.phantom == ["a"] and not judged.sound
    assert len(reconcile([], receipts[:1]).phantom) == 1
    assert reconcile([journal_entry("a", "done", "A.0", price=150)], receipts[:1]).mismatched == ["a"]
    assert reconcile([journal_entry("a", "done", "A.0"), journal_entry("b", "refused", "B.0")], receipts[:3]).sound


BEFORE_THE_LINE = None  # the line host frozen before it reads the sale

# Where the service dies: as commands the register has just received, or
# with the sale journalled as sent but not yet read by the line host; the
# second kill of a row strikes while the restarted service settles the
# sale. Then how the restarted service must settle it.
KILL_POINTS = {
    "sent, not yet on the line": ([BEFORE_THE_LINE], "not begun on the register"),
    "receipt opened": ([(OPEN_RECEIPT, 1)], "resume"),
    "header printed": ([(SECTION, 1)], "resume"),
    "fifth goods line": ([(GOODS_LINE, 5)], "resume"),
    "last line's tail": ([(LINE_TAIL_END, 12)], "resume"),
    "payment taken": ([(PAYMENT, 1)], "resume"),
    "closing printed": ([(CLOSE, 1)], "resume"),
    "again while settling": ([(GOODS_LINE, 4), (GOODS_LINE, 3)], "resume"),
}


@pytest.mark.parametrize("kills,settling", KILL_POINTS.values(), ids=KILL_POINTS.keys())
def test_a_sale_killed_with_the_service_is_settled_once_after_a_restart(folder, paced, paced_service, kills,
                                                                         settling):
    service = paced_service
    cash_before = cash(service)
    # The cashier logs in with the first sale: the killed one only sells.
    assert service.sell("front", "warm-up", sale(*goods("W", 1))).status == 200
    body = sale(*goods("K", 12))

    def stage():
        return {s["key"]: s for s in read_journal(folder / "journal.sqlite")}.get("killed", {}).get("stage")

    trace = Trace(folder / "front.trace")
    if kills[0] is BEFORE_THE_LINE:
        # Between two of the worker's status polls, so that the sale is the
        # next thing it hands to the host.
        trace.wait_quiet()
        for pid in children(service.process.pid):
            os.kill(pid, signal.SIGSTOP)
    sending, answer = send_in_background(service, "killed", body)
    for n, point in enumerate(kills):
        if point is BEFORE_THE_LINE:
            wait_until(lambda: stage() == "running", 30, "the sale handed to the line host")
        else:
            trace.wait_for(*point)
        kill_service(service)
        assert stage() == "running", f"kill {n + 1} did not land mid-sale: the sale was {stage()}"
        if n == 0:
            sending.join(60)
            assert "error" in answer, answer  # the client saw its connection die
        service.start()
    settled = final_sale(service, "killed")

    assert settled["stage"] == "done", settled
    steps = [s["step"] for s in settled["steps"]]
    assert "settling" in steps and settling in steps[steps.index("settling"):], steps
    receipts = [r for r in parse_tape(paced.tape_text()) if "K.0" in r.names]
    assert [r.state for r in receipts] == ["completed"], receipts
    assert receipts[0].names == sale_names(body) and receipts[0].total == sale_total(body)
    assert_agrees(service, paced, cash_before)

    # The till asks again after the restart: the settled answer, and nothing
    # printed for it.
    printed = tape_lines(paced.tape)
    again = service.sell("front", "killed", body)
    assert again.status == 200, again
    assert again.header("Idempotent-Replayed") == "true"
    assert again.json["stage"] == "done" and again.json["number"] == settled["number"]
    assert tape_lines(paced.tape) == printed
    assert service.post("/v1/registers/front/calls/getDocStatus", {}).json["outputs"]["status"] == 0


def test_the_register_lost_and_found_again_under_a_running_service(folder, emulator, service):
    assert service.sell("front", "before", sale(*goods("B", 2))).status == 200

    emulator.stop()
    status = wait_until(lambda: (lambda s: s if not s["online"] else None)(service.status("front")), 60,
                        "the register offline")
    assert status["state"] == "offline" and status["last_error"], status
    printed = tape_lines(emulator.tape)
    offline = service.sell("front", "while-offline", sale(*goods("O", 2)))
    assert offline.status == 503, offline
    assert int(offline.header("Retry-After")) >= 1
    assert service.get("/v1/registers/front/sales/while-offline").status == 404
    assert "while-offline" not in {s["key"] for s in read_journal(folder / "journal.sqlite")}

    # A fresh register on the same link: the service finds it by itself,
    # and its first sale logs the cashier in again.
    emulator.start()
    service.wait_online("front", 60)
    assert tape_lines(emulator.tape) == printed
    cash_before = cash(service)
    after = service.sell("front", "after", sale(*goods("A", 2)))
    assert after.status == 200, after
    steps = [s["step"] for s in service.get("/v1/registers/front/sales/after").json["steps"]]
    assert "login" in steps, steps
    assert cash(service) - cash_before == sale_total(sale(*goods("A", 2)))
    # The key turned away while offline was never taken: it sells now.
    assert service.sell("front", "while-offline", sale(*goods("O", 2))).status == 200
    result = reconcile(read_journal(folder / "journal.sqlite"), parse_tape(emulator.tape_text()))
    assert result.sound and result.done == 3, result


# The line goes silent mid-sale (the register frozen: it keeps its receipt)
# for longer than the driver waits; the sale is left unknown and settled once
# the register answers again, by the same service or by one started while
# the line was still silent.
SILENCES = {
    "among the goods lines": ((GOODS_LINE, 5), False),
    "at the payment": ((PAYMENT, 1), False),
    "at the payment, service restarted meanwhile": ((PAYMENT, 1), True),
}


@pytest.mark.parametrize("silence,restart", SILENCES.values(), ids=SILENCES.keys())
def test_a_sale_left_unknown_by_a_silent_line_is_settled_once_when_the_register_answers(
        folder, paced, paced_service, silence, restart):
    service = paced_service
    cash_before = cash(service)
    assert service.sell("front", "warm-up", sale(*goods("W", 1))).status == 200
    body = sale(*goods("U", 8))
    trace = Trace(folder / "front.trace")
    sending, answer = send_in_background(service, "silenced", body)
    trace.wait_for(*silence)
    paced.process.send_signal(signal.SIGSTOP)
    try:
        sending.join(300)
        assert answer["reply"].status == 202 and answer["reply"].json["stage"] == "unknown", answer
        assert service.status("front")["online"] is False
        if restart:
            kill_service(service)
            service.start()
    finally:
        paced.process.send_signal(signal.SIGCONT)
    settled = final_sale(service, "silenced", 300)

    assert settled["stage"] == "done", settled
    steps = [s["step"] for s in settled["steps"]]
    assert steps.index("unknown") < steps.index("settling") < steps.index("done"), steps
    receipts = [r for r in parse_tape(paced.tape_text()) if "U.0" in r.names]
    assert [(r.state, r.names) for r in receipts] == [("completed", sale_names(body))], receipts
    assert_agrees(service, paced, cash_before)
    again = service.sell("front", "silenced", body)
    assert (again.status, again.header("Idempotent-Replayed")) == (200, "true"), again


# The register dies mid-sale and a fresh one (no memory of the receipt)
# comes up on the link. Whatever the library settles the sale as, the
# journal may call it done only if the register that answers now holds it
# completed, with its money in the drawer.
REGISTER_DEATHS = {
    "among the goods lines": (GOODS_LINE, 5),
    "at the payment": (PAYMENT, 1),
}


@pytest.mark.parametrize("death", REGISTER_DEATHS.values(), ids=REGISTER_DEATHS.keys())
def test_a_sale_whose_register_died_is_not_done_unless_the_register_holds_it(folder, paced, paced_service, death):
    service = paced_service
    assert service.sell("front", "warm-up", sale(*goods("W", 1))).status == 200
    body = sale(*goods("D", 8))
    trace = Trace(folder / "front.trace")
    sending, answer = send_in_background(service, "orphan", body)
    trace.wait_for(*death)
    kill_emulator(paced)
    sending.join(120)
    assert answer["reply"].status == 202, answer
    assert answer["reply"].json["stage"] == "unknown", answer

    fresh_from = tape_lines(paced.tape)
    paced.start()
    settled = final_sale(service, "orphan")
    service.wait_online("front", 60)
    on_fresh = [r for r in parse_tape(paced.tape_text(), fresh_from) if "D.0" in r.names]
    completed = [r for r in on_fresh if r.state == "completed"]
    drawer = cash(service)
    if settled["stage"] == "done":
        assert completed, ("the journal calls the sale done, yet the register that answers holds no completed "
                           f"receipt of it; steps {[s['step'] for s in settled['steps']]}, sale {settled['sale']}, "
                           f"drawer {drawer}, its receipts since it started: {on_fresh}")
    else:
        assert not completed, (settled, on_fresh)
    # A fresh register's drawer starts empty.
    assert drawer == (sale_total(body) if completed else 0), (settled, drawer)
    assert len(completed) <= 1 and all(r.names == sale_names(body) for r in completed), on_fresh
    # The old register never completed it either.
    assert not [r for r in parse_tape(paced.tape_text())
                if r.start < fresh_from and "D.0" in r.names and r.state == "completed"]

    # Asked again, the sale answers as it was settled, and sales go on.
    again = service.sell("front", "orphan", body)
    assert again.header("Idempotent-Replayed") == "true" and again.json["stage"] == settled["stage"], again
    assert service.sell("front", "next", sale(*goods("N", 1))).status == 200
    jrnl = read_journal(folder / "journal.sqlite")
    assert all(s["stage"] in ("done", "refused") for s in jrnl), jrnl


def chaos_run(folder, rate, seed, registers, sales_each, clients_each):
    emulators = {f"r{i}": Emulator(folder, f"r{i}", "--chaos", str(rate), "--seed", str(seed + i)).start()
                 for i in range(registers)}
    service = Service(folder, emulators).start()
    try:
        for name in emulators:
            service.wait_online(name, 120)
        before = {name: Client(service, name).call("getCash")["cash"] for name in emulators}
        answers, failures = {}, []

        def client(name, first):
            till = Client(service, name, deadline=240)
            try:
                for n in range(first, sales_each, clients_each):
                    key = f"{name}-{n}"
                    body = sale(*goods(f"{name}-{n}", 1 + n % 3))
                    answers[key] = till.sell(key, body)
            except Exception as e:
                failures.append(e)

        threads = [threading.Thread(target=client, args=(name, c))
                   for name in emulators for c in range(clients_each)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        assert not failures, failures

        journal = {s["key"]: s for s in read_journal(folder / "journal.sqlite")}
        totals = {}
        for name, em in emulators.items():
            result = reconcile(list(journal.values()), parse_tape(em.tape_text()), register=name)
            assert result.sound, (name, result)
            assert result.done + result.refused == sales_each, (name, result)
            assert Client(service, name).call("getCash")["cash"] - before[name] == result.done_total, (name, result)
            totals[name] = result
        # What each till was finally told is what the journal holds.
        for key, reply in answers.items():
            assert (reply.status, reply.json["stage"]) == (journal[key]["http_status"], journal[key]["stage"]), key
        return totals
    finally:
        service.stop()
        for em in emulators.values():
            em.stop()


@pytest.mark.parametrize("rate,seed,sales_each", [(0.05, 501, 12), (0.15, 601, 8)], ids=["chaos-0.05", "chaos-0.15"])
def test_sales_on_a_faulty_line_are_each_done_once_or_refused(folder, rate, seed, sales_each):
    # Three registers at once: the driver waits 4 s out for every answer
    # chaos drops, and the registers' workers wait side by side.
    totals = chaos_run(folder, rate, seed, registers=3, sales_each=sales_each, clients_each=2)
    assert sum(r.done for r in totals.values()) > 0


def test_a_short_soak_with_kills_under_chaos_passes(tmp_path):
    # The soak's own verdict on a small run: several tills at once, two
    # registers, the service killed every few sales.
    soak = Path(__file__).resolve().parent / "soak_http.py"
    run = subprocess.run([sys.executable, str(soak), "--sales", "24", "--clients", "4", "--registers", "2",
                          "--chaos", "0.05", "--seed", "11", "--kill-every", "6", "--folder", str(tmp_path),
                          "--json"], capture_output=True, text=True, timeout=600)
    assert run.returncode == 0, run.stdout + run.stderr
    figures = json.loads(run.stdout.splitlines()[-2])
    assert figures["kills"] >= 2 and figures["done"] + figures["refused"] == 24, figures
    assert figures["answers"] == figures["answers agreeing"] == 24, figures
