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

echo "check-wine: Windows' verdicts (Wine, in the virtual machine)"
# One job: the fixtures, then the module's guard.
mkdir "$work/win"
cp "$module/tests/standins/win32_run_fixture.exe" "$module"/tests/standins/fixture_*.dll \
  "$module/tests/wine/guard_game.exe" "$module/tests/wine/guard_provider.dll" "$vrx" "$work/win/" || exit 2
"$winrun" --sh "$work/win" "wine win32_run_fixture.exe $(echo $fixtures) >fixtures.log 2>&1; echo \$? >fixtures.rc
  wine guard_game.exe >guard.log 2>&1; echo \$? >guard.rc" >"$work/vm.log" 2>&1
rc=$(cat "$work/win/fixtures.rc" 2>/dev/null)
cp "$work/win/fixtures.log" "$work/wine.log" 2>/dev/null || : >"$work/wine.log"
grep -E '^fixture_.*: ' "$work/wine.log"
if [ "${rc:-9}" -gt 1 ]; then
  echo "check-wine: the Windows runner ended with status ${rc:-unknown}"; cat "$work/wine.log" "$work/vm.log"; status=1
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
