#!/usr/bin/env bash
# Start-up and restart times of the engine: from starting it to "readyok",
# and the restart a Threads change makes (children ended and started again).
# Prints each run and the medians.
#   bench/startup.sh [engine]     (default: build/vorn; RUNS=7)
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
ENGINE=${1:-$ROOT/build/vorn}
RUNS=${RUNS:-7}
[ -x "$ENGINE" ] || { echo "no engine at $ENGINE: build it first" >&2; exit 2; }

ms() { echo $(( $(date +%s%N) / 1000000 )); }
median() { sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : int((a[NR / 2] + a[NR / 2 + 1]) / 2)}'; }

starts=() restarts=()
for i in $(seq 1 "$RUNS"); do
  coproc ENG { "$ENGINE"; }
  t0=$(ms)
  echo "isready" >&"${ENG[1]}"
  while read -r line <&"${ENG[0]}"; do [ "$line" = readyok ] && break; done
  t1=$(ms)
  echo "setoption name Threads value 2" >&"${ENG[1]}"
  echo "isready" >&"${ENG[1]}"
  while read -r line <&"${ENG[0]}"; do [ "$line" = readyok ] && break; done
  t2=$(ms)
  echo "quit" >&"${ENG[1]}"
  wait "$ENG_PID" 2>/dev/null
  echo "run $i: start $((t1 - t0)) ms, restart to 2 processes $((t2 - t1)) ms"
  starts+=($((t1 - t0)))
  restarts+=($((t2 - t1)))
done
echo "median start $(printf '%s\n' "${starts[@]}" | median) ms, median restart $(printf '%s\n' "${restarts[@]}" | median) ms over $RUNS runs"
