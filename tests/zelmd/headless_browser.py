# SPDX-License-Identifier: MIT
# Headless Chromium driven over its DevTools protocol on a pipe (file
# descriptors 3 and 4 of the browser): nothing beyond Python's standard
# library and the browser itself, no WebDriver, no port to pick or leak.
#
# What a person would see in the DevTools console is collected per tab:
# console.* calls, exceptions the page did not catch (promises too), and the
# browser's own log (a resource that failed to load, a blocked request, a
# deprecation), so that a test can ask for a console with no error or warning.
import fcntl
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time


class BrowserUnavailable(Exception):
    """Chromium is not installed, or does not start and answer."""


class BrowserError(Exception):
    """The browser answered a command with an error, or not in time."""


def _chromium_program():
    explicit = os.environ.get("ZELM_CHROMIUM")
    if explicit:
        return explicit
    for name in ("chromium", "chromium-browser", "google-chrome"):
        found = shutil.which(name)
        if found:
            return found
    return None


# What the browser does on its own (updates, sync, first-run pages, crash
# uploads) would only add noise and time.
_FLAGS = [
    "--headless",
    "--no-sandbox",  # as root in a container the sandbox cannot be set up
    "--disable-gpu",
    "--disable-dev-shm-usage",
    "--no-first-run",
    "--no-default-browser-check",
    "--disable-extensions",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--disable-breakpad",
    "--metrics-recording-only",
    "--mute-audio",
    "--remote-debugging-pipe",
]


