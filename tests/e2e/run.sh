#!/bin/sh
# run.sh EMULATOR QDSIM SCRIPT [QDSIM OPTIONS...]: plays SCRIPT through qdsim
# (under EMULATOR unless it is empty) and compares the transcript with the
# .expected file beside it; on a difference prints it and fails.  With
# QD_UPDATE_TRANSCRIPTS=1 (make update-transcripts) it writes the transcript
# to the .expected file instead, and fails only when qdsim does.  A script
# line "# qdsim options: ..." adds those options (e.g. --no-module); one
# "# qdsim exit status: N" is the status the script must end with (else 0).
emulator=$1 qdsim=$2 script=$3
shift 3
set -- "$@" $(sed -n 's/^# qdsim options: //p' "$script")
want=$(sed -n 's/^# qdsim exit status: //p' "$script")
want=${want:-0}
expected=${script%.qds}.expected
out=$(mktemp) || exit 1
trap 'rm -f "$out"' EXIT
$emulator "$qdsim" "$@" "$script" >"$out"
status=$?
if [ $status -ne "$want" ]; then
  echo "qdsim exited with status $status, not $want; transcript so far:"
  cat "$out"
  exit 1
fi
if [ "${QD_UPDATE_TRANSCRIPTS:-}" = 1 ]; then
  if ! cmp -s "$expected" "$out"; then
    cat "$out" >"$expected" || exit 1
    echo "rewrote $expected"
  fi
  exit 0
fi
if ! diff -u "$expected" "$out"; then
  echo "transcript differs from $expected (- expected, + got)"
  exit 1
fi
