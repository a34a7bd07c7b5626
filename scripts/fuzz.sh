#!/usr/bin/env bash
# Runs every libFuzzer target for a bounded time, `jobs` targets at a time; a
# crash fails the run.
#   scripts/fuzz.sh <build> [seconds per target, default 60] [jobs, default nproc]
set -euo pipefail
build=$1; seconds=${2:-60}; jobs=${3:-$(nproc)}
shopt -s nullglob
targets=("$build"/bin/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then echo "fuzz: no targets yet"; exit 0; fi

run_one() {
  local t=$1 name corpus seeds
  name=$(basename "$t")
  corpus="$build/corpus/$name"; mkdir -p "$corpus"
  seeds="fuzz/corpus/${name#fuzz_}"
  local args=("$corpus"); [ -d "$seeds" ] && args+=("$seeds")
  "$t" -max_total_time="$seconds" -print_final_stats=0 "${args[@]}" > "$build/$name.log" 2>&1
}

echo "fuzz: ${#targets[@]} targets, ${seconds}s each, $jobs at a time"
declare -A running=()
failed=()
finish_one() {
  local pid status=0
  wait -n -p pid "${!running[@]}" || status=$?
  [ "$status" -eq 0 ] || failed+=("${running[$pid]}")
  unset "running[$pid]"
}
for t in "${targets[@]}"; do
  while [ ${#running[@]} -ge "$jobs" ]; do finish_one; done
  run_one "$t" &
  running[$!]=$(basename "$t")
done
while [ ${#running[@]} -gt 0 ]; do finish_one; done

if [ ${#failed[@]} -gt 0 ]; then
  for name in "${failed[@]}"; do tail -50 "$build/$name.log"; echo "fuzz: $name failed"; done
  exit 1
fi
echo "fuzz: ${#targets[@]} targets clean"
