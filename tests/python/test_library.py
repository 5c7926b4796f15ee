# SPDX-License-Identifier: MIT
# Where the package finds the till library, in a fresh Python for each
# case (a process loads it once): copies of the build's libraries in
# folders of their own tell which place won, and which driver came with it.
import ctypes.util
import json
import subprocess
import sysconfig
from pathlib import Path

import pytest

from zelm import _library

from conftest import BUILD_DIR, PACKAGE, PYTHON, clean_environment, copy_libraries

MULTIARCH = sysconfig.get_config_var("MULTIARCH")

REPORT = ("import json, zelm; print(json.dumps([zelm.library_path(), zelm.driver_path(), "
          "zelm.line_amount(1999, 333)]))")


def loaded(env: dict, cwd: Path) -> tuple[str, str]:
    run = subprocess.run([PYTHON, "-c", REPORT], env={**env, "PYTHONPATH": str(PACKAGE)}, cwd=cwd,
                         capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    till, drv, amount = json.loads(run.stdout)
    assert amount == 666  # the library works, not just loads
    return till, drv


FAILURE = """import json, zelm
try:
    zelm.line_amount(1, 1)
except zelm.LibraryNotFound as e:
    print(json.dumps({"tried": e.tried, "text": str(e)}))
"""


def failure(env: dict, cwd: Path) -> tuple[list, str]:
    """The places tried, (place, why), and the error's text."""
    run = subprocess.run([PYTHON, "-c", FAILURE], env={**env, "PYTHONPATH": str(PACKAGE)}, cwd=cwd,
                         capture_output=True, text=True, timeout=60)
    assert run.returncode == 0 and run.stdout, run.stderr
    result = json.loads(run.stdout)
    for place, why in result["tried"]:
        assert f"{place}: {why}" in result["text"]
    return result["tried"], result["text"]


@pytest.fixture
def places(tmp_path):
    """Four places, each with its own copy of both libraries: a library's
    folder, a build tree, a prefix with a multiarch folder, a folder for
    the loader's path."""
    return {
        "file": copy_libraries(tmp_path / "file"),
        "build": copy_libraries(tmp_path / "build" / "till").parent,
        "prefix": copy_libraries(tmp_path / "prefix" / "lib" / MULTIARCH).parent.parent,
        "loader": copy_libraries(tmp_path / "loader"),
    }


def setting(name: str, places: dict) -> dict:
    return {
        "file": {"ZELM_TILL_LIBRARY": places["file"] / "libzelmtill.so.1"},
        "build": {"ZELM_BUILD_DIR": places["build"]},
        "prefix": {"ZELM_PREFIX": places["prefix"]},
        "loader": {"LD_LIBRARY_PATH": places["loader"]},
    }[name]


def folder_of(name: str, places: dict) -> dict:
    return {"file": (places["file"], places["file"]),
            "build": (places["build"] / "till", places["build"] / "driver"),
            "prefix": (places["prefix"] / "lib" / MULTIARCH,) * 2,
            "loader": (places["loader"],) * 2}[name]


def _copy_driver_into_build(places):
    # A build tree has its driver in driver/, beside till/.
    build = places["build"]
    (build / "driver").mkdir()
    (build / "till" / "libzelm.so.5").rename(build / "driver" / "libzelm.so.5")


# Each place is set together with every place after it in the order; the
# first must win, with its own driver.
ORDER = ["file", "build", "prefix", "loader"]


@pytest.mark.parametrize("winner", ORDER)
def test_the_first_place_in_the_order_wins_with_its_own_driver(tmp_path, places, winner):
    _copy_driver_into_build(places)
    env = {}
    for name in ORDER[ORDER.index(winner):]:
        env.update(setting(name, places))
    till, drv = loaded(clean_environment(**env), tmp_path)
    till_folder, driver_folder = folder_of(winner, places)
    assert Path(till).parent == till_folder
    assert Path(drv).parent == driver_folder


def test_a_prefix_is_looked_into_at_its_multiarch_folder_then_lib(tmp_path):
    prefix = tmp_path / "prefix"
    copy_libraries(prefix / "lib")
    till, _ = loaded(clean_environment(ZELM_PREFIX=prefix), tmp_path)
    assert Path(till).parent == prefix / "lib"
    copy_libraries(prefix / "lib" / MULTIARCH)
    till, _ = loaded(clean_environment(ZELM_PREFIX=prefix), tmp_path)
    assert Path(till).parent == prefix / "lib" / MULTIARCH


def test_a_build_tree_is_found_by_zelm_build_dir(tmp_path):
    till, drv = loaded(clean_environment(ZELM_BUILD_DIR=BUILD_DIR), tmp_path)
    assert Path(till).parent.resolve() == (BUILD_DIR / "till").resolve()
    assert Path(drv).parent.resolve() == (BUILD_DIR / "driver").resolve()


@pytest.mark.parametrize("bad,why", [("missing", "no such file"), ("not a library", "invalid ELF header")])
def test_a_bad_zelm_till_library_is_an_error_not_a_reason_to_take_another(tmp_path, bad, why):
    path = tmp_path / "libzelmtill.so.1"
    if bad == "not a library":
        path.write_text("this is not a shared library\n" * 20)
    tried, text = failure(clean_environment(ZELM_TILL_LIBRARY=path, ZELM_BUILD_DIR=BUILD_DIR), tmp_path)
    [(place, reason)] = tried
    assert place == f"{path} (ZELM_TILL_LIBRARY)"
    assert why in reason
    assert "ZELM_TILL_LIBRARY" in text and "libzelmtill.so.1" in text


@pytest.mark.skipif(ctypes.util.find_library("zelmtill") is not None,
                    reason="the till library is installed where the loader finds it")
def test_when_no_place_has_it_the_error_lists_every_place_tried_in_order(tmp_path):
    tried, _ = failure(clean_environment(ZELM_BUILD_DIR=tmp_path / "no-build", ZELM_PREFIX=tmp_path / "no-prefix"),
                       tmp_path)
    python_prefix = subprocess.run([PYTHON, "-c", "import sys; print(sys.prefix)"], capture_output=True,
                                   text=True).stdout.strip()
    # The system's Python has /usr, whose folders the loader searches.
    own = [] if python_prefix == "/usr" else [
        f"{python_prefix}/lib/{MULTIARCH}/libzelmtill.so.1 (sys.prefix {python_prefix})",
        f"{python_prefix}/lib/libzelmtill.so.1 (sys.prefix {python_prefix})",
    ]
    assert [place for place, _ in tried] == [
        f"{tmp_path}/no-build/till/libzelmtill.so.1 (ZELM_BUILD_DIR)",
        f"{tmp_path}/no-prefix/lib/{MULTIARCH}/libzelmtill.so.1 (ZELM_PREFIX {tmp_path}/no-prefix)",
        f"{tmp_path}/no-prefix/lib/libzelmtill.so.1 (ZELM_PREFIX {tmp_path}/no-prefix)",
        *own,
        "libzelmtill.so.1 (the system's loader)",
    ]
    assert [why for _, why in tried[:-1]] == ["no such file"] * (len(tried) - 1)
    assert "cannot open shared object file" in tried[-1][1]


@pytest.mark.parametrize("prefix,looked_into", [
    ("/opt/venvs/till", True), ("/usr/local", True), ("/usr", False), ("/usr/", False), ("/", False),
])
def test_pythons_prefix_is_looked_into_unless_the_loader_searches_it_anyway(prefix, looked_into):
    places = [c.path for c in _library.candidates(environ={}, prefix=prefix)]
    own = [f"{prefix.rstrip('/')}/lib/{MULTIARCH}/libzelmtill.so.1", f"{prefix.rstrip('/')}/lib/libzelmtill.so.1"]
    assert places == (own if looked_into else []) + ["libzelmtill.so.1"]
