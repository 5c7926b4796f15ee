# SPDX-License-Identifier: MIT
# zelm ports as a technician runs it to find the register's port: emulated
# registers on pseudo-terminals named by --device and by ZELM_COM<n>, a
# line held by another program, terminals where nothing answers, paths that
# can hold no register, the machine's own serial ports, and the setup it
# suggests. Every probing run names its devices with --only-named, so that
# the tests never poll the serial ports of the machine they run on.
import fcntl
import os
import shlex
import stat
import subprocess
import sys
import termios
from pathlib import Path

import pytest

from conftest import ZELM, zelm
from emulated_register import Emulator, wait_until

TIOCGEXCL = 0x80045440  # _IOR('T', 0x40, int)


@pytest.fixture(autouse=True)
def no_ports_of_the_callers(monkeypatch):
    """The caller's own ZELM_COM<n>, ZELM_DEVICE and ZELM_TRACE would add
    devices, or a trace, of their own."""
    for name in list(os.environ):
        if name.startswith("ZELM_COM") or name in ("ZELM_DEVICE", "ZELM_TRACE"):
            monkeypatch.delenv(name)


@pytest.fixture
def emulators(tmp_path):
    """Starts emulated registers, each on its own pseudo-terminal."""
    started = []

    def start(name, *options):
        emulator = Emulator(tmp_path, name, *options).start()
        started.append(emulator)
        return emulator

    yield start
    for emulator in started:
        emulator.stop()


class SilentTerminal:
    """A pseudo-terminal with nothing behind it, held open here: a port with
    no device on it, or a device that ignores the register's protocol."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        self.path = os.ttyname(self.slave)

    def settings(self):
        exclusive = int.from_bytes(fcntl.ioctl(self.slave, TIOCGEXCL, bytes(4)), sys.byteorder)
        return termios.tcgetattr(self.slave), exclusive

    def close(self):
        os.close(self.slave)
        os.close(self.master)


@pytest.fixture
def silent():
    terminals = []

    def make():
        terminals.append(SilentTerminal())
        return terminals[-1]

    yield make
    for t in terminals:
        t.close()


HOLDER = """
import fcntl, os, sys
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
print("held", flush=True)
sys.stdin.read()
"""


def hold(path):
    """Another program holding the line as the driver does: opened, under an
    exclusive lock, until its stdin closes."""
    holder = subprocess.Popen([sys.executable, "-c", HOLDER, str(path)], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True)
    assert holder.stdout.readline().strip() == "held"
    return holder


def lockers(path):
    """The processes that hold a lock on the device at `path`."""
    number = os.stat(path).st_rdev
    found = set()
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            fds = os.listdir(f"/proc/{pid}/fd")
        except OSError:
            continue
        for fd in fds:
            try:
                st = os.stat(f"/proc/{pid}/fd/{fd}")
                if stat.S_ISCHR(st.st_mode) and st.st_rdev == number:
                    if "lock:" in Path(f"/proc/{pid}/fdinfo/{fd}").read_text():
                        found.add(int(pid))
            except OSError:
                continue
    return found


def record(run, path):
    """The document's record of the device named `path`."""
    records = [d for d in run.json["devices"] if d["path"] == str(path)]
    assert len(records) == 1, run
    return records[0]


def line_of(run, path):
    lines = [line for line in run.out.splitlines() if line.startswith(f"{path} ")]
    assert len(lines) == 1, run
    return lines[0]


def suggested(run):
    return {s["device"]: s for s in run.json["suggestions"]["registers"]}


