#!/usr/bin/env bash
# Perft speed of Vorn against Debian's Stockfish: the start position at
# depth 6 and Kiwipete at depth 5, the median of 3 runs each, timed by the
# perft checker from the command to the total line.
#
#   bench/perft_speed.sh [path/to/vorn]
#
# Needs /usr/games/stockfish (apt-get install -y stockfish) and Node.js for
# the checker. SHARED may point at the shared folder (default: ../shared
# beside the checkout).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
engine="${1:-$root/build/vorn}"
shared="${SHARED:-$(dirname "$root")/shared}"
checker="$shared/tools/perft_check"
stockfish="${STOCKFISH:-/usr/games/stockfish}"
runs=3

for f in "$engine" "$stockfish" "$checker"; do
  [ -x "$f" ] || { echo "missing: $f" >&2; exit 2; }
done

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# name|fen|depth|nodes
cases=(
  "startpos d6|rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1|6|119060324"
  "kiwipete d5|r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1|5|193690690"
)

# Nodes/s of one perft run of one engine on one case.
run_nps() {
  local label="$1" cmd="$2" template="$3" epd="$4" out
  out="$("$checker" --engine "$cmd" --epd "$epd" --cmd-template "$template" --option Threads=1 2>&1)" || {
    echo "$label: perft failed" >&2
    echo "$out" >&2
    exit 1
  }
  # "  PASS  depth 6: 119060324 nodes in 0.912 s (130.55 Mnps)"
  echo "$out" | awk '/PASS  depth/ { for (i = 1; i <= NF; i++) if ($i == "in") { printf "%.0f\n", $(i - 2) / $(i + 1) } }'
}

median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }

printf '%-12s %14s %14s %7s\n' "position" "vorn nodes/s" "sf nodes/s" "ratio"
for c in "${cases[@]}"; do
  IFS='|' read -r name fen depth nodes <<<"$c"
  epd="$tmp/case.epd"
  echo "$fen ;D$depth $nodes" >"$epd"
  # Alternate the engines so that a change of load on the machine hits both.
  vs=() ss=()
  for ((i = 0; i < runs; i++)); do
    vs+=("$(run_nps vorn "$engine" "perft {depth}" "$epd")")
    ss+=("$(run_nps stockfish "$stockfish" "go perft {depth}" "$epd")")
  done
  v="$(median "${vs[@]}")"
  s="$(median "${ss[@]}")"
  printf '%-12s %14s %14s %7s\n' "$name" "$v" "$s" "$(awk -v a="$v" -v b="$s" 'BEGIN { printf "%.2f", a / b }')"
done
