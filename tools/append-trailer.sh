#!/bin/sh
# append-trailer.sh DLL OUT [SIGNATURE]
# Writes OUT = DLL + signature block (256 bytes; zeros without SIGNATURE)
# + "QDSG" + 01 01 00 01.  A DLL that already ends with a trailer has it
# replaced, so running this again never stacks two trailers.
set -e
in=$1 out=$2 sig=$3
size=$(wc -c < "$in")
tail8=$(tail -c 8 "$in" | od -An -tx1 | tr -d ' \n')
keep=$size
[ "$tail8" = "5144534701010001" ] && keep=$((size - 264))
tmp="$out.tmp.$$"
head -c "$keep" "$in" > "$tmp"
if [ -n "$sig" ]; then
  [ "$(wc -c < "$sig")" -eq 256 ] || { echo "append-trailer: $sig must hold exactly 256 bytes" >&2; rm -f "$tmp"; exit 1; }
  cat "$sig" >> "$tmp"
else
  head -c 256 /dev/zero >> "$tmp"
fi
printf 'QDSG\001\001\000\001' >> "$tmp"
mv "$tmp" "$out"
