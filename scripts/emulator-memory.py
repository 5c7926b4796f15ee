#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The emulator's memory under abuse: its resident size at start, after a
flood of random bytes written to its line, and after status polls answered
one by one, as a till polls all day. Not a test: a measurement to compare
two builds of the program.

    python3 scripts/emulator-memory.py [--emulator build/emulator/zelm-emulator]
                                       [--flood 60] [--polls 1000000]
"""
import argparse
import os
import select
import signal
import subprocess
import sys
import time

STATUS_POLL = bytes([0x3F, 0x50, 0xFF])


def memory(pid):
    """VmRSS and VmHWM of the process, in kB."""
    figures = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                figures[key] = int(value.split()[0])
    return figures


def report(what, pid):
    m = memory(pid)
    print(f"{what:<28} VmRSS {m['VmRSS'] / 1024:9.1f} MB   VmHWM {m['VmHWM'] / 1024:9.1f} MB", flush=True)


def drain(fd):
    """Reads what the emulator answered so far, so that it never waits for room."""
    got = 0
    while select.select([fd], [], [], 0)[0]:
        try:
            got += len(os.read(fd, 65536))
        except BlockingIOError:
            break
    return got


def flood(fd, seconds):
    garbage = os.urandom(1 << 20)
    written = 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        _, ready, _ = select.select([fd], [fd], [], 0.1)
        if ready:
            try:
                written += os.write(fd, garbage[written % len(garbage) :][:4096])
            except BlockingIOError:
                pass
        drain(fd)
    return written


def settle(fd):
    """Reads answers until the emulator has worked through what it was sent."""
    while select.select([fd], [], [], 1)[0]:
        drain(fd)


def poll_many(fd, count):
    """Status polls one after another, each waiting for its answer."""
    for _ in range(count):
        while True:
            select.select([], [fd], [], 5)
            try:
                os.write(fd, STATUS_POLL)
                break
            except BlockingIOError:
                drain(fd)
        select.select([fd], [], [], 5)
        # An answer that comes in pieces is read whole with the next one's.
        drain(fd)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--emulator", default=os.path.join(here, "..", "build", "emulator", "zelm-emulator"))
    parser.add_argument("--flood", type=float, default=60, help="seconds of random bytes (default 60)")
    parser.add_argument("--polls", type=int, default=1_000_000, help="status polls (default a million)")
    args = parser.parse_args()

    emulator = subprocess.Popen([args.emulator], stdout=subprocess.PIPE, text=True)
    try:
        line = emulator.stdout.readline().split()[-1]
        print(f"{args.emulator} on {line}", flush=True)
        fd = os.open(line, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        report("at start", emulator.pid)
        written = flood(fd, args.flood)
        settle(fd)
        report(f"after a {args.flood:g} s flood", emulator.pid)
        print(f"  ({written / 1e6:.0f} MB of random bytes written)")
        started = time.monotonic()
        poll_many(fd, args.polls)
        report(f"after {args.polls} polls", emulator.pid)
        print(f"  ({time.monotonic() - started:.0f} s of polls)")
        os.close(fd)
    finally:
        emulator.send_signal(signal.SIGTERM)
        emulator.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
