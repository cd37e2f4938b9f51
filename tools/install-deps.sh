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
missing=""
for p in $pkgs; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "installing:$missing"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
