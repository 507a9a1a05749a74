#!/usr/bin/env bash
# The perft counts the unit tests leave out: every depth of data/perft.epd and
# data/perftsuite.epd whose count lies above the unit tests' limit
# (2,000,000 leaves) and at most MAX_NODES (default 1,000,000,000), checked
# against the engine binary's "perft N" by the shared perft checker.
#
#   bench/perft_deep.sh [path/to/vorn] [extra perft_check arguments...]
#   MAX_NODES=200000000 bench/perft_deep.sh build/vorn --diagnose
#
# MARCEL_MAX_NODES=N adds the random positions of the shared
# perft_random_marcel.epd at every depth of at most N leaves (off by default;
# N=3000000 covers about 29,500 counts, 6.7e9 leaves).
#
# SHARED may point at the shared folder (default: ../shared beside the
# checkout). Exits non-zero when a count is wrong.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
engine="${1:-$root/build/vorn}"
shift || true
shared="${SHARED:-$(dirname "$root")/shared}"
checker="$shared/tools/perft_check"
min_nodes="${MIN_NODES:-2000001}"
max_nodes="${MAX_NODES:-1000000000}"

for f in "$engine" "$checker"; do
  [ -x "$f" ] || { echo "missing: $f" >&2; exit 2; }
done

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
epd="$tmp/deep.epd"

# Keep, per line, only the depth fields whose count is in range.
select_depths() {
  awk -v lo="$1" -v hi="$2" '
  {
    n = split($0, f, ";")
    kept = ""
    for (i = 2; i <= n; i++) {
      split(f[i], d, " ")
      if (d[1] ~ /^D[0-9]+$/ && d[2] + 0 >= lo + 0 && d[2] + 0 <= hi + 0) kept = kept " ;" d[1] " " d[2]
    }
    if (kept != "") { sub(/ +$/, "", f[1]); print f[1] kept }
  }'
}
cat "$root/data/perft.epd" "$root/data/perftsuite.epd" | select_depths "$min_nodes" "$max_nodes" >"$epd"
marcel="$shared/data/perft_random_marcel.epd"
if [ -n "${MARCEL_MAX_NODES:-}" ] && [ -f "$marcel" ]; then
  select_depths 1 "$MARCEL_MAX_NODES" <"$marcel" >>"$epd"
fi

echo "$(wc -l <"$epd") positions to check"
"$checker" --engine "$engine" --epd "$epd" --cmd-template "perft {depth}" --option Threads=1 "$@"
