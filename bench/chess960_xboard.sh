#!/usr/bin/env bash
# Chess960 games for real: xboard (-variant fischerandom, a random start
# position each game, legality tested by xboard) runs Vorn through polyglot
# against an opponent, under Xvfb when no display is set. The shared match
# tool cannot judge Chess960, so xboard is the arbiter here.
#   bench/chess960_xboard.sh OPPONENT [engine]      (default engine: build/vorn)
#   OPPONENT: glaurung or stockfish (UCI, through polyglot) or any xboard
#   engine that declares fischerandom. Debian's fairymax 5.0b does not: xboard
#   answers "second engine does not play this".
# Environment: GAMES (4), TC minutes per game (1), INC seconds (1),
# SECOND_OPTIONS (xboard -secondOptions), OUT (a new folder): the PGN, the
# xboard debug log and its output land there.
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
OPPONENT=${1:?usage: bench/chess960_xboard.sh OPPONENT [engine]}
ENGINE=$(realpath "${2:-$ROOT/build/vorn}")
GAMES=${GAMES:-4}
TC=${TC:-1}
INC=${INC:-1}
OUT=${OUT:-$(mktemp -d /tmp/vorn_chess960.XXXXXX)}
mkdir -p "$OUT"
export PATH=/usr/games:$PATH

[ -x "$ENGINE" ] || { echo "no engine at $ENGINE: build it first" >&2; exit 2; }
for tool in xboard polyglot "$OPPONENT"; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (apt-get install xboard polyglot $OPPONENT)" >&2; exit 2; }
done

uci_flag=()
if printf 'uci\nquit\n' | timeout 5 "$OPPONENT" 2>/dev/null | grep -q '^uciok'; then uci_flag=(-sUCI); fi

xvfb_pid=""
if [ -z "${DISPLAY:-}" ]; then
  command -v Xvfb >/dev/null || { echo "no display and no Xvfb (apt-get install xvfb)" >&2; exit 2; }
  for n in $(seq 90 120); do
    [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] && continue
    Xvfb :$n -screen 0 1280x1024x24 >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=:$n
    break
  done
  sleep 1
fi

echo "== $GAMES Chess960 games, Vorn against $OPPONENT, $TC min + $INC s ($OUT)"
# xboard waits on a dialog when an engine refuses the variant: watch for it.
(cd "$OUT" && exec xboard -variant fischerandom -defaultFrcPosition -1 \
  -fcp "$ENGINE" -fUCI -fd "$OUT" -firstOptions "Threads=1" \
  -scp "$OPPONENT" "${uci_flag[@]}" -sd "$OUT" ${SECOND_OPTIONS:+-secondOptions "$SECOND_OPTIONS"} \
  -mg "$GAMES" -tc "$TC" -inc "$INC" -autoCallFlag true -testLegality true \
  -saveGameFile "$OUT/games.pgn" -debugMode true -nameOfDebugFile "$OUT/xboard.debug" -xexit \
  >"$OUT/xboard.out" 2>&1) &
xboard_pid=$!
refused=0
while kill -0 "$xboard_pid" 2>/dev/null; do
  if grep -q 'does not play' "$OUT/xboard.out" 2>/dev/null; then
    grep -m1 'does not play' "$OUT/xboard.out"
    kill "$xboard_pid"
    refused=1
  fi
  sleep 2
done
wait "$xboard_pid"
status=$?
[ -n "$xvfb_pid" ] && kill "$xvfb_pid"
[ "$refused" -eq 1 ] && exit 1

# One line per game: players, result, how it ended, plies, castlings.
python3 - "$OUT/games.pgn" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
for game in text.split('[Event')[1:]:
    tags = dict(re.findall(r'\[(\w+) "([^"]*)"\]', game))
    body = game.split('\n\n', 1)[1] if '\n\n' in game else ''
    ending = re.findall(r'\{([^}]*)\}\s*(?:1-0|0-1|1/2-1/2|\*)\s*$', body.strip())
    words = re.sub(r'\{[^}]*\}', '', body).split()
    moves = [w for w in words if not re.match(r'^\d+\.+$', w) and w not in ('1-0', '0-1', '1/2-1/2', '*')]
    castles = [('white ' if i % 2 == 0 else 'black ') + m for i, m in enumerate(moves) if m.startswith('O-O')]
    print(f"{tags.get('White')} - {tags.get('Black')}: {tags.get('Result')} ({ending[0] if ending else '?'}), "
          f"{len(moves)} plies, {tags.get('FEN', '?')}, castling: {', '.join(castles) or 'none'}")
PY
exit $status
