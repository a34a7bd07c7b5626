#!/usr/bin/env bash
# Runs every benchmark program (each benchmark repeated, the median kept; see
# bench/support/MedianReporter.h) and prints the summary lines ("bench: ...");
# a figure that misses its target ends with " MISSED", and the last line counts
# the figures that meet theirs. A benchmark is not a test: the exit code stays 0.
set -euo pipefail
build=$1
shopt -s nullglob
out="$build/bench-results.txt"; : > "$out"
for b in "$build"/bin/bench_*; do
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.2 2>&1 | tee -a "$out" || echo "$(basename "$b") failed: its figures are missing"
done
echo
echo "== summary"
grep -h '^bench: ' "$out" || echo "bench: no figures yet"
figures=$(grep -c '^bench: .*(target .*)' "$out" || true)
missed=$(grep -c '^bench: .*(target .*) MISSED$' "$out" || true)
echo "bench: $((figures - missed)) of $figures figures meet their targets"
