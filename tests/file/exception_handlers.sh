#!/bin/sh
# The module's guard around providers' callbacks is a handler in the thread's
# exception chain.  Windows calls a DLL's handlers only when the DLL does not
# say it has none (IMAGE_DLLCHARACTERISTICS_NO_SEH, 0x400) and, when it has a
# load configuration, only those its safe-handler table lists; the module has
# no such table, so it must have no load configuration at all.
set -eu
vrx=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

pe=$(i686-w64-mingw32-objdump -p "$vrx")
flags=$(echo "$pe" | awk '$1 == "DllCharacteristics" { print $2 }')
[ -n "$flags" ] || fail "no DllCharacteristics"
[ $((0x$flags & 0x400)) -eq 0 ] || fail "DllCharacteristics $flags has NO_SEH: Windows would skip the guard's handler"
config=$(echo "$pe" | awk '/Load Configuration Directory/ { print $3 }')
[ "$config" = 00000000 ] || fail "a load configuration (size $config): its safe-handler table would have to list the guard's handler"
echo "exception handlers ok"
