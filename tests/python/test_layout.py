# SPDX-License-Identifier: MIT
# The package's ctypes structures against the compiler's layout of the C
# headers (layout_probe.c): the same fields in the same order at the same
# offsets, and the same size, for every structure that crosses the boundary.
import ctypes
import json
import os
import subprocess

import pytest

from zelm import _capi, driver

from conftest import BUILD_DIR

STRUCTURES = {cls.__name__: cls for cls in _capi.STRUCTURES + driver.STRUCTURES}


@pytest.fixture(scope="module")
def layout():
    probe = os.environ.get("ZELM_LAYOUT_PROBE") or str(BUILD_DIR / "tests" / "python" / "zelm_python_layout_probe")
    return json.loads(subprocess.run([probe], check=True, capture_output=True, text=True).stdout)


def test_every_structure_is_probed(layout):
    assert set(layout) == set(STRUCTURES)


@pytest.mark.parametrize("name", STRUCTURES)
def test_a_structure_is_laid_out_as_the_compiler_lays_it_out(layout, name):
    cls = STRUCTURES[name]
    fields = {f[0]: getattr(cls, f[0]).offset for f in cls._fields_}
    assert list(fields) == list(layout[name]["fields"])
    assert fields == layout[name]["fields"]
    assert ctypes.sizeof(cls) == layout[name]["size"]
