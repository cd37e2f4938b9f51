#!/bin/bash
# What make check-wine decides, tried without the virtual machine: a fake
# winrun.sh answers with Wine's logs as given, and check.sh must pass when
# they differ from the stand-ins exactly as tests/wine/differences.txt says,
# and fail, naming the check, for a difference not listed, a listed one that
# no longer differs, a self-checking export that answers otherwise, and a
# failed guard_game.
#
#   tests/wine/check_test.sh MODULE_TREE LINUX_TREE
set -u -o pipefail
here=$(cd "$(dirname "$0")" && pwd)
module=$1 linux=$2
t=$(mktemp -d "${TMPDIR:-/tmp}/check-wine-test.XXXXXX")
trap 'rm -rf "$t"' EXIT
mkdir -p "$t/home/img" "$t/logs"
: >"$t/home/img/root.img"

# The fake: `winrun.sh --sh DIR CMD` copies the logs into DIR.
cat >"$t/winrun.sh" <<'FAKE'
#!/bin/bash
cp "$FAKE_LOGS"/* "$2/"
FAKE
chmod +x "$t/winrun.sh"

# Wine's logs as a real run writes them, CR LF and all: every listed check
# failed, the exports answering what their transcripts say, the guard clean.
write_logs() {
  grep -v '^#' "$here/differences.txt" | grep -v '^$' | cut -f2- |
    sed 's/^\([^ ]*\) \(.*\)$/\1 check failed: \2 (got 1, want 2)/' | sed 's/$/\r/' >"$t/logs/fixtures.log"
  echo 1 >"$t/logs/fixtures.rc"
  local msvc=
  [ -f "$linux/tests/msvc/providers/msvc_seh.dll" ] && msvc=$here/../msvc/msvc_seh.expected
  for transcript in "$here/../e2e/seh.expected" $msvc; do
    awk '/^> call /{dll=$3; name=$4; next} dll && $1==name && $2=="->" {print dll" "name" -> "$3"\r"; dll=""}' "$transcript"
  done >"$t/logs/calls.log"
  printf 'guard_game: 0 checks failed\r\n' >"$t/logs/guard.log"
  echo 0 >"$t/logs/guard.rc"
}

run() {  # run WANT_STATUS WANT_TEXT: check.sh's status and a line of its output
  FAKE_LOGS=$t/logs WINRUN=$t/winrun.sh WINRUN_HOME=$t/home "$here/check.sh" "$module" "$linux" >"$t/out" 2>&1
  local rc=$?
  if [ $rc != "$1" ] || ! grep -qF -- "$2" "$t/out"; then
    echo "check-wine test \"$3\": wanted status $1 and \"$2\", got status $rc:"; cat "$t/out"; exit 1
  fi
}

export TMPDIR=$t

write_logs
run 0 "all listed: yes" "the listed differences"

write_logs
echo 'files.c:1: check failed: CreateFileA(x) (got 1, want 2)' >>"$t/logs/fixtures.log"
run 1 "  files.c:1: CreateFileA(x)" "a difference not listed"

write_logs
sed -i 1d "$t/logs/fixtures.log"
run 1 "now agree; remove the line" "a listed difference gone"

write_logs
sed -i '1s/-> 0/-> 42/' "$t/logs/calls.log"
run 1 "> seh_fixture.dll SehFaultRecords -> 42" "an export answering otherwise"

write_logs
echo 1 >"$t/logs/guard.rc"
run 1 "guard_game (the module's guard under Windows' dispatch) ended with status 1" "a failed guard_game"
echo "check-wine's decisions: 5 cases as wanted"
