#!/bin/sh
# errors.sh EMULATOR QDSIM PROVIDERS: how qdsim reports a bad script line
# (status 2, "SCRIPT:LINE: message" on stderr, the transcript up to that line
# on stdout), bad options (status 2, the usage after the message; --help 0),
# a DLL it cannot load or that is not the module (status 1 with the reason),
# a provider that crashes, raises an exception nothing catches or whose C++
# runtime aborts (status 3, naming what qdsim called in it),
# pictures it cannot write (status 4) and a patch's call of a function qdsim
# does not provide (status 6).  PROVIDERS is the folder of the tests' provider
# DLLs.
emulator=$1 qdsim=$2 providers=$3
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
failed=0

. "$(dirname "$0")/expect.sh"

printf 'state\njump 3\nstate\n' >"$dir/bad.qds"
expect "unknown command" 2 "$dir/bad.qds:2: unknown command: jump" "$dir/bad.qds"
if [ "$(grep -c '^>' "$dir/out")" -ne 2 ]; then
  echo "unknown command: the transcript should end with the bad line"
  cat "$dir/out"
  failed=1
fi
# stdout-has NAME TEXT: the transcript of the last run has a line with TEXT.
stdout_has() {
  if ! grep -qF -- "$2" "$dir/out"; then
    echo "$1: expected \"$2\" in the transcript:"
    cat "$dir/out"
    failed=1
  fi
}

printf '# keys\nkey Sideways\nkey 99999999999\n' >"$dir/key.qds"
expect "bad key" 2 "$dir/key.qds:3: not a number: 99999999999" "$dir/key.qds"
stdout_has "unknown key" "warning: unknown key Sideways, not pressed: the keys are Enter, Escape, Left, Right, Up, Down or a number"
# Numbers are decimal, leading zeros and all, or hexadecimal after 0x.
printf 'mouse 010 08\nstate\nmouse 0x1F -0x2\nstate\nmouse 0x 1\n' >"$dir/numbers.qds"
expect "numbers" 2 "$dir/numbers.qds:5: not a number: 0x" "$dir/numbers.qds"
stdout_has "leading zeros" "mouse 10 8 buttons 0"
stdout_has "hexadecimal" "mouse 31 -2 buttons 0"
# A row the open list does not have: the root list of no entries is "Close" alone.
printf 'apply\noptions\nkey Enter\nselect 0\nselect 1\nselect -1\nnumber 1x\n' >"$dir/select.qds"
expect "select outside the list" 2 "$dir/select.qds:7: unknown command: number" "$dir/select.qds"
stdout_has "select past the list" "warning: select 1: the open list has rows 0 to 0; Enter chooses nothing"
stdout_has "select before the list" "warning: select -1: the open list has rows 0 to 0; Enter chooses nothing"
if [ "$(grep -c warning: "$dir/out")" -ne 2 ]; then
  echo "select: a row of the list is no warning"
  cat "$dir/out"
  failed=1
fi
printf 'load warn_provider.dll\ncall warn_provider.dll Warn_Mangled\n' >"$dir/mangled.qds"
expect "C++ name" 2 "$dir/mangled.qds:2: warn_provider.dll has no export Warn_Mangled" -L "$providers" "$dir/mangled.qds"
stdout_has "C++ name" 'warning: warn_provider.dll exports _Z12Warn_Mangledv, the C++ name of Warn_Mangled: declare it extern "C"'
printf 'module\n' >"$dir/module.qds"
expect "module twice" 2 "$dir/module.qds:1: tarvel_options.vrx is loaded already" "$dir/module.qds"
expect "module missing later" 1 "$dir/module.qds:1: $dir/none.vrx: No such file or directory" --no-module --vrx "$dir/none.vrx" "$dir/module.qds"
expect "check without exports" 2 "qdsim: --check needs PATCH.dll and at least one EXPORT" --check warn_provider.dll
# The ':' of a path with a '/' or '\' after it names no exports.
expect "check of a path with a colon" 2 "qdsim: --check needs PATCH.dll and at least one EXPORT" --check saves:old/warn_provider.dll
expect "check of a drive's path" 2 "qdsim: --check needs PATCH.dll and at least one EXPORT" --check 'C:\Game\warn_provider.dll'
expect "check without the module" 2 "qdsim: --check does not go with --no-module" --no-module --check warn_provider.dll W
expect "check with both forms mixed" 2 "qdsim: --check warn_provider.dll:W: give every DLL as PATCH.dll:EXPORT[,EXPORT...] once one is" --check warn_provider.dll:W other.dll
expect "no script" 2 "qdsim: no SCRIPT: give a script file, or - for standard input" --no-module
expect "option after the script" 2 "qdsim: one SCRIPT only, and options before it: --cost" "$dir/module.qds" --cost
expect "check of a missing DLL" 1 "qdsim --check, loading nothing.dll: nothing.dll: No such file or directory" --check nothing.dll Register
printf 'frame 1 2\n' >"$dir/args.qds"
expect "extra argument" 2 "$dir/args.qds:1: usage: frame [N]" "$dir/args.qds"
printf 'fade 0\nfade 255\nfade 256\n' >"$dir/fade.qds"
expect "fade above 255" 2 "$dir/fade.qds:3: fade: ALPHA is 0 to 255, not 256" "$dir/fade.qds"
printf 'fade -1\n' >"$dir/fade.qds"
expect "fade below 0" 2 "$dir/fade.qds:1: fade: ALPHA is 0 to 255, not -1" "$dir/fade.qds"

