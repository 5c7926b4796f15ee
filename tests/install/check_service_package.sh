#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The service's Debian package, zelmd, as an administrator gets it: its
# control fields and files; its unit against the package's other files and
# against systemd-analyze; its maintainer scripts run in a scratch root
# (DPKG_ROOT), making the user, the state folder and a token that the
# packaged program accepts with the configuration shipped; and the packaged
# program serving an emulated register within what its unit allows
# (zelmd_sandbox.py). Nothing is installed on this machine.
#
# usage: check_service_package.sh BUILD_DIR VERSION EMULATOR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/install_checks.sh"
build=$1 version=$2 emulator=$3
major=${version%%.*}
library_package=libzelm$major
till_package=libzelmtill1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The sandbox runs the service as an unprivileged user, who must reach it.
chmod 755 "$work"

step "cpack -G DEB: zelmd and the libraries it runs with"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" -D "CPACK_COMPONENTS_ALL=service;runtime;till_runtime" \
    >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack failed"; }
arch=$(dpkg --print-architecture)
service="$work/out/zelmd_${version}_$arch.deb"
expect_file "$service"

step "zelmd: fields and files"
expect_field "$service" Package zelmd
expect_field "$service" Version "$version"
expect_field "$service" Section net
# The libraries as any program packaged against them names them, then
# what dpkg-shlibdeps finds for the rest, and what postinst makes the user
# with.
expect_depends "$service" "$till_package (>= $version)" "$library_package (>= $version)" \
    "libc6 (>= *)" "libstdc++6 (>= *)" "libsqlite3-0 (>= *)" "libsystemd0" "libcpp-httplib* (>= *)" "adduser | systemd"
expect_files "$service" \
    ./etc/zelmd/zelmd.json \
    ./lib/systemd/system/zelmd.service \
    ./usr/bin/zelmd \
    ./usr/lib/sysusers.d/zelmd.conf \
    ./usr/lib/tmpfiles.d/zelmd.conf \
    ./usr/share/doc/zelmd/changelog.gz \
    ./usr/share/doc/zelmd/copyright \
    ./usr/share/lintian/overrides/zelmd \
    ./usr/share/man/man8/zelmd.8.gz
expect_field "$service" Multi-Arch foreign
# The configuration is the administrator's once changed: dpkg keeps it
# over upgrades and asks.
conffiles=$(dpkg-deb -I "$service" conffiles) || fail "zelmd has no conffiles"
[ "$conffiles" = /etc/zelmd/zelmd.json ] || fail "zelmd's conffiles: '$conffiles'"
for script in postinst prerm postrm; do
    dpkg-deb -I "$service" "$script" >"$work/$script" || fail "zelmd has no $script"
    sh -n "$work/$script" || fail "zelmd's $script is not a shell script that sh reads"
done

root="$work/root"
dpkg -x "$service" "$root"
for package in "$library_package" "$till_package"; do dpkg -x "$work/out/${package}_${version}_$arch.deb" "$root"; done
if readelf -S "$root/usr/bin/zelmd" | grep -q '\.debug_info'; then
    fail "the packaged zelmd keeps its debugging information"
fi
export LD_LIBRARY_PATH="$root/usr/lib"
readelf -d "$root/usr/bin/zelmd" | grep -q 'NEEDED.*\[libzelmtill\.so\.1\]' ||
    fail "zelmd does not name libzelmtill.so.1 among its libraries"
version_said=$("$root/usr/bin/zelmd" --version) && [[ "$version_said" =~ ^zelmd\ [0-9]+\.[0-9]+ ]] ||
    fail "the packaged zelmd --version, with the packaged libraries: $version_said"

