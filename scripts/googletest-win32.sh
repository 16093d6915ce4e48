#!/usr/bin/env bash
# GoogleTest for the 32-bit Windows build: Debian ships it for the host
# only, and as source (the googletest package). Built once with MinGW-w64
# and installed as a CMake package under build/deps/, where the win32
# preset finds it (find_package(GTest)). Compiled with the flags the
# project's own 32-bit code has, so that its comparisons round as the
# suites' do under any x87 precision they set.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir="${QX_GTEST_SOURCE:-/usr/src/googletest}"
prefix=build/deps/googletest-win32
[ -f "$prefix/lib/cmake/GTest/GTestConfig.cmake" ] && exit 0
work=build/deps/googletest-win32-build
rm -rf "$work" "$work.log"
cmake -S "$source_dir" -B "$work" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$(pwd)/cmake/mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF \
  -DCMAKE_CXX_FLAGS="-ffp-contract=off -fno-fast-math -msse2 -mfpmath=sse -mincoming-stack-boundary=2" -Dgtest_disable_pthreads=OFF \
  -DCMAKE_INSTALL_PREFIX="$(pwd)/$prefix" >/dev/null
cmake --build "$work" >"$work.log" 2>&1 || { cat "$work.log"; exit 1; }
cmake --install "$work" >/dev/null
rm -rf "$work" "$work.log"
