#!/bin/sh
# The export directory: the module's name and exactly its seven exports,
# undecorated.
set -eu
vrx=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

pe=$(i686-w64-mingw32-objdump -p "$vrx")

name=$(echo "$pe" | sed -n 's/^Name[[:space:]]*[0-9a-f]* //p')
[ "$name" = "tarvel_options.vrx" ] || fail "export directory name is '$name'"

names=$(echo "$pe" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *[0-9]*\] //p' | LC_ALL=C sort)
expected=$(printf '%s\n' QdOptions_Register QdOptions_RegisterGroup QdOptions_RegisterGroupEx Qd_Apply \
    qd_def_count qd_def_table qd_manifest_data | LC_ALL=C sort)
[ "$names" = "$expected" ] || fail "exported names:
$names"

# No unnamed ordinals or forwarders beside them.
entries=$(echo "$pe" | grep -c 'Export RVA$' || true)
[ "$entries" -eq 7 ] || fail "$entries entries in the export address table"
! echo "$pe" | grep -q 'Forwarder RVA' || fail "forwarded export"
echo "exports ok"
