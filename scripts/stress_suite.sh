#!/usr/bin/env bash
# Runs the whole test suite while the machine is loaded far beyond its cores,
# the way a shared CI machine beside parallel builds may be: a test that holds
# only on an idle machine fails here.
#
#   scripts/stress_suite.sh [--rounds N] [--load FACTOR] [ctest arguments...]
#
# Builds like scripts/setup.sh (incrementally), then starts FACTOR x cores CPU
# burners (stress-ng, default 8 x) and runs ctest N times in a row (default 3)
# with as many jobs as cores. Prints each round's time and failures, and the
# failures of all rounds at the end; exits non-zero when any round failed.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=3
factor=8
while (($#)); do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --load) factor=$2; shift 2 ;;
    *) break ;;
  esac
done

TAVIMO_WERROR=ON bash scripts/setup.sh >/dev/null

cores=$(nproc)
burners=$((cores * factor))
command -v stress-ng >/dev/null || { echo "stress_suite: stress-ng is missing (scripts/setup.sh installs it)" >&2; exit 2; }
stress-ng --cpu "$burners" --cpu-method int64 --quiet &
load=$!
trap 'kill "$load" 2>/dev/null; wait "$load" 2>/dev/null || true' EXIT
echo "stress_suite: $burners CPU burners on $cores cores"

logs=$(mktemp -d)
failed_rounds=0
cd build
for ((r = 1; r <= rounds; r++)); do
  start=$(date +%s)
  if ctest -j "$cores" --timeout 900 --output-on-failure "$@" >"$logs/round$r.log" 2>&1; then
    status=passed
  else
    status=FAILED
    failed_rounds=$((failed_rounds + 1))
  fi
  echo "stress_suite: round $r $status in $(($(date +%s) - start)) s, load average $(cut -d' ' -f1 /proc/loadavg)"
  grep -E '^[0-9]+% tests passed' "$logs/round$r.log" || true
  sed -n '/The following tests FAILED/,$p' "$logs/round$r.log"
done

if ((failed_rounds)); then
  echo "stress_suite: $failed_rounds of $rounds rounds failed; their output is in $logs"
  exit 1
fi
echo "stress_suite: all $rounds rounds passed"
rm -rf "$logs"
