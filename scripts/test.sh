#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite; then builds again with
# AddressSanitizer (leak detection included) and UBSan and runs the suites once more, and the
# core's tests (copies on threads of their own) under ThreadSanitizer. The large-file,
# end-to-end, fuzz and package tests run once, in the first pass.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh
(cd build && ctest --output-on-failure --timeout 900 "$@")

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTIDEWELL_SANITIZE=ON > /dev/null
cmake --build build-asan
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
   ctest -LE 'large|e2e|fuzz|package' --output-on-failure --timeout 900)

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIDEWELL_SANITIZE_THREAD=ON > /dev/null
cmake --build build-tsan --target core_tests
TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/tsan.supp" build-tsan/tests/core_tests
