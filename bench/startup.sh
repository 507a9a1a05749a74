#!/usr/bin/env bash
# Start-up times of the engine, medians of several launches:
#   - launch to "readyok" on one processor (taskset -c 0);
#   - launch to "readyok" with the default number of processes, and the
#     restart a Threads change makes (children ended and started again);
#   - each child process from its fork to the end of its start-up, that is
#     to its first idle sleep in the split-point service (traced with strace,
#     which adds a little to every child; skipped without strace).
#   bench/startup.sh [engine]     (default: build/vorn; RUNS=7)
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
ENGINE=${1:-$ROOT/build/vorn}
RUNS=${RUNS:-7}
[ -x "$ENGINE" ] || { echo "no engine at $ENGINE: build it first" >&2; exit 2; }

# Microseconds since the epoch without starting a process.
us() { local t=${EPOCHREALTIME/./}; echo $((10#$t)); }
median() { sort -n | awk '{a[NR] = $1} END {if (NR) print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
ms() { awk -v u="$1" 'BEGIN {printf "%.1f", u / 1000}'; }

# Launch to "readyok"; with a second argument also the Threads-2 restart.
# Prints "<start us> [<restart us>]".
launch() {
  local restart=$1; shift
  local t0 t1 t2 line
  t0=$(us)
  coproc ENG { "$@" "$ENGINE"; }
  echo "isready" >&"${ENG[1]}"
  while read -r line <&"${ENG[0]}"; do [ "$line" = readyok ] && break; done
  t1=$(us)
  if [ "$restart" = 1 ]; then
    echo "setoption name Threads value 2" >&"${ENG[1]}"
    echo "isready" >&"${ENG[1]}"
    while read -r line <&"${ENG[0]}"; do [ "$line" = readyok ] && break; done
    t2=$(us)
  fi
  echo "quit" >&"${ENG[1]}"
  wait "$ENG_PID" 2>/dev/null
  if [ "$restart" = 1 ]; then echo "$((t1 - t0)) $((t2 - t1))"; else echo "$((t1 - t0))"; fi
}

one=() start=() restart=()
for i in $(seq 1 "$RUNS"); do
  r1=$(launch 0 taskset -c 0)
  read -r a b <<<"$(launch 1)"
  one+=("$r1") start+=("$a") restart+=("$b")
  echo "run $i: one processor $(ms "$r1") ms, default processes $(ms "$a") ms, restart to 2 processes $(ms "$b") ms"
done
echo "median launch to readyok, one processor (taskset -c 0): $(ms "$(printf '%s\n' "${one[@]}" | median)") ms"
echo "median launch to readyok, default processes: $(ms "$(printf '%s\n' "${start[@]}" | median)") ms"
echo "median restart to 2 processes: $(ms "$(printf '%s\n' "${restart[@]}" | median)") ms"

# Children: fork (the parent's clone) to the child's first idle sleep.
if ! command -v strace >/dev/null; then
  echo "no strace: child start-up not measured"
  exit 0
fi
trace=$(mktemp)
trap 'rm -f "$trace"' EXIT
child=()
for i in $(seq 1 "$RUNS"); do
  (echo isready; sleep 1; echo quit) |
    strace -f --seccomp-bpf -qq -ttt -e trace=clone,clone3,execve,clock_nanosleep,nanosleep -e signal=none \
      -o "$trace" "$ENGINE" >/dev/null
  # "<pid> <time> clone(...) = <child>" in the parent; the child's first
  # sleep is the end of its start-up.
  while read -r d; do child+=("$d"); done < <(awk '
    /clone/ && /= [0-9]+$/ { started[$NF] = $2 }
    /clone/ && /resumed>/ && /= [0-9]+$/ { started[$NF] = pending[$1] }
    /clone/ && /unfinished/ { pending[$1] = $2 }
    /nanosleep\(/ && !($1 in done) && ($1 in started) { done[$1] = 1; printf "%d\n", ($2 - started[$1]) * 1e6 }
  ' "$trace")
done
if [ "${#child[@]}" -eq 0 ]; then
  echo "no child processes started (one processor by default?)"
  exit 0
fi
echo "children: ${#child[@]} starts, median fork to end of start-up $(ms "$(printf '%s\n' "${child[@]}" | median)") ms, slowest $(ms "$(printf '%s\n' "${child[@]}" | sort -n | tail -1)") ms"
