#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What `zelm sell` costs against the same sale through the till library in
a program that keeps the till open (bench/zelm_till_sales.cpp): 10-line
sales on a paced emulated register, one after another. The tool's share is
its start, the line's opening (a status poll and the till's reads), the
ledger's two synced writes and its exit."""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "support"))
from emulated_register import Emulator  # noqa: E402


def sale_args(lines):
    args = ["--cashier-password", "1234", "--cashier-name", "Иванова", "--section", "Бакалея"]
    total = 0
    for i in range(lines):
        price = 1000 + 10 * i
        total += price
        args += ["--line", f"Товар {i + 1}", f"{price // 100}.{price % 100:02d}", "1"]
    cash = total + 10000
    return args + ["--cash", f"{cash // 100}.{cash % 100:02d}"]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", default="build")
    parser.add_argument("--sales", type=int, default=10)
    parser.add_argument("--lines", type=int, default=10)
    a = parser.parse_args()
    build = Path(a.build).resolve()
    os.environ["ZELM_EMULATOR"] = str(build / "emulator" / "zelm-emulator")
    import emulated_register
    emulated_register.EMULATOR = os.environ["ZELM_EMULATOR"]
    zelm = build / "cli" / "zelm"
    with tempfile.TemporaryDirectory() as folder:
        folder = Path(folder)
        emulator = Emulator(folder, "register", "--pace").start()
        env = {**os.environ, "XDG_STATE_HOME": str(folder / "state"), "ZELM_DEVICE": str(emulator.link)}
        try:
            # Warm-up: logs the cashier in and opens the shift.
            subprocess.run([zelm, "sell", "--admin-password", "0000", *sale_args(a.lines)], env=env, check=True,
                           capture_output=True)
            tool = []
            for _ in range(a.sales):
                start = time.perf_counter()
                subprocess.run([zelm, "sell", *sale_args(a.lines)], env=env, check=True, capture_output=True)
                tool.append((time.perf_counter() - start) * 1000)
            library = json.loads(subprocess.run(
                [build / "bench" / "zelm_till_sales", str(emulator.link), "--sales", str(a.sales), "--lines",
                 str(a.lines), "--state-file", str(folder / "library.state")],
                env=env, check=True, capture_output=True, text=True).stdout)["ms"]
        finally:
            emulator.stop()
    t, lib = statistics.median(tool), statistics.median(library)
    print(f"{a.lines}-line sale, {a.sales} each, paced line")
    print(f"  zelm sell (a process per sale): median {t:.1f} ms (min {min(tool):.1f}, max {max(tool):.1f})")
    print(f"  till library, till kept open:   median {lib:.1f} ms (min {min(library):.1f}, max {max(library):.1f})")
    print(f"  ratio {t / lib:.3f}; the tool's own share {t - lib:.1f} ms")


if __name__ == "__main__":
    main()
