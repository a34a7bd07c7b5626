#!/usr/bin/env bash
# The end-to-end and window tests with every core busy: stress-ng keeps each
# core loaded while the e2e and x11 test programs run in the RelWithDebInfo
# build and the address-sanitizer build, ROUNDS rounds each (default 3). A
# test that depends on timing rather than on a forced order fails here.
#
#   scripts/test-under-load.sh [ROUNDS]
#   BUILDS="build" scripts/test-under-load.sh 1     # one build only
#   NO_BUILD=1 ...                                  # test what is built
#
# JOBS (default: the core count) sets the build jobs and the tests run side by
# side; CMAKE_ARGS reaches the builds as with make. The summary lists every
# failed test by build and round; the exit status is non-zero when one failed.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
cores=$(nproc)
export JOBS=${JOBS:-$cores}
builds=${BUILDS:-"build build-asan"}

command -v stress-ng >/dev/null || ./scripts/install-deps.sh test

if [ -z "${NO_BUILD:-}" ]; then
  for b in $builds; do
    case $b in
      build) make --no-print-directory build ;;
      build-asan) make --no-print-directory build-asan ;;
      *) echo "unknown build $b (build or build-asan)" >&2; exit 2 ;;
    esac
  done
fi

stress_pid=""
stop_stress() { [ -z "$stress_pid" ] || kill "$stress_pid" 2>/dev/null || true; wait 2>/dev/null || true; }
trap stop_stress EXIT
stress-ng --cpu "$cores" --timeout 0 --quiet &
stress_pid=$!

logs=load-logs
rm -rf "$logs"; mkdir -p "$logs"
failed=()
for round in $(seq 1 "$rounds"); do
  for b in $builds; do
    # The sanitizer runs leave out the unprivileged re-runs, as make test-asan does.
    exclude=()
    [ "$b" = build ] || exclude=(-LE unprivileged)
    log="$logs/$b-round$round.log"
    echo "== round $round, $b, stress-ng --cpu $cores"
    t0=$(date +%s)
    status=0
    (cd "$b" && ctest -L 'e2e|x11' "${exclude[@]}" -j "$JOBS" --output-on-failure --timeout 300) >"$log" 2>&1 ||
      status=$?
    echo "   $(grep -E 'tests passed|tests failed' "$log" | tail -1) in $(( $(date +%s) - t0 ))s; log $log"
    if [ "$status" -ne 0 ]; then
      while read -r name; do failed+=("$b round $round: $name"); done < <(
        sed -n '/The following tests FAILED/,$p' "$log" | grep -E '^\s+[0-9]+ - ' | sed -E 's/^\s+[0-9]+ - //')
      [ ${#failed[@]} -gt 0 ] || failed+=("$b round $round: ctest status $status")
    fi
  done
done

stop_stress
stress_pid=""
if [ ${#failed[@]} -eq 0 ]; then
  echo "== under load: every e2e and x11 test passed, $rounds rounds of: $builds"
  exit 0
fi
echo "== under load: failed"
printf '  %s\n' "${failed[@]}"
exit 1
