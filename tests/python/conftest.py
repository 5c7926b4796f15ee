# SPDX-License-Identifier: MIT
# The Python package against the real till library of a build and the
# emulated register on a pseudo-terminal. CTest names the build's files:
# ZELM_BUILD_DIR (the build tree), ZELM_TILL_LIBRARY and ZELM_DRIVER_LIBRARY
# (the libraries' files), ZELM_EMULATOR and ZELM_LAYOUT_PROBE. The package
# is imported from the source tree.
import os
import shutil
import signal
import subprocess
import sys
from dataclasses import dataclass, field
from decimal import Decimal
from pathlib import Path

import pytest

SOURCE = Path(__file__).resolve().parents[2]
PACKAGE = SOURCE / "python"
sys.path.insert(0, str(PACKAGE))

import zelm  # noqa: E402

sys.path.insert(0, str(SOURCE / "tests" / "support"))
from emulated_register import wait_until  # noqa: E402,F401

BUILD_DIR = Path(os.environ.get("ZELM_BUILD_DIR") or SOURCE / "build")
TILL_LIBRARY = Path(os.environ.get("ZELM_TILL_LIBRARY") or BUILD_DIR / "till" / "libzelmtill.so.1")
DRIVER_LIBRARY = Path(os.environ.get("ZELM_DRIVER_LIBRARY") or BUILD_DIR / "driver" / "libzelm.so.5")
EMULATOR = os.environ.get("ZELM_EMULATOR") or str(BUILD_DIR / "emulator" / "zelm-emulator")
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable

ADMIN_PASSWORD = "0000"
CASHIER = zelm.Cashier("1234", "Иванова", 1)


@dataclass
class Receipt:
    """One document of the tape, from its first line to its rule of '='."""

    lines: list[str]
    names: list[str] = field(default_factory=list)  # goods lines' names, in order
    total: Decimal | None = None                     # ИТОГ
    annulled: bool = False

    @property
    def completed(self) -> bool:
        return self.total is not None and not self.annulled


def receipts(tape: str) -> list[Receipt]:
    """The receipts on the emulator's tape (reports and free text left out)."""
    found, block = [], []
    for line in tape.splitlines():
        if not line.startswith("====="):
            block.append(line)
            continue
        rules = [i for i, l in enumerate(block) if l.startswith("-----")]
        if any(l.startswith("ДОК. №") for l in block) and rules:
            r = Receipt(block)
            end = rules[1] if len(rules) > 1 else len(block)
            r.names = [l for l in block[rules[0] + 1:end] if not l.startswith("  ") and l != "ЧЕК АННУЛИРОВАН"]
            r.annulled = "ЧЕК АННУЛИРОВАН" in block
            for l in block:
                if l.startswith("ИТОГ "):
                    r.total = Decimal(l.split()[-1])
            found.append(r)
        block = []
    return found


class Emulator:
    """One emulated register on a pseudo-terminal behind a symlink, with its
    paper tape in a file."""

    def __init__(self, folder: Path, name: str = "register", *options: str):
        self.link = folder / f"{name}.tty"
        self.tape = folder / f"{name}.tape"
        self.log = folder / f"{name}.log"
        self.options = list(options)
        self.process = None

    def start(self):
        if self.link.is_symlink() or self.link.exists():
            self.link.unlink()
        with open(self.log, "a") as log:
            self.process = subprocess.Popen([EMULATOR, "--link", str(self.link), "--tape", str(self.tape),
                                             *self.options], stdout=log, stderr=subprocess.STDOUT)
        wait_until(self.link.exists, what="the emulator's line")
        return self

    def pause(self):
        """The register goes silent, keeping all it holds."""
        self.process.send_signal(signal.SIGSTOP)

    def carry_on(self):
        self.process.send_signal(signal.SIGCONT)

    def kill(self):
        """The register dies: its line is gone, and what it held."""
        self.process.kill()
        self.process.wait(10)

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGCONT)
            self.process.terminate()
            self.process.wait(10)
        self.process = None

    @property
    def device(self) -> str:
        return str(self.link)

    def tape_text(self) -> str:
        return self.tape.read_text(encoding="utf-8") if self.tape.exists() else ""

    def receipts(self) -> list[Receipt]:
        return receipts(self.tape_text())


def pytest_configure(config):
    if not os.path.exists(EMULATOR) or not TILL_LIBRARY.exists():
        pytest.exit(f"the build's emulator ({EMULATOR}) and till library ({TILL_LIBRARY}) are needed: "
                    "set ZELM_BUILD_DIR, or run through CTest", returncode=2)


@pytest.fixture
def emulator(tmp_path):
    em = Emulator(tmp_path).start()
    yield em
    em.stop()


@pytest.fixture
def till(emulator):
    """A till on its own emulated register, with the cashier at work."""
    with zelm.Till(device=emulator.device) as t:
        t.login(ADMIN_PASSWORD, CASHIER)
        yield t


def copy_libraries(folder: Path, till_name="libzelmtill.so.1", driver_name="libzelm.so.5") -> Path:
    """The build's two libraries copied into folder, under their SONAMEs."""
    folder.mkdir(parents=True, exist_ok=True)
    shutil.copy(TILL_LIBRARY, folder / till_name)
    shutil.copy(DRIVER_LIBRARY, folder / driver_name)
    return folder


def clean_environment(**settings) -> dict:
    """The process's environment without anything that points this package
    or the loader at a library, plus settings."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("ZELM_TILL_LIBRARY", "ZELM_BUILD_DIR", "ZELM_PREFIX", "LD_LIBRARY_PATH", "PYTHONPATH",
                        "PYTHONHOME")}
    env.update({k: str(v) for k, v in settings.items()})
    return env
