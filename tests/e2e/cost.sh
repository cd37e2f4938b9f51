#!/bin/sh
# cost.sh VRX QDSIM SCRIPT [QDSIM OPTIONS...]: plays SCRIPT with qdsim --cost
# under qemu-i386's instruction log, restricted to the shipped module's image
# and qdsim's two marks, and checks what each pass of the game cost inside the
# module: after a "# menu open" line every frame stays within 3000
# instructions and every key and mouse pass, together with the modal
# callback the game runs for it, within 20000; after "# menu closed" each
# hook is a compare and a jump (3 instructions, the key hook 7 with the four
# it replaced); and the module makes no allocation after it was loaded.  A
# pass over its limit is named by the script line that ran it.  A comment
# line starting "# over the limit:" says why the next key or mouse pass may
# run more: it is reported, not failed, and fails if it fits after all.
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
awk -v counts="$log.counts" -v script="$script" -v frame_limit=3000 -v pass_limit=20000 '
  # The transcript echoes every line of the script but the blank ones.
  BEGIN { while ((getline text < script) > 0) { number++; if (text !~ /^[ \t]*$/) echoed[++lines] = number } }
  # A key or mouse pass is checked once the callback it caused, if any, is counted.
  function settle() {
    if (pending == "") return
    if (total > worst[pending]) { worst[pending] = total; at[pending] = pending_line }
    if (excused && total <= pass_limit) {
      print pending_line ": marked over the limit, but its " pending " pass ran " total " instructions (at most " pass_limit ")"; bad = 1
    } else if (excused) {
      print pending_line ": a " pending " pass ran " total " instructions in the module, over the limit as the script says"
    } else if (total > pass_limit) {
      print pending_line ": a " pending " pass ran " total " instructions in the module (at most " pass_limit ")"; bad = 1
    }
    pending = ""; excused = 0
  }
  /^> / || /^#/ { settle(); line = script ":" echoed[++seen_lines] ": " (/^> / ? substr($0, 3) : $0) }
  /^# over the limit:/ { excuse = 1 }
  /^# menu open/ { mode = "open" }
  /^# menu closed/ { mode = "closed" }
  $1 == "cost" {
    if ((getline n < counts) <= 0) { print "fewer counts than passes"; bad = 1; exit }
    pass = $2; n += 0
    if (pass == "callback" && pending != "") { total += n; next }
    settle()
    if (mode == "open" && pass == "draw") {
      frames++
      if (n > worst["draw"]) { worst["draw"] = n; at["draw"] = line }
      if (n > frame_limit) { print line ": a frame of the menu ran " n " instructions in the module (at most " frame_limit ")"; bad = 1 }
    }
    if (mode == "open" && (pass == "key" || pass == "mouse")) {
      pending = pass; pending_line = line; total = n; excused = excuse; excuse = 0
    }
    if (mode == "closed" && (pass == "draw" || pass == "key" || pass == "mouse")) {
      closed[pass]++
      want = pass == "key" ? 7 : 3
      if (n != want) { print "with another modal open the " pass " hook ran " n " instructions, not " want; bad = 1 }
    }
  }
  $1 == "allocations" { allocations = $NF; seen = 1 }
  END {
    settle()
    if (!frames || !worst["key"] || !worst["mouse"]) { print "no frame, key or mouse pass of the open menu was measured"; bad = 1 }
    if (!closed["draw"] || !closed["key"] || !closed["mouse"]) { print "a hook was not measured closed"; bad = 1 }
    if (!seen || allocations != 0) { print "allocations after load: " allocations; bad = 1 }
    if (!bad) {
      printf "%d frames, the dearest %d instructions in the module: %s\n", frames, worst["draw"], at["draw"]
      printf "the dearest key pass, with its callback, %d: %s\n", worst["key"], at["key"]
      printf "the dearest mouse pass, with its callback, %d: %s\n", worst["mouse"], at["mouse"]
      print "closed hooks 3 and 7; no allocation after load"
    }
    exit bad
  }' "$out"
status=$?
rm -f "$log.counts"
exit $status
