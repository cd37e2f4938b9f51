#!/bin/sh
# The shipped file ends with one signature trailer: the 256-byte block (the
# configured signature file, zeros without one), "QDSG", 01 01 00 01.
set -eu
vrx=$1 module_dir=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
hex() { od -An -v -tx1 | tr -d ' \n'; }

size=$(wc -c < "$vrx")
[ "$(tail -c 8 "$vrx" | hex)" = "5144534701010001" ] || fail "file does not end with QDSG 01 01 00 01"

sig=$(sed -n 's/^QD_SIGNATURE_FILE:[A-Z]*=//p' "$module_dir/CMakeCache.txt")
if [ -n "$sig" ]; then
    want=$(hex < "$sig")
else
    want=$(head -c 256 /dev/zero | hex)
fi
block=$(tail -c 264 "$vrx" | head -c 256 | hex)
[ "$block" = "$want" ] || fail "signature block differs from ${sig:-256 zero bytes}"

count=$(LC_ALL=C grep -a -o QDSG "$vrx" | wc -l)
[ "$count" -eq 1 ] || fail "QDSG found $count times"

# Everything before the trailer is the linked DLL, byte for byte.
dll="$module_dir/tarvel_options.unsigned.dll"
[ "$(wc -c < "$dll")" -eq $((size - 264)) ] || fail "size is not the DLL's plus 264"
head -c $((size - 264)) "$vrx" | cmp -s - "$dll" || fail "the bytes before the trailer are not the DLL"
echo "trailer ok"
