#!/usr/bin/env bash
# Runs every CTest test of a plain build under valgrind memcheck: any memory error and any
# byte lost (definitely, indirectly or possibly) fails. Memory still reachable at exit is not
# lost: a forked child test process exits holding its parent's objects.
# Usage: .ci/valgrind.sh [build directory]; the default is build/default, the plain build of
# the default preset. KEXSTATS_VALGRIND_JOBS tests run at once (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/default}"
valgrind=$(command -v valgrind)
lost=definite,indirect,possible
options="--error-exitcode=97 --leak-check=full --show-leak-kinds=$lost --errors-for-leak-kinds=$lost"
options+=" --child-silent-after-fork=yes --num-callers=40"
# The allocation fault test replaces operator new/delete to count and fail allocations:
# valgrind must watch the C library's malloc under them instead of replacing them.
options+=" --soname-synonyms=somalloc=nouserintercepts"

# Earlier runs' logs would be counted again below.
rm -rf "$build/Testing/Temporary"
# Tests that run a shell script check bash, not the library, the package tests run cmake (the
# programs they build are its children, which valgrind does not follow), the comparisons of
# number texts with printf and strtod over millions of numbers are arithmetic that would take
# valgrind most of an hour, the texts of 2^31 bytes would need more memory than valgrind can
# track, the item pool's tests replace the global operator new, as memcheck does itself (the
# pool steps aside under memcheck), and the report's browser test would run python and chromium
# under valgrind: all are left to the plain and sanitizer runs.
status=0
ctest --test-dir "$build" -T memcheck --output-on-failure -j "${KEXSTATS_VALGRIND_JOBS:-$(nproc)}" -E '^(kexstats_exports|kexstats_consumer_.*|kexstats_report_browser|DoubleToStringExactTest\..*|StringToDoubleExactTest\..*|LongTexts\..*|ItemPoolTest\..*)$' \
  --overwrite "MemoryCheckCommand=$valgrind" --overwrite "MemoryCheckCommandOptions=$options" || status=$?

# The exit code carries the errors; the logs are read as well, so that nothing valgrind found
# can pass unseen.
logs=("$build"/Testing/Temporary/MemoryChecker.*.log)
if [ ! -e "${logs[0]}" ]; then
  echo "valgrind: no memcheck logs were written" >&2
  exit 1
fi
if grep -lE 'ERROR SUMMARY: [1-9]|(definitely|indirectly|possibly) lost: [1-9]' "${logs[@]}"; then
  echo "valgrind: the logs above report memory errors or lost memory" >&2
  status=1
fi
echo "valgrind: ${#logs[@]} test processes checked"
exit "$status"
