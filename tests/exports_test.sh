#!/usr/bin/env bash
# Checks the library's dynamic symbols: each belongs to an exported class, a foundation function
# or the plain-named marker, and every class and function that callers need is exported; and
# the library's own work at load and unload leaves the standard streams alone.
# Usage: exports_test.sh path/to/libKEXStatsTreeUtilities.so
set -euo pipefail

library=${1:?usage: exports_test.sh LIBRARY}
[ -f "$library" ] || { echo "no library at $library"; exit 1; }

# One symbol name a line, without address and type letter.
symbols() { nm -D --defined-only "$@" "$library" | sed -E 's/^[0-9a-fA-F]* *[A-Za-z] //'; }
raw=$(symbols)
demangled=$(symbols -C)

classes='KEXStatsTree[A-Za-z_]*|KEXString|KEXUnicodeString|KEXChar|KEXRawCollPV'
functions='KEXFOpen|KEXFClose|KEXFRead|KEXFWrite|KEXFEof|KEXFFlush|KEXGetEnv|KEXMakePath'
allowed="^(((vtable|typeinfo|typeinfo name|VTT) for ($classes))|(($classes)::.*)|(($functions)\(.*\))|(operator<<\(std::ostream&, KEXString const&\))|HALVORN_INTERNAL_KEXStatsTreeUtilities)$"

status=0
stray=$(grep -Ev "$allowed" <<<"$demangled" || true)
if [ -n "$stray" ]; then
  echo "exported symbols that belong to no exported class or function:"
  sed 's/^/  /' <<<"$stray"
  status=1
fi

if ! grep -qx 'HALVORN_INTERNAL_KEXStatsTreeUtilities' <<<"$raw"; then
  echo "the marker HALVORN_INTERNAL_KEXStatsTreeUtilities is not exported under its plain name"
  status=1
fi

# KEXChar is all inline, so it has nothing to export.
for class in KEXString KEXUnicodeString KEXRawCollPV KEXStatsTreeDataItem KEXStatsTreeDataTree \
  KEXStatsTreeDataItem_s KEXStatsTreeDataItem_d KEXStatsTreeDataItem_PickedObject \
  KEXStatsTreeDataItemFactory KEXStatsTreeDataItem_s_Factory KEXStatsTreeDataItem_d_Factory \
  KEXStatsTreeDataItem_PickedObject_Factory KEXStatsTreeReadableFile KEXStatsTreeWritableFile \
  KEXStatsTreeEnvVarString KEXStatsTreeEnvVarInteger KEXStatsTreeEnvVarBoolean \
  KEXStatsTreeEnvOptions KEXStatsTreeUtils; do
  if ! grep -Eq "^(vtable for $class\$|$class::)" <<<"$demangled"; then
    echo "class $class has neither its vtable nor any member exported"
    status=1
  fi
done

for class in KEXStatsTreeDataItem KEXStatsTreeDataTree KEXStatsTreeDataItem_s KEXStatsTreeDataItem_d \
  KEXStatsTreeDataItem_PickedObject KEXStatsTreeDataItemFactory KEXStatsTreeDataItem_s_Factory \
  KEXStatsTreeDataItem_d_Factory KEXStatsTreeDataItem_PickedObject_Factory; do
  for what in vtable typeinfo; do
    if ! grep -qx "$what for $class" <<<"$demangled"; then
      echo "the $what of the polymorphic class $class is not exported"
      status=1
    fi
  done
done

for function in KEXFOpen KEXFClose KEXFRead KEXFWrite KEXFEof KEXFFlush KEXGetEnv KEXMakePath; do
  if ! grep -Eq "^$function\(" <<<"$demangled"; then
    echo "the function $function is not exported"
    status=1
  fi
done
if ! grep -qx 'operator<<(std::ostream&, KEXString const&)' <<<"$demangled"; then
  echo "operator<<(std::ostream&, KEXString const&) is not exported"
  status=1
fi

# Members that only the library calls stay out of the interface.
for member in 'KEXStatsTreeReadableFile::MetReadError()' 'KEXStatsTreeWritableFile::CloseFile()'; do
  if grep -qxF "$member" <<<"$demangled"; then
    echo "the library's own member $member is exported"
    status=1
  fi
done

# The standard streams are made at the first report line: no stream-initialising object of
# <iostream> is constructed at load or destroyed (flushing std::cout) at unload.
if nm "$library" | grep -q '__ioinit'; then
  echo "the library holds a static stream-initialising object of <iostream>"
  status=1
fi

[ "$status" -eq 0 ] && echo "$(wc -l <<<"$demangled") exported symbols, all as expected"
exit "$status"
