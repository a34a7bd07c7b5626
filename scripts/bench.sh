#!/usr/bin/env bash
# Runs every benchmark program (each benchmark repeated, the median kept; see
# bench/support/MedianReporter.h) and prints the summary lines ("bench: ...").
set -euo pipefail
build=$1
shopt -s nullglob
out="$build/bench-results.txt"; : > "$out"
for b in "$build"/bin/bench_*; do
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.2 2>&1 | tee -a "$out"
done
echo
echo "== summary"
grep -h '^bench: ' "$out" || echo "bench: no figures yet"
