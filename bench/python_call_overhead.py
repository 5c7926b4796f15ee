#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What the Python package adds to a call of the till library, never run by
the tests:

1. A pure call, zelm_line_amount: from C (python_call_overhead, built with
   the benchmarks), through the package's declared ctypes function as it
   stands, and through zelm.line_amount() with int and with Decimal
   arguments (their conversion and checks included). Nanoseconds per call,
   the best of five rounds.
2. A status call on an emulated register (zelm-emulator, unpaced, on a
   pseudo-terminal): zelm_till_status from C, through the declared ctypes
   function, and Till.status(). Microseconds per call, median and mean.

    python3 bench/python_call_overhead.py [--build DIR] [--calls N] [--status-calls M] [--pace]

DIR is the build tree (default $ZELM_BUILD_DIR, else build/); it must hold
till/, emulator/zelm-emulator and bench/python_call_overhead.
"""
import argparse
import ctypes
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
from decimal import Decimal
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]


def per_call_ns(function, calls: int) -> float:
    best = None
    for _ in range(5):
        start = time.perf_counter_ns()
        function(calls)
        each = (time.perf_counter_ns() - start) / calls
        best = each if best is None else min(best, each)
    return best


def status_times_us(call, calls: int) -> tuple[float, float]:
    for _ in range(10):
        call()
    times = []
    for _ in range(calls):
        start = time.perf_counter_ns()
        call()
        times.append((time.perf_counter_ns() - start) / 1e3)
    return statistics.median(times), statistics.fmean(times)


def start_emulator(build: Path, folder: Path, pace: bool) -> tuple[subprocess.Popen, str]:
    link = folder / "register.tty"
    process = subprocess.Popen([str(build / "emulator" / "zelm-emulator"), "--link", str(link)]
                               + (["--pace"] if pace else []), stdout=subprocess.DEVNULL)
    deadline = time.monotonic() + 20
    while not link.exists():
        if time.monotonic() > deadline:
            sys.exit("python_call_overhead: the emulator did not start")
        time.sleep(0.02)
    return process, str(link)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.environ.get("ZELM_BUILD_DIR") or str(ROOT / "build"))
    parser.add_argument("--calls", type=int, default=1_000_000)
    parser.add_argument("--status-calls", type=int, default=300)
    parser.add_argument("--pace", action="store_true", help="the emulator answers at 115200 baud")
    args = parser.parse_args()
    build = Path(args.build).resolve()
    harness = build / "bench" / "python_call_overhead"
    if not harness.exists():
        sys.exit(f"python_call_overhead: {harness} is missing: build the target python_call_overhead")

    # The package from the source tree, on this build's library.
    os.environ["ZELM_BUILD_DIR"] = str(build)
    os.environ.pop("ZELM_TILL_LIBRARY", None)
    sys.path.insert(0, str(ROOT / "python"))
    import zelm
    from zelm import _capi

    lib = _capi.lib()
    results: dict[str, float] = {}

    c = json.loads(subprocess.run([str(harness), "--line-amount", str(args.calls)], check=True,
                                  capture_output=True, text=True).stdout)
    results["line_amount C"] = c["line_amount_ns"]

    def raw(n: int) -> None:
        f = lib.zelm_line_amount
        for i in range(n):
            f(1999 + (i & 7), 333, 0)

    def package_int(n: int) -> None:
        f = zelm.line_amount
        for i in range(n):
            f(1999 + (i & 7), 333, 0)

    prices = [Decimal(1999 + i).scaleb(-2) for i in range(8)]
    quantity = Decimal("0.333")

    def package_decimal(n: int) -> None:
        f = zelm.line_amount
        for i in range(n):
            f(prices[i & 7], quantity, 0)

    python_calls = max(args.calls // 10, 1000)
    results["line_amount ctypes"] = per_call_ns(raw, python_calls)
    results["line_amount zelm int"] = per_call_ns(package_int, python_calls)
    results["line_amount zelm Decimal"] = per_call_ns(package_decimal, python_calls)

    with tempfile.TemporaryDirectory(prefix="zelm-bench-") as folder:
        emulator, device = start_emulator(build, Path(folder), args.pace)
        try:
            c = json.loads(subprocess.run([str(harness), "--status", device, str(args.status_calls)], check=True,
                                          capture_output=True, text=True).stdout)
            results["status C median"], results["status C mean"] = c["status_median_us"], c["status_mean_us"]
            with zelm.Till(device=device) as till:
                status = _capi.zelm_status()
                handle = ctypes.c_void_p(till._handle)
                results["status ctypes median"], results["status ctypes mean"] = status_times_us(
                    lambda: lib.zelm_till_status(handle, ctypes.byref(status)), args.status_calls)
                results["status zelm median"], results["status zelm mean"] = status_times_us(
                    till.status, args.status_calls)
        finally:
            emulator.terminate()
            emulator.wait(10)

    line = results["line_amount C"]
    print(f"zelm_line_amount, ns per call (best of 5 rounds; C {args.calls}, Python {python_calls} calls)")
    for name in ("C", "ctypes", "zelm int", "zelm Decimal"):
        value = results[f"line_amount {name}"]
        print(f"  {name:<14}{value:10.1f}   +{value - line:8.1f} over C")
    print(f"zelm_till_status on the emulator{' (paced)' if args.pace else ''}, µs per call "
          f"({args.status_calls} calls)")
    c_median = results["status C median"]
    for name in ("C", "ctypes", "zelm"):
        median, mean = results[f"status {name} median"], results[f"status {name} mean"]
        print(f"  {name:<14}median {median:8.1f}   mean {mean:8.1f}   +{median - c_median:6.1f} over C (median)")
    print(json.dumps(results))


if __name__ == "__main__":
    main()
