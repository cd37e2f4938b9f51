#!/bin/bash
# make check-wine: the same fixtures judged by Windows itself (Wine 8.0 in the
# virtual machine of tools/winrun.sh) and by qdsim's stand-ins (under qemu),
# and every check whose verdict differs held against the list of known
# differences, tests/wine/differences.txt, whose reasons tools/qdsim/README.md
# gives ("Under Wine").  Fails on a difference not listed, and on a listed
# one that no longer differs.
#
#   tests/wine/check.sh MODULE_TREE LINUX_TREE
#
# It also runs guard_game.exe, the module's guard under Windows' own
# exception dispatch (tests/wine/guard_game.cpp).
set -u -o pipefail
export LC_ALL=C
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
module=$(cd "$1" && pwd) linux=$(cd "$2" && pwd)
vrx=$(sed -n 's/^QD_VRX:[A-Z]*=//p' "$module/CMakeCache.txt")
winrun=${WINRUN:-$root/tools/winrun.sh}
list=$here/differences.txt
page=$root/tools/qdsim/README.md
work=$(mktemp -d "${TMPDIR:-/tmp}/check-wine.XXXXXX")
trap 'rm -rf "$work"' EXIT

image=${WINRUN_HOME:-${XDG_CACHE_HOME:-$HOME/.cache}/winrun}/img/root.img
if [ ! -f "$image" ]; then
  echo "check-wine: no virtual machine image yet; building it (about 8 minutes, as root)"
  "$winrun" --build || exit 2
fi

fixtures=$(cd "$module/tests/standins" && ls fixture_*.dll) || exit 2
# How the Linux tree runs i386 programs (qemu-i386, or nothing where they run natively).
emulator=$(sed -n 's/^QD_I386_EMULATOR:[A-Z]*=//p' "$linux/CMakeCache.txt")
status=0

# "file.c:LINE: check failed: WHAT (got ...)" -> "file.c:LINE: WHAT", one a line, sorted
# (Windows' lines end in CR LF).
failed_checks() {
  tr -d '\r' | sed -n 's/^\([A-Za-z0-9_.]*:[0-9]*\): check failed: \(.*\)$/\1: \2/p' | sed 's/ (got .*$//' | sort -u
}

echo "check-wine: the stand-ins' verdicts (qemu)"
: >"$work/qemu.txt"
for f in $fixtures; do
  $emulator "$linux/tests/standins/run_fixture" "$module/tests/standins/$f" >"$work/qemu.$f.log" 2>&1
  rc=$?
  tail -1 "$work/qemu.$f.log"
  [ $rc -le 1 ] || { echo "check-wine: run_fixture $f ended with status $rc"; status=1; }
  failed_checks <"$work/qemu.$f.log" >>"$work/qemu.txt"
done

