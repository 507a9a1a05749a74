#!/usr/bin/env bash
# Processor time of idle children: the engine starts with THREADS processes,
# runs one short search, then sits idle; the children's user + system time
# over SECONDS seconds is printed, in total and per child (percent of one
# processor).
#   bench/parallel_idle_cpu.sh [engine]     (default: build/vorn)
# Environment: THREADS (14), SECONDS_IDLE (10).
set -u
ROOT=$(cd "$(dirname "$0")/.." && pwd)
ENGINE=${1:-$ROOT/build/vorn}
THREADS=${THREADS:-14}
IDLE=${SECONDS_IDLE:-10}
fifo=$(mktemp -u /tmp/vorn_idle.XXXXXX)
mkfifo "$fifo"
"$ENGINE" < "$fifo" > /dev/null &
pid=$!
exec 3>"$fifo"
printf 'setoption name Threads value %s\nisready\nposition startpos\ngo depth 12\n' "$THREADS" >&3
sleep 3
ticks() {
  local sum=0
  for c in $(pgrep -P "$pid"); do
    set -- $(sed 's/^.*) //' "/proc/$c/stat")
    sum=$((sum + ${12} + ${13}))
  done
  echo "$sum"
}
kids=$(pgrep -P "$pid" | wc -l)
before=$(ticks)
sleep "$IDLE"
after=$(ticks)
hz=$(getconf CLK_TCK)
used=$((after - before))
echo "$kids idle children over $IDLE s: $used ticks ($hz per s) =" \
  "$(awk -v u="$used" -v h="$hz" -v s="$IDLE" -v k="$kids" 'BEGIN { printf "%.2f%% of one processor in all, %.3f%% per child", 100*u/h/s, 100*u/h/s/k }')"
printf 'quit\n' >&3
exec 3>&-
wait "$pid"
rm -f "$fifo"
