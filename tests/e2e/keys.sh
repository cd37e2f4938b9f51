#!/bin/sh
# keys.sh EMULATOR QDSIM PROVIDER_DIR [QDSIM OPTIONS...]: keys_provider of
# PROVIDER_DIR saves in a first run of qdsim, and keys_renamed, the same patch
# with renamed labels, reads the values back in a second run on the same game
# directory.  keys.ini must hold the values under their keys and what the
# change callbacks were told; each transcript must equal its .expected file
# (rewritten with QD_UPDATE_TRANSCRIPTS=1, as run.sh does).
emulator=$1 qdsim=$2 providers=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
game=$work/game
failed=0

check_ini() {
  if [ "$(cat "$game/keys.ini")" != "$1" ]; then
    echo "keys.ini after the $2 run:"
    od -c "$game/keys.ini"
    failed=1
  fi
}

sh "$here/run.sh" "$emulator" "$qdsim" "$here/keys/first.qds" --game-dir "$game" -L "$providers" "$@" || failed=1
# Four saves: four page callbacks; the volume's own callback ran for both of
# its saves and the quality's for its one; opacity has no callback of its own.
expected=$(printf '%s\r\n' '[Sound]' 'quality=2' 'volume=40' 'Opacity=0.7' \
  '[Applied]' 'quality=high' 'saves=4, the last Opacity=0.7' 'volume=40')
check_ini "$expected" first
sh "$here/run.sh" "$emulator" "$qdsim" "$here/keys/second.qds" --game-dir "$game" -L "$providers" "$@" || failed=1
check_ini "$expected" second
exit $failed
