#!/bin/sh
# The SDK works outside the repository: packed, unpacked into an empty
# folder and, with the repository hidden where this machine allows it,
# followed as its README's quick start says: every command of that block is
# run as written (the apt-get line aside), and the preview it starts must
# serve its page with the release's version.
# Usage: follow.sh SOURCE VERSION VRX QDSIM
set -eu
src=$1 version=$2 vrx=$3 qdsim=$4
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ "${QD_FOLLOW_STAGE:-}" != inside ]; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  sh "$src/tools/dist/dist.sh" "$tmp/pack" "$version" "$vrx" "$qdsim" >/dev/null
  mkdir "$tmp/author" "$tmp/home"
  tar xzf "$tmp/pack/tarvel_options-sdk-$version.tar.gz" -C "$tmp/author"
  cp "$0" "$tmp/follow.sh"
  export QD_FOLLOW_STAGE=inside QD_FOLLOW_SDK="$tmp/author/tarvel_options-sdk-$version" HOME="$tmp/home"
  # The repository and its build tree out of reach: an empty folder mounted
  # over it, in a mount namespace of this test's own.
  hide="mount -t tmpfs none \"\$0\" && exec sh \"\$1\" \"\$0\" \"\$2\" \"\$3\" \"\$4\""
  for how in "-m" "-r -m"; do
    if unshare $how sh -c "mount -t tmpfs none \"$tmp/home\"" 2>/dev/null; then
      unshare $how sh -c "$hide" "$src" "$tmp/follow.sh" "$version" "$vrx" "$qdsim"
      exit
    fi
  done
  echo "note: no mount namespace here: the repository stays in reach" >&2
  sh "$tmp/follow.sh" "$src" "$version" "$vrx" "$qdsim"
  exit
fi

cd "$QD_FOLLOW_SDK"
[ ! -e "$src/CMakeLists.txt" ] || echo "note: the repository is in reach" >&2
ls examples/*.dll >/dev/null 2>&1 && fail "the SDK ships built example DLLs"

# The quick start's commands: the indented lines under its heading.
awk '/^## /{on = ($0 == "## Quick start")} on && /^    [^ ]/{sub(/^    /, ""); print}' README.md >"$HOME/steps"
grep -q . "$HOME/steps" || fail "README.md has no commands under \"## Quick start\""
ran=0 preview=""
while IFS= read -r step; do
  case $step in
    "sudo apt-get "*) continue ;;
    bin/preview*) preview=$step; continue ;;
  esac
  echo "+ $step"
  sh -c "$step" </dev/null || fail "the README's step failed: $step"
  ran=$((ran + 1))
done <"$HOME/steps"

# What the steps were to give.
for dll in example_provider.dll cpp_provider.dll; do
  grep -q -- "--check $dll" "$HOME/steps" || fail "the quick start checks no $dll"
  [ -s "examples/$dll" ] || fail "the quick start built no examples/$dll"
done
grep -q '<svg' storyboard.html || fail "the storyboard has no pictures"
[ "$(bin/qdsim --version)" = "qdsim $version" ] || fail "bin/qdsim --version: $(bin/qdsim --version)"

# The preview: started as written, its page fetched, then stopped.
[ -n "$preview" ] || fail "the quick start starts no preview"
echo "+ $preview"
sh -c "exec $preview" >"$HOME/preview.out" 2>&1 </dev/null &
pid=$!
url=""
for _ in $(seq 120); do
  url=$(sed -n 's/^preview: \(http:.*\/\)$/\1/p' "$HOME/preview.out")
  [ -n "$url" ] && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.5
done
[ -n "$url" ] || { kill $pid 2>/dev/null; fail "the preview printed no address: $(cat "$HOME/preview.out")"; }
node -e 'require("http").get(process.argv[1], (r) => { let t = ""; r.on("data", (c) => t += c);
  r.on("end", () => { process.stdout.write(t); process.exit(r.statusCode === 200 ? 0 : 1); }); })' "$url" \
  >"$HOME/page.html" || { kill $pid; fail "the preview's page: $(head -3 "$HOME/page.html")"; }
kill $pid
wait $pid || true
grep -q "<span id=\"version\">$version</span>" "$HOME/page.html" || fail "the preview's page shows no version $version"
grep -q "^preview: tarvel_options $version\$" "$HOME/preview.out" || fail "the preview printed no version"
echo "followed the SDK's quick start: $ran steps and the preview"
