#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Turns line traces into inputs for fuzz_emulator_requests: each session of
a trace (from one "open" to the next) becomes one input holding its
requests in order, as the harness reads them: a flags byte (0, the frames
already carry their CRC), a length byte and the frame. Sessions keep the
order that commands need (a receipt opened before its lines), which the
fuzzer would take long to find by itself.

    scripts/fuzz-emulator-seeds.py OUT_DIR TRACE...

The driver writes such traces when ZELM_TRACE names a file: run the test
suite with it set, then feed the trace here together with
tests/fixtures/working_day.trace, and merge the result into the kept corpus
with scripts/fuzz-long.sh.
"""
import hashlib
import pathlib
import sys


def sessions(lines):
    session = []
    for line in lines:
        words = line.split()
        if len(words) < 2 or words[0].startswith("#"):
            continue
        if words[1] == "open" and session:
            yield session
            session = []
        elif words[1] == "tx":
            frame = bytes(int(word, 16) for word in words[2:])
            if 0 < len(frame) <= 255:
                session.append(frame)
    if session:
        yield session


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    out = pathlib.Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    written = 0
    for trace in sys.argv[2:]:
        with open(trace, encoding="utf-8", errors="replace") as lines:
            for session in sessions(lines):
                data = b"".join(bytes([0, len(frame)]) + frame for frame in session)
                (out / hashlib.sha1(data).hexdigest()).write_bytes(data)
                written += 1
    print(f"{written} inputs in {out}")


if __name__ == "__main__":
    main()
