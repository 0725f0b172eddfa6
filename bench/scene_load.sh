#!/usr/bin/env bash
# How much of the machine Quillmere takes while it draws one scene on the software rasteriser:
# for each screen size, starts the built program on a virtual display (scripts/run-desktop) with
# the performance log on, lets it settle, then reads the program's processor time over a window.
# Prints, per size, the frame rates from the perf log and the cores the program kept busy
# (processor seconds per second of the window, every thread included).
#
#   bench/scene_load.sh [scene id, default deepReef] [seconds, default 30] [sizes, default "1920x1080"]
#
# Environment: QUILLMERE_APP (the executable; default build/dev/QuillmereApp/quillmere).
set -euo pipefail
cd "$(dirname "$0")/.."
scene=${1:-deepReef}
window=${2:-30}
sizes=${3:-"1920x1080"}
settle=15
app=${QUILLMERE_APP:-$(pwd)/build/dev/QuillmereApp/quillmere}
ticks=$(getconf CLK_TCK)

# The process of the program started under `root`, found among its descendants.
program_under() {
  local pid=$1 child
  for child in $(ps -o pid= --ppid "$pid"); do
    if [ "$(ps -o comm= -p "$child")" = "$(basename "$app" | cut -c1-15)" ]; then
      echo "$child"
      return
    fi
    program_under "$child"
  done
}

# User and system time of a process so far, in clock ticks.
ticks_of() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

for size in $sizes; do
  home=$(mktemp -d)
  out=$home/run-desktop.out
  env -u DISPLAY HOME=$home XDG_CACHE_HOME=$home/.cache XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$home/run \
    QUILLMERE_APP=$app QUILLMERE_SCREEN=${size}x24 \
    scripts/run-desktop -scene "$scene" -perfLog YES -quitAfter $((settle + window + 10)) >"$out" 2>&1 &
  runner=$!
  sleep "$settle"
  program=$(program_under "$runner")
  [ -n "$program" ] || { echo "scene_load: the program did not start" >&2; cat "$out" >&2; exit 1; }
  start=$(ticks_of "$program")
  sleep "$window"
  used=$(( $(ticks_of "$program") - start ))
  wait "$runner" || true

  perf=$home/.cache/Quillmere-perf.log
  echo "== $scene at $size ($(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg))"
  awk -v u="$used" -v t="$ticks" -v w="$window" 'BEGIN { printf "  cores used: %.2f (%.1f processor seconds in %d s)\n", u / t / w, u / t, w }'
  if [ -s "$perf" ]; then
    # The reports after the first (which covers start-up).
    grep -o '"fps":[0-9.]*' "$perf" | tail -n +2 | cut -d: -f2 | tr '\n' ' ' | sed 's/^/  fps: /'
    echo
  else
    echo "  (no performance log)"
  fi
  rm -rf "$home"
done
