# SPDX-License-Identifier: MIT
"""Finding and loading libzelmtill, the till library under this package.

The library is looked for in this order, and the first copy that loads is
the one used for the life of the process:

1. ``ZELM_TILL_LIBRARY``: the path of the library file itself. When set, it
   is the only place looked at: a path that does not load is an error, not a
   reason to take some other copy.
2. ``ZELM_BUILD_DIR``: a build tree of the project, whose
   ``till/libzelmtill.so.1`` is taken.
3. An installation prefix: ``ZELM_PREFIX`` when set, then the Python
   environment's own (``sys.prefix``: a virtual environment's folder inside
   one, ``/opt/...`` for a Python installed there); in each,
   ``lib/<multiarch>/`` (``lib/x86_64-linux-gnu/``) and then ``lib/``. The
   system's Python has ``/usr``, whose folders are the loader's own: they
   are left to step 4, where ``LD_LIBRARY_PATH`` goes before them.
4. The system's loader, by the library's name ``libzelmtill.so.1``: the
   Debian package ``libzelmtill1`` in ``/usr/lib/<multiarch>``, a prefix the
   loader's cache knows (``/usr/local/lib`` after ``ldconfig``), and
   ``LD_LIBRARY_PATH``.

The till library depends on the driver, ``libzelm.so.5``. When the library is
taken from a folder, a driver in the same folder (in a build tree: its
``driver/`` folder) is loaded first, so that an installation whose libraries
carry no run path still uses its own driver.

Nothing is loaded at import: the first call that needs the library loads it.
When no copy loads, ``LibraryNotFound`` lists every place tried and why.
``library_path()`` and ``driver_path()`` name the files in use.
"""

from __future__ import annotations

import ctypes
import os
import sys
import sysconfig
import threading
from collections.abc import Mapping
from dataclasses import dataclass
from pathlib import Path

from .errors import LibraryNotFound

__all__ = ["SONAME", "DRIVER_SONAME", "Candidate", "candidates", "load", "library_path", "driver_path"]

SONAME = "libzelmtill.so.1"
DRIVER_SONAME = "libzelm.so.5"


@dataclass(frozen=True)
class Candidate:
    """One place to load the library from: a file's path, or the SONAME for
    the loader's own search (``path`` then has no folder)."""

    path: str
    driver: str | None  # the driver to load first, when that file exists
    origin: str         # what named this place, for the error message
    only: bool = False  # the one place to look: its failure ends the search


# Prefixes whose lib folders the loader searches by itself.
_LOADER_PREFIXES = ("/usr", "/")


def _multiarch() -> str:
    return sysconfig.get_config_var("MULTIARCH") or ""


def _prefix_candidates(prefix: str, origin: str) -> list[Candidate]:
    folders = [Path(prefix) / "lib" / _multiarch()] if _multiarch() else []
    folders.append(Path(prefix) / "lib")
    return [Candidate(str(f / SONAME), str(f / DRIVER_SONAME), f"{origin} {prefix}") for f in folders]


def candidates(environ: Mapping[str, str] | None = None, prefix: str | None = None) -> list[Candidate]:
    """The places looked at, in order, for the given environment (the
    process's own by default) and Python prefix (``sys.prefix``)."""
    env = os.environ if environ is None else environ
    explicit = env.get("ZELM_TILL_LIBRARY", "")
    if explicit:
        return [Candidate(explicit, str(Path(explicit).parent / DRIVER_SONAME), "ZELM_TILL_LIBRARY", only=True)]
    found: list[Candidate] = []
    build = env.get("ZELM_BUILD_DIR", "")
    if build:
        found.append(Candidate(str(Path(build) / "till" / SONAME), str(Path(build) / "driver" / DRIVER_SONAME),
                               "ZELM_BUILD_DIR"))
    if env.get("ZELM_PREFIX", ""):
        found += _prefix_candidates(env["ZELM_PREFIX"], "ZELM_PREFIX")
    python_prefix = sys.prefix if prefix is None else prefix
    if os.path.normpath(python_prefix) not in _LOADER_PREFIXES:
        found += _prefix_candidates(python_prefix, "sys.prefix")
    found.append(Candidate(SONAME, None, "the system's loader"))
    return found


def _try(candidate: Candidate) -> ctypes.CDLL:
    if os.sep in candidate.path and not os.path.exists(candidate.path):
        raise OSError("no such file")
    if candidate.driver and os.path.exists(candidate.driver):
        ctypes.CDLL(candidate.driver)
    return ctypes.CDLL(candidate.path)


_lock = threading.Lock()
_loaded: ctypes.CDLL | None = None


def load() -> ctypes.CDLL:
    """The till library, loaded on the first call (see the module's text for
    where it is looked for); raises LibraryNotFound."""
    global _loaded
    with _lock:
        if _loaded is None:
            tried: list[tuple[str, str]] = []
            for candidate in candidates():
                try:
                    _loaded = _try(candidate)
                    break
                except OSError as e:
                    tried.append((f"{candidate.path} ({candidate.origin})", str(e) or type(e).__name__))
                    if candidate.only:
                        break
            if _loaded is None:
                raise LibraryNotFound(tried)
        return _loaded


def _mapped(stem: str) -> str:
    """The path of the file named stem* that this process has mapped."""
    with open("/proc/self/maps", encoding="utf-8", errors="replace") as maps:
        for line in maps:
            parts = line.split(maxsplit=5)
            if len(parts) == 6 and os.path.basename(parts[5].rstrip("\n")).startswith(stem):
                return parts[5].rstrip("\n")
    raise LookupError(f"{stem} is not loaded")


def library_path() -> str:
    """The file of the till library in use (loading it if need be)."""
    load()
    return _mapped("libzelmtill.so")


def driver_path() -> str:
    """The file of the driver the till library uses (loading it if need be)."""
    load()
    return _mapped("libzelm.so")
