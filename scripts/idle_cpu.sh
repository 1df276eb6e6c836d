#!/usr/bin/env bash
# Measures the CPU time the resident program takes while idle, beside a bare
# QApplication idling the same way: both run in their own temporary folders,
# settle, and are then sampled from /proc/PID/stat (user + system ticks of all
# their threads) over the same window.
#
#   bash scripts/idle_cpu.sh [--board] [seconds]   (default 60)
#
# With --board the program has one board connected that says nothing but its
# heartbeat (build/tests/tavimo_idle_board: the program's start-up, scan and
# readers in one process with a board on the in-process HID service); the
# window starts once the board is connected, and the run fails if the board
# drops during it.
#
# Runs on the display in DISPLAY when one is set (an Xvfb, say), else on the
# offscreen platform. Builds build/tavimo and the baseline when missing.
# Prints one line per program: CPU % of one core from the ticks of
# /proc/PID/stat and, finer, from the schedstat run times of its threads, and
# wake-ups a second (voluntary context switches of all threads).
set -euo pipefail
cd "$(dirname "$0")/.."
board=0
if [[ ${1:-} == --board ]]; then
  board=1
  shift
fi
seconds=${1:-60}
settle=${TAVIMO_IDLE_SETTLE:-15}
baseline=build/tests/tavimo_idle_baseline
program=build/tavimo
if ((board)); then program=build/tests/tavimo_idle_board; fi
if [[ ! -x $program || ! -x $baseline ]]; then
  cmake --build build -j "$(nproc)" --target "$(basename "$program")" tavimo_idle_baseline
fi

root=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT

start() { # name program...
  local name=$1
  shift
  mkdir -p "$root/$name/run"
  chmod 700 "$root/$name/run"
  (
    export HOME=$root/$name XDG_DATA_HOME=$root/$name/data XDG_CONFIG_HOME=$root/$name/config \
      XDG_RUNTIME_DIR=$root/$name/run
    if [[ -z ${DISPLAY:-} ]]; then export QT_QPA_PLATFORM=offscreen; fi
    cd "$root/$name"
    exec "$@"
  ) >"$root/$name.out" 2>"$root/$name.err" &
  pids+=($!)
}

ticks() { # utime + stime of the whole process
  awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"
}
runtime_us() { # time on a CPU of its living threads, in microseconds (finer than ticks)
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ n += $1 } END { printf "%d\n", n / 1000 }'
}
switches() { # voluntary context switches of all its threads
  cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ { n += $2 } END { print n + 0 }'
}

start tavimo "$PWD/$program"
tavimo_pid=${pids[0]}
start bare "$PWD/$baseline"
bare_pid=${pids[1]}
if ((board)); then
  for ((i = 0; i < 120; i++)); do
    grep -q '^connected' "$root/tavimo.out" 2>/dev/null && break
    kill -0 "$tavimo_pid" 2>/dev/null || break
    sleep 1
  done
  if ! grep -q '^connected' "$root/tavimo.out" 2>/dev/null; then
    echo "idle_cpu: the board did not connect" >&2
    cat "$root/tavimo.out" "$root/tavimo.err" >&2
    exit 1
  fi
fi
sleep "$settle"
for p in "$tavimo_pid" "$bare_pid"; do
  if ! kill -0 "$p" 2>/dev/null; then
    echo "idle_cpu: a program ended before the measurement" >&2
    cat "$root"/*.err >&2
    exit 1
  fi
done

hz=$(getconf CLK_TCK)
t0=$(ticks "$tavimo_pid") b0=$(ticks "$bare_pid")
s0=$(switches "$tavimo_pid") c0=$(switches "$bare_pid")
r0=$(runtime_us "$tavimo_pid") q0=$(runtime_us "$bare_pid")
sleep "$seconds"
t1=$(ticks "$tavimo_pid") b1=$(ticks "$bare_pid")
s1=$(switches "$tavimo_pid") c1=$(switches "$bare_pid")
r1=$(runtime_us "$tavimo_pid") q1=$(runtime_us "$bare_pid")

report() { # name ticks switches runtime-us
  awk -v n="$1" -v t="$2" -v s="$3" -v r="$4" -v hz="$hz" -v sec="$seconds" \
    'BEGIN { printf "%-13s %.3f %% CPU by /proc/PID/stat (%d ticks of 1/%d s in %d s), %.4f %% by schedstat (%.1f ms), %.1f wake-ups/s\n", n, 100 * t / hz / sec, t, hz, sec, 100 * r / 1e6 / sec, r / 1000, s / sec }'
}
if ((board)) && grep -q 'board dropped' "$root/tavimo.out"; then
  echo "idle_cpu: the board dropped during the measurement" >&2
  exit 1
fi
name=tavimo
if ((board)); then name="tavimo+board"; fi
report "$name" $((t1 - t0)) $((s1 - s0)) $((r1 - r0))
report "bare QApp" $((b1 - b0)) $((c1 - c0)) $((q1 - q0))
