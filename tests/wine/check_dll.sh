#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check_dll.sh DLL OBJDUMP IMPORT_LIBRARY NM
# Checks ZELM.DLL as a file:
# - it imports only DLLs that come with Windows (no compiler runtime);
# - on 32-bit, each export is a stdcall function that removes its own
#   arguments: every return of ZELM_x@N is "ret $N" (a plain "ret" when N
#   is 0), where N is the argument size the import library names; the
#   extension ZELM_connectDevice among them, with its one pointer;
# - the import library leads the decorated names to the plain exports.
set -euo pipefail
dll=$1 objdump=$2 implib=$3 nm=$4
failed=0
fail() { echo "FAIL: $*"; failed=1; }

system_dlls='^(KERNEL32|msvcrt|ADVAPI32|USER32|ntdll)\.dll$'
imports=$("$objdump" -p "$dll" | sed -n 's/^[[:space:]]*DLL Name: //p')
[ -n "$imports" ] || fail "no imports read from $dll"
while read -r imported; do
    [[ $imported =~ $system_dlls ]] || fail "imports $imported, which Windows does not ship"
done <<<"$imports"
echo "imports: $(echo $imports)"

if "$objdump" -f "$dll" | grep -q 'pei-i386'; then
    # The decorated names, as the import library defines them: _ZELM_x@N.
    decorated=$("$nm" "$implib" | sed -n 's/^[0-9a-f]* T _\(.*@[0-9]*\)$/\1/p' | sort -u)
    count=$(wc -l <<<"$decorated")
    [ "$count" -eq 50 ] || fail "the import library names $count functions, not 50 (48, the extension, the raw exchange)"
    grep -qx 'ZELM_connectDevice@4' <<<"$decorated" || fail "no ZELM_connectDevice@4 in the import library"
    disassembly=$("$objdump" -d "$dll")
    while read -r symbol; do
        bytes=${symbol##*@}
        expected='ret'
        [ "$bytes" -gt 0 ] && expected=$(printf 'ret    $0x%x' "$bytes")
        returns=$(awk -v fn="<_$symbol>:" '
            index($0, fn) { inside = 1; next }
            inside && /^[0-9a-f]+ <.*>:$/ { exit }
            inside && /\tret/ { sub(/.*\tret/, "ret"); sub(/[ \t]+$/, ""); print }' <<<"$disassembly")
        [ -n "$returns" ] || fail "$symbol: no code found"
        while read -r instruction; do
            [ "$instruction" = "$expected" ] || fail "$symbol returns with '$instruction', not '$expected'"
        done <<<"$returns"
    done <<<"$decorated"
    echo "stdcall: $count functions checked"
fi
exit $failed
