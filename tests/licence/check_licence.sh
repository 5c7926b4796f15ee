#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The project's licence is stated where a reader or a tool looks for it: the
# MIT text in LICENSE at the root, and an SPDX line among the first three
# lines of every source, script and build file. Names the files without one.
set -euo pipefail
root=${1:?usage: check_licence.sh SOURCE_DIR}
cd "$root"

grep -q '^MIT License$' LICENSE || { echo "LICENSE is missing or not the MIT licence"; exit 1; }

# The files of the tree: git's list in a clone, else every file outside the
# build folders (a tree unpacked from an archive).
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    files=$(git ls-files)
else
    files=$(find . -type f -not -path './build*' -not -path './.git/*' | sed 's|^\./||')
fi

# Whether a file is one that must carry the line: sources, headers, scripts,
# build files, templates, units, manual pages and the service's page.
wants_licence() {
    case "$1" in
        *.cpp|*.hpp|*.h|*.H|*.c|*.py|*.sh|*.cmake|*.toml|*.in|*.service|*.tmpfiles|*.sysusers|*.html|*.1|*.8) return 0 ;;
        CMakeLists.txt|*/CMakeLists.txt|.ci/run|packaging/completion/*) return 0 ;;
        packaging/zelmd/postinst|packaging/zelmd/postrm|packaging/zelmd/prerm) return 0 ;;
    esac
    return 1
}

missing=0
while IFS= read -r file; do
    [ -n "$file" ] && [ -f "$file" ] || continue
    wants_licence "$file" || continue
    if ! head -n 3 "$file" | grep -q 'SPDX-License-Identifier: MIT'; then
        echo "no SPDX line: $file"
        missing=$((missing + 1))
    fi
done <<<"$files"
[ "$missing" -eq 0 ] || { echo "$missing file(s) without the licence's SPDX line"; exit 1; }
echo "every source, script and build file carries the MIT SPDX line"
