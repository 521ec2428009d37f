#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite; then builds again with
# AddressSanitizer (leak detection included) and UBSan and runs the suites once more. The
# large-file, end-to-end, fuzz and package tests run once, in the first pass.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh
(cd build && ctest --output-on-failure --timeout 900 "$@")

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTIDEWELL_SANITIZE=ON > /dev/null
cmake --build build-asan
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
   ctest -LE 'large|e2e|fuzz|package' --output-on-failure --timeout 900)
