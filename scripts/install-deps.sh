#!/usr/bin/env bash
# Installs the Debian packages the builds and tests need, only when missing.
set -euo pipefail

need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

pkgs=(cmake ninja-build ccache g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev googletest
      libbenchmark-dev mingw-w64 g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32
      binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
      wine wine64 wine32:i386 xvfb xauth python3 time rsync
      fonts-wine fonts-liberation
      unixodbc unixodbc-dev odbc-postgresql postgresql)

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  updated=0
else
  updated=1
fi

for p in "${pkgs[@]}"; do have "$p" || need+=("$p"); done
[ ${#need[@]} -eq 0 ] && exit 0

export DEBIAN_FRONTEND=noninteractive
if [ "${updated}" = 0 ] || [ ! -f /var/lib/apt/periodic/zelname-updated ]; then
  apt-get update -qq
  mkdir -p /var/lib/apt/periodic && touch /var/lib/apt/periodic/zelname-updated
fi
echo "installing: ${need[*]}"
apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
