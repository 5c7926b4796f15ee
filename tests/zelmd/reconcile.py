# SPDX-License-Identifier: MIT
# The register's paper tape and the service's journal, set side by side:
# what was sold once, twice or not at all. Shared by test_recovery.py and
# the soak (soak_http.py), which must judge a run by the same rules.
import http.client
import json
import os
import re
import signal
import sqlite3
import time
from dataclasses import dataclass, field
from pathlib import Path

FINAL_STAGES = ("done", "refused")

_AMOUNT_LINE = re.compile(r"^  (\S+) x (\S+) +=(-?\d+\.\d\d)$")
_MONEY_LINE = re.compile(r"^(\S.*?) +(-?\d+\.\d\d)$")
_DOCUMENT = re.compile(r"^ДОК\. №(\d+)\b")


def kopecks(text):
    sign = -1 if text.startswith("-") else 1
    whole, _, frac = text.lstrip("-").partition(".")
    return sign * (int(whole) * 100 + int(frac or 0))


@dataclass
class Receipt:
    """One sales receipt as printed: completed (its totals and the closing
    rule), annulled, or cut off (the next receipt or the tape's end came
    first: the register that printed it lost it or never closed it)."""
    start: int                      # its first line's index on the tape
    document: int = 0
    items: list = field(default_factory=list)    # (name, amount in kopecks)
    total: int = None
    paid: dict = field(default_factory=dict)     # label -> kopecks
    change: int = 0
    state: str = "cut"

    @property
    def names(self):
        return [n for n, _ in self.items]


def parse_tape(text, start_line=0):
    """The receipts on a tape (UTF-8 text as the emulator writes it), from
    line `start_line` on. Lines outside receipts (reports, free text, the
    enterprise's name above each header) are passed over."""
    lines = text.split("\n")
    receipts = []
    current = None
    i = start_line
    while i < len(lines):
        line = lines[i]
        if line.startswith("КАССИР "):
            # A header begins a receipt; one still open was never ended.
            if current is not None:
                receipts.append(current)
            current = Receipt(start=i)
        elif current is None:
            pass
        elif _DOCUMENT.match(line):
            current.document = int(_DOCUMENT.match(line).group(1))
        elif line == "ЧЕК АННУЛИРОВАН":
            current.state = "annulled"
        elif line.startswith("=") and set(line) == {"="}:
            if current.state != "annulled":
                current.state = "completed" if current.total is not None else "cut"
            receipts.append(current)
            current = None
        elif i + 1 < len(lines) and _AMOUNT_LINE.match(lines[i + 1]) and current.total is None:
            current.items.append((line, kopecks(_AMOUNT_LINE.match(lines[i + 1]).group(3))))
            i += 1
        elif (m := _MONEY_LINE.match(line)) and not line.startswith(" "):
            label, amount = m.group(1).strip(), kopecks(m.group(2))
            if label == "ИТОГ":
                current.total = amount
            elif label == "СДАЧА":
                current.change = amount
            elif current.total is not None:
                current.paid[label] = amount
        i += 1
    if current is not None:
        receipts.append(current)
    return receipts


def line_amount(price, quantity, percent=0):
    """A line's amount in kopecks, half a kopeck away from zero, as the
    register rounds it (the sales here carry no percent)."""
    assert percent == 0
    return (price * quantity + 500) // 1000


def sale_total(body):
    return sum(line_amount(l["price"], l["quantity"]) for l in body["lines"])


def sale_names(body):
    return [l["name"] for l in body["lines"]]


def read_journal(path):
    """Every sale of the journal, oldest first: key, stage, HTTP status,
    outcome and the canonical body the service kept."""
    db = sqlite3.connect(path, timeout=30)
    try:
        rows = db.execute("SELECT id, key, register, stage, http_status, body, outcome FROM sales ORDER BY id")
        rows = rows.fetchall()
        steps = {}
        for sale, step in db.execute("SELECT sale, step FROM steps ORDER BY rowid"):
            steps.setdefault(sale, []).append(step)
    finally:
        db.close()
    return [{"id": i, "key": k, "register": r, "stage": s, "http_status": h, "body": json.loads(b),
             "outcome": json.loads(o), "steps": steps.get(i, [])} for i, k, r, s, h, b, o in rows]


@dataclass
class Reconciliation:
    done: int = 0
    refused: int = 0
    unsettled: list = field(default_factory=list)   # keys still queued, running or unknown
    duplicates: list = field(default_factory=list)  # item names in two completed receipts or more
    lost: list = field(default_factory=list)        # keys done without their completed receipt
    phantom: list = field(default_factory=list)     # keys refused (or unknown to the journal) yet completed
    mismatched: list = field(default_factory=list)  # receipts whose lines or totals are not the sale's
    done_total: int = 0                              # kopecks the done sales brought in

    @property
    def sound(self):
        return not (self.unsettled or self.duplicates or self.lost or self.phantom or self.mismatched)

    def figures(self):
        return {"done": self.done, "refused": self.refused, "unsettled": len(self.unsettled),
                "duplicates": len(self.duplicates), "lost": len(self.lost), "phantom": len(self.phantom),
                "mismatched": len(self.mismatched), "done_total": self.done_total}

    def __str__(self):
        detail = {k: v[:10] for k, v in (("unsettled", self.unsettled), ("duplicates", self.duplicates),
                                          ("lost", self.lost), ("phantom", self.phantom),
                                          ("mismatched", self.mismatched)) if v}
        return json.dumps({**self.figures(), **detail}, ensure_ascii=False)