# Options: --help is an answer, not an error; a wrong option is named before the usage.
$emulator "$qdsim" --help >"$dir/out" 2>"$dir/err"
got=$?
if [ $got -ne 0 ] || [ -s "$dir/err" ] || ! grep -q '^usage: qdsim' "$dir/out"; then
  echo "help: expected the usage on stdout, nothing on stderr and status 0; got status $got:"
  cat "$dir/out" "$dir/err"
  failed=1
fi
expect "unknown option" 2 "qdsim: unknown option --foo" --foo "$dir/args.qds"
if [ "$(sed -n 2p "$dir/err" | cut -c1-12)" != "usage: qdsim" ]; then
  echo "unknown option: the usage should follow the message"
  cat "$dir/err"
  failed=1
fi
expect "option without its value" 2 "qdsim: --vrx needs a value" --vrx
printf 'call nothing.dll Register\n' >"$dir/call.qds"
expect "call before load" 2 "$dir/call.qds:1: no provider nothing.dll loaded" "$dir/call.qds"
printf 'load nothing.dll\n' >"$dir/load.qds"
expect "missing provider" 1 "$dir/load.qds:1: nothing.dll: No such file or directory" "$dir/load.qds"
# A DLL Windows would refuse for its runtime imports ends the script where it
# is loaded, as one that is missing does, and nothing after that line runs.
printf 'load runtime_provider.dll\ncall runtime_provider.dll Runtime_Register\n' >"$dir/runtime.qds"
expect "provider needing runtime DLLs" 1 \
  "$dir/runtime.qds:1: runtime_provider.dll imports libgcc_s_dw2-1.dll, a runtime DLL of its compiler" \
  -L "$providers" "$dir/runtime.qds"
if [ "$(tail -n 1 "$dir/out")" != "> load runtime_provider.dll" ]; then
  echo "provider needing runtime DLLs: the transcript should end with the load"
  cat "$dir/out"
  failed=1
fi
expect "missing module" 1 "qdsim: $dir/none.vrx: No such file or directory" --vrx "$dir/none.vrx" "$dir/load.qds"
expect "another DLL as the module" 1 "qdsim: $providers/many_provider.dll is not tarvel_options.vrx: it lacks the module's exports Qd_Apply, QdOptions_Register, QdOptions_RegisterGroup, QdOptions_RegisterGroupEx" \
  --vrx "$providers/many_provider.dll" "$dir/load.qds"
printf 'load many_provider.dll\ncall many_provider.dll ManyProvider_Crash\nstate\n' >"$dir/crash.qds"
expect "crashing provider" 3 "$dir/crash.qds:2: crashed with signal 11 in many_provider.dll!ManyProvider_Crash" \
  -L "$providers" "$dir/crash.qds"
if [ "$(tail -n 1 "$dir/out")" != "> call many_provider.dll ManyProvider_Crash" ]; then
  echo "crashing provider: the transcript should end with the line that crashed"
  cat "$dir/out"
  failed=1
fi
# choose names the rows of the open list when none has the label.
printf 'load example_provider.dll\ncall example_provider.dll ExampleProvider_Register\napply\noptions\nkey Enter\nchoose "Example"\n' >"$dir/choose.qds"
expect "choose a missing label" 2 \
  "$dir/choose.qds:6: choose \"Example\": no row of the open list has that label; its rows are \"Example provider\", \"Close\"" \
  -L "$providers/../../examples" "$dir/choose.qds"

# A crash in a callback or an entry point names the DLL and what qdsim called.
opened='load crash_provider.dll\ncall crash_provider.dll CrashProvider_Register\napply\noptions\nkey Enter\nselect 0\nkey Enter\n'
printf "${opened}frame\n" >"$dir/crash_get.qds"
expect "crash in get" 3 "$dir/crash_get.qds:8: crashed with signal 11 in crash_provider.dll's get (page \"crashing\", field 1 \"Faulty\")" \
  -L "$providers" "$dir/crash_get.qds"
