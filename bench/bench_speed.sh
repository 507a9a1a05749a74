#!/usr/bin/env bash
# Search speed: the "bench" command run RUNS times (default 5); prints each
# run, the median nodes per second, and checks that the node count (the
# search's signature) is the same every time.
#   bench/bench_speed.sh [engine]     (default: build/vorn)
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
ENGINE=${1:-$ROOT/build/vorn}
RUNS=${RUNS:-5}
[ -x "$ENGINE" ] || { echo "no engine at $ENGINE: build it first" >&2; exit 2; }

speeds=()
nodes=""
for i in $(seq 1 "$RUNS"); do
  out=$(printf 'setoption name Threads value 1\nbench\nquit\n' | "$ENGINE")
  n=$(echo "$out" | awk '/^Nodes searched:/ {print $3}')
  s=$(echo "$out" | awk '/^Nodes\/second:/ {print $2}')
  [ -n "$n" ] && [ -n "$s" ] || { echo "run $i: no bench result" >&2; exit 1; }
  echo "run $i: nodes $n  nodes/second $s"
  if [ -n "$nodes" ] && [ "$n" != "$nodes" ]; then echo "FAIL: node count changed ($nodes -> $n)" >&2; exit 1; fi
  nodes=$n
  speeds+=("$s")
done
median=$(printf '%s\n' "${speeds[@]}" | sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : int((a[NR / 2] + a[NR / 2 + 1]) / 2)}')
echo "Bench: $nodes nodes, median $median nodes/second over $RUNS runs"
