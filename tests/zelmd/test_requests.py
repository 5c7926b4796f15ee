# SPDX-License-Identifier: MIT
# What the service refuses, and how: the token, the browser's cross-origin
# and private-network rules, the Host, malformed sales (400 naming the
# field), the limits, and the routes beside sales.
import json
import threading

import pytest

from conftest import Emulator, Service, sale, wait_until

ORIGIN = "https://till.example"


@pytest.fixture
def service(folder, emulator):
    s = Service(folder, {"front": emulator}, origins=[ORIGIN]).start()
    s.wait_online("front")
    yield s
    s.stop()


def test_changes_need_the_token_and_reads_on_loopback_do_not(service):
    wrong = {"Authorization": "Bearer " + "x" * len(service.token)}
    cases = [
        # (method, path, body, token, extra headers, expected status)
        ("POST", "/v1/registers/front/calls/getCash", {}, False, {}, 401),
        ("POST", "/v1/registers/front/calls/getCash", {}, False, wrong, 403),
        ("POST", "/v1/registers/front/calls/getCash", {}, False, {"Authorization": "Basic eDp5"}, 401),
        ("POST", "/v1/registers/front/reports/x", {"admin_password": "0000"}, False, {}, 401),
        ("POST", "/v1/registers/front/print", {"lines": ["x"]}, False, {}, 401),
        ("POST", "/v1/registers/front/annul", None, False, {}, 401),
        ("GET", "/v1/registers/front/status", None, False, {}, 200),
        ("GET", "/v1/registers", None, False, {}, 200),
        ("GET", "/openapi.json", None, False, {}, 200),
    ]
    for method, path, body, token, headers, expected in cases:
        reply = service.request(method, path, body=body, token=token, headers=headers)
        assert reply.status == expected, (method, path, headers, reply)
        if expected == 401:
            assert reply.json["error"]["field"] == "Authorization"
    sold = service.sell("front", "no-token", sale(), token=False)
    assert sold.status == 401
    assert service.get("/v1/registers/front/sales/no-token").status == 404


def test_beyond_loopback_every_request_needs_the_token(folder, emulator):
    s = Service(folder, {"front": emulator}, listen="0.0.0.0").start()
    try:
        assert s.get("/v1/registers/front/status", token=False).status == 401
        assert s.get("/v1/registers/front/status").status == 200
    finally:
        s.stop()


def test_cors_preflight_answers_listed_origins_with_the_private_network_rule(service):
    preflight = {"Origin": ORIGIN, "Access-Control-Request-Method": "POST",
                 "Access-Control-Request-Headers": "authorization, content-type, idempotency-key",
                 "Access-Control-Request-Private-Network": "true"}
    ok = service.request("OPTIONS", "/v1/registers/front/sales", headers=preflight, token=False)
    assert ok.status == 204
    assert ok.header("Access-Control-Allow-Origin") == ORIGIN
    assert ok.header("Access-Control-Allow-Private-Network") == "true"
    assert "POST" in ok.header("Access-Control-Allow-Methods")
    allowed = {h.strip().lower() for h in ok.header("Access-Control-Allow-Headers").split(",")}
    assert {"authorization", "content-type", "idempotency-key"} <= allowed

    without_pna = dict(preflight)
    del without_pna["Access-Control-Request-Private-Network"]
    plain = service.request("OPTIONS", "/v1/registers/front/sales", headers=without_pna, token=False)
    assert plain.status == 204 and plain.header("Access-Control-Allow-Private-Network") is None

    for origin in ("https://evil.example", "https://till.example.evil.example", "null"):
        refused = service.request("OPTIONS", "/v1/registers/front/sales", headers=dict(preflight, Origin=origin),
                                  token=False)
        assert refused.status == 403, origin
        assert refused.header("Access-Control-Allow-Origin") is None

    # An actual request from the listed origin carries the header; one from
    # elsewhere is refused before it reaches the register.
    got = service.get("/v1/registers/front/status", headers={"Origin": ORIGIN}, token=False)
    assert got.status == 200 and got.header("Access-Control-Allow-Origin") == ORIGIN
    evil = service.post("/v1/registers/front/calls/getCash", {}, headers={"Origin": "https://evil.example"})
    assert evil.status == 403


def test_a_page_that_renames_itself_to_a_loopback_address_is_refused(service):
    renamed = service.get("/v1/registers/front/status", headers={"Host": "evil.example"}, token=False)
    assert renamed.status == 403
    for host in ("localhost", f"localhost:{service.port}", "127.0.0.1", "[::1]:80"):
        assert service.get("/v1/registers/front/status", headers={"Host": host}).status == 200, host


