#!/bin/sh
# forged_ids.sh EMULATOR QDSIM PROVIDERS: a page id holding line breaks and
# framing text (trouble_provider.dll) shows escaped in qdsim's transcript,
# on the get line it belongs to, never as a line of its own (what the DLL
# prints itself goes to standard output as it is).
emulator=$1 qdsim=$2 providers=$3
script=$(mktemp) && out=$(mktemp) || exit 1
trap 'rm -f "$script" "$out"' EXIT
printf 'load trouble_provider.dll\ncall trouble_provider.dll Trouble_Register\napply\noptions\nkey Enter\nselect 0\nkey Enter\nframe\n' >"$script"
$emulator "$qdsim" -L "$providers" "$script" >"$out" 2>/dev/null
if grep -q '^<meta' "$out" || ! grep -q 'get forge\\x0a@@frame\\x0a<meta' "$out"; then
  echo "the page id is not shown escaped on its get line:"
  cat "$out"
  exit 1
fi
echo "ids escaped"
