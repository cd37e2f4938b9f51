#!/bin/sh
# No link time in the shipped module nor in the example DLLs: two builds of
# the same sources must give the same bytes, so that a release can be
# rebuilt and compared with the published one.
set -eu
vrx=$1 module_dir=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

for dll in "$vrx" "$module_dir"/examples/*.dll; do
  pe=$(TZ=UTC i686-w64-mingw32-objdump -p "$dll")
  header=$(echo "$pe" | sed -n 's/^Time\/Date[[:space:]]*//p' | head -1)
  [ "$header" = "Thu Jan  1 00:00:00 1970" ] || fail "$dll: the file header holds the link time ($header)"
  exports=$(echo "$pe" | sed -n 's/^Time\/Date stamp[[:space:]]*//p')
  [ -z "$exports" ] || [ "$exports" = 0 ] || fail "$dll: the export directory holds a time stamp ($exports)"
done
echo "stamps ok"