def test_registers_named_by_device_and_by_port_variable_are_found(emulators, tmp_path):
    a, b = emulators("a"), emulators("b")
    args = ["ports", "--only-named", "--probe", "--device", a.link]
    env = {"ZELM_COM3": str(b.link)}
    run = zelm("--json", *args, env=env, timeout=120)
    assert run.code == 0, run
    assert run.json["registers_found"] == 2
    serial = zelm("--json", "--device", a.link, "info", env={"XDG_STATE_HOME": str(tmp_path)}).json["serial"]
    for emulator, sources, port in ((a, ["--device"], None), (b, ["ZELM_COM3"], 3)):
        r = record(run, emulator.link)
        assert (r["sources"], r["port"], r["state"]) == (sources, port, "usable"), r
        assert r["device"] == os.path.realpath(emulator.link)
        assert r["probe"]["result"] == "register" and r["probe"]["status"] == 0, r
        assert r["probe"]["serial_number"] == serial, r

    text = zelm(*args, env=env, timeout=120)
    assert text.code == 0, text
    assert line_of(text, a.link) == f"{a.link} (--device): usable, a register answered, serial number {serial}"
    assert line_of(text, b.link) == f"{b.link} (ZELM_COM3): usable, a register answered, serial number {serial}"

    # What it suggests names each register's line as given, and keeps the
    # port number already set; the line it gives opens the register.
    s = suggested(run)
    assert s[str(b.link)]["zelm_com"] == f"export ZELM_COM3={b.link}"
    assert s[str(a.link)]["zelm_com"] == f"export ZELM_COM1={a.link}"
    for suggestion in s.values():
        assert suggestion["udev_rule"] is None and "pseudo-terminal" in suggestion["no_udev_rule"]
        word, assignment = shlex.split(suggestion["zelm_com"])
        variable, value = assignment.split("=", 1)
        status = zelm("--port", suggestion["port"], "status",
                      env={variable: value, "XDG_STATE_HOME": str(tmp_path)})
        assert (word, status.code) == ("export", 0), status
    # The ports set by ZELM_COM<n> come before those named by --device.
    assert run.json["suggestions"]["zelmd"]["registers"] == [
        {"name": "register1", "device": str(b.link)}, {"name": "register2", "device": str(a.link)}]
    assert f'"registers": [{{"name": "register1", "device": "{b.link}"}}, ' \
           f'{{"name": "register2", "device": "{a.link}"}}]' in text.out


def test_one_device_named_two_ways_is_one_record_probed_once(emulators):
    a = emulators("a")
    run = zelm("--json", "ports", "--only-named", "--probe", "--device", a.link,
               env={"ZELM_COM2": os.path.realpath(a.link)}, timeout=120)
    assert run.code == 0, run
    assert len(run.json["devices"]) == 1, run
    (only,) = run.json["devices"]
    assert only["sources"] == ["ZELM_COM2", "--device"] and only["port"] == 2
    assert only["probe"]["result"] == "register"
    assert [s["zelm_com"] for s in run.json["suggestions"]["registers"]] == \
        [f"export ZELM_COM2={os.path.realpath(a.link)}"]


def test_a_line_held_by_another_program_is_busy_and_not_probed(emulators):
    # The emulator keeps its own end of the line open as well; the holder
    # to name is the one with the lock, started after it.
    a = emulators("a")
    holder = hold(a.link)
    try:
        run = zelm("--json", "ports", "--only-named", "--probe", "--device", a.link, timeout=120)
        assert run.code == 5, run
        r = record(run, a.link)
        assert r["state"] == "busy" and r["holder"]["pid"] == holder.pid, r
        assert r["probe"] is None
        assert run.json["suggestions"]["registers"] == []
        assert run.err.count("\n") == 1 and run.err.startswith("zelm: no register answered"), run

        text = zelm("ports", "--only-named", "--probe", "--device", a.link, timeout=120)
        assert line_of(text, a.link) == \
            f"{a.link} (--device) is held by {r['holder']['name']} (pid {holder.pid}); not probed"

        # Unprobed, it is still where the register may be.
        listed = zelm("--json", "ports", "--only-named", "--device", a.link)
        assert listed.code == 0, listed
        assert list(suggested(listed)) == [str(a.link)]
    finally:
        holder.stdin.close()
        holder.wait(10)
    assert lockers(a.link) == set()


