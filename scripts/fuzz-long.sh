#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A long run of one harness, to take its kept corpus further than CI's short
# runs can:
#
#   scripts/fuzz-long.sh HARNESS SECONDS [SEED_DIR...]
#
# Fuzzes from tests/fuzz/corpus/HARNESS (and any seed folders given), then
# merges all it had and found back into that folder, minimised: only inputs
# that add coverage stay. Prints the coverage (cov: edges, ft: features) at
# the start and the end, the run that last added any (late in the run: it is
# still growing), the speed, and the corpus before and after. Commit the
# folder afterwards. A crash stops the run and leaves the corpus as it was.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 2 ]; then
    sed -n '4,13p' "$0" | cut -c3-
    exit 2
fi
harness=$1
seconds=$2
shift 2
source scripts/fuzz-common.sh
fuzz_configure
cmake --build "$build" -j "$(nproc)" --target "$harness"

build=$(cd "$build" && pwd)
binary="$build/tests/fuzz/$harness"
kept=$(kept_corpus "$harness")
work="$build/long/$harness"
rm -rf "$work" && mkdir -p "$work/found" "$work/merged" "$build/artifacts" "$kept"
log="$work/fuzz.log"

size() { echo "$(find "$@" -type f | wc -l) inputs, $(cat /dev/null $(find "$@" -type f) | wc -c) bytes"; }
figures() { grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[0-9]+[a-zA-Z]*' <<<"$1"; }

echo "== $harness: kept corpus $(size "$kept")"
echo "== $harness: fuzzing for $seconds s"
# New inputs go into the first folder, never straight into the repository.
status=0
"$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$harness-" "$work/found" "$kept" "$@" >"$log" 2>&1 || status=$?
start=$(grep -m1 -E '^#[0-9]+[[:space:]]+INITED' "$log" || true)
end=$(grep -E '^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse|DONE)' "$log" | tail -n 1 || true)
last=$(grep -E '^#[0-9]+[[:space:]]+NEW' "$log" | tail -n 1 || true)
echo "start: $(figures "$start")"
echo "end:   $(figures "$end")"
echo "runs:  $(grep -oE '^stat::number_of_executed_units: [0-9]+' "$log" | grep -oE '[0-9]+$' || echo '?')," \
    "$(grep -oE 'exec/s: [0-9]+' <<<"$end" || true)," \
    "peak $(grep -oE '^stat::peak_rss_mb: [0-9]+' "$log" | grep -oE '[0-9]+$' || echo '?') MB"
echo "last new coverage at run ${last%% *} (${last:+$(figures "$last")})"
if [ "$status" -ne 0 ] || compgen -G "$build/artifacts/$harness-*" >/dev/null; then
    echo "$harness failed; the kept corpus is left as it was:"
    grep -E '==[0-9]+==ERROR|SUMMARY|Test unit written' "$log" || tail -n 20 "$log"
    exit 1
fi

echo "== $harness: merging into $kept"
"$binary" -merge=1 "$work/merged" "$kept" "$work/found" "$@" >"$work/merge.log" 2>&1
grep -E 'MERGE-OUTER: [0-9]+ new files' "$work/merge.log" || true
rm -f "$kept"/*
cp "$work/merged"/* "$kept"/
echo "== $harness: kept corpus now $(size "$kept")"
