#!/usr/bin/env bash
# The converter's work on inputs known to make Markdown parsers quadratic,
# counted in instructions by callgrind (exact and repeatable, unlike time):
# what it adds on top of bare cmark-gfm must grow linearly, so four times the
# input may cost at most six times the added work. cmark-gfm's own growth is
# printed for the record.
set -euo pipefail
driver="$1"
n=2000
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

work() { # mode case size -> instructions inside the measured function
  valgrind --tool=callgrind --toggle-collect="measure_$1" \
    --callgrind-out-file="$scratch/out" "$driver" "$1" "$2" "$3" >/dev/null 2>&1
  awk '/^summary:|^totals:/ {print $2; exit}' "$scratch/out"
}

failed=0
for c in $("$driver" --list); do
  ours_small=$(work ours "$c" $n)
  ours_large=$(work ours "$c" $((4 * n)))
  bare_small=$(work bare "$c" $n)
  bare_large=$(work bare "$c" $((4 * n)))
  added_small=$(( ours_small > bare_small ? ours_small - bare_small : 0 ))
  added_large=$(( ours_large > bare_large ? ours_large - bare_large : 0 ))
  verdict=ok
  # A floor keeps a near-zero addition from turning noise-free but tiny
  # differences into ratios.
  if [ "$added_large" -gt $(( 6 * added_small + 200000 )) ]; then
    verdict=SUPERLINEAR
    failed=1
  fi
  printf '%-26s added %10d -> %10d   cmark-gfm x%s   %s\n' "$c" "$added_small" "$added_large" \
    "$(awk "BEGIN {printf \"%.1f\", $bare_large / $bare_small}")" "$verdict"
done
exit $failed