def test_terminals_where_nothing_answers_are_left_as_they_were(emulators, silent):
    a = emulators("a")
    quiet = [silent() for _ in range(6)]
    before = [t.settings() for t in quiet]
    run = zelm("--json", "ports", "--only-named", "--probe", "--timeout", "0.5", "--device", a.link,
               *[arg for t in quiet for arg in ("--device", t.path)], timeout=120)
    assert run.code == 0, run
    assert record(run, a.link)["probe"]["result"] == "register"
    for t in quiet:
        r = record(run, t.path)
        assert r["probe"] == {"result": "no answer"}, r
    assert list(suggested(run)) == [str(a.link)]
    # The driver's line settings and its exclusive mark are taken back, and
    # no probe is left holding a line.
    assert [t.settings() for t in quiet] == before
    assert all(lockers(t.path) == set() for t in quiet)

    alone = zelm("ports", "--only-named", "--probe", "--timeout", "0.5", "--device", quiet[0].path, timeout=120)
    assert alone.code == 5, alone
    assert line_of(alone, quiet[0].path) == f"{quiet[0].path} (--device): usable, no answer within 0.5 s"


def test_a_register_slow_with_its_serial_number_is_still_found(emulators):
    # Busy with a command for every poll: the serial number's read waits for
    # it past the deadline, but the poll already answered as a register.
    busy = emulators("busy", "--busy", "100000")
    run = zelm("--json", "ports", "--only-named", "--probe", "--timeout", "1", "--device", busy.link, timeout=120)
    assert run.code == 0, run
    probe = record(run, busy.link)["probe"]
    assert (probe["result"], probe["serial_number"], probe["command"]) == ("register", None, 0x21), probe
    assert lockers(busy.link) == set()


