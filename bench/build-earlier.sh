#!/usr/bin/env bash
# Builds kexstats_peers from an earlier commit of this repository (default e62058b) in
# build/earlier-<commit>/, so that `kexstats_peers --earlier PROGRAM` can record that version's
# figures beside this one's in one run, each against its own headers and library. Prints the
# program's path on its last line.
# Usage: bench/build-earlier.sh [COMMIT]
set -euo pipefail
commit=${1:-e62058b}
root=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
hash=$(git -C "$root" rev-parse --short "$commit^{commit}")
work=$root/build/earlier-$hash
if [ ! -x "$work/build/bench/kexstats_peers" ]; then
  rm -rf "$work/source"
  mkdir -p "$work/source"
  git -C "$root" archive "$hash" | tar -x -C "$work/source"
  cmake -S "$work/source" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ \
    -DKEXSTATS_BUILD_TESTS=OFF -DKEXSTATS_BUILD_EXAMPLES=OFF -DKEXSTATS_BUILD_TOOLS=OFF >/dev/null
  cmake --build "$work/build" --target kexstats_peers >/dev/null
fi
echo "$work/build/bench/kexstats_peers"