BAD_SALES = [
    # (what is changed, the field the answer must name)
    (lambda b: b.pop("cashier"), "cashier"),
    (lambda b: b["cashier"].update(code="1"), "cashier.code"),
    (lambda b: b["cashier"].pop("password"), "cashier.password"),
    (lambda b: b.pop("section"), "section"),
    (lambda b: b.update(lines=[]), "lines"),
    (lambda b: b.update(lines="Хлеб"), "lines"),
    (lambda b: b["lines"][0].update(price=45.5), "lines[0].price"),
    (lambda b: b["lines"][0].update(price=-1), "lines[0].price"),
    (lambda b: b["lines"][0].update(price=10**10), "lines[0].price"),
    (lambda b: b["lines"][0].update(quantity=0), "lines[0].quantity"),
    (lambda b: b["lines"][0].update(quantity="1"), "lines[0].quantity"),
    (lambda b: b["lines"][0].update(kind="gift"), "lines[0].kind"),
    (lambda b: b["lines"][0].update(percent=128), "lines[0].percent"),
    (lambda b: b["lines"][0].update(colour="red"), "lines[0].colour"),
    (lambda b: b["lines"].append(7), "lines[1]"),
    (lambda b: b["payment"].update(cash=True), "payment.cash"),
    (lambda b: b["payment"].update(cash=2**64), "payment.cash"),
    (lambda b: b.update(payment=[]), "payment"),
    (lambda b: b.update(extra=1), "extra"),
    (lambda b: b.update(admin_password=0), "admin_password"),
]


def test_a_malformed_sale_gets_400_naming_its_field(service, emulator):
    for n, (change, field) in enumerate(BAD_SALES):
        body = sale()
        change(body)
        reply = service.sell("front", f"bad-{n}", body)
        assert reply.status == 400, (field, reply)
        assert reply.json["error"]["field"] == field, (field, reply)
    for raw, why in ((b"{", "cut"), (b"[1]", "not an object"), ('{"a": "\xff"}'.encode("latin-1"), "not UTF-8")):
        reply = service.request("POST", "/v1/registers/front/sales", raw=raw, headers={"Idempotency-Key": "raw"})
        assert reply.status == 400, why
    for key in ("", "x" * 129, "a/b", "ключ".encode().decode("latin-1")):
        headers = {"Idempotency-Key": key} if key else {}
        reply = service.post("/v1/registers/front/sales", sale(), headers=headers)
        assert reply.status == 400 and reply.json["error"]["field"] == "Idempotency-Key", key
    # None of them reached the journal or the register.
    assert service.journal() == []
    assert "ИТОГ" not in emulator.tape_text()


def test_limits_on_body_size_and_lines(folder, emulator):
    s = Service(folder, {"front": emulator}, limits={"body_bytes": 4096, "lines_per_sale": 3}).start()
    try:
        s.wait_online("front")
        too_many = s.sell("front", "many", sale(*[(f"Товар {i}", 100, 1000) for i in range(4)]))
        assert too_many.status == 400 and too_many.json["error"]["field"] == "lines"
        too_big = s.sell("front", "big", sale(section="x" * 5000))
        assert too_big.status == 413
        assert s.journal() == []
    finally:
        s.stop()


