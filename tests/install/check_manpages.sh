#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The manual pages: well-formed for groff; each program's page naming
# exactly the options that the program's own --help lists (zelm's: of all
# its commands); and zelmd's
# page naming every key of the configuration shipped, and no key that the
# program does not take.
#
# usage: check_manpages.sh ZELM_EMULATOR ZELMD ZELMD_CONFIG MAN_FOLDER ZELM
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/install_checks.sh"
emulator=$1 zelmd=$2 zelmd_config=$3 man=$4 zelm=$5

for page in "$man"/*.[18]; do
    step "groff on $(basename "$page")"
    warnings=$(LC_ALL=C.UTF-8 groff -man -ww -z -K utf8 -Tutf8 "$page" 2>&1)
    [ -z "$warnings" ] || fail "$warnings"
done

# expect_options PROGRAM PAGE STATUS [COMMAND...]: PROGRAM --help (and
# PROGRAM COMMAND --help for each COMMAND) ends with STATUS, and the page
# names exactly the options they list.
expect_options() {
    local program=$1 page=$2 expected=$3 name status=0 usage listed documented command
    shift 3
    name=$(basename "$program")
    step "the options of $name"
    usage=$("$program" --help 2>&1) || status=$?
    [ "$status" = "$expected" ] || fail "$name --help ended with status $status"
    for command in "$@"; do
        # shellcheck disable=SC2086 # "trace show" is two words
        usage+=$'\n'$("$program" $command --help 2>&1) || fail "$name $command --help failed"
    done
    # The summary leaves out --help itself.
    listed=$({ grep -oE -- '--[a-z0-9]+(-[a-z0-9]+)*' <<<"$usage"; echo --help; } | sort -u)
    # In roff each hyphen of an option is written \-.
    documented=$(grep -oE -- '\\-\\-[a-z0-9]+(\\-[a-z0-9]+)*' "$page" | sed 's/\\-/-/g' | sort -u)
    if [ "$listed" != "$documented" ]; then
        diff <(echo "$listed") <(echo "$documented") || true
        fail "$(basename "$page") and $name --help name different options (< --help, > the page)"
    fi
}
expect_options "$emulator" "$man/zelm-emulator.1" 2
expect_options "$zelmd" "$man/zelmd.8" 0
expect_options "$zelm" "$man/zelm.1" 0 ports status info sell annul settle x-report z-report print call trace \
    "trace show" "trace redact"

step "the configuration keys of zelmd"
# The page names each key as a tagged paragraph of its section
# CONFIGURATION (.TP, then .B key), keys of a list's objects as
# "list[].key". A key named there but not in the configuration shipped is
# added to a copy of it, for the program to say whether it knows it.
python3 - "$zelmd" "$zelmd_config" "$man/zelmd.8" <<'PYTHON' || fail "zelmd.8 and the configuration disagree"
import json, re, subprocess, sys, tempfile
zelmd, shipped_path, page = sys.argv[1:]
shipped = json.load(open(shipped_path))

def keys(value, path=""):
    if isinstance(value, dict):
        for key, inner in value.items():
            yield path + key
            yield from keys(inner, path + key + ".")
    elif isinstance(value, list) and value and isinstance(value[0], dict):
        for inner in value:
            yield from keys(inner, path[:-1] + "[].")

section = re.search(r"^\.SH CONFIGURATION\n(.*?)^\.SH ", open(page).read(), re.M | re.S).group(1)
documented = set(re.findall(r"^\.TP\n\.B (\S+)\n", section, re.M))
in_file = set(keys(shipped))
failed = False
for key in sorted(in_file - documented):
    print(f"FAILED: {key}, in the configuration shipped, is not in zelmd.8", file=sys.stderr)
    failed = True
for key in sorted(documented - in_file):
    config = json.loads(json.dumps(shipped))
    *outer, last = key.split(".")
    place = config
    for part in outer:
        place = place[part[:-2]][0] if part.endswith("[]") else place.setdefault(part, {})
    place[last] = 1
    with tempfile.NamedTemporaryFile("w", suffix=".json") as copy:
        json.dump(config, copy)
        copy.flush()
        said = subprocess.run([zelmd, "--check-config", "--config", copy.name], capture_output=True, text=True).stderr
    if "is not a key of this file" in said:
        print(f"FAILED: {key}, in zelmd.8, is not a key that zelmd takes: {said.strip()}", file=sys.stderr)
        failed = True
sys.exit(1 if failed else 0)
PYTHON
echo "PASSED"
