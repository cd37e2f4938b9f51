#!/bin/sh
# check.sh EMULATOR QDSIM DIR...: `qdsim --check` on a provider without
# faults (exit status 0), on one with refusals, warnings and a missing
# export, and on one that looks for its ini file in the wrong folder (exit
# status 5); each output must equal check/NAME.expected.
# QD_UPDATE_TRANSCRIPTS=1 rewrites the .expected files instead.
emulator=$1 qdsim=$2
shift 2
libs=
for dir in "$@"; do libs="$libs -L $dir"; done
here=$(dirname "$0")
out=$(mktemp) || exit 1
trap 'rm -f "$out"' EXIT
failed=0

# expect NAME STATUS DLL EXPORT...
expect() {
  name=$1 status=$2
  shift 2
  $emulator "$qdsim" $libs --check "$@" >"$out"
  got=$?
  expected=$here/check/$name.expected
  if [ "${QD_UPDATE_TRANSCRIPTS:-}" = 1 ]; then
    cmp -s "$expected" "$out" || { cat "$out" >"$expected" && echo "rewrote $expected"; }
  elif ! diff -u "$expected" "$out"; then
    echo "$name: output differs from $expected (- expected, + got)"
    failed=1
  fi
  if [ $got -ne "$status" ]; then
    echo "$name: exit status $got, expected $status"
    failed=1
  fi
}

expect good 0 example_provider.dll ExampleProvider_Register
# The C++ example keeps every value in its ini file: all come back after the restart.
expect cpp 0 cpp_provider.dll CppProvider_Register
expect bad 5 warn_provider.dll Warn_Register Warn_RegisterBroken Warn_Missing
# A settings file looked for outside the game's directory is shown too.
expect slips 5 ini_provider.dll IniProvider_Slips
exit $failed
