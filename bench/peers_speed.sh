#!/usr/bin/env bash
# Nodes per second of Vorn against Debian's Glaurung and Toga II: each engine
# searches the start position and Kiwipete with "go movetime MS" (default
# 10000), one process each (Threads 1), all on the same processor, taking turns
# run by run so that a change of load on the machine hits every engine. Prints
# each run, the median per engine and position, and Vorn's ratio to each peer.
# Each engine keeps its own default hash size (Vorn 128 MB, Glaurung 32 MB,
# Toga II 128 MB) unless HASH gives one size, in MB, for all three: a smaller
# table misses the caches less, so equal sizes compare like with like.
#   bench/peers_speed.sh [vorn]      (default: build/vorn)
#   RUNS=3 MOVETIME=10000 CPU=1 HASH=128 GLAURUNG=/usr/games/glaurung TOGA=/usr/games/toga2
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
VORN=${1:-$ROOT/build/vorn}
RUNS=${RUNS:-3}
MOVETIME=${MOVETIME:-10000}
HASH=${HASH:-}
CPU=${CPU:-1}
GLAURUNG=${GLAURUNG:-/usr/games/glaurung}
TOGA=${TOGA:-/usr/games/toga2}

names=(vorn glaurung toga2)
paths=("$VORN" "$GLAURUNG" "$TOGA")
# The option that sets one search thread, per engine.
threads=("setoption name Threads value 1" "setoption name Threads value 1" "setoption name Number of Threads value 1")
[ -x "$VORN" ] || { echo "no engine at $VORN: build it first" >&2; exit 2; }
[ -x "$GLAURUNG" ] || { echo "glaurung is not installed (apt-get install glaurung)" >&2; exit 2; }
[ -x "$TOGA" ] || { echo "toga2 is not installed (apt-get install toga2)" >&2; exit 2; }

positions=("startpos" "kiwipete")
fens=("startpos" "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1")

# The nps of the engine's last info line that reports one.
run_one() {
  local engine=$1 option=$2 position=$3 line nps=""
  coproc ENG { taskset -c "$CPU" "$engine" 2>/dev/null; }
  printf 'uci\n%s\n' "$option" >&"${ENG[1]}"
  [ -n "$HASH" ] && printf 'setoption name Hash value %s\n' "$HASH" >&"${ENG[1]}"
  printf 'isready\n' >&"${ENG[1]}"
  while read -r line <&"${ENG[0]}"; do [ "$line" = readyok ] && break; done
  printf 'ucinewgame\nposition %s\ngo movetime %s\n' "$position" "$MOVETIME" >&"${ENG[1]}"
  while read -r line <&"${ENG[0]}"; do
    case "$line" in
      info*" nps "*) nps=$(echo "$line" | awk '{for (i = 1; i < NF; i++) if ($i == "nps") print $(i + 1)}') ;;
      bestmove*) break ;;
    esac
  done
  echo quit >&"${ENG[1]}"
  wait "$ENG_PID" 2>/dev/null
  echo "${nps:-0}"
}

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : int((a[NR / 2] + a[NR / 2 + 1]) / 2)}'; }

declare -A results
for p in "${!positions[@]}"; do
  for ((i = 1; i <= RUNS; i++)); do
    for k in "${!names[@]}"; do
      v=$(run_one "${paths[$k]}" "${threads[$k]}" "${fens[$p]}")
      echo "${positions[$p]} run $i: ${names[$k]} $v nps"
      results[$p,$k]="${results[$p,$k]:-} $v"
    done
  done
done

echo
echo "hash (MB): ${HASH:-the defaults}, movetime $MOVETIME ms, $RUNS runs, processor $CPU"
printf '%-10s %12s %12s %12s %10s %10s\n' position vorn glaurung toga2 "v/glaurung" "v/toga2"
for p in "${!positions[@]}"; do
  m=()
  for k in "${!names[@]}"; do
    # shellcheck disable=SC2086
    m+=("$(median ${results[$p,$k]})")
  done
  printf '%-10s %12s %12s %12s %10s %10s\n' "${positions[$p]}" "${m[0]}" "${m[1]}" "${m[2]}" \
    "$(awk -v a="${m[0]}" -v b="${m[1]}" 'BEGIN {printf "%.2f", a / b}')" \
    "$(awk -v a="${m[0]}" -v b="${m[2]}" 'BEGIN {printf "%.2f", a / b}')"
done
