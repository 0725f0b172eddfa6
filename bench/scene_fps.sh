#!/usr/bin/env bash
# What one scene costs in the program: for each screen size, starts the built program on a virtual
# display (scripts/run-desktop) showing the scene with the performance log on and prints, from
# the log's reports after the first (which covers start-up), the frame rate, the processor time
# the program used (all its threads, the software rasteriser's included; 100 is one whole core)
# and the GPU figures. Unlike bench/ui_stall.sh nothing else runs on the display meanwhile.
#
#   bench/scene_fps.sh <scene id> [seconds, default 60] [sizes, default "1920x1080"]
#
# Environment: QUILLMERE_APP (the executable; default build/dev/QuillmereApp/quillmere).
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 <scene id> [seconds] [sizes]" >&2; exit 2; }
cd "$(dirname "$0")/.."
scene=$1
window=${2:-60}
sizes=${3:-"1920x1080"}
app=${QUILLMERE_APP:-$(pwd)/build/dev/QuillmereApp/quillmere}

for size in $sizes; do
  home=$(mktemp -d)
  out=$home/run-desktop.out
  env -u DISPLAY HOME=$home XDG_CACHE_HOME=$home/.cache XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$home/run \
    QUILLMERE_APP=$app QUILLMERE_SCREEN=${size}x24 \
    scripts/run-desktop -scene "$scene" -perfLog YES -quitAfter "$window" >"$out" 2>&1 || true

  perf=$home/.cache/Quillmere-perf.log
  echo "== $scene at $size ($(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg))"
  if [ -s "$perf" ]; then
    # The reports after the first (which covers start-up).
    tail -n +2 "$perf" | grep -o '"fps":[0-9.]*\|"cpuPctOfOneCore":[0-9.]*\|"encodeMs":[0-9.]*\|"gpuBusyPct":[0-9.]*\|"gpuTime":"[a-z]*"' |
      awk -F: '{ gsub(/"/, "", $1); v[$1] = v[$1] " " $2 } END { for (k in v) print "  " k ":" v[k] }' | sort
  else
    echo "  (no performance log)"
  fi
  rm -rf "$home"
done
