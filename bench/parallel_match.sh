#!/usr/bin/env bash
# Strength gain of the parallel search: Vorn with Threads 4 against Vorn
# with Threads 1 at 10 s + 0.1 s, 64 MB hash each, openings of
# data/openings.epd in order with both colours. Three games run at once;
# each engine gets processors of its own (4 for the parallel one, 1 for the
# other), so that the 15 processors are not oversubscribed by the match.
#   bench/parallel_match.sh [engine]     (default: build/vorn)
# Environment: GAMES (200), TC (10+0.1), TOOLS (../shared/tools beside the project), OUT.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
ENGINE=${1:-$ROOT/build/vorn}
TOOLS=${TOOLS:-$ROOT/../shared/tools}
GAMES=${GAMES:-200}
TC=${TC:-10+0.1}
OUT=${OUT:-$(mktemp -d /tmp/vorn_parallel_match.XXXXXX)}
mkdir -p "$OUT"
[ -x "$ENGINE" ] || { echo "no engine at $ENGINE: build it first" >&2; exit 2; }
SLOT=$ROOT/bench/cpu_slot.sh
POOL=$$
echo "== $GAMES games, Threads 4 against Threads 1 at $TC, concurrency 3 ($OUT)"
"$TOOLS/match" \
  --engine1 "$SLOT p${POOL}a 0-3 5-8 10-13 -- $ENGINE" --name1 "Vorn T4" --opt1 Threads=4 \
  --engine2 "$SLOT p${POOL}b 4 9 14 -- $ENGINE" --name2 "Vorn T1" --opt2 Threads=1 \
  --opt Hash=64 --tc "$TC" --games "$GAMES" --concurrency 3 \
  --openings "$ROOT/data/openings.epd" --order sequential \
  --pgn "$OUT/games.pgn" > "$OUT/match.txt"
status=$?
sed -n '/^Score\|^Elo\|^W\|^LOS\|fault\|illegal\|crash\|hang\|time-loss/p' "$OUT/match.txt" | head -20
tail -25 "$OUT/match.txt"
exit $status
