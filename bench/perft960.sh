#!/usr/bin/env bash
# Every count of data/perft960.epd (Chess960 positions, depths 1-4) checked
# against the engine binary's "perft N" with UCI_Chess960 on, in one engine
# process; prints each wrong count and a summary, exits non-zero on any.
#   bench/perft960.sh [path/to/vorn] [max-depth]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
engine="${1:-$root/build/vorn}"
max_depth="${2:-9}"
epd="$root/data/perft960.epd"
[ -x "$engine" ] || { echo "no engine at $engine: build it first" >&2; exit 2; }

# One line per check: fen, depth, expected count.
checks=$(awk -F' ;' -v max="$max_depth" '{
  for (i = 2; i <= NF; i++) { split($i, f, " "); d = substr(f[1], 2); if (d <= max) print $1 "\t" d "\t" f[2] }
}' "$epd")

start=$(date +%s.%N)
got=$({
  echo "setoption name UCI_Chess960 value true"
  while IFS=$'\t' read -r fen depth _; do
    echo "position fen $fen"
    echo "perft $depth"
  done <<< "$checks"
  echo quit
} | "$engine" | awk '/^Nodes searched:/ {print $3}')
end=$(date +%s.%N)

paste <(echo "$checks") <(echo "$got") | awk -F'\t' -v secs="$(echo "$end - $start" | bc)" '
  { n++; leaves += $3; if ($3 != $4) { bad++; printf "FAIL depth %s: %s: expected %s, got %s\n", $2, $1, $3, $4 } }
  END { printf "%d counts, %d wrong, %d leaves in %.1f s\n", n, bad, leaves, secs; exit bad > 0 }'
