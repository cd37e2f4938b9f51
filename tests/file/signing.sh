#!/bin/sh
# tools/append-trailer.sh: a 256-byte signature lands in the block, running
# it again on its own output keeps one trailer, any other size is refused.
set -eu
module_dir=$2
tool=$(dirname "$0")/../../tools/append-trailer.sh
dll="$module_dir/tarvel_options.unsigned.dll"
fail() { echo "FAIL: $*" >&2; exit 1; }
hex() { od -An -v -tx1 | tr -d ' \n'; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
i=0
while [ $i -lt 16 ]; do printf 'signature-block%x' $i; i=$((i + 1)); done > "$tmp/sig"
[ "$(wc -c < "$tmp/sig")" -eq 256 ] || fail "test signature is not 256 bytes"
size=$(wc -c < "$dll")

sh "$tool" "$dll" "$tmp/signed" "$tmp/sig"
[ "$(wc -c < "$tmp/signed")" -eq $((size + 264)) ] || fail "signed size"
head -c "$size" "$tmp/signed" | cmp -s - "$dll" || fail "DLL bytes changed"
[ "$(tail -c 264 "$tmp/signed" | head -c 256 | hex)" = "$(hex < "$tmp/sig")" ] || fail "signature not in the block"
[ "$(tail -c 8 "$tmp/signed" | hex)" = "5144534701010001" ] || fail "trailer tag"

# Again on its own output: the trailer is replaced, not stacked.
sh "$tool" "$tmp/signed" "$tmp/again" "$tmp/sig"
cmp -s "$tmp/signed" "$tmp/again" || fail "second run changed the file"
sh "$tool" "$tmp/signed" "$tmp/unsigned"
[ "$(wc -c < "$tmp/unsigned")" -eq $((size + 264)) ] || fail "re-signing without a signature stacked a trailer"
[ "$(tail -c 264 "$tmp/unsigned" | head -c 256 | hex)" = "$(head -c 256 /dev/zero | hex)" ] || fail "block not zeroed"

for n in 0 255 257; do
    head -c "$n" "$tmp/sig" > "$tmp/bad"
    [ "$n" -le 256 ] || printf 'x' >> "$tmp/bad"
    if sh "$tool" "$dll" "$tmp/refused" "$tmp/bad" 2>/dev/null; then fail "a $n-byte signature was accepted"; fi
    [ ! -e "$tmp/refused" ] || fail "output written for a $n-byte signature"
done
echo "signing ok"
