#!/bin/sh
# Imports: KERNEL32.dll and msvcrt.dll only, and nothing of msvcrt's number
# formatting and parsing, which the module takes from mingw's C99 routines
# linked into it.
set -eu
vrx=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

pe=$(i686-w64-mingw32-objdump -p "$vrx")

dlls=$(echo "$pe" | sed -n 's/^[[:space:]]*DLL Name: //p' | LC_ALL=C sort | tr '\n' ' ')
[ "$dlls" = "KERNEL32.dll msvcrt.dll " ] || fail "imported DLLs: $dlls"

# Members of one DLL's import list: lines "<hint-rva> <hint> <name>" after its name.
members() {
    echo "$pe" | awk -v dll="$1" '
        /DLL Name:/ { inside = ($3 == dll); next }
        inside && NF == 0 { inside = 0 }
        inside && $1 ~ /^[0-9a-f]+$/ && NF == 3 { print $3 }'
}
msvcrt=$(members msvcrt.dll)
[ -n "$msvcrt" ] || fail "no msvcrt.dll members found"

# vfprintf is mingw's own start-up code: it reports a failed pseudo-relocation
# on stderr and aborts; no number of the module goes through it.
bad=$(echo "$msvcrt" | grep -E 'printf|scanf|^_?strto(d|f|ld)(_l)?$|^_?atof(_l)?$|^_atold|^_[efg]cvt' | grep -vx vfprintf || true)
[ -z "$bad" ] || fail "msvcrt formatting or parsing imported: $bad"
# Their decimal point comes from the module's own C locale, not the process's.
if echo "$msvcrt" | grep -qx localeconv; then fail "localeconv imported: numbers would follow the process's locale"; fi
echo "imports ok"
