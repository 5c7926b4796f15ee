# SPDX-License-Identifier: MIT
# zelmd --check-config: what an administrator is told about a configuration
# before the service starts, and the exit status a unit can act on.
import json
import os
import subprocess

from conftest import ZELMD


def check(folder, config, token="t" * 32):
    token_path = folder / "token"
    if token is None:
        token_path.unlink(missing_ok=True)
    else:
        token_path.write_text(token)
    path = folder / "zelmd.json"
    path.write_text(config if isinstance(config, str) else json.dumps(config))
    return subprocess.run([ZELMD, "--check-config", "--config", str(path)], capture_output=True, text=True)


def good(folder, **changes):
    config = {"token_file": str(folder / "token"), "journal": str(folder / "journal.sqlite"),
              "state_dir": str(folder), "registers": [{"name": "front", "port": 1}]}
    config.update(changes)
    return config


def test_a_sound_configuration_passes(tmp_path):
    done = check(tmp_path, good(tmp_path))
    assert done.returncode == 0, done.stderr
    assert "can start" in done.stdout
    beyond = check(tmp_path, good(tmp_path, listen="0.0.0.0"))
    assert beyond.returncode == 0 and "every request needs the token" in beyond.stdout


def test_each_mistake_names_its_key(tmp_path):
    cases = [
        # (configuration, or a change to the sound one; the key the error names)
        ("{", ""),
        ("[]", ""),
        ({"registers": []}, "registers"),
        ({"registers": [{"name": "front"}]}, "registers[0]"),
        ({"registers": [{"name": "front", "port": 1, "device": "/dev/ttyS0"}]}, "registers[0]"),
        ({"registers": [{"name": "Front!", "port": 1}]}, "registers[0].name"),
        ({"registers": [{"name": "a", "port": 1}, {"name": "a", "port": 2}]}, "registers[1].name"),
        ({"registers": [{"name": "a", "port": 300}]}, "registers[0].port"),
        ({"port": "8620"}, "port"),
        ({"listen": "localhost"}, "listen"),
        ({"origins": ["https://till.example/"]}, "origins[0]"),
        ({"origins": "https://till.example"}, "origins"),
        ({"limits": {"queue": 0}}, "limits.queue"),
        ({"limits": {"lines": 5}}, "limits.lines"),
        ({"colour": "red"}, "colour"),
        ({"token_file": ""}, "token_file"),
        ({"state_dir": "/proc/no-such-folder"}, "state_dir"),
        ({"journal": "/proc/no-such-folder/journal.sqlite"}, "journal"),
    ]
    for change, key in cases:
        config = change if isinstance(change, str) else good(tmp_path, **change)
        done = check(tmp_path, config)
        assert done.returncode == 3, (change, done.stdout, done.stderr)
        if key:
            assert f": {key}: " in done.stderr, (change, done.stderr)


def test_the_token_file_must_hold_a_token(tmp_path):
    for token, why in ((None, "missing"), ("", "empty"), ("  \n", "blank"), ("short", "too short")):
        done = check(tmp_path, good(tmp_path), token=token)
        assert done.returncode == 3, why
        assert "token_file" in done.stderr, why


def test_a_missing_device_is_only_a_warning(tmp_path):
    done = check(tmp_path, good(tmp_path, registers=[{"name": "front", "device": str(tmp_path / "absent")}]))
    assert done.returncode == 0, done.stderr
    assert "warning: registers[0].device" in done.stderr


def test_usage_errors(tmp_path):
    assert subprocess.run([ZELMD, "--no-such-option"], capture_output=True).returncode == 2
    assert subprocess.run([ZELMD, "--config"], capture_output=True).returncode == 2
    version = subprocess.run([ZELMD, "--version"], capture_output=True, text=True)
    assert version.returncode == 0 and version.stdout.startswith("zelmd ")
    missing = subprocess.run([ZELMD, "--check-config", "--config", str(tmp_path / "none.json")],
                             capture_output=True, text=True)
    assert missing.returncode == 3 and "cannot read" in missing.stderr
