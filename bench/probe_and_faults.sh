#!/usr/bin/env bash
# UCI conformance probe, then a match against Toga II that hunts for faults:
# it must end with no illegal move, bad bestmove, time loss, crash or hang.
#   bench/probe_and_faults.sh [engine]     (default: build/vorn)
# Environment: GAMES (40), TC (5+0.05), CONCURRENCY (4), TOOLS (../shared/tools beside the project).
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
ENGINE=${1:-$ROOT/build/vorn}
TOOLS=${TOOLS:-$ROOT/../shared/tools}
GAMES=${GAMES:-40}
TC=${TC:-5+0.05}
CONCURRENCY=${CONCURRENCY:-4}
TOGA=/usr/games/toga2
OUT=${OUT:-$(mktemp -d /tmp/vorn_faults.XXXXXX)}
mkdir -p "$OUT"

if [ ! -x "$ENGINE" ]; then
  echo "no engine at $ENGINE: build it first (cmake -S . -B build && cmake --build build -j)" >&2
  exit 2
fi
[ -x "$TOGA" ] || { echo "toga2 is not installed (apt-get install toga2)" >&2; exit 2; }

echo "== uci_probe ($OUT/probe.txt)"
"$TOOLS/uci_probe" --engine "$ENGINE" --option Threads=1 --option Hash=64 | tee "$OUT/probe.txt"
probe_status=${PIPESTATUS[0]}

echo "== $GAMES games against Toga II at $TC ($OUT/match.txt, $OUT/games.pgn)"
"$TOOLS/match" --engine1 "$ENGINE" --engine2 "$TOGA" --name1 Vorn --name2 Toga \
  --opt1 Threads=1 --opt2 "Number of Threads=1" --opt2 OwnBook=false --opt Hash=64 \
  --tc "$TC" --games "$GAMES" --concurrency "$CONCURRENCY" \
  --openings "$ROOT/data/openings.epd" --order random --seed 7 \
  --pgn "$OUT/games.pgn" --log "$OUT/uci.log" | tee "$OUT/match.txt"
match_status=${PIPESTATUS[0]}

# Fault row of Vorn: illegal bad-bestmove time-loss crash hang late-in-margin.
faults=$(awk '/^Faults/ {table = 1; next} table && $1 == "Vorn" {print $2 + $3 + $4 + $5 + $6; exit}' "$OUT/match.txt")
played=$(grep -Eo '[0-9]+ of [0-9]+ games played' "$OUT/match.txt" | head -1)

status=0
if [ "$probe_status" -ne 0 ]; then echo "FAIL: uci_probe reported failures"; status=1; fi
if [ "$match_status" -ne 0 ] || [ -z "$faults" ]; then echo "FAIL: the match did not run to its end"; status=1;
elif [ "$faults" -ne 0 ]; then echo "FAIL: $faults faults by Vorn (see the Faults table)"; status=1; fi
[ "$status" -eq 0 ] && echo "OK: probe passed; $played with no fault by Vorn"
exit $status
