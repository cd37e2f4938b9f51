#!/bin/sh
# odd_input.sh EMULATOR QDSIM PROVIDERS: input qdsim cannot use is named and
# refused, never a crash of qdsim itself and never a false "clean": script
# lines holding control characters, a folder or a named pipe where a script
# or a DLL should be, and a DLL importing a function that Windows lacks
# (refused at load, as Windows refuses it) beside one that Windows has and
# qdsim does not provide (loaded, with a stub that reports its call).
emulator=$1 qdsim=$2 providers=$3
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
failed=0

. "$(dirname "$0")/expect.sh"

# Script lines: each control character stops the script at its line.
for c in '\013' '\014' '\000' '\033' '\177' 'state\015apply'; do
  printf "state\n$c\nstate\n" >"$dir/control.qds"
  expect "script line '$c'" 2 "$dir/control.qds:2: control character 0x" --no-module "$dir/control.qds"
done
# A line of a Windows text file ends in CR LF; a tab parts words as a blank
# does; high bytes are text.
printf 'state\r\nfade\t 20\r\n# caf\351 \342\202\254\n' >"$dir/text.qds"
expect "CR LF, tabs, high bytes" 0 "" --no-module "$dir/text.qds"

mkdir "$dir/folder.qds" "$dir/folder.dll"
mkfifo "$dir/pipe.dll"
expect "script a folder" 2 "qdsim: cannot read $dir/folder.qds: a folder, not a script" "$dir/folder.qds"
printf 'load %s\n' "$dir/folder.dll" >"$dir/load_folder.qds"
expect "load a folder" 1 "$dir/load_folder.qds:1: $dir/folder.dll: a folder, not a DLL" "$dir/load_folder.qds"
printf 'load %s\n' "$dir/pipe.dll" >"$dir/load_pipe.qds"
expect "load a named pipe" 1 "$dir/load_pipe.qds:1: $dir/pipe.dll: not a plain file, not a DLL" "$dir/load_pipe.qds"

# The same DLL with one import renamed in place (the name's bytes padded
# with NULs): one no Windows DLL exports, and one Windows has but qdsim does
# not stand in for.
perl -0777 -pe 's/TlsGetValue\0/ZXeep\0\0\0\0\0\0\0/' "$providers/many_provider.dll" >"$dir/lacks.dll"
perl -0777 -pe 's/TlsGetValue\0/Beep\0\0\0\0\0\0\0\0/' "$providers/many_provider.dll" >"$dir/has.dll"
if cmp -s "$dir/lacks.dll" "$providers/many_provider.dll"; then
  echo "many_provider.dll no longer imports TlsGetValue: rename another import"
  failed=1
fi
expect "import Windows lacks" 1 \
  "qdsim --check, loading $dir/lacks.dll: C:\\Game\\lacks.dll: the procedure entry point ZXeep could not be located in the dynamic link library KERNEL32.dll: Windows does not load this DLL (check the name's spelling where you declare or load it, or leave out a function newer Windows versions added)" \
  --game-dir "$dir/game" --check "$dir/lacks.dll" ManyProvider_Register
# Loaded as the original is, with the same findings, unless Beep is called.
timeout 60 $emulator "$qdsim" --game-dir "$dir/game" --check "$providers/many_provider.dll" ManyProvider_Register \
  >"$dir/original" 2>&1
original=$?
timeout 60 $emulator "$qdsim" --game-dir "$dir/game" --check "$dir/has.dll" ManyProvider_Register >"$dir/out" 2>"$dir/err"
got=$?
if [ $got -ne $original ] && ! { [ $got -eq 6 ] && grep -qF "has.dll called KERNEL32.dll!Beep, which qdsim does not provide" "$dir/err"; }; then
  echo "import Windows has: expected status $original as the original DLL, or Beep reported when called; got status $got:"
  cat "$dir/err"
  failed=1
fi
exit $failed
