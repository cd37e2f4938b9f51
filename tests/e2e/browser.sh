#!/bin/sh
# browser.sh EMULATOR QDSIM SHOT_CHECK SCRIPT [QDSIM OPTIONS...]: writes the
# storyboard of SCRIPT, has headless Chromium take a screenshot of it, and
# checks the first frame's picture there: the panel's colour inside the
# panel's rectangle, the game's frame around it, the screen outside the frame
# and the page's background outside the screen.
emulator=$1 qdsim=$2 shot_check=$3 script=$4
shift 4
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT

browser=$(command -v chromium || command -v chromium-browser)
if [ -z "$browser" ]; then
  echo "no chromium: tools/install-deps.sh installs it"
  exit 1
fi
if ! $emulator "$qdsim" "$@" --html "$dir/story.html" "$script" >"$dir/transcript"; then
  echo "qdsim failed on $script"
  exit 1
fi

# The first frame's panel: its first rectangle, "rect X Y W H A B".
set -- $(sed -n '/^  frame 1$/,$ { /^    rect /{ p; q; } }' "$dir/transcript")
if [ "$1" != rect ]; then
  echo "no rectangle in the first frame of $script"
  exit 1
fi
x=$2 y=$3 w=$4 h=$5 panel=${6#0x??}

# The pictures' own colours (tools/qdsim/README.md): the page, the screen and
# the game's frame.
page=F4F2ED screen=262A31 frame=0B1122

# As root Chromium runs only without its sandbox; a fresh profile keeps
# earlier runs and the user's own out of it.
timeout 120 "$browser" --headless --no-sandbox --disable-gpu --disable-dev-shm-usage \
  --disable-background-networking --disable-component-update --disable-sync --no-first-run \
  --user-data-dir="$dir/profile" --hide-scrollbars --force-device-scale-factor=1 \
  --window-size=1000,2400 --screenshot="$dir/shot.png" "file://$dir/story.html" >"$dir/log" 2>&1
if [ ! -s "$dir/shot.png" ]; then
  echo "chromium took no screenshot:"
  cat "$dir/log"
  exit 1
fi

# Probes from the screen's top left corner: inside the panel near its top
# corners (above and beside the heading), the frame's margin left of the
# panel, the screen's corners, and the page left and right of the screen.
$emulator "$shot_check" "$dir/shot.png" $screen \
  panel-left:$((x + 3)):$((y + 2)):$panel \
  panel-right:$((x + w - 4)):$((y + 2)):$panel \
  frame:$((x - 8)):$((y + h / 2)):$frame \
  screen-top-right:636:3:$screen \
  screen-bottom-left:3:476:$screen \
  page-left:-10:240:$page \
  page-right:650:240:$page
