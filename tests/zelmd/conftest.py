# SPDX-License-Identifier: MIT
# The service as a web till meets it: a real zelmd process on emulated
# registers (zelm-emulator on pseudo-terminals), spoken to over real HTTP
# with Python's standard library.
import http.client
import json
import os
import secrets
import signal
import subprocess
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from emulated_register import EMULATOR, Emulator, wait_until  # noqa: E402

ZELMD = os.environ.get("ZELMD", "zelmd")

ADMIN_PASSWORD = "0000"
CASHIER = {"password": "1234", "name": "Иванова", "code": 1}


class Reply:
    def __init__(self, status, headers, body):
        self.status = status
        self.headers = headers
        self.raw = body
        try:
            self.json = json.loads(body) if body else None
        except ValueError:
            self.json = None

    def header(self, name):
        for k, v in self.headers:
            if k.lower() == name.lower():
                return v
        return None

    def __repr__(self):
        return f"<{self.status} {self.raw[:400]!r}>"


class Service:
    """zelmd with its own configuration, token and journal in a folder."""

    def __init__(self, folder: Path, registers, **settings):
        self.folder = folder
        self.token = secrets.token_urlsafe(24)
        (folder / "token").write_text(self.token + "\n")
        self.config = {
            "listen": "127.0.0.1",
            "port": 0,
            "token_file": str(folder / "token"),
            "journal": str(folder / "journal.sqlite"),
            "state_dir": str(folder),
            "wait_seconds": 60,
            "registers": [{"name": name, "device": str(em.link)} for name, em in registers.items()],
        }
        self.config.update(settings)
        self.config_path = folder / "zelmd.json"
        self.process = None
        self.port = None
        self.err = folder / "zelmd.err"

    def start(self):
        self.config_path.write_text(json.dumps(self.config))
        self.process = subprocess.Popen([ZELMD, "--config", str(self.config_path)], stdout=subprocess.PIPE,
                                        stderr=open(self.err, "a"), text=True)
        line = self.process.stdout.readline()
        assert "listening on" in line, f"zelmd did not start: {line!r} {self.err.read_text()}"
        self.port = int(line.rsplit(":", 1)[1].strip("/\n"))
        return self

    def kill(self, sig=signal.SIGKILL):
        if self.process and self.process.poll() is None:
            self.process.send_signal(sig)
            self.process.wait(30)

    def stop(self):
        """Stops the service as systemd would; it must leave cleanly (a
        sanitizer's report at exit fails here too)."""
        running = self.process and self.process.poll() is None
        self.kill(signal.SIGTERM)
        if running:
            assert self.process.returncode == 0, \
                f"zelmd left with {self.process.returncode}: {self.err.read_text()[-3000:]}"

    def request(self, method, path, body=None, headers=None, token=True, raw=None, timeout=120):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        all_headers = {"Host": f"127.0.0.1:{self.port}"}
        if token:
            all_headers["Authorization"] = f"Bearer {self.token}"
        if body is not None:
            raw = json.dumps(body, ensure_ascii=False).encode()
        if raw is not None:
            all_headers["Content-Type"] = "application/json"
        elif method == "POST":
            raw = b""
        all_headers.update(headers or {})
        connection.request(method, path, body=raw, headers=all_headers)
        response = connection.getresponse()
        reply = Reply(response.status, response.getheaders(), response.read().decode("utf-8", "replace"))
        connection.close()
        return reply

    def get(self, path, **kw):
        return self.request("GET", path, **kw)

    def post(self, path, body=None, **kw):
        return self.request("POST", path, body=body, **kw)

    def sell(self, register, key, body, **kw):
        headers = dict(kw.pop("headers", {}) or {})
        headers["Idempotency-Key"] = key
        return self.post(f"/v1/registers/{register}/sales", body, headers=headers, **kw)

    def status(self, register):
        return self.get(f"/v1/registers/{register}/status").json

    def wait_online(self, register, seconds=30):
        return wait_until(lambda: self.status(register)["online"], seconds, f"{register} online")

    def journal(self):
        """The journal's sales as the service wrote them, read with sqlite3."""
        import sqlite3
        db = sqlite3.connect(self.folder / "journal.sqlite")
        rows = db.execute("SELECT key, register, stage, http_status, outcome FROM sales ORDER BY id").fetchall()
        db.close()
        return [{"key": k, "register": r, "stage": s, "http_status": h, "outcome": json.loads(o)}
                for k, r, s, h, o in rows]


def sale(*lines, cash=None, **extra):
    """A sale body: lines as (name, price in kopecks, quantity in thousandths)."""
    lines = lines or (("Хлеб", 4550, 1000),)
    body = {
        "cashier": dict(CASHIER),
        "section": "Бакалея",
        "lines": [{"name": n, "price": p, "quantity": q} for n, p, q in lines],
        "payment": {"cash": cash if cash is not None else sum(p * q // 1000 + 1 for _, p, q in lines)},
        "admin_password": ADMIN_PASSWORD,
    }
    body.update(extra)
    return body


def register_counts(service, register):
    """What the register itself holds, read through the driver's functions:
    the cash in the drawer (kopecks) and whether a receipt is open."""
    cash = service.post(f"/v1/registers/{register}/calls/getCash", {}).json["outputs"]["cash"]
    doc = service.post(f"/v1/registers/{register}/calls/getDocStatus", {}).json["outputs"]["status"]
    return cash, doc


@pytest.fixture
def folder(tmp_path):
    return tmp_path


@pytest.fixture
def emulator(folder):
    em = Emulator(folder, "front").start()
    yield em
    em.stop()


@pytest.fixture
def service(folder, emulator):
    s = Service(folder, {"front": emulator}).start()
    s.wait_online("front")
    yield s
    s.stop()
