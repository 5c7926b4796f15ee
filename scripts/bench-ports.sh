#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# zelm ports --probe's wall time (not part of the tests): this machine's own
# serial ports with two emulated registers beside them, with --all, and with
# 32 pseudo-terminals that nothing answers standing in for a machine full of
# empty ports; and, for scale, how long the driver takes to give up on one
# silent line when the deadline does not cut it short.
# usage: bash scripts/bench-ports.sh [RUNS]   (default 5 runs a case)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${ZELM_BUILD_DIR:-build}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target zelm_tool zelm-emulator
exec python3 - "$build/cli/zelm" "$build/emulator/zelm-emulator" "${1:-5}" <<'PYTHON'
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

zelm, emulator, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
folder = tempfile.mkdtemp(prefix="bench-ports-")
env = {k: v for k, v in os.environ.items() if not k.startswith("ZELM_COM") and k not in ("ZELM_DEVICE", "ZELM_TRACE")}

emulators, links = [], []
for name in ("a", "b"):
    link = os.path.join(folder, f"{name}.tty")
    emulators.append(subprocess.Popen([emulator, "--link", link], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    links.append(link)
deadline = time.monotonic() + 20
while not all(os.path.exists(link) for link in links):
    if time.monotonic() > deadline:
        sys.exit("the emulators did not start")
    time.sleep(0.05)
silent = [os.openpty() for _ in range(32)]
silent_paths = [os.ttyname(slave) for _, slave in silent]


def run(args, extra_env=None):
    started = time.monotonic()
    done = subprocess.run([zelm, "--json", *args], capture_output=True, text=True, env={**env, **(extra_env or {})})
    elapsed = time.monotonic() - started
    document = json.loads(done.stdout)
    return elapsed, done.returncode, document


def case(title, args, extra_env=None, times=runs):
    timings = []
    for _ in range(times):
        elapsed, code, document = run(args, extra_env)
        timings.append(elapsed)
    devices = document["devices"]
    probed = sum(1 for d in devices if d["probe"] is not None)
    found = sum(1 for d in devices if d["probe"] and d["probe"]["result"] == "register")
    spread = f"{min(timings):.3f} .. {max(timings):.3f}" if len(timings) > 1 else ""
    print(f"{title:<58} {len(devices):>7} {probed:>6} {found:>9}  {statistics.median(timings):7.3f} s  {spread}")


print(f"machine: {os.cpu_count()} cores, load {os.getloadavg()[0]:.2f}; {runs} runs a case, median and range")
own = run(["ports"])[2]["devices"]
every = run(["ports", "--all"])[2]["devices"]
print(f"this machine's ports: {len(own)} listed ({', '.join(d['kernel_name'] for d in own) or 'none'}), "
      f"{len(every)} with --all; the system console: "
      f"{', '.join(d['kernel_name'] for d in every if d['system_console']) or 'none'}")
print()
print(f"{'case':<58} {'devices':>7} {'probed':>6} {'registers':>9}  {'median':>9}  range")
two = ["--device", links[0]]
com = {"ZELM_COM2": links[1]}
case("list only (no --probe): own ports + 2 emulators", ["ports", *two], com)
case("--probe: own ports + 2 emulators", ["ports", "--probe", *two], com)
case("--probe --all: own ports + 2 emulators", ["ports", "--probe", "--all", *two], com)
many = [arg for path in silent_paths for arg in ("--device", path)]
case("--probe: own ports + 2 emulators + 32 silent terminals", ["ports", "--probe", *two, *many], com)
case("--probe --timeout 0.5: the same 34 devices and own ports", ["ports", "--probe", "--timeout", "0.5", *two, *many],
     com)
case("--probe --timeout 60: one silent terminal (the driver's own)", ["ports", "--probe", "--only-named", "--timeout",
     "60", "--device", silent_paths[0]], times=1)

for e in emulators:
    e.terminate()
    e.wait(10)
PYTHON
