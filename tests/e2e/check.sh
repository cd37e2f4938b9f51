#!/bin/sh
# check.sh EMULATOR QDSIM DIR...: `qdsim --check` on providers without
# faults (exit status 0), on one with refusals, warnings and a missing
# export, on one that looks for its ini file in the wrong folder, and on the
# C++ example reading values it cannot take from its ini file (exit status
# 5); each output must equal check/NAME.expected.
# QD_UPDATE_TRANSCRIPTS=1 rewrites the .expected files instead.
emulator=$1 qdsim=$2
shift 2
libs=
for dir in "$@"; do libs="$libs -L $dir"; done
here=$(dirname "$0")
out=$(mktemp) || exit 1
game=$(mktemp -d) || exit 1
trap 'rm -rf "$out" "$game"' EXIT
failed=0
options= # before --check

# expect NAME STATUS DLL EXPORT...
expect() {
  name=$1 status=$2
  shift 2
  $emulator "$qdsim" $libs $options --check "$@" >"$out"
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
# What the C++ layer leaves out of its ini file it says, and --check warns;
# the game's folder is as it was after the check.
printf '[Display]\nclock=7\n[Tuning]\nMenu speed=200\nzoom=abc\n' >"$game/cpp_provider.ini"
cp "$game/cpp_provider.ini" "$game/before"
options="--game-dir $game"
expect cpp_left_out 5 cpp_provider.dll CppProvider_Register
options=
cmp -s "$game/cpp_provider.ini" "$game/before" || {
  echo "cpp_left_out: the check changed the game's folder"
  failed=1
}
exit $failed
