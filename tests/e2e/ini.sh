#!/bin/sh
# ini.sh EMULATOR QDSIM PROVIDER_DIR [QDSIM OPTIONS...]: the C++ ini provider
# of PROVIDER_DIR across two runs of qdsim on one game directory.  The first
# run's saves must reach the ini file (and the log file, written through the
# C++ streams in text mode), and the second run must read them back; each
# transcript must equal its .expected file (rewritten with
# QD_UPDATE_TRANSCRIPTS=1, as run.sh does).  Everything the provider imports
# must be among what qdsim provides.
emulator=$1 qdsim=$2 providers=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
game=$work/game # made by qdsim when the provider first writes
failed=0

i686-w64-mingw32-objdump -p "$providers/ini_provider.dll" | awk '
    /DLL Name:/ { dll = $3; next }
    dll != "" && NF == 0 { dll = "" }
    dll != "" && $1 ~ /^[0-9a-f]+$/ && NF == 3 { print dll "!" $3 }' >"$work/imports"
$emulator "$qdsim" --list-imports >"$work/provided" || failed=1
if [ ! -s "$work/imports" ] || [ ! -s "$work/provided" ]; then
  echo "no imports read from ini_provider.dll, or none listed by qdsim --list-imports"
  failed=1
elif grep -vxF -f "$work/provided" "$work/imports" >"$work/missing"; then
  echo "ini_provider.dll imports what qdsim does not provide:"
  cat "$work/missing"
  failed=1
fi

sh "$here/run.sh" "$emulator" "$qdsim" "$here/ini/first.qds" --game-dir "$game" -L "$providers" "$@" || failed=1
expected=$(printf '[General]\r\nName=Wren\r\nMode=1\r\n')
if [ "$(cat "$game/ini_provider.ini")" != "$expected" ]; then
  echo "ini_provider.ini after the first run:"
  od -c "$game/ini_provider.ini"
  failed=1
fi
if [ "$(cat "$game/ini_provider.log")" != "$(printf 'save Name Wren\r\nsave Mode 1\r\n')" ]; then
  echo "ini_provider.log after the first run:"
  od -c "$game/ini_provider.log"
  failed=1
fi
sh "$here/run.sh" "$emulator" "$qdsim" "$here/ini/second.qds" --game-dir "$game" -L "$providers" "$@" || failed=1

# With --write-dir the game directory is read as it is and never written:
# the first run again reads the saved values through it (its transcript is
# not the first one's, so only the files are compared), and its saves land
# in the write folder alone.
before=$(cd "$game" && cat ini_provider.ini ini_provider.log | od -c)
$emulator "$qdsim" --game-dir "$game" --write-dir "$work/writes" -L "$providers" "$@" "$here/ini/first.qds" \
  >"$work/layered.out" 2>&1 || { echo "first.qds over --write-dir:"; cat "$work/layered.out"; failed=1; }
if [ "$(cd "$game" && cat ini_provider.ini ini_provider.log | od -c)" != "$before" ]; then
  echo "--write-dir: the game directory changed"
  failed=1
fi
if [ "$(cat "$work/writes/ini_provider.ini")" != "$expected" ] ||
   [ "$(cat "$work/writes/ini_provider.log")" != "$(printf 'save Name Wren\r\nsave Mode 1\r\nsave Name Wren\r\nsave Mode 1\r\n')" ]; then
  echo "--write-dir: the saves of the run over the game directory:"
  od -c "$work/writes/ini_provider.ini" "$work/writes/ini_provider.log"
  failed=1
fi
exit $failed
