#!/usr/bin/env bash
# What a very long line in a parameter file costs a run: the same small case
# (100 x 100 cells of water, layers on every edge, one emitter, one receiver
# line, 20 us) with and without one free-text line of 5 MB, timed in turn.
# The reader scans the file once per key and the start-up warnings look at
# every line the reader did not use; both are linear in the line's length.
#
#   benchmarks/long_line.sh [WAVE2D] [RUNS]     (default build/wave2d, 5 runs)
#
# Prints the median wall time of each and their difference.
set -euo pipefail
exe=${1:-build/wave2d}
runs=${2:-5}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

key() { printf '%-31s%s\n' "$1" "$2"; }
for case in plain long; do
  d=$dir/$case
  mkdir -p "$d"
  {
    key "Vmax    " 1.5
    key "Grid Step" 0.1
    key "Simulation Length" 20
    for b in Xm Xp Ym Yp; do key "$b Boundary" 0; done
    key "Nb of V1 Emitters Array" 1
    printf '1 0.5 3.0 0.5\nX\n40 40\n10 1 1 0 0\n0 0\n'
    key "Nb of V1 Receivers Array" 1
    printf 'probe\nX\n60 20\n30 1 1\n'
  } > "$d/Parameters.ini2D"
  if [ "$case" = long ]; then
    head -c 5000000 /dev/zero | tr '\0' a >> "$d/Parameters.ini2D"
    echo >> "$d/Parameters.ini2D"
  fi
  { printf '\x64\x00\x00\x00\x64\x00\x00\x00'; head -c 10000 /dev/zero; } > "$d/Geometry.map2D"
done

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
: > "$dir/plain.t"
: > "$dir/long.t"
for ((k = 0; k < runs; k++)); do
  for case in plain long; do
    start=$(date +%s.%N)
    "$exe" "$dir/$case/" > /dev/null 2>&1
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }' >> "$dir/$case.t"
  done
done
plain=$(median < "$dir/plain.t")
long=$(median < "$dir/long.t")
printf 'without the line: %.3f s; with a 5 MB line: %.3f s; the line costs %.3f s (medians of %d runs)\n' \
  "$plain" "$long" "$(awk -v a="$plain" -v b="$long" 'BEGIN { print b - a }')" "$runs"
