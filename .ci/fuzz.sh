#!/usr/bin/env bash
# Builds the fuzz targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer), replays every
# file of the corpus in fuzz/corpus/, then fuzzes the targets side by side for
# KEXSTATS_FUZZ_SECONDS each (120 by default) with inputs of up to KEXSTATS_FUZZ_MAX_LEN bytes
# (1024 by default: writing a deep tree costs time that grows with the square of its depth).
# Fails on any crash, leak, failed check, hang (over 10 s for one input) or input that needs
# more than 2 GB. New inputs go to a working copy of the corpus in the build directory (kept
# between runs), findings to a directory of each run under its artifacts/; the repository is not
# changed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${KEXSTATS_FUZZ_BUILD:-build/ci-fuzz}
seconds=${KEXSTATS_FUZZ_SECONDS:-120}
targets=(kexstats_fuzz_tree kexstats_fuzz_field kexstats_fuzz_wire kexstats_fuzz_complete kexstats_fuzz_rules)
artifacts="$build/artifacts/$(date -u +%Y%m%d-%H%M%S)"

CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEXSTATS_WERROR=ON \
  -DKEXSTATS_SANITIZE=ON -DKEXSTATS_BUILD_FUZZERS=ON -DKEXSTATS_BUILD_TESTS=OFF -DKEXSTATS_BUILD_EXAMPLES=OFF \
  -DKEXSTATS_BUILD_TOOLS=OFF -DKEXSTATS_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --target "${targets[@]}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
options=(-max_len="${KEXSTATS_FUZZ_MAX_LEN:-1024}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1)

for target in "${targets[@]}"; do
  echo "== replaying fuzz/corpus/$target ($(ls "fuzz/corpus/$target" | wc -l) files)"
  "$build/fuzz/$target" "${options[@]}" "fuzz/corpus/$target"/* >"$build/$target.replay.log" 2>&1 ||
    { cat "$build/$target.replay.log"; echo "fuzz: replaying the corpus of $target failed" >&2; exit 1; }
done

echo "== fuzzing each target for $seconds s"
pids=()
for target in "${targets[@]}"; do
  mkdir -p "$build/corpus/$target" "$artifacts"
  "$build/fuzz/$target" "${options[@]}" -max_total_time="$seconds" -artifact_prefix="$artifacts/$target-" \
    "$build/corpus/$target" "fuzz/corpus/$target" >"$build/$target.fuzz.log" 2>&1 &
  pids+=($!)
done
status=0
for index in "${!targets[@]}"; do
  target=${targets[$index]}
  if ! wait "${pids[$index]}"; then
    status=1
    echo "fuzz: $target found a problem:" >&2
    tail -n 60 "$build/$target.fuzz.log" >&2
  fi
  executions=$(awk '/stat::number_of_executed_units/ {print $2}' "$build/$target.fuzz.log")
  echo "$target: ${executions:-?} executions; corpus: $(ls "fuzz/corpus/$target" | wc -l) seeds," \
    "$(ls "$build/corpus/$target" | wc -l) inputs found in this and earlier runs"
done
if compgen -G "$artifacts/*" >/dev/null; then
  echo "fuzz: findings in $artifacts/:" >&2
  ls -l "$artifacts" >&2
  status=1
fi
exit "$status"
