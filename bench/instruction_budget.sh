#!/usr/bin/env bash
# The instruction budget of reading and writing: counts, with callgrind, the instructions of
# one read and one write of workload W at 0.1x (kexstats_instructions) and fails when either is
# more than 5% above its figure in bench/instruction_budget.txt. A count is the same in every
# run of one build, where times on a shared machine are not; it moves with the compiler and its
# settings, so the figures are those of the default preset's build (g++, RelWithDebInfo).
# Usage: bench/instruction_budget.sh [build directory]; the default is build/default.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/default}"
program="$build/bench/kexstats_instructions"
figures=bench/instruction_budget.txt
if [ ! -x "$program" ]; then
  echo "instruction budget: $program is not built" >&2
  exit 1
fi
profile=$(mktemp)
trap 'rm -f "$profile"' EXIT
status=0
for operation in read write; do
  case "$operation" in
    read) function=ReadFromFile ;;
    write) function=WriteToFile ;;
  esac
  bytes=$(valgrind --tool=callgrind --callgrind-out-file="$profile" \
    --toggle-collect="KEXStatsTreeDataTree::$function*" "$program" "$operation" 2>/dev/null)
  count=$(awk '$1 == "totals:" { print $2 }' "$profile")
  figure=$(awk -v operation="$operation" '$1 == operation { print $2 }' "$figures")
  if [ -z "$count" ] || [ -z "$figure" ]; then
    echo "instruction budget: no count or no figure for $operation" >&2
    exit 1
  fi
  budget=$((figure * 105 / 100))
  verdict=within
  if [ "$count" -gt "$budget" ]; then
    verdict=OVER
    status=1
  fi
  awk -v operation="$operation" -v count="$count" -v bytes="$bytes" -v figure="$figure" -v budget="$budget" \
    -v verdict="$verdict" 'BEGIN { printf "%s %d   (%.2f a byte of %d; figure %d, budget %d: %s)\n",
    operation, count, count / bytes, bytes, figure, budget, verdict }'
done
if [ "$status" -ne 0 ]; then
  echo "instruction budget: over 5% above its figure; if the change is meant, put the counts above into $figures" >&2
fi
exit "$status"
