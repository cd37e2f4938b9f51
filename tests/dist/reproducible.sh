#!/bin/sh
# `make dist` twice gives the same bytes, whenever and by whomever it runs:
# packed twice, a second apart and under another umask, both packages
# compare equal, the SDK's entries carry the release's date and owner 0, and
# its programs no path of the tree they were built in.
# Usage: reproducible.sh SOURCE VERSION VRX QDSIM
set -eu
src=$1 version=$2 vrx=$3 qdsim=$4
fail() { echo "FAIL: $*" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
unset SOURCE_DATE_EPOCH

sh "$src/tools/dist/dist.sh" "$tmp/one" "$version" "$vrx" "$qdsim" >/dev/null
sleep 1
(umask 077 && sh "$src/tools/dist/dist.sh" "$tmp/two" "$version" "$vrx" "$qdsim" >/dev/null)
for f in "tarvel_options-$version.zip" "tarvel_options-sdk-$version.tar.gz"; do
  [ -s "$tmp/one/$f" ] || fail "no $f"
  cmp "$tmp/one/$f" "$tmp/two/$f" || fail "$f differs between two packings"
done

date=$(sed -n "s/^## $version (\(.*\))\$/\1/p" "$src/CHANGELOG.md")
odd=$(TZ=UTC tar tzvf "$tmp/one/tarvel_options-sdk-$version.tar.gz" | awk -v d="$date" '$2 != "0/0" || $4 != d || $5 != "00:00"')
[ -z "$odd" ] || fail "entries not owned by 0/0 or not dated $date 00:00:
$odd"
modes=$(tar tzvf "$tmp/one/tarvel_options-sdk-$version.tar.gz" | awk '{print $1}' | LC_ALL=C sort -u | tr '\n' ' ')
[ "$modes" = "-rw-r--r-- -rwxr-xr-x drwxr-xr-x " ] || fail "modes in the SDK: $modes"

# Rebuilt in another folder, the programs must not differ by the path of the
# tree they were built in.
tar xzf "$tmp/one/tarvel_options-sdk-$version.tar.gz" -C "$tmp"
for f in lib/qdsim lib/tarvel_options.vrx; do
  ! grep -q -F "$src/" "$tmp/tarvel_options-sdk-$version/$f" || fail "$f holds the build's path $src/"
done

# A version without its dated entry in the changelog is not packed.
if sh "$src/tools/dist/dist.sh" "$tmp/three" 0.0.0-unlisted "$vrx" "$qdsim" 2>"$tmp/err"; then
  fail "packed a version the changelog does not list"
fi
grep -q 'CHANGELOG.md has no entry "## 0.0.0-unlisted' "$tmp/err" || fail "message: $(cat "$tmp/err")"
echo "dist reproducible ok"
