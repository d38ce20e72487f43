#!/usr/bin/env bash
# The ABI check: builds the shared library with the preset abi (g++ with debug information,
# source paths relative, the library alone, in build/abi) and compares its ABI with the
# description stored for its SONAME, abi/<SONAME>.abi, with abidiff from abigail-tools. Any
# difference, compatible or not, fails the check with abidiff's report.
# Usage: .ci/abi-check.sh             check
#        .ci/abi-check.sh --update    store the ABI of the library as it builds now in
#                                     abi/<SONAME>.abi (replacing the stored description), after
#                                     a change of the interface that is meant
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-check}
if [ "$mode" != check ] && [ "$mode" != --update ]; then
  echo "usage: .ci/abi-check.sh [--update]" >&2
  exit 2
fi

cmake --preset abi >/dev/null
cmake --build --preset abi >/dev/null
library=build/abi/src/libKEXStatsTreeUtilities.so
soname=$(readelf -d "$library" | sed -n 's/.*Library soname: \[\(.*\)\]$/\1/p')
stored=abi/$soname.abi
# Exported interfaces only, and the suppressions: what is not the interface is not compared.
options=(--exported-interfaces-only --suppressions abi/KEXStatsTreeUtilities.abignore)

if [ "$mode" = --update ]; then
  # One description is kept: that of the current SONAME.
  rm -f abi/*.abi
  # Type ids by hash, so that a new description differs from the old one where the ABI does.
  abidw "${options[@]}" --no-corpus-path --no-comp-dir-path --type-id-style hash --out-file "$stored" "$library"
  echo "abi check: stored the ABI of $soname in $stored; commit it"
  exit 0
fi

update="run 'bash .ci/abi-check.sh --update' and commit the description it stores in abi/"
if [ ! -f "$stored" ]; then
  echo "abi check: no stored ABI description for $soname ($stored). If the SOVERSION was raised on purpose, $update" >&2
  exit 1
fi
status=0
report=$(abidiff "${options[@]}" "$stored" "$library") || status=$?
if [ "$status" -ne 0 ]; then
  echo "$report"
  # abidiff's status: bit 1 an error, bit 2 a usage error, bit 4 a change of the ABI, bit 8 an
  # incompatible one.
  if [ $((status & 3)) -ne 0 ]; then
    echo "abi check: abidiff failed (status $status)" >&2
  elif [ $((status & 8)) -ne 0 ]; then
    echo "abi check: $soname changed incompatibly from $stored. If that is meant, raise the major version in CMakeLists.txt (it is the SOVERSION), then $update" >&2
  else
    echo "abi check: the ABI of $soname differs from $stored. If the change is meant, $update" >&2
  fi
  exit 1
fi
echo "abi check: the ABI of $soname is the one stored in $stored"