# The DLLs whose exports check one thing each from inside (exception
# dispatch), with what qdsim answered in their end-to-end transcripts:
# "DLL EXPORT -> RESULT" lines.  msvc_seh.dll is built where clang is.
mkdir "$work/win"
: >"$work/calls.expected"
for pair in "$root/tests/e2e/seh.expected:$module/tests/e2e" "$root/tests/msvc/msvc_seh.expected:$linux/tests/msvc/providers"; do
  transcript=${pair%%:*} dir=${pair#*:}
  awk '/^> call /{dll=$3; name=$4; next} dll && $1==name && $2=="->" {print dll" "name" -> "$3; dll=""}' "$transcript" >"$work/one.txt"
  dll=$(awk '{print $1; exit}' "$work/one.txt")
  [ -n "$dll" ] && [ -f "$dir/$dll" ] || continue
  cp "$dir/$dll" "$work/win/" && cat "$work/one.txt" >>"$work/calls.expected"
done
calls=$(awk '{printf "%s!%s ", $1, $2}' "$work/calls.expected")

echo "check-wine: Windows' verdicts (Wine, in the virtual machine)"
# One job: the fixtures, the self-checking exports, then the module's guard.
cp "$module/tests/standins/win32_run_fixture.exe" "$module"/tests/standins/fixture_*.dll \
  "$module/tests/wine/guard_game.exe" "$module/tests/wine/guard_provider.dll" "$vrx" \
  "$module/examples/example_provider.dll" "$module/examples/cpp_provider.dll" "$work/win/" || exit 2
"$winrun" --sh "$work/win" "wine win32_run_fixture.exe $(echo $fixtures) >fixtures.log 2>&1; echo \$? >fixtures.rc
  wine win32_run_fixture.exe --call $calls >calls.log 2>&1
  wine guard_game.exe >guard.log 2>&1; echo \$? >guard.rc" >"$work/vm.log" 2>&1
rc=$(cat "$work/win/fixtures.rc" 2>/dev/null)
cp "$work/win/fixtures.log" "$work/wine.log" 2>/dev/null || : >"$work/wine.log"
grep -E '^fixture_.*: ' "$work/wine.log"
if [ "${rc:-9}" -gt 1 ]; then
  echo "check-wine: the Windows runner ended with status ${rc:-unknown}"; cat "$work/wine.log" "$work/vm.log"; status=1
fi
tr -d '\r' <"$work/win/calls.log" 2>/dev/null | sort >"$work/calls.wine"
sort "$work/calls.expected" -o "$work/calls.expected"
echo "check-wine: $(wc -l <"$work/calls.wine") self-checking exports called (seh_fixture.dll, msvc_seh.dll where built)"
if ! cmp -s "$work/calls.expected" "$work/calls.wine"; then
  status=1
  echo "check-wine: the self-checking exports answer otherwise under Wine than in their transcripts (< qdsim, > Wine):"
  diff "$work/calls.expected" "$work/calls.wine" | grep '^[<>]' | sed 's/^/  /'
fi
grc=$(cat "$work/win/guard.rc" 2>/dev/null)
cat "$work/win/guard.log" 2>/dev/null
if [ "${grc:-9}" != 0 ]; then
  echo "check-wine: guard_game (the module's guard under Windows' dispatch) ended with status ${grc:-unknown}"
  status=1
fi
failed_checks <"$work/wine.log" >"$work/wine.txt"

# The checks whose verdicts differ, as "file.c: WHAT".
sort -u "$work/qemu.txt" -o "$work/qemu.txt"
comm -3 "$work/qemu.txt" "$work/wine.txt" | sed 's/^\t//' | sort -u >"$work/differ.txt"
grep -v '^#' "$list" | grep -v '^$' | cut -f2- | sort -u >"$work/listed.txt"

unlisted=$(comm -23 "$work/differ.txt" "$work/listed.txt")
stale=$(comm -13 "$work/differ.txt" "$work/listed.txt")
if [ -n "$unlisted" ]; then
  status=1
  echo "check-wine: these checks judge Wine and the stand-ins differently and are not listed in tests/wine/differences.txt;"
  echo "mend the stand-in (harness/windows) or list the check with its reason (tools/qdsim/README.md, \"Under Wine\"):"
  echo "$unlisted" | sed 's/^/  /'
  echo "(Wine's words:)"
  tr -d '\r' <"$work/wine.log" | grep -f <(echo "$unlisted" | sed 's/^\([^ ]*\) .*/^\1 check failed: /') | sed 's/^/  /'
fi
if [ -n "$stale" ]; then
  status=1
  echo "check-wine: listed in tests/wine/differences.txt, but Wine and the stand-ins now agree; remove the line:"
  echo "$stale" | sed 's/^/  /'
fi
# Every reason the list names is one the page explains.
for reason in $(grep -v '^#' "$list" | grep -v '^$' | cut -f1 | sort -u); do
  grep -q "^- \*\*$reason\*\*" "$page" ||
    { echo "check-wine: reason \"$reason\" of tests/wine/differences.txt is not explained in $page"; status=1; }
done
echo "check-wine: $(wc -l <"$work/differ.txt") checks differ, all listed: $([ $status = 0 ] && echo yes || echo no)"
exit $status