def test_an_interrupted_scan_leaves_no_line_held(emulators):
    busy = emulators("busy", "--busy", "100000")
    scan = subprocess.Popen([ZELM, "ports", "--only-named", "--probe", "--timeout", "60", "--device", str(busy.link)],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_until(lambda: lockers(busy.link), what="a probe holding the line")
    finally:
        scan.kill()
        scan.wait(10)
    # The probe, left polling a register that stays busy for minutes, goes
    # with the scan.
    wait_until(lambda: not lockers(busy.link), what="the line let go")


def test_probes_write_no_trace(emulators, tmp_path):
    a = emulators("a")
    trace = tmp_path / "trace.txt"
    run = zelm("ports", "--only-named", "--probe", "--device", a.link, env={"ZELM_TRACE": str(trace)}, timeout=120)
    assert run.code == 0, run
    assert not trace.exists()


@pytest.mark.parametrize("path,state,words", [
    ("{tmp}/nothing-here", "missing", ": no such device"),
    ("{tmp}/a-file", "not a terminal", " is not a terminal, so no register can be on it"),
    ("/dev/null", "not a terminal", " is not a terminal, so no register can be on it"),
    ("{tmp}", "unopenable", " cannot be opened: Is a directory"),
], ids=["missing", "file", "device-not-terminal", "folder"])
def test_a_path_that_can_hold_no_register_is_named_and_not_probed(tmp_path, path, state, words):
    (tmp_path / "a-file").write_text("not a line\n")
    path = path.format(tmp=tmp_path)
    run = zelm("--json", "ports", "--only-named", "--probe", "--device", path, timeout=120)
    assert run.code == 5, run
    r = record(run, path)
    assert (r["state"], r["probe"], r["usb"], r["kernel_name"]) == (state, None, None, None), r
    assert r["message"] == path + words
    assert run.json["suggestions"]["registers"] == []
    listed = zelm("ports", "--only-named", "--device", path)
    assert listed.code == 0, listed
    assert listed.out == f"{path} (--device){words}\n"


@pytest.mark.parametrize("args,code", [
    (["ports", "--only-named"], 0),
    (["ports", "--only-named", "--probe"], 5),
    (["ports", "--timeout", "1"], 2),
    (["ports", "--probe", "--timeout", "0"], 2),
    (["ports", "--probe", "--timeout", "soon"], 2),
    (["ports", "--all", "--only-named"], 2),
    (["ports", "--colour"], 2),
])
def test_exit_status(args, code):
    run = zelm(*args, timeout=120)
    assert run.code == code, run
    if code:
        assert run.err.count("\n") == 1 and run.err.startswith("zelm: "), run
    as_json = zelm("--json", *args, timeout=120)
    assert as_json.code == code
    if code != 2:
        assert as_json.json["exit"] == code, as_json


def test_the_json_document(emulators):
    a = emulators("a")
    run = zelm("--json", "ports", "--only-named", "--probe", "--device", a.link, timeout=120)
    assert run.code == 0, run
    j = run.json
    assert set(j) == {"devices", "probed", "timeout", "registers_found", "suggestions", "exit"}
    assert (j["probed"], j["timeout"], j["registers_found"], j["exit"]) == (True, 1.5, 1, 0)
    (d,) = j["devices"]
    assert set(d) == {"path", "device", "kernel_name", "sources", "listed", "port", "stable_name", "by_id", "by_path",
                      "links", "driver", "uart", "system_console", "usb", "state", "message", "holder", "group",
                      "open_elsewhere", "not_probed", "probe"}
    assert (d["listed"], d["stable_name"], d["by_id"], d["system_console"]) == (False, str(a.link), [], False)
    assert set(d["probe"]) == {"result", "status", "status_name", "command", "printer", "flags", "serial_number",
                               "serial_status"}
    assert d["probe"]["status_name"] == "OK" and isinstance(d["probe"]["flags"], int)
    s = j["suggestions"]
    assert set(s) == {"for", "registers", "zelmd", "udev_rules_file"}
    assert set(s["registers"][0]) == {"name", "device", "port", "zelm_com", "udev_rule", "udev_link", "no_udev_rule"}
    assert s["zelmd"] == {"registers": [{"name": "register1", "device": str(a.link)}]}

    listed = zelm("--json", "ports", "--only-named", "--device", a.link)
    assert listed.code == 0 and listed.json["probed"] is False
    assert "timeout" not in listed.json and listed.json["devices"][0]["probe"] is None


def kernel_serial_ports():
    """The terminals the kernel has a device behind, and the type of UART of
    each serial-core port (None for other kinds)."""
    ports = {}
    for name in os.listdir("/sys/class/tty"):
        if os.path.exists(f"/sys/class/tty/{name}/device"):
            kind = Path(f"/sys/class/tty/{name}/type")
            ports[name] = kind.read_text().strip() if kind.exists() else None
    return ports


def test_the_listing_is_the_machines_serial_ports():
    # Virtual terminals, the console and pseudo-terminals have no device
    # behind them; serial-core ports with no UART (type 0) only with --all.
    ports = kernel_serial_ports()
    active = Path("/sys/class/tty/console/active")
    consoles = set(active.read_text().split()) if active.exists() else set()
    for args, expected in (([], {n for n, kind in ports.items() if kind != "0"}), (["--all"], set(ports))):
        run = zelm("--json", "ports", *args)
        assert run.code == 0, run
        listed = [d for d in run.json["devices"] if d["listed"]]
        assert {d["kernel_name"] for d in listed} == expected
        for d in listed:
            assert d["system_console"] == (d["kernel_name"] in consoles), d
            assert d["device"] == f"/dev/{d['kernel_name']}"
            # Left alone unless named: a probe would write into the console.
            if d["system_console"] and d["state"] == "usable":
                assert "system console" in d["not_probed"]


def test_a_machine_port_is_ruled_by_its_kernel_name():
    candidates = sorted(n for n, kind in kernel_serial_ports().items() if n.startswith("ttyS") and kind not in ("0", None))
    if not candidates:
        pytest.skip("this machine has no serial port with a UART")
    name = candidates[0]
    port = int(name[4:]) + 1
    # Named, it is described as udev knows it though not listed; not probed.
    run = zelm("--json", "ports", "--only-named", "--device", f"/dev/{name}")
    assert run.code == 0, run
    (d,) = run.json["devices"]
    assert (d["kernel_name"], d["port"], d["listed"], d["usb"]) == (name, port, False, None), d
    assert d["uart"] and d["driver"], d
    if d["state"] not in ("usable", "busy", "no permission"):
        pytest.skip(f"/dev/{name} is {d['state']} here")
    (s,) = run.json["suggestions"]["registers"]
    assert s["zelm_com"] == f"export ZELM_COM{port}=/dev/{name}"
    assert s["udev_rule"] == \
        f'SUBSYSTEM=="tty", KERNEL=="{name}", SYMLINK+="zelm-register1", GROUP="dialout", MODE="0660"'
    assert s["udev_link"] == "/dev/zelm-register1"
