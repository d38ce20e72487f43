#!/usr/bin/env bash
# A small run of the benchmarks that catches a cost that grows faster than its input: prints
# the figures of kexstats_depth_bench, kexstats_check_bench and kexstats_status_bench at small
# sizes (times, for reading only: a shared machine's times prove nothing), then counts with
# callgrind the instructions of the complete-file check and of diff on chains of 4,000 and
# 8,000 levels and fails when doubling the depth more than triples the count (a linear cost
# doubles it, one that grows with the square of the depth quadruples it). Counts are the same in
# every run of one build.
# Usage: bench/growth.sh [build directory]; the default is build/default.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/default}"
for program in kexstats_depth_bench kexstats_check_bench kexstats_status_bench; do
  if [ ! -x "$build/bench/$program" ]; then
    echo "growth: $build/bench/$program is not built" >&2
    exit 1
  fi
done

echo "-- depth (times and peak memory, fresh processes)"
"$build/bench/kexstats_depth_bench" --depths 4000,8000 --companion-depths 1000,2000
echo "-- the small check"
"$build/bench/kexstats_check_bench" --rounds 3 --checks 300
echo "-- status of a small run, and big results"
"$build/bench/kexstats_status_bench" --pairs 200 --rounds 3 --largest-mb 20

echo "-- instructions against depth (callgrind)"
profile=$(mktemp)
trap 'rm -f "$profile"' EXIT
status=0
for operation in complete diff; do
  counts=()
  for depth in 4000 8000; do
    valgrind --tool=callgrind --callgrind-out-file="$profile" "$build/bench/kexstats_depth_bench" --once "$operation" "$depth" \
      >/dev/null 2>&1
    counts+=("$(awk '$1 == "totals:" { print $2 }' "$profile")")
  done
  verdict=linear
  if [ "${counts[1]}" -gt $((counts[0] * 3)) ]; then
    verdict="GROWS FASTER THAN THE DEPTH"
    status=1
  fi
  awk -v operation="$operation" -v first="${counts[0]}" -v second="${counts[1]}" -v verdict="$verdict" \
    'BEGIN { printf "%-9s %12d at 4000 levels, %12d at 8000: x%.2f (%s)\n", operation, first, second, second / first, verdict }'
done
exit "$status"