unit="$root/lib/systemd/system/zelmd.service"
config="$root/etc/zelmd/zelmd.json"
# unit_value KEY: the unit's last value of KEY=, the one systemd keeps.
unit_value() { sed -n "s/^$1=//p" "$unit" | tail -n 1; }
# json_value KEY: the shipped configuration's value of a top-level key.
json_value() { python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$config" "$1"; }

step "the unit against the package's files"
read -r program options <<<"$(unit_value ExecStart)"
[ -x "$root$program" ] || fail "the unit starts $program, which the package does not hold"
[ "$options" = "--config /etc/zelmd/zelmd.json" ] || fail "the unit starts zelmd with '$options'"
# Nothing can be written but the unit's state folder: the journal and the
# till's state files must be in it.
state_dir=/var/lib/$(unit_value StateDirectory)
[ "$(json_value state_dir)" = "$state_dir" ] ||
    fail "the configuration's state_dir $(json_value state_dir) is not the unit's state folder $state_dir"
case "$(json_value journal)" in
"$state_dir"/*) ;;
*) fail "the configuration's journal $(json_value journal) is not in the unit's state folder $state_dir" ;;
esac
[ "$(unit_value Type)" = notify ] && [ -n "$(unit_value WatchdogSec)" ] ||
    fail "the unit is not Type=notify with a watchdog, which the service feeds"

if command -v systemd-analyze >/dev/null; then
    step "systemd-analyze verify and security"
    # The unit among the system's own (it is wanted by multi-user.target),
    # with the packaged program in place. Verify warns, and still succeeds,
    # of a misspelt key or a value it cannot read: any word from it fails.
    verify_root="$work/verify-root"
    mkdir -p "$verify_root/lib/systemd" "$verify_root/usr/bin"
    cp -r /lib/systemd/system "$verify_root/lib/systemd/"
    cp "$unit" "$verify_root/lib/systemd/system/"
    cp "$root/usr/bin/zelmd" "$verify_root/usr/bin/"
    said=$(systemd-analyze verify --man=no --root="$verify_root" zelmd.service 2>&1) || fail "systemd-analyze verify: $said"
    [ -z "$said" ] || fail "systemd-analyze verify: $said"
    # The exposure of the hardened unit, by systemd's own measure (0 to 10):
    # well under 2.
    if ! systemd-analyze security --offline=yes --root="$verify_root" --threshold=20 zelmd.service \
        >"$work/security.txt" 2>&1; then
        grep '✗' "$work/security.txt" || true
        tail -n 1 "$work/security.txt"
        fail "systemd-analyze security rates the unit's exposure above 2"
    fi
    tail -n 1 "$work/security.txt"
else
    step "systemd-analyze verify: skipped, there is no systemd-analyze"
fi

# The maintainer scripts, run by sh as dpkg runs them, in a scratch root:
# the package's files unpacked there, DPKG_ROOT naming it, and on PATH the
# tools they use. systemd-sysusers and systemd-tmpfiles are the machine's
# own, working in the root; commands that would touch this machine
# (chown by name, adduser, systemctl and deb-systemd-*) only say how they
# were called, chown after doing it by the root's numbers.
make_tools() {
    local tools=$1 with_systemd=$2 tool
    mkdir -p "$tools"
    for tool in head base64 mktemp chmod mv rm rmdir cat; do ln -s "$(command -v "$tool")" "$tools/$tool"; done
    if [ "$with_systemd" = 1 ]; then
        for tool in systemd-sysusers systemd-tmpfiles; do ln -s "$(command -v "$tool")" "$tools/$tool"; done
    fi
    for tool in adduser install systemctl deb-systemd-invoke deb-systemd-helper getent; do
        printf '#!/bin/sh\necho "%s $*" >>"$CALLS"\n' "$tool" >"$tools/$tool"
        chmod +x "$tools/$tool"
    done
    # Nobody is there yet: the scripts' own checks must not see this
    # machine's users.
    echo 'exit 2' >>"$tools/getent"
    cat >"$tools/chown" <<'EOF'
#!/bin/sh
echo "chown $*" >>"$CALLS"
PATH=/usr/bin:/bin
id() { awk -F: -v name="$1" '$1 == name { print $3 }' "$DPKG_ROOT/etc/$2"; }
owner=${1%:*} group=${1#*:}
exec "$REAL_CHOWN" "$(id "$owner" passwd):$(id "$group" group)" "$2"
EOF
    chmod +x "$tools/chown"
}
# new_root ROOT: the package unpacked in ROOT, where root is the only user.
new_root() {
    dpkg -x "$service" "$1"
    printf 'root:x:0:0:root:/root:/bin/sh\n' >"$1/etc/passwd"
    printf 'root:x:0:\n' >"$1/etc/group"
}
# run_script ROOT TOOLS SCRIPT ARGUMENT...: runs a maintainer script of the
# package, the calls it made going to ROOT.calls.
run_script() {
    local scratch=$1 tools=$2 script=$3
    shift 3
    env -i PATH="$tools" DPKG_ROOT="$scratch" CALLS="$scratch.calls" REAL_CHOWN="$(command -v chown)" \
        /bin/sh "$work/$script" "$@" >"$scratch.out" 2>&1 || { cat "$scratch.out"; fail "$script $* failed"; }
}
expect_call() { grep -qxF -- "$2" "$1.calls" || { cat "$1.calls"; fail "no call '$2'"; }; }
expect_no_call() { ! grep -q -- "^$2" "$1.calls" || { cat "$1.calls"; fail "a call of $2 where systemd does not run"; }; }
# name_field ROOT FILE NAME FIELD: a field of the root's passwd or group entry.
name_field() { awk -F: -v name="$3" -v field="$4" '$1 == name { print $field }' "$1/etc/$2"; }

# The shipped configuration with its paths in the scratch root.
redirect_config() {
    python3 - "$config" "$1" >"$1/zelmd.json" <<'EOF'
import json, sys
config = json.load(open(sys.argv[1]))
for key in ("token_file", "journal", "state_dir"):
    config[key] = sys.argv[2] + config[key]
print(json.dumps(config))
EOF
}

# They give files their owners: only root may.
if [ "$(id -u)" != 0 ]; then
    step "the maintainer scripts: skipped, they need root to give files their owners"
elif command -v systemd-sysusers >/dev/null && command -v systemd-tmpfiles >/dev/null; then
    step "postinst configure, with systemd-sysusers and systemd-tmpfiles"
    scratch="$work/scratch"
    new_root "$scratch"
    make_tools "$work/tools" 1
    run_script "$scratch" "$work/tools" postinst configure ""
    user=$(unit_value User)
    [ -n "$(name_field "$scratch" passwd "$user" 1)" ] || fail "postinst made no user $user, whom the unit runs as"
    [ "$(name_field "$scratch" passwd "$user" 6)" = /var/lib/zelmd ] ||
        fail "$user's home is $(name_field "$scratch" passwd "$user" 6)"
    [ -n "$(name_field "$scratch" group "$(unit_value Group)" 1)" ] || fail "postinst made no group $(unit_value Group)"
    case ",$(name_field "$scratch" group "$(unit_value SupplementaryGroups)" 4)," in
    *",$user,"*) ;;
    *) fail "$user is not in $(unit_value SupplementaryGroups)" ;;
    esac
    uid=$(name_field "$scratch" passwd "$user" 3) gid=$(name_field "$scratch" group zelmd 3)
    [ "$(stat -c '%u %g %a' "$scratch$state_dir")" = "$uid $gid 750" ] ||
        fail "the state folder is $(stat -c '%u %g %a' "$scratch$state_dir"), not $user's alone"

    token="$scratch$(json_value token_file)"
    [ "$(stat -c '%u %g %a' "$token")" = "0 $gid 640" ] ||
        fail "the token file is $(stat -c '%u %g %a' "$token"), not root's, readable by group zelmd alone"
    [ "$(wc -l <"$token")" = 1 ] && [ "$(base64 -d "$token" | wc -c)" = 32 ] ||
        fail "the token is not 32 bytes in base64 on one line: $(cat "$token")"
    [ -z "$(find "$scratch/etc/zelmd" -name 'token.*')" ] || fail "postinst left a file beside the token"
    expect_call "$scratch" "deb-systemd-helper enable zelmd.service"
    expect_no_call "$scratch" systemctl
    expect_no_call "$scratch" deb-systemd-invoke

    step "zelmd --check-config on the configuration shipped, with the token postinst made: 0"
    redirect_config "$scratch"
    status=0
    "$root/usr/bin/zelmd" --check-config --config "$scratch/zelmd.json" >"$work/check.txt" 2>&1 || status=$?
    [ "$status" = 0 ] || { cat "$work/check.txt"; fail "--check-config ended with status $status, not 0"; }

    step "postinst again, an upgrade: the token stays; another installation gets another"
    cp "$token" "$work/token.before"
    run_script "$scratch" "$work/tools" postinst configure "$version"
    cmp -s "$token" "$work/token.before" || fail "an upgrade changed the token"
    other="$work/other"
    new_root "$other"
    make_tools "$work/other-tools" 1
    run_script "$other" "$work/other-tools" postinst configure ""
    ! cmp -s "$other$(json_value token_file)" "$token" || fail "two installations made the same token"

    step "prerm and postrm: a removal keeps the token, a purge takes it (and --check-config says 3)"
    run_script "$scratch" "$work/tools" prerm remove
    run_script "$scratch" "$work/tools" postrm remove
    expect_file "$token"
    # dpkg removes the conffile before postrm purge.
    rm "$scratch/etc/zelmd/zelmd.json"
    run_script "$scratch" "$work/tools" postrm purge
    [ ! -e "$token" ] && [ ! -e "$scratch/etc/zelmd" ] || fail "a purge left $(ls -A "$scratch/etc/zelmd")"
    [ -d "$scratch$state_dir" ] || fail "a purge took the state folder, with the journal of sales"
    status=0
    "$root/usr/bin/zelmd" --check-config --config "$scratch/zelmd.json" >"$work/check.txt" 2>&1 || status=$?
    [ "$status" = 3 ] && grep -q 'token_file' "$work/check.txt" ||
        { cat "$work/check.txt"; fail "--check-config without the token ended with status $status, not 3 naming token_file"; }
else
    step "postinst with systemd-sysusers: skipped, there is no systemd-sysusers or systemd-tmpfiles"
fi

if [ "$(id -u)" = 0 ]; then
    step "postinst configure, without systemd-sysusers: adduser"
    fallback="$work/fallback"
    new_root "$fallback"
    make_tools "$work/fallback-tools" 0
    # adduser is only said: the group is there for the token's chown.
    printf 'zelmd:x:4242:\n' >>"$fallback/etc/group"
    run_script "$fallback" "$work/fallback-tools" postinst configure ""
    expect_call "$fallback" "adduser --quiet --system --group --home /var/lib/zelmd --no-create-home --gecos ZELM register service zelmd"
    expect_call "$fallback" "adduser --quiet zelmd dialout"
    expect_call "$fallback" "install -d -m 0750 -o zelmd -g zelmd $fallback/var/lib/zelmd"
    [ "$(stat -c '%u %g %a' "$fallback/etc/zelmd/token")" = "0 4242 640" ] ||
        fail "the token file is $(stat -c '%u %g %a' "$fallback/etc/zelmd/token")"
fi

# strace needs ptrace, which some containers refuse.
if command -v strace >/dev/null && strace -o /dev/null true 2>/dev/null && command -v systemd-analyze >/dev/null; then
    step "the packaged zelmd on an emulated register, within what its unit allows"
    mkdir "$work/sandbox"
    python3 "$here/zelmd_sandbox.py" "$root/usr/bin/zelmd" "$emulator" "$unit" "$work/sandbox" ||
        fail "the service does what its unit forbids, or not what it promises"
else
    step "the service within its unit: skipped, there is no systemd-analyze, or no strace that may trace"
fi
echo "PASSED"
