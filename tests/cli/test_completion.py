# SPDX-License-Identifier: MIT
# zelm's bash completion, run in bash with the bash-completion framework as
# an interactive shell loads it: what a technician gets on Tab.
import os
import shlex
import subprocess
from pathlib import Path

import pytest

from conftest import ZELM

COMPLETION = Path(__file__).resolve().parent.parent.parent / "packaging" / "completion" / "zelm"
FRAMEWORK = Path("/usr/share/bash-completion/bash_completion")


def complete(line: str) -> set:
    """The words offered for the last word of `line` (with zelm as the
    program's path)."""
    words = shlex.split(line) + ([""] if line.endswith(" ") else [])
    words[0] = ZELM
    script = f"""
source {FRAMEWORK}
source {COMPLETION}
COMP_WORDS=({" ".join(shlex.quote(w) for w in words)})
COMP_CWORD={len(words) - 1}
COMP_LINE={shlex.quote(" ".join(words))}
COMP_POINT=${{#COMP_LINE}}
_zelm
printf '%s\\n' "${{COMPREPLY[@]}}"
"""
    done = subprocess.run(["bash", "-c", script], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    return {w for w in done.stdout.splitlines() if w}


pytestmark = pytest.mark.skipif(not FRAMEWORK.exists(), reason="bash-completion is not installed")


@pytest.mark.parametrize("line,expected,unexpected", [
    ("zelm ", {"ports", "status", "sell", "call", "trace", "z-report"}, set()),
    ("zelm se", {"sell", "settle"}, {"status"}),
    ("zelm --", {"--json", "--device", "--port"}, set()),
    ("zelm sell --ca", {"--cash", "--cashless", "--cashier-name", "--cashier-password"}, {"--json"}),
    ("zelm call getO", {"getOperation"}, {"getCash"}),
    ("zelm call getOperation ", {"opNumber="}, set()),
    ("zelm trace ", {"show", "redact"}, set()),
    ("zelm --device /dev/null st", {"status"}, set()),
])
def test_tab_offers_what_the_program_takes(line, expected, unexpected):
    offered = complete(line)
    assert expected <= offered, offered
    assert not unexpected & offered, offered


def test_every_command_of_the_help_is_offered():
    listed = subprocess.run([ZELM, "--help"], capture_output=True, text=True).stdout
    commands = {line.split()[0] for line in listed.split("Subcommands:")[1].splitlines() if line.strip()}
    assert commands and commands <= complete("zelm "), commands
