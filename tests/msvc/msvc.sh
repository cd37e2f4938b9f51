#!/bin/sh
# msvc.sh EMULATOR QDSIM PROVIDER_DIR [QDSIM OPTIONS...]: msvc_provider.dll
# of PROVIDER_DIR imports from KERNEL32.dll only, exports its registration
# undecorated, passes `qdsim --check`, and msvc_provider.qds played against
# it gives msvc_provider.expected (rewritten with QD_UPDATE_TRANSCRIPTS=1).
emulator=$1 qdsim=$2 providers=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
failed=0

dlls=$(i686-w64-mingw32-objdump -p "$providers/msvc_provider.dll" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '\n' ' ')
if [ "$dlls" != "KERNEL32.dll " ]; then
  echo "msvc_provider.dll imports from: $dlls(expected KERNEL32.dll only)"
  failed=1
fi

out=$($emulator "$qdsim" -L "$providers" "$@" --check msvc_provider.dll MsvcProvider_Register)
status=$?
expected='loaded msvc_provider.dll
register QdOptions_Register "msvc-provider" -> 1
MsvcProvider_Register -> 1
check: no refusals, no warnings'
if [ $status -ne 0 ] || [ "$out" != "$expected" ]; then
  echo "qdsim --check msvc_provider.dll MsvcProvider_Register: status $status (expected 0), output:"
  echo "$out"
  failed=1
fi

sh "$here/../e2e/run.sh" "$emulator" "$qdsim" "$here/msvc_provider.qds" -L "$providers" "$@" || failed=1
exit $failed