class Browser:
    def __init__(self, start_seconds=30.0):
        program = _chromium_program()
        if not program:
            raise BrowserUnavailable("no chromium on PATH (Debian's package `chromium`; or set ZELM_CHROMIUM)")
        self.profile = tempfile.mkdtemp(prefix="zelm-chromium-")
        self.stderr_path = os.path.join(self.profile, "stderr.log")
        to_browser_r, self._to_browser = os.pipe()
        self._from_browser, from_browser_w = os.pipe()

        def pipes_as_3_and_4():
            # Out of the way first, so that neither end lands on 3 or 4
            # before being moved there.
            r = fcntl.fcntl(to_browser_r, fcntl.F_DUPFD, 10)
            w = fcntl.fcntl(from_browser_w, fcntl.F_DUPFD, 10)
            os.dup2(r, 3)
            os.dup2(w, 4)

        try:
            self.process = subprocess.Popen(
                [program, *_FLAGS, f"--user-data-dir={self.profile}", "about:blank"],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=open(self.stderr_path, "wb"),
                preexec_fn=pipes_as_3_and_4, pass_fds=(3, 4))
        except OSError as e:
            shutil.rmtree(self.profile, ignore_errors=True)
            raise BrowserUnavailable(f"{program} cannot be run: {e}")
        finally:
            os.close(to_browser_r)
            os.close(from_browser_w)

        self._lock = threading.Lock()
        self._changed = threading.Condition(self._lock)
        self._next_id = 0
        self._replies = {}
        self._events = []  # (sessionId, method, params), in arrival order
        self._closed = False
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        try:
            self.version = self.send("Browser.getVersion", timeout=start_seconds)["product"]
        except BrowserError as e:
            log = self.stderr_tail()
            self.close()
            raise BrowserUnavailable(f"{program} did not answer on its DevTools pipe ({e}): {log}")

    def stderr_tail(self, limit=2000):
        try:
            with open(self.stderr_path, "rb") as f:
                return f.read().decode("utf-8", "replace")[-limit:]
        except OSError:
            return ""

    def _read(self):
        pending = b""
        while True:
            try:
                chunk = os.read(self._from_browser, 65536)
            except OSError:
                chunk = b""
            if not chunk:
                break
            pending += chunk
            *messages, pending = pending.split(b"\0")
            with self._lock:
                for raw in messages:
                    message = json.loads(raw)
                    if "id" in message:
                        self._replies[message["id"]] = message
                    else:
                        self._events.append((message.get("sessionId"), message["method"], message.get("params", {})))
                self._changed.notify_all()
        with self._lock:
            self._closed = True
            self._changed.notify_all()

    def send(self, method, params=None, session=None, timeout=30.0):
        with self._lock:
            self._next_id += 1
            number = self._next_id
        message = {"id": number, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        try:
            os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        except OSError as e:
            raise BrowserError(f"{method}: the browser's pipe is closed ({e})")
        deadline = time.monotonic() + timeout
        with self._lock:
            while number not in self._replies:
                left = deadline - time.monotonic()
                if self._closed:
                    raise BrowserError(f"{method}: the browser exited")
                if left <= 0:
                    raise BrowserError(f"{method}: no answer within {timeout} s")
                self._changed.wait(left)
            reply = self._replies.pop(number)
        if "error" in reply:
            raise BrowserError(f"{method}: {reply['error']}")
        return reply.get("result", {})

    def events(self, session):
        with self._lock:
            return [(m, p) for s, m, p in self._events if s == session]

    def new_tab(self):
        """A tab in a browser context of its own: nothing of another tab's
        (cache, connections) carries over, and closing it closes its
        connections, so that no server is kept waiting on them."""
        context = self.send("Target.createBrowserContext", {"disposeOnDetach": True})["browserContextId"]
        target = self.send("Target.createTarget", {"url": "about:blank", "browserContextId": context})["targetId"]
        session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        tab = Tab(self, target, session, context)
        for domain in ("Runtime", "Log", "Page", "Network"):
            tab.send(f"{domain}.enable")
        return tab

    def close(self):
        if self.process.poll() is None:
            try:
                self.send("Browser.close", timeout=5)
            except BrowserError:
                pass
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        for fd in (self._to_browser, self._from_browser):
            try:
                os.close(fd)
            except OSError:
                pass
        shutil.rmtree(self.profile, ignore_errors=True)


def _path(url):
    """The path and query of an http URL."""
    return "/" + url.split("/", 3)[3] if url.count("/") >= 3 else url


def _remote_text(obj):
    if not obj:
        return ""
    if "value" in obj:
        return str(obj["value"])
    return obj.get("description") or obj.get("unserializableValue") or obj.get("type", "")


class Tab:
    def __init__(self, browser, target, session, context):
        self.browser = browser
        self.target = target
        self.session = session
        self.context = context

    def send(self, method, params=None, timeout=30.0):
        return self.browser.send(method, params, session=self.session, timeout=timeout)

    def events(self, method=None):
        return [p for m, p in self.browser.events(self.session) if method is None or m == method]

    def navigate(self, url):
        result = self.send("Page.navigate", {"url": url})
        if result.get("errorText"):
            raise BrowserError(f"{url}: {result['errorText']}")
        # The document before may still answer, or be gone between two
        # questions: only the new one, loaded, will do.
        loaded = f"location.href === {json.dumps(url)} && document.readyState === 'complete'"
        deadline = time.monotonic() + 20
        while True:
            try:
                if self.evaluate(loaded):
                    return result
            except BrowserError:
                pass
            if time.monotonic() > deadline:
                raise AssertionError(f"{url} did not load within 20 s")
            time.sleep(0.05)

    def evaluate(self, expression, await_promise=False):
        result = self.send("Runtime.evaluate",
                           {"expression": expression, "returnByValue": True, "awaitPromise": await_promise})
        if "exceptionDetails" in result:
            raise BrowserError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_for(self, expression, seconds=20.0, what=None):
        """Polls a JavaScript expression until it is truthy; its value."""
        deadline = time.monotonic() + seconds
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise AssertionError(f"{what or expression} did not come within {seconds} s")
            time.sleep(0.05)

    def settle(self):
        """Lets the page run what a response it just received set off (its
        JSON read, the rendering) before anything is judged."""
        self.evaluate("new Promise(done => setTimeout(done, 100))", await_promise=True)

    def finished(self, path_prefix=""):
        """How many requests to paths under path_prefix have ended, loaded or
        failed."""
        paths = {p["requestId"]: _path(p["request"]["url"]) for p in self.events("Network.requestWillBeSent")}
        ended = [p["requestId"] for m, p in self.browser.events(self.session)
                 if m in ("Network.loadingFinished", "Network.loadingFailed")]
        return sum(1 for r in ended if paths.get(r, "").startswith(path_prefix))

    def responses(self, path_prefix=""):
        """(url path, HTTP status) of every response the tab received."""
        got = []
        for p in self.events("Network.responseReceived"):
            path = _path(p["response"]["url"])
            if path.startswith(path_prefix):
                got.append((path, p["response"]["status"]))
        return got

    def console_problems(self):
        """Every error or warning the DevTools console would show, as text."""
        problems = []
        for method, p in self.browser.events(self.session):
            if method == "Runtime.consoleAPICalled" and p["type"] in ("error", "warning", "assert"):
                text = " ".join(_remote_text(a) for a in p.get("args", []))
                problems.append(f"console.{p['type']}: {text}")
            elif method == "Runtime.exceptionThrown":
                d = p["exceptionDetails"]
                text = _remote_text(d.get("exception")) or d.get("text", "")
                problems.append(f"uncaught: {d.get('text', '')} {text} at {d.get('url', '')}:{d.get('lineNumber')}")
            elif method == "Log.entryAdded" and p["entry"]["level"] in ("error", "warning"):
                e = p["entry"]
                problems.append(f"{e['source']} {e['level']}: {e['text']} {e.get('url', '')}".rstrip())
        return problems

    def close(self):
        try:
            self.browser.send("Target.disposeBrowserContext", {"browserContextId": self.context}, timeout=10)
        except BrowserError:
            pass
