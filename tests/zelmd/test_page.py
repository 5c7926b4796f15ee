# SPDX-License-Identifier: MIT
# The status page as a person opens it: headless Chromium loads it from the
# real service on an emulated register, renders it from the service's own
# answers, and its DevTools console must stay free of errors and warnings,
# while the register answers and after it stops.
import http.server
import json
import threading
from pathlib import Path

import pytest

from conftest import sale, wait_until
from headless_browser import Browser, BrowserUnavailable

PAGE_SOURCE = Path(__file__).resolve().parents[2] / "zelmd" / "status_page.html"

# The page's rows as text, cell by cell: what a person reads.
ROWS = """Array.from(document.querySelectorAll('section[data-register="%s"] table')[%d].rows)
          .slice(1).map(r => Array.from(r.cells).map(c => c.textContent))"""


@pytest.fixture(scope="module")
def browser():
    try:
        b = Browser()
    except BrowserUnavailable as e:
        pytest.skip(f"headless Chromium cannot start here: {e}")
    yield b
    b.close()


@pytest.fixture
def tab(browser):
    t = browser.new_tab()
    yield t
    t.close()


def console_after_refreshes(tab, url, refreshes=2):
    """Loads the page and lets it refresh itself (each refresh ends with the
    register's sales), so that the timer's path is checked as well as the
    first load; the console's errors and warnings from then on. A page that
    complains early is not waited for."""
    before = tab.finished("/v1/registers/")
    tab.navigate(url)
    wait_until(lambda: tab.console_problems() or tab.finished("/v1/registers/") >= before + refreshes,
               seconds=20, what=f"{refreshes} refreshes of the page")
    tab.settle()
    return tab.console_problems()


def state_cell(tab, register):
    return tab.evaluate(f"""(() => {{ const c = document.getElementById('state-{register}');
                            return c && [c.textContent, c.className]; }})()""")


def test_the_page_shows_the_register_and_its_sales_and_the_console_stays_clean(service, tab):
    assert service.sell("front", "page-two-lines", sale(("Хлеб", 4550, 1000), ("Молоко", 8990, 2000))).status == 200
    assert service.sell("front", "page-paid-short", sale(("Хлеб", 4550, 1000), cash=100)).status == 422
    assert service.sell("front", "page-one-line", sale(("Батон", 3990, 1000))).status == 200
    url = f"http://127.0.0.1:{service.port}/"

    assert console_after_refreshes(tab, url) == []
    assert tab.evaluate("document.title") == "zelmd"
    assert state_cell(tab, "front") == ["idle", "online"]
    register = tab.evaluate(ROWS % ("front", 0))
    assert register[0][1:3] == ["open", "none"], register  # shift open after the sales, no receipt left open

    # Newest first, as the service lists them; money in roubles.
    sales = [row[1:5] for row in tab.evaluate(ROWS % ("front", 1))]
    assert [s[:3] for s in sales] == [["page-one-line", "done", "39.90"],
                                      ["page-paid-short", "refused", "45.50"],
                                      ["page-two-lines", "done", "225.30"]]
    assert [s[3].split()[:2] for s in sales] == [["done"], ["refused", "131"], ["done"]]
    # Only the page's own calls, each answered.
    assert {path for path, _ in tab.responses("/v1/")} == {"/v1/registers", "/v1/registers/front/sales?limit=10"}
    assert {status for _, status in tab.responses("/v1/")} == {200}


def test_a_register_that_stops_answering_shows_offline_and_the_console_stays_clean(service, emulator, tab):
    assert service.sell("front", "before-the-cut", sale()).status == 200
    url = f"http://127.0.0.1:{service.port}/"
    assert console_after_refreshes(tab, url, refreshes=1) == []
    assert state_cell(tab, "front") == ["idle", "online"]

    # The open page notices by itself...
    emulator.stop()
    tab.wait_for("document.getElementById('state-front').textContent === 'offline'", seconds=60,
                 what="the page to show the register offline")
    assert state_cell(tab, "front") == ["offline", "offline"]
    # ...and a page opened now starts from it; what was sold stays listed.
    assert console_after_refreshes(tab, url) == []
    assert state_cell(tab, "front") == ["offline", "offline"]
    register = tab.evaluate(ROWS % ("front", 0))[0]
    assert register[1:4] == ["", "", ""], register  # nothing of the register is claimed while it is away
    assert register[6] != "", "the last error says why it is offline"
    assert [row[1] for row in tab.evaluate(ROWS % ("front", 1))] == ["before-the-cut"]

    # Back on the line: the open page shows it without being reloaded.
    emulator.start()
    tab.wait_for("document.getElementById('state-front').textContent === 'idle'", seconds=60,
                 what="the page to show the register back")
    assert state_cell(tab, "front") == ["idle", "online"]
    tab.settle()
    assert tab.console_problems() == []
    assert {status for _, status in tab.responses("/v1/")} == {200}


