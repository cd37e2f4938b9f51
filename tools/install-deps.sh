#!/bin/sh
# Installs the Debian 12 packages the build and the tests need; silent when
# everything is already there.
set -e
pkgs="make cmake g++ g++-multilib g++-mingw-w64-i686 binutils-mingw-w64-i686 qemu-user googletest"
# The pictures' tests: an XML reader, a browser, the pictures' font, and zlib
# for 32-bit programs (to read the browser's screenshot).
pkgs="$pkgs libxml2-utils chromium fonts-dejavu-core lib32z1-dev"
# The MSVC ABI's tests: clang in MSVC mode, lld-link and llvm-dlltool.
pkgs="$pkgs clang lld llvm"
# The live preview's sandbox around each qdsim it runs.
pkgs="$pkgs bubblewrap"
# `make dist`: the players' release is a zip file.
pkgs="$pkgs zip"
missing=""
for p in $pkgs; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
# The live preview and its browser test: Node.js 18 or later with npm.
# Debian's own (18.x) when there is none; a Node.js installed some other way
# is kept, and brings its own npm.
if ! command -v node >/dev/null 2>&1; then
  missing="$missing nodejs npm"
elif ! node -e 'process.exit(+process.versions.node.split(".")[0] >= 18 ? 0 : 1)'; then
  echo "install-deps: the preview needs Node.js 18 or later, and node is $(node --version)" >&2
  exit 1
elif ! command -v npm >/dev/null 2>&1; then
  # Debian's nodejs (its version says "dfsg") comes without npm.
  if dpkg-query -W -f='${Version}' nodejs 2>/dev/null | grep -q dfsg; then
    missing="$missing npm"
  else
    echo "install-deps: node $(node --version) is installed without npm: install the npm of that Node.js" >&2
    exit 1
  fi
fi
[ -z "$missing" ] && exit 0
echo "installing:$missing"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
