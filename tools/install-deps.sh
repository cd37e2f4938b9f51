#!/bin/sh
# install-deps.sh [module|all]: installs the Debian 12 packages that building
# the shipped file needs (module, what `make` asks for), or everything the
# workbench and the tests need as well (all, what `make check`, `make qdsim`
# and the rest ask for); silent when everything is already there.
set -e
level=${1:-all}
case $level in module|all) ;; *) echo "install-deps: give module or all, not $level" >&2; exit 2 ;; esac
# The module and the examples: CMake and mingw-w64's i686 compilers.
pkgs="make cmake g++-mingw-w64-i686 binutils-mingw-w64-i686"
if [ "$level" = all ]; then
  # qdsim, the harness and the unit tests: 32-bit Linux programs, run under
  # qemu where the machine cannot run them itself.
  pkgs="$pkgs g++ g++-multilib qemu-user googletest"
  # The pictures' tests: an XML reader, a browser, the pictures' font, and zlib
  # for 32-bit programs (to read the browser's screenshot).
  pkgs="$pkgs libxml2-utils chromium fonts-dejavu-core lib32z1-dev"
  # The MSVC ABI's tests: clang in MSVC mode, lld-link and llvm-dlltool.
  pkgs="$pkgs clang lld llvm"
  # The check that the C++ code is formatted (`make format` fixes it).
  pkgs="$pkgs clang-format"
  # The live preview's sandbox around each qdsim it runs.
  pkgs="$pkgs bubblewrap"
  # `make dist`: the players' release is a zip file.
  pkgs="$pkgs zip"
fi
missing=""
for p in $pkgs; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
# The live preview and its browser test: Node.js 18 or later with npm.
# Debian's own (18.x) when there is none; a Node.js installed some other way
# is kept, and brings its own npm.
if [ "$level" = module ]; then
  :
elif ! command -v node >/dev/null 2>&1; then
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