printf "${opened}select 0\nkey Enter\nselect 1\nkey Enter\n" >"$dir/crash_set.qds"
expect "crash in set" 3 "$dir/crash_set.qds:11: crashed with signal 11 in crash_provider.dll's set (page \"crashing\", field 0 \"Sound\")" \
  -L "$providers" "$dir/crash_set.qds"
printf 'load seh_fixture.dll\ncall seh_fixture.dll SehUncaught\n' >"$dir/uncaught.qds"
expect "uncaught exception" 3 "$dir/uncaught.qds:2: raised exception 0xe0005678 in seh_fixture.dll!SehUncaught" \
  -L "$providers" "$dir/uncaught.qds"
printf 'load crash_dllmain.dll\n' >"$dir/crash_dllmain.qds"
expect "crash in DllMain" 3 "$dir/crash_dllmain.qds:1: crashed with signal 11 in crash_dllmain.dll's DllMain" \
  -L "$providers" "$dir/crash_dllmain.qds"
expect "crash under --check" 3 \
  "qdsim --check, opening page \"crashing\": crashed with signal 11 in crash_provider.dll's get (page \"crashing\", field 1 \"Faulty\")" \
  -L "$providers" --check crash_provider.dll CrashProvider_Register
# The step named is the one that ran: the second page of a group, opened.
expect "crash in a group's second page" 3 \
  "qdsim --check, opening group \"camera\", page \"tuning\": crashed with signal 11 in crash_group.dll's get (group \"camera\", page \"tuning\", field 1 \"Faulty\")" \
  -L "$providers" --check crash_group.dll CrashProvider_Register
# A C++ exception that leaves a callback of a mingw build ends the game
# through its runtime's abort: named with the callback and the fix.
escaping="escaping_provider.dll called abort() in escaping_provider.dll's get (page \"escaping\", field 0 \"Mode\")"
printf 'load escaping_provider.dll\ncall escaping_provider.dll EscapingProvider_Register\napply\noptions\nkey Enter\nframe\n' \
  >"$dir/escaping.qds"
expect "C++ exception leaving a get" 3 "$dir/escaping.qds:6: $escaping" -L "$providers" "$dir/escaping.qds"
expect "C++ exception leaving a get, the fix" 3 "catch it inside the callback" -L "$providers" "$dir/escaping.qds"
expect "C++ exception leaving a get under --check" 3 "qdsim --check, opening the menu: $escaping" \
  -L "$providers" --check escaping_provider.dll EscapingProvider_Register

# Pictures: where they cannot go (status 4, before the script runs), a font
# size out of range, and a storyboard that ends with the bad line's message.
expect "svg onto a file" 4 "qdsim: $dir/load.qds is not a directory" --svg "$dir/load.qds" "$dir/args.qds"
expect "html in a missing directory" 4 "qdsim: cannot write $dir/none/story.html" --html "$dir/none/story.html" "$dir/args.qds"
expect "font size" 2 "qdsim: --font-size takes pixels from 4 to 64, not 0" --font-size 0 "$dir/args.qds"
expect "storyboard of a bad script" 2 "$dir/bad.qds:2: unknown command: jump" --html "$dir/story.html" "$dir/bad.qds"
if ! grep -qF "<p class=\"error\">$dir/bad.qds:2: unknown command: jump</p>" "$dir/story.html"; then
  echo "storyboard of a bad script: the page should end with the message"
  failed=1
fi
# `picture FILE` writes the frame drawn last as --svg wrote it; before any
# frame it is a bad line, and a file it cannot write ends qdsim with 4.
printf 'apply\noptions\nkey Enter\npicture %s\n' "$dir/early.svg" >"$dir/early.qds"
expect "picture before a frame" 2 "$dir/early.qds:4: picture: no frame drawn yet" "$dir/early.qds"
printf 'apply\noptions\nkey Enter\nframe\nmouse 320 300\nframe\npicture %s\npicture %s\n' "$dir/shot.svg" \
  "$dir/none/shot.svg" >"$dir/shot.qds"
expect "picture into a missing folder" 4 "$dir/shot.qds:8: cannot write $dir/none/shot.svg" --svg "$dir/frames" "$dir/shot.qds"
if ! cmp -s "$dir/shot.svg" "$dir/frames/frame-0002.svg"; then
  echo "picture: not the last frame as --svg wrote it"
  failed=1
fi

printf 'load many_provider.dll\ncall many_provider.dll ManyProvider_StartWorker\nstate\n' >"$dir/worker.qds"
expect "unprovided call" 6 \
  "$dir/worker.qds:2: many_provider.dll called KERNEL32.dll!CreateThread, which qdsim does not provide" \
  -L "$providers" --game-dir "$dir/game" "$dir/worker.qds"
exit $failed
