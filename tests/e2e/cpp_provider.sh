#!/bin/sh
# cpp_provider.sh EMULATOR QDSIM PROVIDER_DIR [QDSIM OPTIONS...]: the C++
# example provider of PROVIDER_DIR, built as shipped, keeps its settings in
# its ini file.  A first run saves, and the file must then hold exactly those
# values; `qdsim --check` must find nothing wrong with it; a second run on the
# same game directory must show them read back; a run where the file cannot
# be written must show the save as failed.  Each transcript must equal its
# .expected file (rewritten with QD_UPDATE_TRANSCRIPTS=1, as run.sh does).
emulator=$1 qdsim=$2 providers=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
failed=0

# The game's folder holds no C++ runtime: the runtime is linked in.
dlls=$(i686-w64-mingw32-objdump -p "$providers/cpp_provider.dll" | sed -n 's/^[[:space:]]*DLL Name: //p' | LC_ALL=C sort | tr '\n' ' ')
if [ "$dlls" != "KERNEL32.dll msvcrt.dll " ]; then
  echo "cpp_provider.dll imports from: $dlls(expected KERNEL32.dll msvcrt.dll only)"
  failed=1
fi

game=$work/game # made by qdsim when the provider first writes
sh "$here/run.sh" "$emulator" "$qdsim" "$here/cpp_provider/first.qds" --game-dir "$game" -L "$providers" "$@" || failed=1
# Windows' ini layout, CR LF, a new section right after the last line; the text in quotes so that reading keeps its
# own; the slider as the "%.12g" text the menu handed to set.
# Keys of their own where the fields have them.
expected=$(printf '%s\r\n' '[Display]' 'colour_scheme=2' 'Player title=""Salt""' \
  '[Tuning]' 'Menu speed=1.3' '[Storage]' 'autosave_minutes=25' '[Quick slots]' 'Slot 7=4')
if [ "$(cat "$game/cpp_provider.ini")" != "$expected" ]; then
  echo "cpp_provider.ini after the first run:"
  od -c "$game/cpp_provider.ini"
  failed=1
fi

# The one command a provider author puts into the build, on the saved file.
$emulator "$qdsim" --game-dir "$game" -L "$providers" "$@" --check cpp_provider.dll CppProvider_Register >"$work/check"
status=$?
expected='loaded cpp_provider.dll
register QdOptions_RegisterGroupEx "cpp-example" -> 1
CppProvider_Register -> 1
covered: 1 DLL, 4 pages, 16 fields; every value stored again; 16 new values stored, 16 read back as stored, 16 of those again after a restart
check: no refusals, no warnings'
if [ $status -ne 0 ] || [ "$(cat "$work/check")" != "$expected" ]; then
  echo "qdsim --check cpp_provider.dll CppProvider_Register: status $status (expected 0), output:"
  cat "$work/check"
  failed=1
fi

sh "$here/run.sh" "$emulator" "$qdsim" "$here/cpp_provider/second.qds" --game-dir "$game" -L "$providers" "$@" || failed=1

# A folder where the ini file should be: every write to it fails.
mkdir -p "$work/unwritable/cpp_provider.ini" || exit 1
sh "$here/run.sh" "$emulator" "$qdsim" "$here/cpp_provider/unwritable.qds" --game-dir "$work/unwritable" -L "$providers" "$@" || failed=1
exit $failed
