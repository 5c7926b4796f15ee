# SPDX-License-Identifier: MIT
# The package as a user installs it: pip, offline, into a virtual
# environment that sees the system's packages, from a copy of python/; then
# used from a folder outside the source, with the libraries in the
# environment's own lib/ and nothing in the environment pointing at them.
import json
import shutil
import subprocess

import pytest

from conftest import PACKAGE, PYTHON, SOURCE, clean_environment, copy_libraries

USE = """
import json, zelm
with zelm.Till(device={device!r}) as till:
    status = till.status()
print(json.dumps({{"file": zelm.__file__, "library": zelm.library_path(), "driver": zelm.driver_path(),
                   "fiscal": status.fiscal, "printer": status.printer_text, "version": zelm.__version__}}))
"""


@pytest.fixture(scope="module")
def venv(tmp_path_factory):
    folder = tmp_path_factory.mktemp("install")
    source = folder / "source"
    shutil.copytree(PACKAGE, source, ignore=shutil.ignore_patterns("build", "*.egg-info", "__pycache__"))
    subprocess.run([PYTHON, "-m", "venv", "--system-site-packages", str(folder / "venv")], check=True, timeout=300)
    python = folder / "venv" / "bin" / "python"
    install = subprocess.run([str(python), "-m", "pip", "install", "--no-build-isolation", "--no-index",
                              "--disable-pip-version-check", str(source)],
                             capture_output=True, text=True, timeout=600, env=clean_environment())
    assert install.returncode == 0, install.stdout + install.stderr
    return folder / "venv"


def test_pip_installs_the_package_and_it_runs_on_the_register_from_outside_the_source(venv, emulator, tmp_path):
    copy_libraries(venv / "lib")
    run = subprocess.run([str(venv / "bin" / "python"), "-c", USE.format(device=emulator.device)],
                         cwd=tmp_path, env=clean_environment(), capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    used = json.loads(run.stdout)
    assert used["file"].startswith(str(venv)) and "site-packages" in used["file"]
    assert not used["file"].startswith(str(SOURCE))
    assert used["library"] == str(venv / "lib" / "libzelmtill.so.1")
    assert used["driver"] == str(venv / "lib" / "libzelm.so.5")
    assert (used["fiscal"], used["printer"]) == (True, "ready")
    assert used["version"] == "5.10.0"


def test_the_installed_package_is_pure_python_and_typed(venv):
    files = subprocess.run([str(venv / "bin" / "python"), "-m", "pip", "show", "-f", "zelm"], capture_output=True,
                           text=True, check=True, env=clean_environment()).stdout
    listed = [line.strip() for line in files.split("Files:")[1].splitlines() if line.strip()]
    package = [f for f in listed if f.startswith("zelm/")]
    assert "zelm/py.typed" in package and "zelm/till.py" in package and "zelm/driver.py" in package
    assert not [f for f in package if f.endswith((".so", ".c", ".pyd"))]
    assert "Version: 5.10.0" in files
