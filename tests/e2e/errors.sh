#!/bin/sh
# errors.sh EMULATOR QDSIM PROVIDER_DIR: how qdsim reports a bad script line
# (status 2, "SCRIPT:LINE: message" on stderr, the transcript up to that line
# on stdout), a DLL it cannot load (status 1 with the loader's message), and
# a patch's call of a function qdsim does not provide (status 4).
emulator=$1 qdsim=$2 providers=$3
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
failed=0

# expect NAME STATUS STDERR-TEXT [QDSIM ARGS...]
expect() {
  name=$1 status=$2 text=$3
  shift 3
  $emulator "$qdsim" "$@" >"$dir/out" 2>"$dir/err"
  got=$?
  if [ $got -ne "$status" ] || ! grep -qF -- "$text" "$dir/err"; then
    echo "$name: expected status $status and \"$text\"; got status $got:"
    cat "$dir/err"
    failed=1
  fi
}

printf 'state\njump 3\nstate\n' >"$dir/bad.qds"
expect "unknown command" 2 "$dir/bad.qds:2: unknown command: jump" "$dir/bad.qds"
if [ "$(grep -c '^>' "$dir/out")" -ne 2 ]; then
  echo "unknown command: the transcript should end with the bad line"
  cat "$dir/out"
  failed=1
fi
printf '# keys\nkey Sideways\n' >"$dir/key.qds"
expect "bad key" 2 "$dir/key.qds:2: not a number: Sideways" "$dir/key.qds"
printf 'frame 1 2\n' >"$dir/args.qds"
expect "extra argument" 2 "$dir/args.qds:1: usage: frame [N]" "$dir/args.qds"
printf 'call nothing.dll Register\n' >"$dir/call.qds"
expect "call before load" 2 "$dir/call.qds:1: no provider nothing.dll loaded" "$dir/call.qds"
printf 'load nothing.dll\n' >"$dir/load.qds"
expect "missing provider" 1 "$dir/load.qds:1: nothing.dll: No such file or directory" "$dir/load.qds"
expect "missing module" 1 "qdsim: $dir/none.vrx: No such file or directory" --vrx "$dir/none.vrx" "$dir/load.qds"
printf 'load many_provider.dll\ncall many_provider.dll ManyProvider_StartWorker\nstate\n' >"$dir/worker.qds"
expect "unprovided call" 4 \
  "$dir/worker.qds:2: many_provider.dll called KERNEL32.dll!CreateThread, which qdsim does not provide" \
  -L "$providers" --game-dir "$dir/game" "$dir/worker.qds"
exit $failed
