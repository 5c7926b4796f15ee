#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""zelmd's speed on a paced line (the emulator answering no faster than a
115200-baud line), run by scripts/bench-zelmd.sh, never by the tests.

1. The status of a register while it prints a receipt: latency (p50, p99)
   and requests per second of GET /v1/registers/NAME/status, from one and
   from several clients on keep-alive connections, counted only while a
   receipt is under way; the same with the register idle, for comparison.
2. A sale over HTTP against the same sale through the till library alone:
   median and mean per sale, and their ratio, with sales sent back to back
   and with a pause between them, as a till's customers come. The library
   is run with a synced state file, as the service's line host runs it, and
   without one. Each HTTP sale is then taken apart with the journal's own
   timestamps, to show where the time the service adds goes.
"""
import argparse
import json
import os
import secrets
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request
from datetime import datetime
from pathlib import Path


def wait_until(predicate, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    sys.exit(f"zelmd_bench: {what} did not come within {seconds} s")


class Emulator:
    def __init__(self, program, folder, name):
        self.link = folder / f"{name}.tty"
        self.process = subprocess.Popen(
            [program, "--link", str(self.link), "--tape", str(folder / f"{name}.tape"), "--pace"],
            stdout=open(folder / f"{name}.emulator.log", "w"), stderr=subprocess.STDOUT)
        wait_until(self.link.exists, 10, "the emulator's line")

    def stop(self):
        self.process.terminate()
        self.process.wait(10)


class Service:
    def __init__(self, program, folder, emulator):
        self.folder = folder
        self.token = secrets.token_urlsafe(24)
        (folder / "token").write_text(self.token + "\n")
        config = {"listen": "127.0.0.1", "port": 0, "token_file": str(folder / "token"),
                  "journal": str(folder / "journal.sqlite"), "state_dir": str(folder),
                  "registers": [{"name": "front", "device": str(emulator.link)}]}
        (folder / "zelmd.json").write_text(json.dumps(config))
        self.process = subprocess.Popen([program, "--config", str(folder / "zelmd.json")], stdout=subprocess.PIPE,
                                        stderr=open(folder / "zelmd.err", "w"), text=True)
        line = self.process.stdout.readline()
        if "listening on" not in line:
            sys.exit(f"zelmd_bench: zelmd did not start: {line!r} {(folder / 'zelmd.err').read_text()}")
        self.port = int(line.rsplit(":", 1)[1].strip("/\n"))
        wait_until(lambda: self.status()["online"], 60, "the register online")

    def status(self):
        with urllib.request.urlopen(f"http://127.0.0.1:{self.port}/v1/registers/front/status") as r:
            return json.load(r)

    def steps(self):
        """Each sale's steps as the journal has them: key -> {step: epoch ms}."""
        db = sqlite3.connect(self.folder / "journal.sqlite")
        rows = db.execute("SELECT s.key, t.step, t.at FROM steps t JOIN sales s ON s.id = t.sale ORDER BY t.rowid")
        found = {}
        for key, step, at in rows:
            ms = datetime.strptime(at, "%Y-%m-%dT%H:%M:%S.%fZ").replace(tzinfo=None)
            found.setdefault(key, {})[step] = (ms - datetime(1970, 1, 1)).total_seconds() * 1000
        db.close()
        return found

    def stop(self):
        self.process.terminate()
        self.process.wait(30)


def load(args, service, **options):
    command = [str(args.build / "bench" / "zelmd_http_load"), "--port", str(service.port), "--token", service.token]
    for name, value in options.items():
        command += ["--" + name.replace("_", "-"), str(value)]
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"zelmd_bench: {' '.join(command)} failed: {done.stderr}")
    return json.loads(done.stdout)


def part_status(args, folder):
    print(f"== GET /v1/registers/front/status while {args.receipts} receipts of 10 lines print, one after another "
          "(paced line) ==")
    emulator = Emulator(args.emulator, folder, "status")
    service = Service(args.zelmd, folder, emulator)
    try:
        load(args, service, pollers=0, receipts=1, lines=10, key_prefix="warm")  # the cashier's login
        print(f"{'clients':>7} {'while':>9} {'requests':>9} {'req/s':>8} {'p50 µs':>8} {'p99 µs':>8} {'max µs':>8}"
              f" {'busy':>6} {'closed':>7}  receipt s (median)")
        for pollers in args.pollers:
            got = load(args, service, pollers=pollers, receipts=args.receipts, lines=10, idle_ms=2000,
                       key_prefix=f"status-{pollers}")
            receipt = statistics.median(s["ms"] for s in got["sales"]) / 1000
            for when, figures in (("printing", got["during_receipts"]), ("idle", got["idle"])):
                print(f"{pollers:>7} {when:>9} {figures['requests']:>9} {figures['per_second']:>8.0f}"
                      f" {figures['p50_us']:>8.0f} {figures['p99_us']:>8.0f} {figures['max_us']:>8.0f}"
                      f" {figures['answered_busy']:>6} {figures['connections_closed_by_server']:>7}"
                      + (f"  {receipt:.2f}" if when == "printing" else ""))
                if figures["errors"]:
                    print(f"        {figures['errors']} requests failed")
        print("(busy: answers that showed the register at work on the sale; closed: answers after which the server "
              "closed the keep-alive connection)")
    finally:
        service.stop()
        emulator.stop()


