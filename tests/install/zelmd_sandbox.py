#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The packaged zelmd against what its unit promises and forbids, without
systemd: it runs on an emulated register under strace, notifying a socket
of this script's as systemd's own, through one sale over HTTP and a stop by
SIGTERM. Then:

  - READY=1 comes once the port takes connections (Type=notify), WATCHDOG=1
    follows while the register is served (WatchdogSec=), STOPPING=1 and
    status 0 at SIGTERM;
  - every system call made, by the service or its line host, is one the
    unit's SystemCallFilter= lines let through (a call outside them fails
    with EPERM under the unit), each socket of a family in
    RestrictAddressFamilies=, no memory both writable and executable
    (MemoryDenyWriteExecute=);
  - it writes nowhere but its state folder, its device, /dev and the private
    /tmp and /var/tmp (ProtectSystem=strict, StateDirectory=, PrivateTmp=),
    opens nothing in the home folders (ProtectHome=), and nothing of /proc
    but its own processes' folders (ProcSubset=pid).

usage: zelmd_sandbox.py ZELMD EMULATOR UNIT WORK_DIR
(the packaged libraries on LD_LIBRARY_PATH)
"""
import http.client
import json
import os
import pwd
import re
import signal
import socket
import struct
import subprocess
import sys
import time
from pathlib import Path

zelmd, emulator, unit, work = sys.argv[1], sys.argv[2], Path(sys.argv[3]), Path(sys.argv[4]).resolve()
failures = []


def fail(message):
    print(f"FAILED: {message}", file=sys.stderr)
    sys.exit(1)


def wait_for(predicate, what, seconds=60.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    fail(f"{what} did not come within {seconds} s")


def unit_values(key):
    """Every value of KEY= in the unit, in order, as systemd reads them."""
    values = []
    for line in unit.read_text().splitlines():
        name, _, value = line.partition("=")
        if name.strip() == key:
            values.append(value.strip())
    return values


def allowed_system_calls():
    """The set the unit's SystemCallFilter= lines leave, as systemd builds
    it: the first line an allow list, each later "~" line taken from it."""
    groups = {}

    def expand(name):
        if not name.startswith("@"):
            return {name}
        if name not in groups:
            listing = subprocess.run(["systemd-analyze", "syscall-filter", "--no-pager", name],
                                     capture_output=True, text=True, check=True).stdout
            members = [l.strip() for l in listing.splitlines()[1:] if l.strip() and not l.strip().startswith("#")]
            groups[name] = set().union(*(expand(m) for m in members))
        return groups[name]

    allowed = None
    for value in unit_values("SystemCallFilter"):
        deny = value.startswith("~")
        names = set().union(*(expand(n) for n in value.lstrip("~").split()))
        if allowed is None:
            if deny:
                fail("the unit's first SystemCallFilter= is not an allow list")
            allowed = names
        elif deny:
            allowed -= names
        else:
            allowed |= names
    if allowed is None:
        fail("the unit has no SystemCallFilter=")
    return allowed


# The register, the service's configuration, token and folders.
line = work / "line"
state = work / "var/lib/zelmd"
state.mkdir(parents=True)
token = "sandbox-" + os.urandom(16).hex()
(work / "token").write_text(token + "\n")
config = work / "zelmd.json"
config.write_text(json.dumps({
    "listen": "127.0.0.1", "port": 0, "token_file": str(work / "token"),
    "journal": str(state / "journal.sqlite"), "state_dir": str(state),
    "registers": [{"name": "main", "device": str(line)}],
}))
# As the unit runs it: as a user of its own, which matters (SQLite, for
# one, gives root's files their owner back, a call the unit forbids).
as_user = []
if os.geteuid() == 0:
    nobody = pwd.getpwnam("nobody")
    as_user = ["-u", "nobody"]
    for folder in (work, work / "var", work / "var/lib", state):
        os.chown(folder, nobody.pw_uid, nobody.pw_gid)
emulated = subprocess.Popen([emulator, "--link", str(line), "--tape", str(work / "tape.txt")],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

# The socket systemd would listen on for the service's notifications.
notify_path = work / "notify"
notifications = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
notifications.bind(str(notify_path))
os.chmod(notify_path, 0o777)
notifications.setsockopt(socket.SOL_SOCKET, socket.SO_PASSCRED, 1)
notifications.settimeout(0.2)
received = []
main_pid = None


# Takes what came, as systemd with NotifyAccess=main: only the main
# process's messages count, and the first one names it (strace sits
# between this script and the service).
def notified(word):
    global main_pid
    try:
        data, ancillary, _, _ = notifications.recvmsg(4096, socket.CMSG_SPACE(struct.calcsize("iII")))
    except socket.timeout:
        return word in received
    sender = next(struct.unpack("iII", d[:12])[0] for level, kind, d in ancillary
                  if level == socket.SOL_SOCKET and kind == socket.SCM_CREDENTIALS)
    if main_pid is None:
        main_pid = sender
    if sender != main_pid:
        fail(f"{data!r} came from process {sender}, not the service's main process {main_pid}")
    received.extend(data.decode().split("\n"))
    return word in received


trace = work / "trace"
environment = dict(os.environ, NOTIFY_SOCKET=str(notify_path), WATCHDOG_USEC="3000000")
environment.pop("WATCHDOG_PID", None)
service = None
try:
    wait_for(line.exists, "the emulator's line")
    if as_user:
        os.chown(os.path.realpath(line), nobody.pw_uid, -1)
    service = subprocess.Popen(
        ["strace", "-f", "-qq", "-s", "4096", "-e", "signal=none", "-o", str(trace), *as_user, zelmd, "--config", str(config)],
        stdout=subprocess.PIPE, stderr=open(work / "zelmd.err", "w"), text=True, env=environment)
    first = service.stdout.readline()
    match = re.search(r"listening on http://127\.0\.0\.1:(\d+)/", first)
    if not match:
        fail(f"zelmd did not start: {first!r} {(work / 'zelmd.err').read_text()}")
    port = int(match.group(1))

    wait_for(lambda: notified("READY=1"), "READY=1")
    # Ready means serving: systemd starts the units after it now.
    socket.create_connection(("127.0.0.1", port), timeout=10).close()

    def request(method, path, body=None, headers=None):
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
        connection.request(method, path, body=json.dumps(body, ensure_ascii=False).encode() if body else None,
                           headers={"Host": f"127.0.0.1:{port}", "Content-Type": "application/json", **(headers or {})})
        response = connection.getresponse()
        reply = response.status, json.loads(response.read() or b"null")
        connection.close()
        return reply

    wait_for(lambda: request("GET", "/v1/registers/main/status")[1]["online"], "the register online")
    status, sold = request("POST", "/v1/registers/main/sales", {
        "cashier": {"password": "1234", "name": "Иванова", "code": 1}, "section": "Бакалея",
        "lines": [{"name": "Хлеб", "price": 4550, "quantity": 1000}], "payment": {"cash": 5000},
        "admin_password": "0000",
    }, {"Authorization": f"Bearer {token}", "Idempotency-Key": "sandbox-1"})
    if status != 200 or sold["outcome"]["result"] != "done":
        fail(f"the sale: {status} {sold}")
    received.clear()
    wait_for(lambda: notified("WATCHDOG=1"), "WATCHDOG=1 after the sale")

    os.kill(main_pid, signal.SIGTERM)
    status = service.wait(60)
    if status != 0:
        fail(f"zelmd ended with status {status} at SIGTERM: {(work / 'zelmd.err').read_text()}")
    wait_for(lambda: notified("STOPPING=1"), "STOPPING=1")
    print("notifications: READY=1 once listening, WATCHDOG=1 while serving, STOPPING=1 at SIGTERM")
finally:
    # strace passes no signal on: the service goes first, while strace
    # still holds it (so that its number is still its own).
    if service and service.poll() is None and main_pid is not None:
        os.kill(main_pid, signal.SIGKILL)
    for process in (service, emulated):
        if process and process.poll() is None:
            process.kill()
            process.wait()

# What the service and its line host did, call by call.
# A call interrupted by another process's is on two lines, its arguments on
# the first ("<unfinished ...>"), its result on the second ("<... resumed>").
calls = []
for entry in trace.read_text(errors="replace").splitlines():
    found = re.match(r"\d+\s+(<\.\.\. )?([a-z0-9_]+)[( ](.*)", entry)
    if found:
        calls.append((found.group(2), "" if found.group(1) else found.group(3), entry))
if not any(name == "execve" and "--line-host" in args for name, args, _ in calls):
    fail("the trace has no line host started: it did not follow the service's children")

allowed = allowed_system_calls()
outside = sorted({name for name, _, _ in calls} - allowed)
if outside:
    failures.append(f"system calls outside the unit's SystemCallFilter=: {' '.join(outside)}")

families = set(" ".join(unit_values("RestrictAddressFamilies")).split())
for name, args, entry in calls:
    if name in ("socket", "socketpair") and args:
        family = args.split(",")[0]
        if family not in families:
            failures.append(f"a socket of a family outside RestrictAddressFamilies=: {entry}")
    if name in ("mmap", "mprotect", "pkey_mprotect") and "PROT_WRITE" in args and "PROT_EXEC" in args:
        failures.append(f"memory both writable and executable: {entry}")

# Where it wrote. The work folder stands for the rest of the system: in it
# only the state folder and the device may be written, as under the unit;
# outside it, /dev and the private /tmp and /var/tmp. A relative path is in
# / under systemd, read-only there.
def under(path, folder):
    return (path.rstrip("/") + "/").startswith(str(folder).rstrip("/") + "/")


def may_write(path):
    if under(path, work):
        return under(path, state) or path == str(line)
    return any(under(path, folder) for folder in ("/dev", "/tmp", "/var/tmp"))


proc_subset_pid = "pid" in unit_values("ProcSubset")
writes = ("O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC")
changes = {"mkdir", "mkdirat", "unlink", "unlinkat", "rename", "renameat", "renameat2", "rmdir", "link", "linkat",
           "symlink", "symlinkat", "truncate", "chmod", "fchmodat", "mknod", "mknodat", "utimensat"}
for name, args, entry in calls:
    if name in ("execve", "write", "sendto", "sendmsg", "recvfrom", "read", "connect", "bind"):
        continue
    paths = re.findall(r'"((?:[^"\\]|\\.)*)"', args)
    if any(under(p, home) for p in paths for home in ("/home", "/root", "/run/user")):
        failures.append(f"a home folder touched (ProtectHome=): {entry}")
    if proc_subset_pid and any(under(p, "/proc") and not re.match(r"/proc/(self|thread-self|\d+)(/|$)", p)
                               for p in paths):
        failures.append(f"a file of /proc beyond the processes' own (ProcSubset=pid): {entry}")
    if name in ("open", "openat", "openat2", "creat") and any(w in args for w in writes):
        written = paths[:1]
    elif name in changes:
        written = paths
    else:
        continue
    for path in written:
        if not path.startswith("/"):
            failures.append(f"a relative path written: {entry}")
        elif not may_write(path):
            failures.append(f"written outside the state folder, the device, /dev and the private /tmp: {entry}")

if failures:
    for f in failures[:40]:
        print(f"FAILED: {f}", file=sys.stderr)
    sys.exit(1)
print(f"{len(calls)} system calls traced: within SystemCallFilter=, RestrictAddressFamilies=, "
      "MemoryDenyWriteExecute=, and writing only in the state folder and the device")
