#!/usr/bin/env bash
# A scene benchmark's ratios to the reference shader at several sizes: runs the program (built on
# bench/gpu/SceneBench.h) a few times at each size and prints, for every line of its report that
# gives ratios, the minimum, median and maximum of each ratio over the runs. A line's first word
# names it; a line may give several ratios ("ratio 12.3 ... ratio 14.0"), summed up in order; a
# ratio of 0 (a figure the run did not measure) is left out.
#
#   bench/scene_ratios.sh <program> [program arguments...]
#
# Environment: RUNS (default 3), SIZES (default "320x180 960x540 1920x1080"), RAW (a file that the
# runs' report lines are added to, each after its size and run number).
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 <scene benchmark program> [arguments...]" >&2; exit 2; }
runs=${RUNS:-3}
sizes=${SIZES:-"320x180 960x540 1920x1080"}
out=$(mktemp)
trap 'rm -f "$out"' EXIT

for size in $sizes; do
  : >"$out"
  for run in $(seq 1 "$runs"); do
    "$@" --size="$size" 2>/dev/null | grep -w 'ratio' | sed "s/^/$run /" >>"$out" || true
  done
  [ -z "${RAW:-}" ] || sed "s/^/$size /" "$out" >>"$RAW"
  echo "== $size, $runs runs ($(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg))"
  # Each line: run number, the line's name, then its ratios in order.
  awk '{
         name = $2; n = 0
         for (i = 3; i < NF; ++i) if ($i ~ /^\(?ratio$/) { r = $(i + 1); gsub(/[()]/, "", r); ++n; if (r + 0 > 0) key[name, n] = key[name, n] " " r }
         if (n > cols[name]) cols[name] = n
         if (!(name in seen)) { seen[name] = 1; order[++names] = name }
       }
       END {
         for (k = 1; k <= names; ++k) {
           name = order[k]; line = sprintf("%-16s", name)
           for (c = 1; c <= cols[name]; ++c) {
             m = split(substr(key[name, c], 2), v, " ")
             if (m == 0) { line = line "  (not measured)"; continue }
             for (i = 1; i <= m; ++i) for (j = i + 1; j <= m; ++j) if (v[j] + 0 < v[i] + 0) { t = v[i]; v[i] = v[j]; v[j] = t }
             line = line sprintf("  ratio min %7.2f median %7.2f max %7.2f", v[1], v[int((m + 1) / 2)], v[m])
           }
           print line
         }
       }' "$out"
done
