#!/usr/bin/env bash
# The manual pages: well-formed for groff, and the emulator's page naming
# exactly the options that the program's own --help lists.
#
# usage: check_manpages.sh ZELM_EMULATOR MAN_FOLDER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/install_checks.sh"
emulator=$1 man=$2

for page in "$man"/*.1; do
    step "groff on $(basename "$page")"
    warnings=$(LC_ALL=C.UTF-8 groff -man -ww -z -K utf8 -Tutf8 "$page" 2>&1)
    [ -z "$warnings" ] || fail "$warnings"
done

step "the options of zelm-emulator"
status=0
usage=$("$emulator" --help 2>&1) || status=$?
[ "$status" = 2 ] || fail "zelm-emulator --help ended with status $status"
# The summary leaves out --help itself.
listed=$({ grep -oE -- '--[a-z0-9]+(-[a-z0-9]+)*' <<<"$usage"; echo --help; } | sort -u)
# In roff each hyphen of an option is written \-.
documented=$(grep -oE -- '\\-\\-[a-z0-9]+(\\-[a-z0-9]+)*' "$man/zelm-emulator.1" | sed 's/\\-/-/g' | sort -u)
if [ "$listed" != "$documented" ]; then
    diff <(echo "$listed") <(echo "$documented") || true
    fail "zelm-emulator.1 and zelm-emulator --help name different options (< --help, > the page)"
fi
echo "PASSED"
