# SPDX-License-Identifier: MIT
# Sales over HTTP: once per Idempotency-Key, whatever the client repeats.
import json
import threading

from conftest import sale, register_counts


def receipts(emulator):
    return emulator.tape_text().count("ИТОГ")


def test_a_sale_is_made_once_however_often_it_is_sent(service, emulator):
    body = sale(("Хлеб", 4550, 1000), ("Молоко", 8990, 2000), cash=30000)
    cash_before, _ = register_counts(service, "front")
    first = service.sell("front", "once-1", body)
    assert first.status == 200, first
    assert first.json["stage"] == "done" and first.json["outcome"]["result"] == "done"
    assert first.json["total"] == 22530
    assert first.header("Idempotent-Replayed") is None

    # The same request again, and the same sale spelt otherwise (keys in
    # another order, defaults written out): the first result, no receipt.
    respelt = json.loads(json.dumps(body))
    respelt["lines"][0].update(kind="sale", percent=0, operation=1)
    for again in (body, dict(reversed(list(respelt.items())))):
        repeat = service.sell("front", "once-1", again)
        assert repeat.status == 200, repeat
        assert repeat.header("Idempotent-Replayed") == "true"
        assert {k: repeat.json[k] for k in ("number", "stage", "outcome")} == \
               {k: first.json[k] for k in ("number", "stage", "outcome")}

    assert receipts(emulator) == 1
    assert emulator.tape_text().count("Молоко") == 1
    cash_after, doc = register_counts(service, "front")
    assert (cash_after - cash_before, doc) == (22530, 0)


def test_the_same_key_with_another_sale_is_a_conflict(service, emulator):
    assert service.sell("front", "k", sale(("Хлеб", 4550, 1000))).status == 200
    for changed in (sale(("Хлеб", 4551, 1000)),                   # another price
                    sale(("Хлеб", 4550, 1000), cash=999999),       # another payment
                    sale(("Батон", 4550, 1000))):                  # another name
        conflict = service.sell("front", "k", changed)
        assert conflict.status == 409, conflict
        assert conflict.json["error"]["field"] == "Idempotency-Key"
    assert receipts(emulator) == 1


def test_a_sale_reads_back_with_its_steps(service):
    service.sell("front", "steps-1", sale())
    got = service.get("/v1/registers/front/sales/steps-1")
    assert got.status == 200
    steps = [s["step"] for s in got.json["steps"]]
    assert steps[0] == "received" and "sent" in steps and steps[-1] == "done"
    assert got.json["sale"]["state"] == "closed"
    assert service.get("/v1/registers/front/sales/no-such-key").status == 404
    listed = service.get("/v1/registers/front/sales?limit=5").json["sales"]
    assert [s["key"] for s in listed] == ["steps-1"]


def test_concurrent_clients_are_served_one_sale_at_a_time_and_none_is_lost(service, emulator):
    cash_before, _ = register_counts(service, "front")
    results = {}

    def client(n):
        # Every client sends its sale twice at once, as a till retrying
        # after a time-out would.
        body = sale((f"Товар {n}", 1000 + n, 1000))
        twins = [None, None]

        def send(i):
            twins[i] = service.sell("front", f"client-{n}", body)

        threads = [threading.Thread(target=send, args=(i,)) for i in range(2)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        results[n] = twins

    clients = [threading.Thread(target=client, args=(n,)) for n in range(8)]
    for t in clients:
        t.start()
    for t in clients:
        t.join()

    for n, (a, b) in results.items():
        assert a.status == 200 and b.status == 200, (a, b)
        assert a.json["number"] == b.json["number"]
    assert len({r[0].json["number"] for r in results.values()}) == 8
    tape = emulator.tape_text()
    assert receipts(emulator) == 8
    for n in range(8):
        assert tape.count(f"Товар {n}\n") == 1
    cash_after, _ = register_counts(service, "front")
    assert cash_after - cash_before == sum(1000 + n for n in range(8))


def test_refusals_leave_nothing_and_are_repeated_as_they_were(service, emulator):
    # Paid short: refused before anything is sent.
    short = service.sell("front", "short", sale(("Хлеб", 4550, 1000), cash=100))
    assert short.status == 422, short
    assert short.json["outcome"]["result"] == "refused"
    assert short.json["outcome"]["code"] == 131
    again = service.sell("front", "short", sale(("Хлеб", 4550, 1000), cash=100))
    assert (again.status, again.json["outcome"]) == (422, short.json["outcome"])
    # A name longer than the register prints: the library names the field.
    long_name = service.sell("front", "long", sale(("Х" * 31, 100, 1000)))
    assert long_name.status == 400, long_name
    assert long_name.json["outcome"]["field"] == "lines[0].name"
    assert receipts(emulator) == 0
    assert register_counts(service, "front")[1] == 0
    # Nobody is at work yet: a wrong administrator's password logs nobody
    # in, and the sale is refused; the right one sells.
    wrong = service.sell("front", "wrong-admin", sale(admin_password="9999"))
    assert wrong.status == 422 and wrong.json["outcome"]["code"] == 148, wrong
    steps = [s["step"] for s in service.get("/v1/registers/front/sales/wrong-admin").json["steps"]]
    assert "login" in steps
    assert receipts(emulator) == 0
    assert service.sell("front", "right-admin", sale()).status == 200
    assert receipts(emulator) == 1


def test_two_registers_each_sell_on_their_own_line(folder):
    from conftest import Emulator, Service
    front, back = Emulator(folder, "front").start(), Emulator(folder, "back").start()
    s = Service(folder, {"front": front, "back": back}).start()
    try:
        s.wait_online("front")
        s.wait_online("back")
        replies = {}

        def sell(register, n):
            replies[(register, n)] = s.sell(register, f"{register}-{n}", sale((f"{register} {n}", 500 + n, 1000)))

        threads = [threading.Thread(target=sell, args=(r, n)) for r in ("front", "back") for n in range(3)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        assert all(r.status == 200 for r in replies.values()), replies
        for em, mine, other in ((front, "front", "back"), (back, "back", "front")):
            tape = em.tape_text()
            assert tape.count("ИТОГ") == 3
            assert all(tape.count(f"{mine} {n}\n") == 1 for n in range(3))
            assert f"{other} " not in tape
        # A key belongs to the register it was sold on.
        assert s.get("/v1/registers/back/sales/front-0").status == 404
        assert s.sell("back", "front-0", sale(("front 0", 500, 1000))).status == 409
    finally:
        s.stop()
        front.stop()
        back.stop()
