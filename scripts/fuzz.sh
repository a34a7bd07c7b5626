#!/usr/bin/env bash
# Runs every libFuzzer target for a bounded time; a crash fails the run.
set -euo pipefail
build=$1; seconds=${2:-60}
shopt -s nullglob
targets=("$build"/bin/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then echo "fuzz: no targets yet"; exit 0; fi
for t in "${targets[@]}"; do
  name=$(basename "$t")
  corpus="$build/corpus/$name"; mkdir -p "$corpus"
  seeds="fuzz/corpus/${name#fuzz_}"
  args=("$corpus"); [ -d "$seeds" ] && args+=("$seeds")
  echo "fuzz: $name for ${seconds}s"
  "$t" -max_total_time="$seconds" -print_final_stats=0 "${args[@]}" 2>"$build/$name.log" \
    || { tail -50 "$build/$name.log"; echo "fuzz: $name failed"; exit 1; }
done
echo "fuzz: ${#targets[@]} targets clean"
