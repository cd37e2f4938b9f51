#!/bin/sh
# mistakes.sh EMULATOR QDSIM PROVIDERS: `qdsim --check` on one small provider
# built with each planted mistake (mistake_NAME.dll, see mistake_provider.c)
# must exit 5 and name the mistake with its place; built without one
# (mistake_none.dll) it must pass clean.  A script that meets a callback
# breaking the calling convention names it and plays on, as the module's
# guard lets the game do, and ends with the status of a crash.
emulator=$1 qdsim=$2 providers=$3
out=$(mktemp) || exit 1
trap 'rm -f "$out"' EXIT
failed=0

# finds NAME STATUS TEXT [QDSIM ARGS...]: the run exits STATUS and its
# stdout and stderr hold TEXT.
finds() {
  name=$1 status=$2 text=$3
  shift 3
  $emulator "$qdsim" -L "$providers" "$@" >"$out" 2>&1
  got=$?
  if [ $got -ne "$status" ] || ! grep -qF -- "$text" "$out"; then
    echo "$name: expected status $status and \"$text\"; got status $got:"
    cat "$out"
    failed=1
  fi
}

# planted NAME TEXT: --check of mistake_NAME.dll finds TEXT.
planted() {
  finds "$1" 5 "$2" --check "mistake_$1.dll" Mistake_Register
}

tuning='group "camera", page "tuning"'
planted stdcall_get "error: mistake_stdcall_get.dll's get ($tuning, field 0 \"Mode\") removed its 8 bytes of arguments from the stack, as a __stdcall function does"
planted stdcall_set "error: mistake_stdcall_set.dll's set ($tuning, field 0 \"Mode\") removed its 12 bytes of arguments"
planted loses_ebx "error: mistake_loses_ebx.dll's get ($tuning, field 0 \"Mode\") did not keep EBX,"
planted x87_left "error: mistake_x87_left.dll's get ($tuning, field 0 \"Mode\") left 1 value on the x87 register stack"
planted control_word "error: mistake_control_word.dll's get ($tuning, field 0 \"Mode\") changed the x87 control word from 0x027f to 0x007f"
planted text_overrun "error: mistake_text_overrun.dll's get ($tuning, field 1 \"Name\") wrote 8 bytes past the 32-byte text, beyond the 40-byte value record"
planted note_garbage "error: mistake_note_garbage.dll's get ($tuning, field 1 \"Name\") answered a note at 0x00000010 that is not a readable string"
planted note_on_stack "error: mistake_note_on_stack.dll's get ($tuning, field 1 \"Name\") answered a note on the stack, gone once get returns"
planted raised_count "error: mistake_raised_count.dll's $tuning: field 0 \"Mode\"'s option_count changed after the registration, from 2 to 5"
planted relabelled "error: mistake_relabelled.dll's $tuning: field 0 \"Mode\"'s label 1 changed after the registration, from \"Far\" to \"Distant\""
planted rescaled "error: mistake_rescaled.dll's $tuning: field 2 \"Speed\"'s slider's band 0 maximum changed after the registration, from 10 to 20"
planted refuses_own "error: set of $tuning, field 1 \"Name\" storing \"Chase\" as get gave it answered 1: set refused the value get just gave"
planted cannot_save "error: set of $tuning, field 0 \"Mode\" storing choice 1 as get gave it answered 2: could not save"
planted forgets "error: get of $tuning, field 2 \"Speed\" does not show what set just stored: set stored \"4\", get answers \"0.4\""
planted ignores_set "error: get of $tuning, field 0 \"Mode\" does not show what set just stored: set stored choice 0 \"Near\" and answered saved, get answers choice 1 \"Far\"; the menu shows the player the old value"
planted fallback_out "error: after \"Use fallback\", get of $tuning, field 2 \"Speed\" answers \"250\", not a value in the slider's range 0 to 10"
planted module_misnamed 'GetModuleHandleA("tarvel_option.vrx") returned null'
planted export_misnamed 'GetProcAddress(tarvel_options.vrx, "QdOptions_registerGroup") returned null; it exports '
planted set_null 'page 0 "tuning": the page'"'"'s get or set callback is null; set is null'
planted reads_in_get "warning: mistake_reads_in_get.dll's get ($tuning, field 0 \"Mode\") called GetFileAttributesA 1 time in one frame"
# What a restart loses: values are stored, the game starts again, and each get is compared.
planted same_key "error: after a restart, get of $tuning, field 1 \"Name\" answers \"5\", not \"Check 2\" as stored before it; it is the value stored in $tuning, field 2 \"Speed\": the two fields are kept under one key"
planted not_written "error: after a restart, get of $tuning, field 0 \"Mode\" answers choice 1 \"Far\", not choice 0 \"Near\" as stored before it; it is the value before the store: set did not write it"
# Labels the player cannot tell apart.
planted same_label "warning: register \"camera\": page 0 \"tuning\": field 0 \"Mode\" and field 1 \"MODE\" are labelled alike, \"Mode\" and \"MODE\" (letter case ignored)"
planted same_option "warning: register \"camera\": page 0 \"tuning\": field 0 \"Mode\": choices 0 \"Near\" and 1 \"near\" are labelled alike, \"Near\" and \"near\""
planted same_page_name "warning: register \"camera\": pages 0 \"tuning\" and 1 \"steering\" are labelled alike, \"Tuning\" and \"tuning\""

