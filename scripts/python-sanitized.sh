#!/usr/bin/env bash
# The pytest suite once more, with the extension (and the host layer and
# routines in it) built under AddressSanitizer and UndefinedBehaviorSanitizer,
# loaded into Debian's Python with the sanitizer runtimes preloaded. Its
# arguments go to pytest.
set -euo pipefail
cd "$(dirname "$0")/.."
root=build/python-sanitize
rm -rf "$root/package"
mkdir -p "$root/package"
cp -r python/qxfunc "$root/package/"
cmake -S . -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQX_TESTS=OFF \
  -DQX_PYTHON=ON -DQX_SANITIZE=ON -DPython3_EXECUTABLE=/usr/bin/python3 \
  -DQX_PYTHON_OUTPUT_DIR="$(pwd)/$root/package/qxfunc" >/dev/null
cmake --build "$root/build" --target _core
# Python itself frees not all it holds at exit: leaks are not looked for.
LD_PRELOAD="$(gcc -print-file-name=libasan.so) $(gcc -print-file-name=libubsan.so)" \
ASAN_OPTIONS=detect_leaks=0 PYTHONPATH="$(pwd)/$root/package" \
  /usr/bin/python3 -m pytest -q -p no:cacheprovider "$@" python/tests
