#!/usr/bin/env bash
# The perft counts the unit tests leave out: every depth of data/perft.epd and
# data/perftsuite.epd whose count lies above the unit tests' limit
# (2,000,000 leaves) and at most MAX_NODES (default 1,000,000,000), checked
# against the engine binary's "perft N" by the shared perft checker.
#
#   bench/perft_deep.sh [path/to/vorn] [extra perft_check arguments...]
#   MAX_NODES=200000000 bench/perft_deep.sh build/vorn --diagnose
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
cat "$root/data/perft.epd" "$root/data/perftsuite.epd" | awk -v lo="$min_nodes" -v hi="$max_nodes" '
  {
    n = split($0, f, ";")
    kept = ""
    for (i = 2; i <= n; i++) {
      split(f[i], d, " ")
      if (d[1] ~ /^D[0-9]+$/ && d[2] + 0 >= lo + 0 && d[2] + 0 <= hi + 0) kept = kept " ;" d[1] " " d[2]
    }
    if (kept != "") { sub(/ +$/, "", f[1]); print f[1] kept }
  }' >"$epd"

echo "$(wc -l <"$epd") positions with depths of $min_nodes to $max_nodes leaves"
"$checker" --engine "$engine" --epd "$epd" --cmd-template "perft {depth}" --option Threads=1 "$@"
