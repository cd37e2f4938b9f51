#!/bin/sh
# Instructions of one frame of the menu, for each view of bench_frame: the
# benchmark runs one frame a view under qemu-i386 with a trace of every
# instruction executed, cut at bench_begin and bench_end.  Everything between
# them counts: the module's code, the C library's formatting it calls, the
# providers' get and the game's stubs.
#   tools/frame-cost.sh [path to bench_frame]
set -e
bench=${1:-build/tests/tools/bench_frame}
budget=20000
[ -x "$bench" ] || { echo "no $bench: run make check first" >&2; exit 2; }
log=$(mktemp)
out=$(mktemp)
trap 'rm -f "$log" "$out"' EXIT
qemu-i386 -one-insn-per-tb -d exec,nochain -D "$log" "$bench" 1 >"$out" 2>/dev/null ||
  qemu-i386 -singlestep -d exec,nochain -D "$log" "$bench" 1 >"$out"
begin=$(nm "$bench" | awk '$3 == "bench_begin" { print $1 }')
end=$(nm "$bench" | awk '$3 == "bench_end" { print $1 }')
awk -v begin="$begin" -v end="$end" '
  /^Trace/ {
    split($4, f, "/"); pc = f[2]
    if (pc == begin) { counting = 1; n = 0; next }
    if (pc == end) { print n; counting = 0; next }
    if (counting) n++
  }' "$log" | paste - "$out" | awk -v budget=$budget -F '\t' '
  { split($2, name, "  +"); verdict = $1 <= budget ? "" : "  OVER BUDGET"
    printf "%7d instructions  %s%s\n", $1, name[1], verdict
    if ($1 > budget) over = 1 }
  END { exit over }'
