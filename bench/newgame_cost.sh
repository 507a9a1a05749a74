#!/usr/bin/env bash
# What a new game costs at each hash size: "ucinewgame" + "isready" until
# "readyok" after a short search has written to the tables (a clear after a
# search must empty what was written), one process. The first clear of a
# fresh engine is shown apart from the median of the RUNS after it: it is
# the one that meets pages the system has not handed out yet.
#   bench/newgame_cost.sh [engine]     (default: build/vorn)
# Environment: SIZES (MB, default "128 1024 4096"), RUNS (3).
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
ENGINE=${1:-$ROOT/build/vorn}
SIZES=${SIZES:-128 1024 4096}
RUNS=${RUNS:-3}
[ -x "$ENGINE" ] || { echo "no engine at $ENGINE: build it first" >&2; exit 2; }

us() { local t=${EPOCHREALTIME/./}; echo $((10#$t)); }
median() { sort -n | awk '{a[NR] = $1} END {if (NR) print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

# Reads engine lines until one starts with $1; fails after 60 s.
wait_for() {
  local line
  while IFS= read -r -t 60 line <&"${E[0]}"; do
    [[ $line == "$1"* ]] && return 0
  done
  echo "no \"$1\" from the engine" >&2
  return 1
}

for mb in $SIZES; do
  coproc E { exec "$ENGINE"; }
  pid=$E_PID
  send() { echo "$1" >&"${E[1]}"; }
  send "setoption name Threads value 1"
  send "setoption name Hash value $mb"
  send "isready"
  wait_for readyok || exit 1
  times=()
  for _ in $(seq 0 "$RUNS"); do
    send "position startpos"
    send "go depth 12"
    wait_for bestmove || exit 1
    t0=$(us)
    send "ucinewgame"
    send "isready"
    wait_for readyok || exit 1
    times+=($(( $(us) - t0 )))
  done
  send "quit"
  wait "$pid" 2>/dev/null
  med=$(printf '%s\n' "${times[@]:1}" | median)
  awk -v mb="$mb" -v f="${times[0]}" -v u="$med" -v r="$RUNS" \
    'BEGIN {printf "Hash %5d MB: ucinewgame to readyok: first %8.1f ms, then %8.1f ms (median of %d)\n", mb, f / 1000, u / 1000, r}'
done
