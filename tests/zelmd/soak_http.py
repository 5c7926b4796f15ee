#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# The service soaked over HTTP: thousands of sales from several web tills at
# once, on registers whose lines have chaos on them, the service killed
# (SIGKILL) and started again now and then; then the journal is judged
# against each register's tape and drawer (reconcile.py), and the figures
# printed. Exit status 0 when no sale was done twice, lost, left unsettled
# or answered otherwise than the journal holds, and every drawer agrees.
#
#   ZELMD=build/zelmd/zelmd ZELM_EMULATOR=build/emulator/zelm-emulator \
#       python3 tests/zelmd/soak_http.py --sales 2000 --clients 8 --registers 8 --chaos 0.15 --seed 1 --kill-every 250
import argparse
import collections
import json
import sys
import tempfile
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from conftest import Emulator, Service, sale  # noqa: E402  (the path above first)
from reconcile import Client, kill_service, parse_tape, read_journal, reconcile  # noqa: E402


def options(argv):
    p = argparse.ArgumentParser(description="HTTP sales through zelmd on chaotic lines, judged against the tapes")
    p.add_argument("--sales", type=int, default=2000)
    p.add_argument("--clients", type=int, default=8, help="web tills selling at once")
    p.add_argument("--registers", type=int, default=0, help="registers, each its own emulator (default: as many as "
                                                             "clients, at most 8)")
    p.add_argument("--chaos", type=float, default=0.15)
    p.add_argument("--seed", type=int, default=1, help="register i's line has seed + i")
    p.add_argument("--kill-every", type=int, default=0, metavar="K",
                   help="SIGKILL the service and start it again each time K more sales have ended (0: never)")
    p.add_argument("--lines", type=int, default=3, help="goods lines of a sale, at most (1 to this)")
    p.add_argument("--folder", help="where the journal, tapes and logs go (default: a new temporary folder)")
    p.add_argument("--deadline", type=float, default=600.0, help="seconds one sale may take to get its final answer")
    p.add_argument("--json", action="store_true", help="also print the figures as one JSON line")
    a = p.parse_args(argv)
    a.registers = a.registers or min(a.clients, 8)
    return a


def body_of(number, seed, lines):
    tag = f"S{seed}-{number}"
    return sale(*[(f"{tag}.{j}", 100 + (number * 7 + j * 13) % 900, 1000 * (1 + j % 2))
                  for j in range(1 + number % lines)])


