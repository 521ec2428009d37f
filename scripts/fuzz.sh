#!/usr/bin/env bash
# Builds the fuzzers with clang and runs each for SECONDS (default 60) on its seed corpus.
# A crash, hang or sanitizer report fails the run and leaves the input in build-fuzz/.
# Exits 77 (skipped) when clang or its fuzzer runtime is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
clang=$(command -v clang++-14 || command -v clang++ || true)
if [ -z "$clang" ] || ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long){return 0;}' |
     "$clang" -x c++ -fsanitize=fuzzer - -o /dev/null 2>/dev/null; then
  echo "skipped: clang with libFuzzer is not installed"
  exit 77
fi
cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER="$clang" > /dev/null
cmake --build build-fuzz
for fuzzer in profile_file value_file listing reply sftp_packet; do
  corpus=build-fuzz/corpus-$fuzzer
  mkdir -p "$corpus"
  echo "fuzzing $fuzzer for ${seconds}s"
  # Findings exit with 1 (libFuzzer's own default, 77, would read as "skipped").
  (cd build-fuzz && "./${fuzzer}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
     -error_exitcode=1 -timeout_exitcode=1 "corpus-$fuzzer" "../fuzz/corpus/$fuzzer" 2>&1 | tail -n 8) || true
  # A finding leaves its input behind as crash-, leak-, timeout- or oom- file.
  finding=$(find build-fuzz -maxdepth 1 \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | head -n 1)
  if [ -n "$finding" ]; then
    echo "fuzzer $fuzzer found a problem: $finding"
    exit 1
  fi
done