# What the patch says is shown, marked as its own, up to a bound, and is no finding.
finds talks 0 'mistake_talks.dll OutputDebugStringA "camera: settings read"' --check mistake_talks.dll Mistake_Register
for said in "mistake_talks.dll!Mistake_Register printed: camera: hello from stdout" \
  "mistake_talks.dll!Mistake_Register printed: camera: hello from stderr" \
  "mistake_talks.dll!Mistake_Register printed more: what the patch prints is not shown past its first 16 KB"; do
  grep -qF "$said" "$out" || {
    echo "talks: expected \"$said\":"
    cat "$out"
    failed=1
  }
done
# A crash names the function and the line where the DLL has them (-g), and
# the function alone from the symbols of a build without -g.
finds "crash line" 3 "crashed with signal 11 in mistake_crash_line.dll's get ($tuning, field 1 \"Name\") at mistake_crash_line.dll+0x" \
  --check mistake_crash_line.dll Mistake_Register
grep -qE "at mistake_crash_line.dll\+0x[0-9a-f]+ in get_fields\+0x[0-9a-f]+ \(mistake_provider.c:[0-9]+\)$" "$out" &&
  line=$(sed -n 's/.*(mistake_provider.c:\([0-9]*\))$/\1/p' "$out") &&
  sed -n "${line}p" "$(dirname "$0")/mistake_provider.c" | grep -qF '*(volatile int *)0 = 1;' || {
  echo "crash line: the function and the line of the fault are not named:"
  cat "$out"
  failed=1
}
finds "crash without -g" 3 "crashed with signal 11 in crash_provider.dll's get (page \"crashing\", field 1 \"Faulty\") at crash_provider.dll+0x" \
  --check crash_provider.dll CrashProvider_Register
grep -qE "at crash_provider.dll\+0x[0-9a-f]+ in get\+0x[0-9a-f]+$" "$out" || {
  echo "crash without -g: the function of the fault is not named:"
  cat "$out"
  failed=1
}

# A patch that imports its compiler's runtime DLLs is named at load.
finds runtime 5 "error: runtime_provider.dll imports libstdc++-6.dll, a runtime DLL of its compiler that the game's folder does not have: Windows will not load the patch; link with -static-libstdc++ -static-libgcc" \
  --check runtime_provider.dll Runtime_Register

# Without a mistake: nothing but the registration, what was covered (every
# value back after the restart) and a clean summary.
finds none 0 "check: no refusals, no warnings" --check mistake_none.dll Mistake_Register
grep -qF "covered: 1 DLL, 1 page, 3 fields; every value stored again; 3 new values stored, 3 read back as stored, 3 of those again after a restart" "$out" || {
  echo "none: the covered line does not say that every value came back after the restart:"
  cat "$out"
  failed=1
}
if [ "$(grep -c '' "$out")" -ne 5 ]; then
  echo "none: a clean provider should get no other line:"
  cat "$out"
  failed=1
fi

# A stale copy in the current folder is what runs: the check says so rather
# than calling the -L folder's build clean.
stale=$(mktemp -d) || exit 1
cp "$providers/mistake_forgets.dll" "$stale/mistake_none.dll"
(cd "$stale" && finds "stale copy" 5 "warning: mistake_none.dll is loaded from the current folder, and $providers/mistake_none.dll is another file" \
  --check mistake_none.dll Mistake_Register; exit $failed) || failed=1
rm -rf "$stale"

# Two DLLs in one check: the second one's id clashes with the first one's.
finds "two DLLs" 5 "register QdOptions_RegisterGroup \"camera\" -> 0: the id \"camera\" is registered already (by mistake_none.dll)" \
  --check mistake_none.dll:Mistake_Register mistake_forgets.dll:Mistake_Register

# In a script a stdcall get is named where it ran, the menu goes on as the
# module's guard lets it (the frame after it is drawn), and the run fails.
script=$(mktemp) || exit 1
printf 'load mistake_stdcall_get.dll\ncall mistake_stdcall_get.dll Mistake_Register\napply\noptions\nkey Enter\nselect 0\nkey Enter\nframe\nframe\n' >"$script"
finds "stdcall get in a script" 3 \
  "error: mistake_stdcall_get.dll's get ($tuning, field 0 \"Mode\") removed its 8 bytes of arguments from the stack" "$script"
grep -q '^  frame 1$' "$out" && [ "$(grep -c 'removed its 8 bytes' "$out")" -eq 3 ] || {
  echo "stdcall get in a script: the second frame is not drawn, or a field's mistake is named more than once:"
  cat "$out"
  failed=1
}
rm -f "$script"
exit $failed