def summary(ms):
    return statistics.median(ms), statistics.mean(ms)


def part_sale(args, folder, pause_ms):
    print(f"\n== A sale of {args.sale_lines} lines, {args.sales} each way, over HTTP and through the till library "
          f"(paced line, {pause_ms} ms between sales) ==")
    library_state, library_bare, http, parts = [], [], [], []
    # Rounds in turn, each on a register of its own, so that a slow spell of
    # a shared machine falls on both sides alike.
    per_round = max(1, args.sales // args.rounds)
    for round_ in range(args.rounds):
        for side in (("http", "library") if round_ % 2 == 0 else ("library", "http")):
            where = folder / f"sale-{pause_ms}-{side}-{round_}"
            where.mkdir()
            emulator = Emulator(args.emulator, where, "front")
            try:
                if side == "library":
                    for state, into in ((True, library_state), (False, library_bare)):
                        command = [str(args.build / "bench" / "zelm_till_sales"), str(emulator.link),
                                   "--sales", str(per_round), "--lines", str(args.sale_lines),
                                   "--pause-ms", str(pause_ms)]
                        if state:
                            command += ["--state-file", str(where / "till.state")]
                        done = subprocess.run(command, capture_output=True, text=True)
                        if done.returncode != 0:
                            sys.exit(f"zelmd_bench: {' '.join(command)} failed: {done.stderr}")
                        into += json.loads(done.stdout)["ms"]
                else:
                    service = Service(args.zelmd, where, emulator)
                    try:
                        load(args, service, pollers=0, receipts=1, lines=args.sale_lines, key_prefix="warm")
                        got = load(args, service, pollers=0, receipts=per_round, lines=args.sale_lines,
                                   pause_ms=pause_ms, key_prefix=f"sale-{round_}")
                        steps = service.steps()
                    finally:
                        service.stop()
                    for s in got["sales"]:
                        http.append(s["ms"])
                        t = steps[s["key"]]
                        settled = t.get("done", t.get("refused"))
                        parts.append((t["received"] - s["wall_start_ms"], t["sent"] - t["received"],
                                      settled - t["sent"], s["wall_end_ms"] - settled))
            finally:
                emulator.stop()

    rows = [("HTTP (zelmd)", http), ("library, synced state file", library_state),
            ("library, no state file", library_bare)]
    print(f"{'':28} {'sales':>5} {'median ms':>10} {'mean ms':>9} {'min ms':>8} {'max ms':>8}")
    for name, ms in rows:
        median, mean = summary(ms)
        print(f"{name:28} {len(ms):>5} {median:>10.1f} {mean:>9.1f} {min(ms):>8.1f} {max(ms):>8.1f}")
    for name, ms in rows[1:]:
        median, mean = summary(http)[0] / summary(ms)[0], summary(http)[1] / summary(ms)[1]
        verdict = "meets" if max(median, mean) <= 1.03 else "MISSES"
        print(f"HTTP / {name}: median {median:.3f}, mean {mean:.3f}  ({verdict} the target of 1.03)")

    print("\nWhere an HTTP sale's time goes (from the journal's steps, stamped in whole ms; median / mean / max, ms):")
    names = ("request to 'received' (HTTP, admission in the journal)",
             "'received' to 'sent' (waiting for the worker, journal writes)",
             "'sent' to settled (line host's sale, journal write)",
             "settled to the answer (reading the journal back, HTTP)")
    for i, name in enumerate(names):
        values = [p[i] for p in parts]
        print(f"  {name:62} {statistics.median(values):7.1f} / {statistics.mean(values):7.1f} / {max(values):7.1f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", type=Path, default=Path(os.environ.get("ZELM_BUILD_DIR", "build")))
    parser.add_argument("--receipts", type=int, default=5, help="receipts printed for each number of clients")
    parser.add_argument("--pollers", type=lambda t: [int(n) for n in t.split(",")], default=[1, 4],
                        help="numbers of status clients, e.g. 1,4")
    parser.add_argument("--sales", type=int, default=20, help="sales each way")
    parser.add_argument("--sale-lines", type=int, default=3)
    parser.add_argument("--pause-ms", type=lambda t: [int(n) for n in t.split(",")], default=[0, 500],
                        help="pauses between one sale and the next, both ways, each a run of its own: e.g. 0,500")
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--only", choices=("status", "sale"))
    args = parser.parse_args()
    args.build = args.build.resolve()
    args.zelmd = str(args.build / "zelmd" / "zelmd")
    args.emulator = str(args.build / "emulator" / "zelm-emulator")
    with tempfile.TemporaryDirectory(prefix="zelmd-bench-") as folder:
        if args.only != "sale":
            (Path(folder) / "status").mkdir()
            part_status(args, Path(folder) / "status")
        if args.only != "status":
            for pause_ms in args.pause_ms:
                part_sale(args, Path(folder), pause_ms)


if __name__ == "__main__":
    main()