def run(a):
    folder = Path(a.folder or tempfile.mkdtemp(prefix="soak-zelmd-"))
    folder.mkdir(parents=True, exist_ok=True)
    names = [f"r{i}" for i in range(a.registers)]
    emulators = {n: Emulator(folder, n, "--chaos", str(a.chaos), "--seed", str(a.seed + i)).start()
                 for i, n in enumerate(names)}
    service = Service(folder, emulators, wait_seconds=120).start()
    started = time.monotonic()
    lock = threading.Lock()
    state = {"next": 0, "ended": 0, "kills": 0, "stop": False}
    answers, failures = {}, []
    retries = collections.Counter()
    try:
        for n in names:
            service.wait_online(n, 120)
        drawers = {n: Client(service, n).call("getCash")["cash"] for n in names}

        def till(c):
            clients = {n: Client(service, n, deadline=a.deadline) for n in names}
            while True:
                with lock:
                    number = state["next"]
                    if number >= a.sales or failures:
                        break
                    state["next"] += 1
                register = names[number % len(names)]
                key = f"soak-{a.seed}-{number}"
                try:
                    reply = clients[register].sell(key, body_of(number, a.seed, a.lines))
                except Exception as e:
                    failures.append(f"{key}: {e}")
                    break
                with lock:
                    answers[key] = (register, reply.status, (reply.json or {}).get("stage"))
                    state["ended"] += 1
            with lock:
                for client in clients.values():
                    retries.update(client.retries)

        def killer():
            # Kills come as sales end, so that each strikes a busy service.
            while not state["stop"]:
                with lock:
                    due = a.kill_every and state["ended"] >= (state["kills"] + 1) * a.kill_every \
                        and state["ended"] < a.sales
                if due:
                    try:
                        kill_service(service)
                        service.start()
                    except Exception as e:
                        failures.append(f"kill {state['kills'] + 1}: {e}")
                        return
                    state["kills"] += 1
                time.sleep(0.05)

        threads = [threading.Thread(target=till, args=(c,)) for c in range(a.clients)]
        watcher = threading.Thread(target=killer)
        watcher.start()
        for t in threads:
            t.start()
        last = time.monotonic()
        while any(t.is_alive() for t in threads):
            time.sleep(1)
            if time.monotonic() - last >= 60:
                last = time.monotonic()
                print(f"... {state['ended']} of {a.sales} sales ended, {state['kills']} kills, "
                      f"{time.monotonic() - started:.0f} s", flush=True)
        state["stop"] = True
        watcher.join()
        elapsed = time.monotonic() - started

        journal = read_journal(folder / "journal.sqlite")
        by_key = {s["key"]: s for s in journal}
        figures = collections.Counter()
        problems = list(failures)
        for n, em in emulators.items():
            result = reconcile(journal, parse_tape(em.tape_text()), register=n)
            for k, v in result.figures().items():
                figures[k] += v
            drawer = Client(service, n).call("getCash")["cash"] - drawers[n]
            figures["drawers agreeing"] += drawer == result.done_total
            if not result.sound:
                problems.append(f"{n}: {result}")
            if drawer != result.done_total:
                problems.append(f"{n}: the drawer took {drawer} kopecks, the done sales {result.done_total}")
        for key, (register, status, stage) in answers.items():
            entry = by_key.get(key)
            if entry is None or (status, stage) != (entry["http_status"], entry["stage"]):
                problems.append(f"{key}: answered {status} {stage}, the journal holds "
                                f"{entry and (entry['http_status'], entry['stage'])}")
            else:
                figures["answers agreeing"] += 1
        refusals = collections.Counter(s["outcome"]["outcome"]["code"] for s in journal if s["stage"] == "refused")
        settled_late = sum(1 for s in journal if "settling" in s["steps"])
        went_unknown = sum(1 for s in journal if "unknown" in s["steps"] or "line host lost" in s["steps"])
    finally:
        state["stop"] = True
        service.stop()
        for em in emulators.values():
            em.stop()

    injected = collections.Counter()
    for em in emulators.values():
        for line in em.log.read_text(errors="replace").splitlines():
            # "  corrupted byte   12" and the like, under "injected by chaos:"
            words = line.strip().rsplit(None, 1)
            if line.startswith("  ") and len(words) == 2 and words[1].isdigit():
                injected[words[0].strip(" :")] += int(words[1])

    print(f"zelmd soak: {a.sales} sales from {a.clients} clients on {a.registers} registers, chaos {a.chaos}, "
          f"seed {a.seed}, kill every {a.kill_every or 'never'}; folder {folder}")
    print(f"  sales done          {figures['done']}")
    print(f"  sales refused       {figures['refused']}  {dict(refusals) if refusals else ''}")
    print(f"  duplicates          {figures['duplicates']}")
    print(f"  lost                {figures['lost']}")
    print(f"  phantom             {figures['phantom']}  (refused, or unknown to the journal, yet completed)")
    print(f"  mismatched          {figures['mismatched']}")
    print(f"  unknown left        {figures['unsettled']}")
    print(f"  answers agreeing    {figures['answers agreeing']} of {len(answers)}")
    print(f"  drawers agreeing    {figures['drawers agreeing']} of {a.registers}")
    print(f"  went unknown        {went_unknown}; settled by the worker {settled_late}")
    print(f"  service kills       {state['kills']}")
    print(f"  client retries      {dict(retries)}")
    print(f"  chaos injected      {dict(injected)}")
    print(f"  elapsed             {elapsed:.0f} s")
    for p in problems[:50]:
        print(f"  PROBLEM: {p}")
    if a.json:
        print(json.dumps({**figures, "kills": state["kills"], "elapsed": round(elapsed), "problems": len(problems),
                          "sales": a.sales, "answers": len(answers)}))
    print("PASSED" if not problems and len(answers) == a.sales else "FAILED")
    return 0 if not problems and len(answers) == a.sales else 1


def main(argv=None):
    return run(options(sys.argv[1:] if argv is None else argv))


if __name__ == "__main__":
    sys.exit(main())
