# The end-to-end scripts' check of one qdsim run, sourced by them after they
# set emulator, qdsim, dir (a scratch folder) and failed=0.
#
# expect NAME STATUS STDERR-TEXT [QDSIM ARGS...]: qdsim, run with the args and
# no standard input, ends with STATUS and, unless STDERR-TEXT is empty, says
# it on stderr; else the run is named and failed=1.  Its output is left in
# $dir/out and $dir/err.  A run of more than 60 seconds counts as a hang.
expect() {
  name=$1 status=$2 text=$3
  shift 3
  timeout 60 $emulator "$qdsim" "$@" >"$dir/out" 2>"$dir/err" </dev/null
  got=$?
  if [ $got -ne "$status" ] || { [ -n "$text" ] && ! grep -qF -- "$text" "$dir/err"; }; then
    echo "$name: expected status $status and \"$text\"; got status $got:"
    cat "$dir/err"
    failed=1
  fi
}
