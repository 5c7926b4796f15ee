# SPDX-License-Identifier: MIT
# zelm as a technician or a script runs it: the real program on emulated
# registers (zelm-emulator on pseudo-terminals), with a state folder of the
# test's own.
import json
import os
import subprocess
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from emulated_register import Emulator, wait_until  # noqa: E402,F401

ZELM = os.environ.get("ZELM_TOOL", "zelm")
FIXTURES = Path(os.environ.get("ZELM_FIXTURES", Path(__file__).resolve().parent.parent / "fixtures"))

ADMIN_PASSWORD = "0000"
CASHIER = ["--cashier-password", "1234", "--cashier-name", "Иванова"]


class Run:
    """One run of zelm: its exit code, its output, and that output as JSON
    when it is one document."""

    def __init__(self, completed: subprocess.CompletedProcess):
        self.code = completed.returncode
        self.out = completed.stdout
        self.err = completed.stderr
        try:
            self.json = json.loads(self.out) if self.out.strip() else None
        except ValueError:
            self.json = None

    def __repr__(self):
        return f"<exit {self.code} out={self.out[-1500:]!r} err={self.err[-1500:]!r}>"


def zelm(*args, env=None, stdin=None, timeout=120, cwd=None) -> Run:
    """Runs zelm with `args` (and the caller's environment, plus `env`)."""
    full_env = dict(os.environ)
    full_env.update(env or {})
    return Run(subprocess.run([ZELM, *map(str, args)], input=stdin, capture_output=True, text=True,
                              env=full_env, timeout=timeout, cwd=cwd))


@pytest.fixture
def register(tmp_path):
    """An emulated register, and a function that runs zelm on it with the
    test's own state folder."""
    emulator = Emulator(tmp_path, "register").start()
    env = {"XDG_STATE_HOME": str(tmp_path / "state"), "ZELM_DEVICE": str(emulator.link)}

    def run(*args, **kwargs):
        kwargs["env"] = {**env, **kwargs.get("env", {})}
        return zelm(*args, **kwargs)

    emulator.run = run
    yield emulator
    emulator.stop()
