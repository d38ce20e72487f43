#!/usr/bin/env bash
# Builds the library, the example check and the kexstats tool, then runs the check twice
# against the shipped baseline: as recorded (a pass), and with a simulated regression (a
# failure with the companion's report). The shipped baseline is only read: no update mode.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build/example"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target part_check kexstats >/dev/null

export ZUL_PQS_OUT="$build/stats-out"
export KEXStatsTree_InputPath="$top/examples/baseline"
unset KEXSTATS_UPDATE_BASELINES
mkdir -p "$ZUL_PQS_OUT"

echo "== the part as recorded in the baseline"
"$build/examples/part_check"
echo
echo "== the same check after a simulated regression"
if "$build/examples/part_check" --regressed; then
  echo "unexpected: the regression was not detected" >&2
  exit 1
fi
echo
echo "(the failed check above is expected: it shows what a regression looks like. Its accept"
echo " command would change the shipped baseline: the README's session works on a copy."
echo " The kexstats tool is $build/tools/kexstats)"
