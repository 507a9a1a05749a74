#!/usr/bin/env bash
# Playing strength against Toga II: 240 games (every opening of
# data/openings.epd with both colours) at 10 s + 0.1 s, 64 MB hash, one
# thread each. Prints W/D/L and the Elo estimate of the match tool.
#   bench/strength.sh [engine]     (default: build/vorn)
# Environment: GAMES (240), TC (10+0.1), CONCURRENCY (4), TOOLS (../shared/tools beside the project).
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
ENGINE=${1:-$ROOT/build/vorn}
TOOLS=${TOOLS:-$ROOT/../shared/tools}
GAMES=${GAMES:-240}
TC=${TC:-10+0.1}
CONCURRENCY=${CONCURRENCY:-4}
TOGA=/usr/games/toga2
OUT=${OUT:-$(mktemp -d /tmp/vorn_strength.XXXXXX)}
mkdir -p "$OUT"

[ -x "$ENGINE" ] || { echo "no engine at $ENGINE: build it first" >&2; exit 2; }
[ -x "$TOGA" ] || { echo "toga2 is not installed (apt-get install toga2)" >&2; exit 2; }

echo "== $GAMES games against Toga II at $TC, concurrency $CONCURRENCY ($OUT)"
"$TOOLS/match" --engine1 "$ENGINE" --engine2 "$TOGA" --name1 Vorn --name2 Toga \
  --opt1 Threads=1 --opt2 "Number of Threads=1" --opt2 OwnBook=false --opt Hash=64 \
  --tc "$TC" --games "$GAMES" --concurrency "$CONCURRENCY" \
  --openings "$ROOT/data/openings.epd" --order sequential \
  --pgn "$OUT/games.pgn" > "$OUT/match.txt"
status=$?
sed -n '/^=== /,$p' "$OUT/match.txt"
grep -E '^W/D/L|^Elo' "$OUT/match.txt" | sed 's/^/RESULT: /'
exit $status
