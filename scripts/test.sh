#!/usr/bin/env bash
# Set up, build and run the whole test suite. Before it, the touch and
# foundation tests (the geometry sweep, the engine's ring, the parsers) run
# once more under AddressSanitizer and UndefinedBehaviorSanitizer, and the
# tests of the settings shared between threads (tests/races) under
# ThreadSanitizer, where any race fails the run;
# TAVIMO_SKIP_SANITIZERS=1 leaves both out. When clang is there, the fuzz
# targets are built and each runs over its seed corpus and a few seconds
# beyond (scripts/fuzz.sh --smoke); TAVIMO_SKIP_FUZZ=1 leaves that out.
set -euo pipefail
cd "$(dirname "$0")/.."
# The tested build takes no warning: a new one fails it.
TAVIMO_WERROR=ON bash scripts/setup.sh
bash scripts/check_format.sh

if [[ "${TAVIMO_SKIP_SANITIZERS:-0}" != 1 ]]; then
  export ASAN_OPTIONS=detect_leaks=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTAVIMO_SANITIZE=address,undefined >/dev/null
  cmake --build build-asan -j "$(nproc)" --target tests_touch tests_foundation
  for t in tests_touch tests_foundation; do
    echo "sanitizer run: $t"
    QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 "./build-asan/tests/$t" --gtest_brief=1
  done
  unset ASAN_OPTIONS UBSAN_OPTIONS

  # Only the one binary and what it links, so the step stays short. Qt's own
  # frames are suppressed (tests/tsan.supp); any other report halts the run.
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTAVIMO_SANITIZE=thread >/dev/null
  cmake --build build-tsan -j "$(nproc)" --target tests_races
  echo "sanitizer run: tests_races"
  TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/tsan.supp" \
    QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 ./build-tsan/tests/tests_races --gtest_brief=1
fi

if [[ "${TAVIMO_SKIP_FUZZ:-0}" != 1 ]] && command -v clang++ >/dev/null; then
  bash scripts/fuzz.sh --smoke "${TAVIMO_FUZZ_SMOKE_SECONDS:-5}"
fi

cd build
ctest --output-on-failure -j "$(nproc)" --timeout 300
