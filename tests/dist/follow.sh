#!/bin/sh
# The SDK works outside the repository: packed, unpacked into an empty
# folder and, with the repository hidden where this machine allows it,
# followed as its pages say: every command block of every page is run as
# written (pages.js), each preview they start must serve its page with the
# release's version, and every path, link and make target they name must be
# in the SDK.
# Usage: follow.sh SOURCE VERSION VRX QDSIM
set -eu
src=$1 version=$2 vrx=$3 qdsim=$4
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ "${QD_FOLLOW_STAGE:-}" != inside ]; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  sh "$src/tools/dist/dist.sh" "$tmp/pack" "$version" "$vrx" "$qdsim" >/dev/null
  mkdir "$tmp/author" "$tmp/home"
  tar xzf "$tmp/pack/tarvel_options-sdk-$version.tar.gz" -C "$tmp/author"
  cp "$0" "$(dirname "$0")/pages.js" "$tmp/"
  export QD_FOLLOW_STAGE=inside QD_FOLLOW_SDK="$tmp/author/tarvel_options-sdk-$version" HOME="$tmp/home"
  # The repository and its build tree out of reach: an empty folder mounted
  # over it, in a mount namespace of this test's own.
  hide="mount -t tmpfs none \"\$0\" && exec sh \"\$1\" \"\$0\" \"\$2\" \"\$3\" \"\$4\""
  for how in "-m" "-r -m"; do
    if unshare $how sh -c "mount -t tmpfs none \"$tmp/home\"" 2>/dev/null; then
      unshare $how sh -c "$hide" "$src" "$tmp/follow.sh" "$version" "$vrx" "$qdsim"
      exit
    fi
  done
  echo "note: no mount namespace here: the repository stays in reach" >&2
  sh "$tmp/follow.sh" "$src" "$version" "$vrx" "$qdsim"
  exit
fi

cd "$QD_FOLLOW_SDK"
[ ! -e "$src/CMakeLists.txt" ] || echo "note: the repository is in reach" >&2
ls examples/*.dll >/dev/null 2>&1 && fail "the SDK ships built example DLLs"

# Every command of every page, as its reader would run it: the quick start
# first (pages.js says how blocks are found, run and marked).
node "$(dirname "$0")/pages.js" "$QD_FOLLOW_SDK" "$version" || fail "the SDK's pages do not work in the SDK"

# What the quick start was to give.
steps=$(awk '/^## /{on = ($0 == "## Quick start")} on && /^    [^ ]/{sub(/^    /, ""); print}' README.md)
for dll in example_provider.dll cpp_provider.dll; do
  printf '%s\n' "$steps" | grep -q -- "--check $dll" || fail "the quick start checks no $dll"
  [ -s "examples/$dll" ] || fail "the quick start built no examples/$dll"
done
printf '%s\n' "$steps" | grep -q '^bin/preview ' || fail "the quick start starts no preview"
grep -q '<svg' examples/storyboard.html || fail "the storyboard has no pictures"
[ "$(bin/qdsim --version)" = "qdsim $version" ] || fail "bin/qdsim --version: $(bin/qdsim --version)"
# The MSVC way built both examples for the MSVC ABI, importing no runtime DLL.
for dll in example_provider.dll cpp_provider.dll; do
  imports=$(i686-w64-mingw32-objdump -p "examples/msvc/$dll" | sed -n 's/^[[:space:]]*DLL Name: //p' | LC_ALL=C sort | tr '\n' ' ')
  [ "$imports" = "KERNEL32.dll msvcrt.dll " ] || fail "examples/msvc/$dll imports from: $imports"
done

# And a page that names what only the repository has fails, each name said.
printf '%s\n' '# Planted' '' '    make qdsim' '' 'See `tests/e2e/*.qds`, [keys](../tests/e2e/keys.sh) and [it](README.md#setting-up).' \
  >planted.md
if node "$(dirname "$0")/pages.js" "$QD_FOLLOW_SDK" "$version" planted.md >"$HOME/planted.out"; then
  fail "a page with repository commands passed: $(cat "$HOME/planted.out")"
fi
for said in 'planted.md:3: make qdsim' 'planted.md:5: `tests/e2e/*.qds` is not in the SDK' \
  'planted.md:5: the link ../tests/e2e/keys.sh leads to nothing in the SDK' \
  'planted.md:5: the link README.md#setting-up names no heading of README.md'; do
  grep -qF -- "$said" "$HOME/planted.out" || fail "not said of the planted page: $said
$(cat "$HOME/planted.out")"
done
echo "followed the SDK's pages"
