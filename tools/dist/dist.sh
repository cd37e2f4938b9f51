#!/bin/sh
# Packs a release into OUT:
#   tarvel_options-VERSION.zip      the module and a text for players
#   tarvel_options-sdk-VERSION.tar.gz  what provider authors need (README.md there)
# Usage: dist.sh OUT VERSION VRX QDSIM
# The same inputs give the same bytes: every entry dated at the release's
# date in CHANGELOG.md (or SOURCE_DATE_EPOCH), owned by 0:0, with normalised
# permissions, in name order, compressed without names or times of its own.
set -eu
out=$1 version=$2 vrx=$3 qdsim=$4
src=$(cd "$(dirname "$0")/../.." && pwd)
here=$src/tools/dist
fail() { echo "dist: $*" >&2; exit 1; }

# The release's date: the CHANGELOG's heading of this version, "## VERSION (YYYY-MM-DD)".
date=$(sed -n "s/^## $(echo "$version" | sed 's/\./\\./g') (\([0-9-]*\))\$/\1/p" "$src/CHANGELOG.md" | head -1)
[ -n "$date" ] || fail "CHANGELOG.md has no entry \"## $version (YYYY-MM-DD)\": write one before packing $version"
epoch=${SOURCE_DATE_EPOCH:-$(date -u -d "$date 00:00:00" +%s)}
for f in "$vrx" "$qdsim"; do [ -f "$f" ] || fail "no $f: build it first (make qdsim)"; done

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
umask 022

# The release for players and loaders.
rel=$stage/tarvel_options-$version
mkdir -p "$rel"
cp "$vrx" "$rel/tarvel_options.vrx"
sed "s/@VERSION@/$version/g" "$here/release.txt" | sed 's/$/\r/' >"$rel/README.txt"

# The SDK: the header, the examples with build files of their own, qdsim and
# the preview with their launchers, and the documentation where the
# repository has it, so that the documents' links between them hold.
sdk=$stage/tarvel_options-sdk-$version
mkdir -p "$sdk/bin" "$sdk/lib" "$sdk/examples" "$sdk/tools/qdsim" "$sdk/tools/preview"
sed "s/@VERSION@/$version/g" "$here/sdk/README.md" >"$sdk/README.md"
cp "$src/CHANGELOG.md" "$sdk/"
cp "$src/README.md" "$sdk/tarvel_options.md"
cp -r "$src/include" "$sdk/"
# The repository's examples build inside its own tree; the SDK's build alone.
for f in "$src"/examples/*; do
  case ${f##*/} in CMakeLists.txt) ;; *) cp -r "$f" "$sdk/examples/" ;; esac
done
cp "$here/sdk/examples.mk" "$sdk/examples/Makefile"
cp "$here/sdk/build_msvc.bat" "$sdk/examples/"
# The scripts examples/README.md plays to show the C++ example's ini file.
mkdir -p "$sdk/examples/cpp_provider"
cp "$src"/tests/e2e/cpp_provider/*.qds "$sdk/examples/cpp_provider/"
cp "$src/tools/qdsim/README.md" "$sdk/tools/qdsim/"
for f in "$src"/tools/preview/*; do cp -r "$f" "$sdk/tools/preview/"; done
cp "$qdsim" "$sdk/lib/qdsim"
cp "$vrx" "$sdk/lib/tarvel_options.vrx"
cp "$here/sdk/qdsim" "$here/sdk/preview" "$sdk/bin/"

# The pages shared with the repository, as the SDK's reader needs them: text
# between the lines "<!-- repository -->" and "<!-- /repository -->" is the
# repository's only, and the lines between "<!-- sdk" and "-->" (a comment
# there) the SDK's only; the programs the repository names by their place in
# its build tree are run by the SDK's launchers, and the examples build in
# place.
for doc in "$sdk/CHANGELOG.md" "$sdk/tarvel_options.md" "$sdk/examples/README.md" "$sdk/tools/qdsim/README.md" \
  "$sdk/tools/preview/README.md"; do
  awk '$0 == "<!-- repository -->" { skip = 1; next }
       $0 == "<!-- /repository -->" { skip = 0; next }
       $0 == "<!-- sdk" { sdk = 1; next }
       sdk && $0 == "-->" { sdk = 0; next }
       !skip { print }' "$doc" | cat -s |
    sed -e 's|qemu-i386 build/linux/tools/qdsim/qdsim|bin/qdsim|g' \
        -e 's|build/linux/tools/qdsim/qdsim|bin/qdsim|g' \
        -e 's|build/tarvel_options\.vrx|lib/tarvel_options.vrx|g' \
        -e 's|node tools/preview/server\.js|bin/preview|g' \
        -e 's|build/module/examples/|examples/|g' \
        -e 's|build/module/examples|examples|g' \
        -e 's|\.\./tests/e2e/cpp_provider/|cpp_provider/|g' \
        -e 's|tests/e2e/cpp_provider/|examples/cpp_provider/|g' >"$doc.new"
  mv "$doc.new" "$doc"
done

# Permissions by kind, not by the checkout's umask: programs 755, the rest 644.
find "$stage" -type d -exec chmod 755 {} +
find "$stage" -type f -exec chmod 644 {} +
chmod 755 "$sdk/bin/qdsim" "$sdk/bin/preview" "$sdk/lib/qdsim"
find "$stage" -exec touch -h -d "@$epoch" {} +

mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out/tarvel_options-$version.zip" "$out/tarvel_options-sdk-$version.tar.gz"
# zip -X: no owners nor extra times; DOS times are local, so UTC for all.
(cd "$stage" && find "tarvel_options-$version" -type f | LC_ALL=C sort |
   TZ=UTC zip -q -X -D -9 "$out/tarvel_options-$version.zip" -@)
(cd "$stage" && tar --sort=name --format=gnu --mtime="@$epoch" --owner=0 --group=0 --numeric-owner \
   -cf - "tarvel_options-sdk-$version" | gzip -n -9 >"$out/tarvel_options-sdk-$version.tar.gz")
echo "$out/tarvel_options-$version.zip"
echo "$out/tarvel_options-sdk-$version.tar.gz"