def reconcile(journal, receipts, register="front"):
    """Judges the journal against the completed receipts. A sale is known
    on the tape by its goods' names, which the callers make unique."""
    result = Reconciliation()
    completed = [r for r in receipts if r.state == "completed"]
    seen = {}
    for r in completed:
        for name in r.names:
            seen[name] = seen.get(name, 0) + 1
    result.duplicates = sorted(n for n, c in seen.items() if c > 1)

    by_names = {}
    for r in completed:
        by_names.setdefault(tuple(r.names), []).append(r)
    claimed = set()
    for sale in journal:
        if sale["register"] != register:
            continue
        names = tuple(sale_names(sale["body"]))
        found = by_names.get(names, [])
        if sale["stage"] == "done":
            result.done += 1
            result.done_total += sale_total(sale["body"])
            if not found:
                result.lost.append(sale["key"])
            for r in found:
                expected = [(l["name"], line_amount(l["price"], l["quantity"])) for l in sale["body"]["lines"]]
                if r.items != expected or r.total != sale_total(sale["body"]):
                    result.mismatched.append(sale["key"])
        elif sale["stage"] == "refused":
            result.refused += 1
            if any(n in seen for n in names):
                result.phantom.append(sale["key"])
        else:
            result.unsettled.append(sale["key"])
        claimed.update(names)
    # A completed receipt that no sale of the journal asked for.
    for r in completed:
        if not set(r.names) <= claimed:
            result.phantom.append(f"receipt No {r.document} at tape line {r.start}: {r.names[:3]}")
    return result


class Client:
    """A web till that wants its answer: it sends a sale under its key
    again after a connection error, a 503 or a 202 (then it first waits
    for the sale to settle, asking for it by its key), until the answer is
    final. `service` may be restarted meanwhile: its port is read anew on
    each request."""

    def __init__(self, service, register="front", deadline=300.0):
        self.service = service
        self.register = register
        self.deadline = deadline
        self.retries = {"connection": 0, "503": 0, "202": 0}

    def _request(self, method, path, body=None, headers=None):
        try:
            return self.service.request(method, path, body=body, headers=headers, timeout=180)
        except (OSError, http.client.HTTPException):
            self.retries["connection"] += 1
            return None

    def sell(self, key, body):
        """The final reply (200, 4xx) to the sale, or an AssertionError
        when it does not come within the deadline."""
        path = f"/v1/registers/{self.register}/sales"
        ends = time.monotonic() + self.deadline
        while time.monotonic() < ends:
            reply = self._request("POST", path, body, {"Idempotency-Key": key})
            if reply is None:
                time.sleep(0.2)
                continue
            if reply.status == 503:
                self.retries["503"] += 1
                time.sleep(min(float(reply.header("Retry-After") or 1), 2.0))
                continue
            if reply.status != 202:
                return reply
            self.retries["202"] += 1
            self.wait_settled(key, ends)
        raise AssertionError(f"sale {key} got no final answer within {self.deadline} s")

    def wait_settled(self, key, ends):
        while time.monotonic() < ends:
            got = self._request("GET", f"/v1/registers/{self.register}/sales/{key}")
            if got is not None and (got.status == 404 or got.json.get("stage") in FINAL_STAGES):
                return
            time.sleep(0.2)

    def call(self, function, args=None):
        """A driver function's outputs, asked again while the line fails."""
        ends = time.monotonic() + self.deadline
        while time.monotonic() < ends:
            reply = self._request("POST", f"/v1/registers/{self.register}/calls/{function}", args or {})
            if reply is not None and reply.status == 200 and reply.json.get("result", 0) == 0:
                return reply.json["outputs"]
            time.sleep(0.2)
        raise AssertionError(f"{function} did not answer within {self.deadline} s")


def tape_lines(path):
    path = Path(path)
    return len(path.read_text(encoding="utf-8").split("\n")) - 1 if path.exists() else 0


# ---- Processes -------------------------------------------------------------

def children(pid):
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                stat = Path(f"/proc/{entry}/stat").read_text()
            except OSError:
                continue
            if int(stat.rsplit(")", 1)[1].split()[1]) == pid:
                found.append(int(entry))
    return found


def alive(pid):
    try:
        state = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
    except OSError:
        return False
    return state not in ("Z", "X")


def kill_service(service):
    """SIGKILL of zelmd at once: its line hosts are frozen first, so that
    not one more byte goes to the register after the moment chosen."""
    hosts = children(service.process.pid)
    for pid in hosts:
        os.kill(pid, signal.SIGSTOP)
    service.kill(signal.SIGKILL)
    # The hosts must go with the service: none may hold the line beside
    # the next one.
    ends = time.monotonic() + 30
    while any(alive(pid) for pid in hosts):
        assert time.monotonic() < ends, f"the line hosts {hosts} outlived the service"
        time.sleep(0.02)
