# SPDX-License-Identifier: MIT
"""An emulated register on a pseudo-terminal, for the tests that run our
programs (the service, the command-line tool) as their users do."""
import os
import subprocess
import time
from pathlib import Path

EMULATOR = os.environ.get("ZELM_EMULATOR", "zelm-emulator")


def wait_until(predicate, seconds=20.0, what="the condition"):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f"{what} did not come within {seconds} s")


class Emulator:
    """One emulated register on a pseudo-terminal, reached through a stable
    symlink, so that it can be stopped and started again under the service."""

    def __init__(self, folder: Path, name: str, *options: str):
        self.folder = folder
        self.link = folder / f"{name}.tty"
        self.tape = folder / f"{name}.tape"
        self.options = list(options)
        self.process = None
        self.log = folder / f"{name}.emulator.log"

    def start(self, *options: str):
        if options:
            self.options = list(options)
        if self.link.exists() or self.link.is_symlink():
            self.link.unlink()
        self.process = subprocess.Popen(
            [EMULATOR, "--link", str(self.link), "--tape", str(self.tape), *self.options],
            stdout=open(self.log, "a"), stderr=subprocess.STDOUT)
        wait_until(lambda: self.link.exists(), what="the emulator's line")
        return self

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)
        self.process = None

    def tape_text(self) -> str:
        return self.tape.read_text(encoding="utf-8") if self.tape.exists() else ""


class Trace:
    """Follows the emulator's --trace file from now on, to act the moment
    the register receives a given command (the line's real progress,
    rather than a guess in seconds)."""

    def __init__(self, path: Path):
        self.path = path
        self.offset = path.stat().st_size if path.exists() else 0
        self.partial = b""

    def wait_for(self, command: int, count: int = 1, seconds: float = 120.0):
        wanted = [b"tx", b"%02X" % command]
        seen = 0
        deadline = time.monotonic() + seconds
        with open(self.path, "rb") as f:
            f.seek(self.offset)
            # A tight loop on purpose: the next exchange follows within
            # some 17 ms on a paced line, and the act must come before it.
            while time.monotonic() < deadline:
                chunk = f.read()
                if not chunk:
                    continue
                self.offset += len(chunk)
                lines = (self.partial + chunk).split(b"\n")
                self.partial = lines.pop()
                for line in lines:
                    if line.split()[1:3] == wanted:
                        seen += 1
                        if seen == count:
                            return
        raise AssertionError(f"the register did not receive command {command:02X} x{count} within {seconds} s")

    def wait_quiet(self, quiet: float = 0.3, seconds: float = 30.0):
        """Until the line has been silent for `quiet` seconds."""
        deadline = time.monotonic() + seconds
        size, since = self.path.stat().st_size, time.monotonic()
        while time.monotonic() < deadline:
            time.sleep(0.02)
            now = self.path.stat().st_size
            if now != size:
                size, since = now, time.monotonic()
            elif time.monotonic() - since >= quiet:
                self.offset = size
                self.partial = b""
                return
        raise AssertionError(f"the line was never quiet for {quiet} s within {seconds} s")