# ---- The console check must be able to fail ---------------------------------

class StandIn(http.server.BaseHTTPRequestHandler):
    """Serves a copy of the page with the service's answers for one register,
    fixed, so that a copy broken on purpose is checked just as the real one."""

    page = b""
    answers = {
        "/v1/registers": {"registers": [{
            "name": "front", "line": "/dev/ttyS0", "online": True, "state": "idle", "busy_with": "", "queue": 0,
            "register": {"shift_open": True, "document_open": False, "printer_text": "ready"},
            "sale": None, "last_error": None, "online_since": "", "updated": ""}]},
        "/v1/registers/front/sales?limit=10": {"sales": [{
            "key": "stand-in-1", "register": "front", "number": 1, "stage": "done", "total": 4550,
            "outcome": {"result": "done", "code": 0, "name": "OK"}, "updated": "2024-01-01T00:00:00.000Z"}]},
    }

    def do_GET(self):
        if self.path == "/":
            self.reply(200, "text/html; charset=utf-8", self.page)
        elif self.path in self.answers:
            self.reply(200, "application/json", json.dumps(self.answers[self.path]).encode())
        elif self.path == "/favicon.ico":
            # The browser asks for it of its own accord; the stand-in must
            # not be what makes the console complain.
            self.reply(204, "image/x-icon", b"")
        else:
            self.reply(404, "application/json", b'{"error": {"status": 404}}')

    def reply(self, status, content_type, body):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


@pytest.fixture
def stand_in():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), StandIn)
    thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True)
    thread.start()
    yield server
    server.shutdown()
    server.server_close()


END_OF_RENDERING = "target.replaceChildren(...sections);"
START = "refresh();\nsetInterval(refresh, 2000);"

# (what is broken, text of the page, its replacement, what the console must say)
BREAKAGES = [
    ("nothing", "", "", None),
    ("an uncaught TypeError", START, START + '\ndocument.getElementById("no-such-element").remove();', "TypeError"),
    ("a syntax error", "function money(kopecks) {", "function money(kopecks) {{", "SyntaxError"),
    ("console.error", END_OF_RENDERING, END_OF_RENDERING + ' console.error("rendering went wrong");',
     "rendering went wrong"),
    ("console.warn", END_OF_RENDERING, END_OF_RENDERING + ' console.warn("rendering is slow");', "rendering is slow"),
    ("an unhandled rejection", START, 'Promise.reject(new Error("nobody waits for this"));\n' + START,
     "nobody waits for this"),
    # The page catches the failed call itself; the browser still logs it.
    ("a call the service answers 404", '"/sales?limit=10"', '"/no-such-route"', "404"),
]


@pytest.mark.parametrize("what, old, new, expected", BREAKAGES, ids=[b[0] for b in BREAKAGES])
def test_the_console_check_reports_a_broken_copy_of_the_page(stand_in, tab, what, old, new, expected):
    page = PAGE_SOURCE.read_text(encoding="utf-8")
    if old:
        assert page.count(old) == 1, f"the page no longer has {old!r} to break"
        page = page.replace(old, new)
    StandIn.page = page.encode()
    problems = console_after_refreshes(tab, f"http://127.0.0.1:{stand_in.server_address[1]}/")
    if expected is None:
        # The copy as it is, so that what the others report comes from
        # their breakage alone.
        assert problems == []
        assert state_cell(tab, "front") == ["idle", "online"]
    else:
        assert any(expected in p for p in problems), problems
