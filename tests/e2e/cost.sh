#!/bin/sh
# cost.sh VRX QDSIM SCRIPT [QDSIM OPTIONS...]: plays SCRIPT with qdsim --cost
# under qemu-i386's instruction log, restricted to the shipped module's image
# and qdsim's two marks, and checks what each pass of the game cost inside the
# module: after a "# menu open" line every frame stays under 20000
# instructions; after "# menu closed" each hook is a compare and a jump (3
# instructions, the key hook 7 with the four it replaced); and the module
# makes no allocation after it was loaded.
vrx=$1 qdsim=$2 script=$3
shift 3
out=$(mktemp) && log=$(mktemp) || exit 1
trap 'rm -f "$out" "$log"' EXIT
objdump=i686-w64-mingw32-objdump
base=$($objdump -p "$vrx" | awk '$1 == "ImageBase" { print $2 }')
size=$($objdump -p "$vrx" | awk '$1 == "SizeOfImage" { print $2 }')
begin=$(nm "$qdsim" | awk '$3 == "qdsim_cost_begin" { print $1 }')
end=$(nm "$qdsim" | awk '$3 == "qdsim_cost_end" { print $1 }')
[ -n "$base" ] && [ -n "$size" ] && [ -n "$begin" ] && [ -n "$end" ] || { echo "cannot find the module's image or qdsim's marks"; exit 1; }
single=-one-insn-per-tb
qemu-i386 -h | grep -q -- "$single" || single=-singlestep
if ! qemu-i386 $single -d exec,nochain -dfilter "0x$base+0x$size,0x$begin+1,0x$end+1" -D "$log" \
    "$qdsim" --vrx "$vrx" --cost "$@" "$script" >"$out"; then
  echo "qdsim failed; transcript so far:"
  cat "$out"
  exit 1
fi
if ! grep -q "module image 0x0*$base+" "$out"; then
  echo "the module was not loaded at its preferred base:"; grep "module image" "$out"; exit 1
fi
# One count a pass: the instructions logged between the marks.
awk -v begin="$begin" -v end="$end" '
  /^Trace/ {
    split($4, f, "/"); pc = f[2]
    if (pc == begin) { n = 0; next }
    if (pc == end) { print n; next }
    n++
  }' "$log" >"$log.counts"
awk -v counts="$log.counts" '
  /^# menu open/ { mode = "open" }
  /^# menu closed/ { mode = "closed" }
  $1 == "cost" {
    if ((getline n < counts) <= 0) { print "fewer counts than passes"; bad = 1; exit }
    pass = $2; n += 0
    if (mode == "open" && pass == "draw") {
      frames++
      if (n > worst) worst = n
      if (n >= 20000) { print "a frame of the menu ran " n " instructions in the module"; bad = 1 }
    }
    if (mode == "closed" && (pass == "draw" || pass == "key" || pass == "mouse")) {
      closed[pass]++
      want = pass == "key" ? 7 : 3
      if (n != want) { print "with another modal open the " pass " hook ran " n " instructions, not " want; bad = 1 }
    }
  }
  $1 == "allocations" { allocations = $NF; seen = 1 }
  END {
    if (!frames) { print "no frame of the menu was measured"; bad = 1 }
    if (!closed["draw"] || !closed["key"] || !closed["mouse"]) { print "a hook was not measured closed"; bad = 1 }
    if (!seen || allocations != 0) { print "allocations after load: " allocations; bad = 1 }
    if (!bad) printf "%d frames, the dearest %d instructions in the module; closed hooks 3 and 7; no allocation after load\n", frames, worst
    exit bad
  }' "$out"
status=$?
rm -f "$log.counts"
exit $status
