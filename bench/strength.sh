#!/usr/bin/env bash
# Playing strength against a Debian engine (Toga II unless OPPONENT says
# otherwise): 240 games (every opening of data/openings.epd with both
# colours) at 10 s + 0.1 s, 64 MB hash, one thread each, no opening books.
# Prints W/D/L and the Elo estimate of the match tool.
#   bench/strength.sh [engine]     (default: build/vorn)
# Environment: GAMES (240), TC (10+0.1), CONCURRENCY (4), TOOLS (../shared/tools beside the project),
#   OPPONENT (toga2, glaurung or stockfish), SF_ELO (Stockfish plays at this
#   UCI_Elo, 1350..2850; unset: full strength).
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
ENGINE=${1:-$ROOT/build/vorn}
TOOLS=${TOOLS:-$ROOT/../shared/tools}
GAMES=${GAMES:-240}
TC=${TC:-10+0.1}
CONCURRENCY=${CONCURRENCY:-4}
OPPONENT=${OPPONENT:-toga2}
OUT=${OUT:-$(mktemp -d /tmp/vorn_strength.XXXXXX)}
mkdir -p "$OUT"

[ -x "$ENGINE" ] || { echo "no engine at $ENGINE: build it first" >&2; exit 2; }
case $OPPONENT in
  toga2) NAME=Toga; OPTS=(--opt2 "Number of Threads=1" --opt2 OwnBook=false) ;;
  glaurung) NAME=Glaurung; OPTS=(--opt2 Threads=1 --opt2 OwnBook=false) ;;
  stockfish)
    NAME=Stockfish; OPTS=(--opt2 Threads=1)
    if [ -n "${SF_ELO:-}" ]; then
      NAME="Stockfish@$SF_ELO"; OPTS+=(--opt2 UCI_LimitStrength=true --opt2 "UCI_Elo=$SF_ELO")
    fi ;;
  *) echo "OPPONENT must be toga2, glaurung or stockfish" >&2; exit 2 ;;
esac
OPP=/usr/games/$OPPONENT
[ -x "$OPP" ] || { echo "$OPPONENT is not installed (apt-get install $OPPONENT)" >&2; exit 2; }

echo "== $GAMES games against $NAME at $TC, concurrency $CONCURRENCY ($OUT)"
"$TOOLS/match" --engine1 "$ENGINE" --engine2 "$OPP" --name1 Vorn --name2 "$NAME" \
  --opt1 Threads=1 "${OPTS[@]}" --opt Hash=64 \
  --tc "$TC" --games "$GAMES" --concurrency "$CONCURRENCY" \
  --openings "$ROOT/data/openings.epd" --order sequential \
  --pgn "$OUT/games.pgn" > "$OUT/match.txt"
status=$?
sed -n '/^=== /,$p' "$OUT/match.txt"
grep -E '^W/D/L|^Elo' "$OUT/match.txt" | sed 's/^/RESULT: /'
exit $status
