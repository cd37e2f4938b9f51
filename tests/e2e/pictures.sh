#!/bin/bash
# pictures.sh EMULATOR QDSIM SCRIPT... -- [QDSIM OPTIONS...]: plays each
# SCRIPT with --svg and --html and checks the pictures against the
# transcript: it is the .expected one beside the script, where there is one; every SVG file and the page
# parse as XML; each frame's picture, in its file and in the page, holds the
# frame's rectangles and texts in the order drawn, each where and in the
# colour the transcript says; the page shows the script's lines in order,
# gives every id once and loads nothing from outside.
# Scripts and texts are bytes, not characters of the locale's.
export LC_ALL=C
emulator=$1 qdsim=$2
shift 2
scripts=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  scripts+=("$1")
  shift
done
shift
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
failed=0

complain() {
  echo "$script: $*"
  failed=1
}

# An XPath string literal of any text, in REPLY.
literal() {
  local s=$1 part
  if [[ $s != *\"* ]]; then
    REPLY="\"$s\""
  elif [[ $s != *\'* ]]; then
    REPLY="'$s'"
  else
    REPLY="concat("
    while [[ $s == *\"* ]]; do
      part=${s%%\"*}
      REPLY+="\"$part\", '\"', "
      s=${s#*\"}
    done
    REPLY+="\"$s\")"
  fi
}

# Bytes as the pictures show them, in REPLY: code page 1252 in UTF-8.
cp1252() {
  if [[ $1 == *[$'\x80'-$'\xff']* ]]; then
    REPLY=$(printf '%s' "$1" | iconv -f CP1252 -t UTF-8)
  else
    REPLY=$1
  fi
}

# A transcript's quoted text as the picture shows it, in REPLY: \" \\ and
# \xNN undone.
shown() {
  if [[ $1 == *\\* ]]; then
    REPLY=$(printf '%b' "$(printf '%s' "$1" | sed -e 's/\\\\/\\x5c/g' -e 's/\\"/"/g')" | iconv -f CP1252 -t UTF-8)
  else
    REPLY=$1
  fi
}

# The conditions on one frame's picture under ROOT, one for each drawn
# rectangle or text (the module's, which carry no class), from the frame's
# transcript lines on standard input; the last one counts them.
conditions() {
  local root=$1 n=0 line x y w h alpha rgb anchor
  local item="($root//*[(local-name()='rect' or local-name()='text') and not(@class)])"
  while IFS= read -r line; do
    if [[ $line =~ ^\ *frame-border$ ]]; then
      echo "count($root//*[local-name()='rect' and @class='game-frame']) = 1"
    elif [[ $line =~ ^\ *rect\ (-?[0-9]+)\ (-?[0-9]+)\ (-?[0-9]+)\ (-?[0-9]+)\ 0x(..)(......)\ 0x(..)(......)$ ]]; then
      n=$((n + 1))
      x=${BASH_REMATCH[1]} y=${BASH_REMATCH[2]} w=${BASH_REMATCH[3]} h=${BASH_REMATCH[4]}
      local at="$item[$n][local-name()='rect' and @x='$x' and @y='$y' and @width='$w' and @height='$h']"
      local aa=$((0x${BASH_REMATCH[5]})) ac=${BASH_REMATCH[6]} ba=$((0x${BASH_REMATCH[7]})) bc=${BASH_REMATCH[8]}
      if [ "$aa$ac" = "$ba$bc" ]; then
        echo "$at[@fill='#$ac' and round(@fill-opacity * 255) = $aa]"
      else # a vertical gradient from A at the top to B at the bottom
        echo "$at[substring(@fill, 6, string-length(@fill) - 6) = $root//*[local-name()='linearGradient'][@x1='0' and @y1='0' and @x2='0' and @y2='1'][*[1][@offset='0' and @stop-color='#$ac' and round(@stop-opacity * 255) = $aa] and *[2][@offset='1' and @stop-color='#$bc' and round(@stop-opacity * 255) = $ba]]/@id]"
      fi
    elif [[ $line =~ ^\ *rect\ (-?[0-9]+)\ (-?[0-9]+)\ (-?[0-9]+)\ (-?[0-9]+)\ 0x ]]; then
      # Four different colours (never the module's): where it lies.
      n=$((n + 1))
      echo "$item[$n][local-name()='rect' and @x='${BASH_REMATCH[1]}' and @y='${BASH_REMATCH[2]}' and @width='${BASH_REMATCH[3]}' and @height='${BASH_REMATCH[4]}']"
    elif [[ $line =~ ^\ *text\ \"(([^\"\\]|\\.)*)\"\ (-?[0-9]+)\ (-?[0-9]+)\ ([0-9]+)\ 0x(..)(......) ]]; then
      n=$((n + 1))
      x=${BASH_REMATCH[3]} y=${BASH_REMATCH[4]} alpha=$((0x${BASH_REMATCH[6]})) rgb=${BASH_REMATCH[7]}
      case ${BASH_REMATCH[5]} in 1) anchor=end ;; 2) anchor=middle ;; *) anchor=start ;; esac
      shown "${BASH_REMATCH[1]}"
      literal "$REPLY"
      echo "$item[$n][local-name()='text' and @x='$x' and @y='$y' and @text-anchor='$anchor' and @fill='#$rgb' and round(@fill-opacity * 255) = $alpha and . = $REPLY]"
    fi
  done
  echo "count($item) = $n"
}

# Whether FILE holds every condition; names the first that fails.
holds() {
  local file=$1 what=$2 all="" c
  mapfile -t conds
  for c in "${conds[@]}"; do
    all+="${all:+ and }boolean($c)"
  done
  [ "$(xmllint --xpath "$all" "$file" 2>&1)" = true ] && return 0
  for c in "${conds[@]}"; do
    if [ "$(xmllint --xpath "boolean($c)" "$file" 2>&1)" != true ]; then
      complain "$what does not hold: $c"
      return 1
    fi
  done
  complain "$what: xmllint cannot evaluate the conditions"
}

for script in "${scripts[@]}"; do
  name=$(basename "$script" .qds)
  out=$dir/$name
  mkdir "$out"
  # A script may ask for options and an exit status of its own, as run.sh reads them.
  $emulator "$qdsim" "$@" $(sed -n 's/^# qdsim options: //p' "$script") \
      --svg "$out/svg" --html "$out/page.html" "$script" >"$out/transcript" 2>"$out/stderr"
  status=$?
  want=$(sed -n 's/^# qdsim exit status: //p' "$script")
  if [ "$status" -ne "${want:-0}" ]; then
    cat "$out/stderr"
    complain "qdsim failed with status $status"
    continue
  fi
  if [ -f "${script%.qds}.expected" ] && ! cmp -s "${script%.qds}.expected" "$out/transcript"; then
    complain "the transcript with pictures differs from ${script%.qds}.expected"
  fi
  # The transcript's frames, one file of lines each.
  awk -v out="$out/frame-" '
    /^ *frame [0-9]+$/ { if (n) close(file); n++; file = sprintf("%s%04d", out, n); printf "" > file; next }
    n && /^ *(frame-border|rect |text )/ { print > file }
    END { print n + 0 > (out "count") }' "$out/transcript"
  frames=$(cat "$out/frame-count")
  files=$(find "$out/svg" -name '*.svg' | wc -l)
  [ "$files" -eq "$frames" ] || complain "$files SVG files for $frames frames"
  xmllint --noout $(find "$out/svg" -name '*.svg') "$out/page.html" 2>"$out/xml" ||
    complain "not well-formed: $(cat "$out/xml")"
  for ((k = 1; k <= frames; k++)); do
    frame=$(printf '%s/frame-%04d' "$out" $k)
    holds "$out/svg/$(basename "$frame").svg" "frame $k's SVG file" < <(conditions "" <"$frame")
    holds "$out/page.html" "frame $k in the page" < <(conditions "(//*[local-name()='svg'])[$k]" <"$frame")
  done
  holds "$out/page.html" "the page" < <(
    echo "count(//*[local-name()='svg' and not(ancestor::*[local-name()='svg'])]) = $frames"
    echo "not(//*[@id = preceding::*/@id])"
    echo "not(//@src | //@href | //*[local-name()='link' or local-name()='script' or local-name()='img' or local-name()='iframe' or local-name()='object'])"
    echo "not(//@*[contains(., 'url(') and not(starts-with(., 'url(#'))] | //*[local-name()='style'][contains(., 'url(') or contains(., '@import')])"
    k=0
    while IFS= read -r line; do
      line=${line#"${line%%[![:space:]]*}"}
      line=${line%"${line##*[![:space:]]}"}
      [ -z "$line" ] || [ "${line:0:1}" = '#' ] && continue
      k=$((k + 1))
      cp1252 "> $line"
      literal "$REPLY"
      echo "(//*[@class='command'])[$k] = $REPLY"
    done <"$script"
    echo "count(//*[@class='command']) = $k"
  )
done
exit $failed
