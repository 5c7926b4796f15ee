#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the Debian packages of the build (cpack -G DEB) and runs Debian's
# lintian on them, as a packager or an archive would: any error or warning
# fails, unless the package itself overrides that tag (its overrides file,
# each one explained in the README). Lintian's own version decides which
# tags there are; scripts/install-deps.sh installs it, and without it this
# test fails rather than pass on packages nobody checked.
#
# usage: check_lintian.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/install_checks.sh"
build=$1

command -v lintian >/dev/null ||
    fail "lintian is not installed (scripts/install-deps.sh installs it; on Debian: apt install lintian)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

step "cpack -G DEB"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack failed"; }
mapfile -t debs < <(find "$work/out" -maxdepth 1 -name '*.deb' | sort)
[ ${#debs[@]} -gt 0 ] || fail "cpack made no package"

step "lintian $(lintian --version | sed 's/^Lintian v//') on ${#debs[@]} packages"
# Overridden tags are not shown, nor counted by --fail-on (which, with
# --show-overrides, would count them too). Information (-I) is shown, not
# counted: it is where lintian reports an unused override.
status=0
lintian --fail-on error,warning --display-info --tag-display-limit 0 "${debs[@]}" >"$work/lintian.txt" 2>&1 ||
    status=$?
cat "$work/lintian.txt"
[ "$status" = 0 ] || fail "lintian found errors or warnings (status $status)"
# An override that no longer matches any tag is only lintian's information;
# here it fails, so that the overrides stay as few as the packages need.
! grep -q ' unused-override ' "$work/lintian.txt" || fail "an override silences nothing any more"
for deb in "${debs[@]}"; do echo "$(basename "$deb"): clean"; done
echo "PASSED"
