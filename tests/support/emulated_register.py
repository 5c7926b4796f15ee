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
