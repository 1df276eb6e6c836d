#!/usr/bin/env bash
# Builds the project and the whole test suite under a sanitizer and runs the
# suite under it.
#
#   scripts/sanitize.sh thread    ThreadSanitizer, in build-tsan/
#
# Qt is not built for ThreadSanitizer, so races it reports inside Qt's own
# queued-event delivery are suppressed (tests/tsan.supp, Qt frames only); any
# race with a frame of the program's code fails the run. Extra arguments go
# to ctest (e.g. -R tests_boardcomm).
set -euo pipefail
cd "$(dirname "$0")/.."

kind=${1:-}
shift || true
case "$kind" in
  thread) dir=build-tsan ;;
  *)
    echo "usage: scripts/sanitize.sh thread [ctest arguments]" >&2
    exit 2
    ;;
esac

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIMO_SANITIZE="$kind" >/dev/null
cmake --build "$dir" -j "${SANITIZE_BUILD_JOBS:-$(nproc)}"

# halt_on_error: the first report fails the test it happens in, so ctest
# names it. Reports go to the test's output.
export TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
cd "$dir"
ctest --output-on-failure -j "${SANITIZE_TEST_JOBS:-$(nproc)}" --timeout 900 "$@"
