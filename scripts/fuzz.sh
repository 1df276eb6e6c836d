#!/usr/bin/env bash
# The libFuzzer targets of tests/fuzz, built with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/.
#
#   scripts/fuzz.sh TARGET [SECONDS]   fuzzes one target (default 600 s); new
#                                      inputs are kept in build-fuzz/fuzz-work/TARGET
#   scripts/fuzz.sh --smoke [SECONDS]  every target over its seed corpus, then
#                                      SECONDS more each (default 5): the CI stage
#   scripts/fuzz.sh --list             the targets
#
# A crash, leak-free abort or sanitizer report fails the run; the input that
# caused it is written to build-fuzz/fuzz-artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${FUZZ_BUILD_JOBS:-$(nproc)}
build() {
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTAVIMO_FUZZ=ON -DTAVIMO_SANITIZE=address,undefined >/dev/null
  cmake --build build-fuzz -j "$jobs" --target fuzz_all
}

targets() {
  sed -n '/set(TAVIMO_FUZZ_TARGETS/,/)/p' tests/fuzz/CMakeLists.txt | tr -d '()' |
    tr ' ' '\n' | grep '^fuzz_' || true
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8

# run TARGET SECONDS [extra libFuzzer flags]
run() {
  local t=$1 secs=$2
  shift 2
  local work=build-fuzz/fuzz-work/$t art=build-fuzz/fuzz-artifacts
  mkdir -p "$work" "$art"
  "./build-fuzz/tests/fuzz/$t" -max_total_time="$secs" -timeout=20 -rss_limit_mb=2048 \
      -artifact_prefix="$art/$t-" -print_final_stats=1 "$@" "$work" "build-fuzz/tests/fuzz/corpus/$t"
}

case "${1:-}" in
  --list) targets ;;
  --smoke)
    secs=${2:-5}
    build
    failed=()
    for t in $(targets); do
      echo "fuzz smoke: $t"
      if ! run "$t" "$secs" >"build-fuzz/$t.smoke.log" 2>&1; then
        tail -n 40 "build-fuzz/$t.smoke.log"
        failed+=("$t")
      else
        grep -E '^stat::number_of_executed_units|INITED|DONE' "build-fuzz/$t.smoke.log" | tail -n 2 || true
      fi
    done
    if ((${#failed[@]})); then
      echo "fuzz smoke failed: ${failed[*]}" >&2
      exit 1
    fi
    ;;
  "" | -h | --help)
    sed -n '2,12p' "$0"
    exit 2
    ;;
  *)
    t=$1
    secs=${2:-600}
    targets | grep -qx "$t" || { echo "no fuzz target $t (scripts/fuzz.sh --list)" >&2; exit 2; }
    build
    run "$t" "$secs"
    ;;
esac
