#!/usr/bin/env bash
# Search speed: the "bench" command run RUNS times (default 5); prints each
# run, the median nodes per second, and checks that the node count (the
# search's signature) is the same every time. With a second engine the two
# take turns run by run (so both see the same machine), must search the same
# nodes, and the ratio of their medians is printed (second / first).
#   bench/bench_speed.sh [engine [other-engine]]     (default: build/vorn)
#   e.g. bench/bench_speed.sh build/vorn build-32/vorn32
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
ENGINES=("${1:-$ROOT/build/vorn}")
[ $# -ge 2 ] && ENGINES+=("$2")
RUNS=${RUNS:-5}
for e in "${ENGINES[@]}"; do
  [ -x "$e" ] || { echo "no engine at $e: build it first" >&2; exit 2; }
done

declare -a speeds0 speeds1
nodes=""
for i in $(seq 1 "$RUNS"); do
  for k in "${!ENGINES[@]}"; do
    out=$(printf 'setoption name Threads value 1\nbench\nquit\n' | "${ENGINES[$k]}" | tr -d '\r')  # a Windows build ends its lines in CR LF
    n=$(echo "$out" | awk '/^Nodes searched:/ {print $3}')
    s=$(echo "$out" | awk '/^Nodes\/second:/ {print $2}')
    [ -n "$n" ] && [ -n "$s" ] || { echo "run $i: no bench result from ${ENGINES[$k]}" >&2; exit 1; }
    echo "run $i: $(basename "${ENGINES[$k]}"): nodes $n  nodes/second $s"
    if [ -n "$nodes" ] && [ "$n" != "$nodes" ]; then echo "FAIL: node count differs ($nodes -> $n)" >&2; exit 1; fi
    nodes=$n
    if [ "$k" -eq 0 ]; then speeds0+=("$s"); else speeds1+=("$s"); fi
  done
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : int((a[NR / 2] + a[NR / 2 + 1]) / 2)}'; }
m0=$(median "${speeds0[@]}")
echo "Bench: $(basename "${ENGINES[0]}"): $nodes nodes, median $m0 nodes/second over $RUNS runs"
if [ ${#ENGINES[@]} -eq 2 ]; then
  m1=$(median "${speeds1[@]}")
  echo "Bench: $(basename "${ENGINES[1]}"): $nodes nodes, median $m1 nodes/second over $RUNS runs"
  awk -v a="$m0" -v b="$m1" 'BEGIN {printf "Ratio %s / %s: %.2f\n", "second", "first", b / a}'
fi
