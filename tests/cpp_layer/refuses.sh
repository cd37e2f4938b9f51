#!/bin/sh
# refuses.sh SOURCE CASE MESSAGE COMPILER ARGS...: compiling SOURCE with
# -DREFUSE_CASE must fail with MESSAGE, and the first place of SOURCE the
# compiler names (FILE:LINE:COLUMN) must be a line marked "refused here" (and,
# when the mark lists cases, "refused here: A B", listing CASE): the
# declaration that broke the rule, not the header nor the call that uses it.
source=$1 case=$2 message=$3
shift 3
set -- "$@" "-DREFUSE_$case"
out=$("$@" 2>&1)
if [ $? -eq 0 ]; then
  echo "compiled, expected: $message"
  exit 1
fi
if ! printf '%s\n' "$out" | grep -qF -- "$message"; then
  printf '%s\n' "$out" | head -40
  echo "the compiler's messages lack: $message"
  exit 1
fi
name=$(basename "$source")
line=$(printf '%s\n' "$out" | grep -o "$name:[0-9]*:[0-9]*:" | head -1 | cut -d: -f2)
mark=$(sed -n "${line:-0}p" "$source" | sed -n 's/.*refused here//p')
if [ -z "$line" ] || ! sed -n "${line}p" "$source" | grep -q 'refused here' ||
   { [ -n "$mark" ] && ! printf '%s \n' "$mark" | grep -q " $case "; }; then
  printf '%s\n' "$out" | head -40
  echo "first reported at line ${line:-none} of $name: $(sed -n "${line:-0}p" "$source")"
  echo "expected a line marked \"refused here\""
  exit 1
fi
