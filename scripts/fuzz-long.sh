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
# Inputs are kept to ZELM_FUZZ_MAX_LEN bytes (2048): longer ones are cut,
# which keeps the folder small at little cost in coverage.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 2 ]; then
    sed -n '4,15p' "$0" | cut -c3-
    exit 2
fi
harness=$1
seconds=$2
shift 2
max_len=${ZELM_FUZZ_MAX_LEN:-2048}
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
final_stat() { grep -oE "^stat::$1:[[:space:]]+[0-9]+" "$log" | grep -oE '[0-9]+$' || echo '?'; }

echo "== $harness: kept corpus $(size "$kept")"
echo "== $harness: fuzzing for $seconds s"
# New inputs go into the first folder, never straight into the repository.
status=0
"$binary" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$harness-" "$work/found" "$kept" "$@" >"$log" 2>&1 || status=$?
start=$(grep -m1 -E '^#[0-9]+[[:space:]]+INITED' "$log" || true)
end=$(grep -E '^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse|DONE)' "$log" | tail -n 1 || true)
last=$(grep -E '^#[0-9]+[[:space:]]+NEW' "$log" | tail -n 1 || true)
echo "start: $(figures "$start")"
echo "end:   $(figures "$end")"
echo "runs:  $(final_stat number_of_executed_units), $(grep -oE 'exec/s: [0-9]+' <<<"$end" || true), peak $(final_stat peak_rss_mb) MB"
echo "last new coverage at run $(grep -oE '^#[0-9]+' <<<"$last" || echo '-') of $(grep -oE '^#[0-9]+' <<<"$end" || echo '?')" \
    "($(figures "$last" || true))"
if [ "$status" -ne 0 ] || compgen -G "$build/artifacts/$harness-*" >/dev/null; then
    echo "$harness failed; the kept corpus is left as it was:"
    grep -E '==[0-9]+==ERROR|SUMMARY|Test unit written' "$log" || tail -n 20 "$log"
    exit 1
fi

echo "== $harness: merging into $kept"
"$binary" -merge=1 -max_len="$max_len" "$work/merged" "$kept" "$work/found" "$@" >"$work/merge.log" 2>&1
grep -E 'MERGE-OUTER: [0-9]+ new files' "$work/merge.log" || true
rm -f "$kept"/*
cp "$work/merged"/* "$kept"/
echo "== $harness: kept corpus now $(size "$kept")"
