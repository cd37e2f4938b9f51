#!/bin/sh
# selftest.sh EMULATOR QDSIM PATCH.dll [QDSIM OPTIONS...]: a patch of the
# corpus checks itself inside qdsim: loaded and its Selftest called in a
# fresh game folder, it must answer 0 (every check held, as on Windows) and
# qdsim must end with status 0.  Otherwise the transcript says what failed.
emulator=$1 qdsim=$2 patch=$3
shift 3
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
name=$(basename "$patch")
printf 'load %s\ncall %s Selftest\n' "$name" "$name" >"$work/selftest.qds"
$emulator "$qdsim" --game-dir "$work/game" -L "$(dirname "$patch")" "$@" "$work/selftest.qds" >"$work/out" 2>&1
status=$?
if [ $status -ne 0 ] || ! grep -qx '  Selftest -> 0' "$work/out"; then
  echo "$name: status $status (expected 0 and Selftest -> 0):"
  cat "$work/out"
  exit 1
fi
