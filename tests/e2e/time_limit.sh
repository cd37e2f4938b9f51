#!/bin/sh
# time_limit.sh EMULATOR QDSIM PROVIDERS EXAMPLES: a call into a DLL that
# never returns ends qdsim with status 8, naming what was called (in a
# script and under --check), while calls that return are never cut short,
# however long the whole run takes.  PROVIDERS holds hang_provider.dll,
# EXAMPLES example_provider.dll.
emulator=$1 qdsim=$2 providers=$3 examples=$4
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
failed=0

. "$(dirname "$0")/expect.sh"

opened='load hang_provider.dll\ncall hang_provider.dll HangProvider_Register\napply\noptions\nkey Enter\nselect 0\nkey Enter\n'
printf "${opened}frame\n" >"$dir/get.qds"
printf "${opened}select 0\nkey Enter\nselect 1\nkey Enter\n" >"$dir/set.qds"
printf 'load hang_provider.dll\ncall hang_provider.dll HangProvider_Forever\n' >"$dir/export.qds"
printf 'load hang_provider.dll\ncall hang_provider.dll HangProvider_Chatter\n' >"$dir/chatter.qds"

expect "get" 8 "$dir/get.qds:8: no answer within 1 second in hang_provider.dll's get (page \"hanging\", field 1 \"Stuck\")" \
  --time-limit 1 -L "$providers" "$dir/get.qds"
expect "set" 8 "$dir/set.qds:11: no answer within 0.5 seconds in hang_provider.dll's set (page \"hanging\", field 0 \"Sound\")" \
  --time-limit 0.5 -L "$providers" "$dir/set.qds"
expect "export" 8 "$dir/export.qds:2: no answer within 1 second in hang_provider.dll!HangProvider_Forever" \
  --time-limit 1 -L "$providers" "$dir/export.qds"
# Stopped inside its own printing, qdsim still ends (and does not wait for
# the output it interrupted).
expect "a call printing in a loop" 8 "$dir/chatter.qds:2: no answer within 1 second in hang_provider.dll!HangProvider_Chatter" \
  --time-limit 1 -L "$providers" "$dir/chatter.qds"
expect "--check" 8 "no answer within 1 second in hang_provider.dll's get (page \"hanging\", field 1 \"Stuck\")" \
  --time-limit 1 -L "$providers" --check hang_provider.dll HangProvider_Register
expect "a limit that is not one" 2 "qdsim: --time-limit takes seconds from 0 (no limit) to 86400, not -1" \
  --time-limit -1 "$dir/get.qds"

# A long run takes far longer than the limit: only each call is timed, not
# the time between calls (two thousand frames of the root list, which call
# no provider), nor a run of calls (three gets in each of 300 frames).
printf 'load example_provider.dll\ncall example_provider.dll ExampleProvider_Register\napply\noptions\n' >"$dir/long.qds"
printf 'key Enter\nframe 1000\nframe 1000\nselect 0\nkey Enter\nselect 0\nkey Enter\nframe 300\n' >>"$dir/long.qds"
$emulator "$qdsim" --time-limit 0.3 -L "$examples" "$dir/long.qds" >"$dir/out" 2>"$dir/err"
got=$?
if [ $got -ne 0 ] || [ "$(grep -c '^    get example/display ' "$dir/out")" -ne 900 ]; then
  echo "a long run of quick calls: expected status 0 and 900 gets; got status $got:"
  cat "$dir/err"
  failed=1
fi

exit $failed
