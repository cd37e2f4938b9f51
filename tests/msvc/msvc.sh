#!/bin/sh
# msvc.sh EMULATOR QDSIM PROVIDER_DIR [QDSIM OPTIONS...]: the providers of
# PROVIDER_DIR built for the MSVC ABI import only what they should, export
# their registration undecorated and pass `qdsim --check`; each script here
# played against them gives its .expected transcript (rewritten with
# QD_UPDATE_TRANSCRIPTS=1), and the layer's provider leaves its values in
# its ini file.
emulator=$1 qdsim=$2 providers=$3
shift 3
options="$*" # for qdsim (no blanks in them)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
game=$work/game
failed=0

# provider DLL, its registration, the DLLs it may import from.
check() {
  dlls=$(i686-w64-mingw32-objdump -p "$providers/$1" | sed -n 's/^[[:space:]]*DLL Name: //p' | LC_ALL=C sort | tr '\n' ' ')
  if [ "$dlls" != "$3" ]; then
    echo "$1 imports from: $dlls(expected $3)"
    failed=1
  fi
  out=$($emulator "$qdsim" --game-dir "$game" -L "$providers" $options --check "$1" "$2")
  status=$?
  if [ $status -ne 0 ] || [ "$(printf '%s\n' "$out" | tail -1)" != "check: no refusals, no warnings" ]; then
    echo "qdsim --check $1 $2: status $status (expected 0), output:"
    echo "$out"
    failed=1
  fi
}
play() {
  sh "$here/../e2e/run.sh" "$emulator" "$qdsim" "$here/$1" --game-dir "$game" -L "$providers" $options || failed=1
}

check msvc_provider.dll MsvcProvider_Register "KERNEL32.dll "
play msvc_provider.qds
check layer_provider.dll MsvcLayer_Register "KERNEL32.dll msvcrt.dll "
play layer_provider.qds
expected=$(printf '%s\r\n' '[Sky]' 'weather=2' 'wind=15' 'station=South')
if [ "$(cat "$game/msvc_layer.ini")" != "$expected" ]; then
  echo "msvc_layer.ini after layer_provider.qds:"
  od -c "$game/msvc_layer.ini"
  failed=1
fi
play layer_provider_again.qds
check msvc_seh.dll SehGuarded_Register "KERNEL32.dll msvcrt.dll "
play msvc_thrown.qds
exit $failed
