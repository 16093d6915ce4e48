#!/usr/bin/env bash
# Installs whatever the build and the tests need and this machine lacks
# (Debian packages; the i386 architecture for 32-bit Wine).
set -euo pipefail
packages=(cmake ninja-build g++ python3 libgtest-dev libbenchmark-dev
          g++-mingw-w64-i686 wine wine32:i386 clang-14 libclang-rt-14-dev
          valgrind binutils)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" \
    || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${missing[*]}" >&2
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq \
  "${missing[@]}" >/dev/null