def test_a_full_queue_gets_503_with_retry_after_and_sells_nothing_twice(folder):
    slow = Emulator(folder, "front", "--pace").start()
    s = Service(folder, {"front": slow}, limits={"queue": 1}).start()
    try:
        s.wait_online("front")
        lines = [(f"Товар {i}", 100, 1000) for i in range(8)]
        replies = {}

        def client(n):
            replies[n] = s.sell("front", f"q-{n}", sale(*lines))

        threads = [threading.Thread(target=client, args=(n,)) for n in range(6)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        statuses = sorted(r.status for r in replies.values())
        assert 503 in statuses and 200 in statuses, statuses
        for n, r in replies.items():
            if r.status == 503:
                assert int(r.header("Retry-After")) >= 1
                # Nothing was journalled: the key may be sent again and sells.
                assert s.get(f"/v1/registers/front/sales/q-{n}").status == 404
        done = sum(1 for r in replies.values() if r.status == 200)
        assert slow.tape_text().count("ИТОГ") == done
    finally:
        s.stop()
        slow.stop()


def test_driver_functions_by_name(service):
    cash = service.post("/v1/registers/front/calls/getCash", {})
    assert cash.status == 200 and cash.json["status"] == 0 and isinstance(cash.json["outputs"]["cash"], int)
    prefixed = service.post("/v1/registers/front/calls/ZELM_getSerialNo", None)
    assert prefixed.status == 200 and prefixed.json["function"] == "getSerialNo"
    tax = service.post("/v1/registers/front/calls/getTax", {"taxNumber": 1})
    assert tax.status == 200 and "outputs" in tax.json
    cases = [
        ("connect", {"portNum": 1}, 403, "function"),
        ("disconnect", {}, 403, "function"),
        ("noSuchFunction", {}, 404, "function"),
        ("getTax", {"taxNumber": "1"}, 400, "taxNumber"),
        ("getTax", {}, 400, "taxNumber"),
        ("getCash", {"extra": 1}, 400, "extra"),
    ]
    for function, args, status, field in cases:
        reply = service.post(f"/v1/registers/front/calls/{function}", args)
        assert reply.status == status, (function, reply)
        assert reply.json["error"]["field"] == field, (function, reply)
    assert service.get("/v1/registers/nowhere/status").status == 404


def test_reports_printing_and_annulment(service, emulator):
    # A sale opens the shift the reports read.
    assert service.sell("front", "before-reports", sale()).status == 200
    assert service.post("/v1/registers/front/reports/x", {}).json["error"]["field"] == "admin_password"
    wrong = service.post("/v1/registers/front/reports/x", {"admin_password": "9999"})
    assert wrong.status == 422 and wrong.json["outcome"]["result"] == "refused"
    x = service.post("/v1/registers/front/reports/x", {"admin_password": "0000"})
    assert x.status == 200, x
    printed = service.post("/v1/registers/front/print", {"lines": ["Добро пожаловать", "Акция недели"]})
    assert printed.status == 200 and printed.json["printed"] == 2
    assert "Акция недели" in emulator.tape_text()
    assert service.post("/v1/registers/front/print", {"lines": [1]}).json["error"]["field"] == "lines[0]"
    # A receipt opened outside the service's sales is annulled on request.
    header = service.post("/v1/registers/front/calls/printChequeHeader",
                          {"driver": 0, "password": "1234", "section": "Бакалея", "kode": 1, "withTovCheck": False})
    assert header.status == 200 and header.json["status"] == 0, header
    assert service.post("/v1/registers/front/calls/getDocStatus", {}).json["outputs"]["status"] == 1
    annulled = service.post("/v1/registers/front/annul")
    assert annulled.status == 200, annulled
    assert service.post("/v1/registers/front/calls/getDocStatus", {}).json["outputs"]["status"] == 0
    nothing = service.post("/v1/registers/front/annul")
    assert nothing.status == 422, nothing
    z = service.post("/v1/registers/front/reports/z", {"admin_password": "0000"})
    assert z.status == 200, z


def test_status_and_info(service):
    listed = service.get("/v1/registers").json["registers"]
    assert [r["name"] for r in listed] == ["front"]
    status = service.status("front")
    assert status["online"] and status["state"] == "idle" and status["queue"] == 0
    assert status["register"]["fiscal"] is True
    info = service.get("/v1/registers/front/info")
    assert info.status == 200
    body = info.json
    assert body["serial"] and body["firmware"]["version"] >= 0
    assert isinstance(body["shift"]["open"], bool) and isinstance(body["cash"], int)
    assert abs(body["clock"]["ahead_seconds"]) <= 120
    assert len(body["enterprise"]) == 4


def test_the_openapi_document_lists_exactly_the_routes_served(service):
    document = service.get("/openapi.json").json
    assert document["openapi"].startswith("3.")
    documented = {(m.upper(), p) for p, ops in document["paths"].items() for m in ops if m != "parameters"}
    fill = {"name": "front", "key": "some-key", "function": "getCash"}
    for method, path in documented:
        concrete = path.format(**fill)
        reply = service.request(method, concrete, body={} if method == "POST" else None)
        assert not (reply.status == 404 and reply.json and reply.json["error"]["message"] == "no such route"), path
        assert reply.status != 405, path
    # Routes nobody documented are not served.
    for method, path in (("GET", "/v1/registers/front/journal"), ("POST", "/v1/registers/front/status"),
                         ("GET", "/v2/registers"), ("DELETE", "/v1/registers/front/sales/x")):
        reply = service.request(method, path, body={} if method == "POST" else None)
        assert reply.status in (404, 405), (method, path, reply)
