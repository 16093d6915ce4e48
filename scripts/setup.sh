#!/usr/bin/env bash
# Installs whatever the build and the tests need and this machine lacks
# (Debian packages; the i386 architecture for 32-bit Wine; Python from
# Debian, Chromium for the browser tests, Emscripten for the web page),
# and GoogleTest built for the 32-bit Windows suites.
set -euo pipefail
packages=(cmake ninja-build g++ python3 libgtest-dev googletest libbenchmark-dev
          g++-mingw-w64-i686 wine wine32:i386 clang-14 libclang-rt-14-dev
          llvm-14 valgrind binutils zlib1g-dev
          python3-dev python3-venv python3-pip pybind11-dev python3-numpy
          python3-pandas python3-pytest python3-hypothesis python3-dask
          python3-distributed python3-matplotlib python3-mypy python3-numpydoc
          chromium emscripten)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" \
    || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "installing: ${missing[*]}" >&2
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq \
    "${missing[@]}" >/dev/null
fi

"$(dirname "$0")/googletest-win32.sh"
