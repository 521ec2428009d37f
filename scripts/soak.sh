#!/usr/bin/env bash
# Builds and runs the soak run (bench/soak.cpp): ten rounds of a 500-file tree copied
# local -> remote -> remote -> local with random cancels, checking the files, memory,
# file descriptors and connections round by round. Not part of the test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh
exec ./build/bench/soak
