#!/usr/bin/env bash
# How responsive the desktop stays while Quillmere draws Deep Reef: for each screen size, starts
# the built program on a virtual display (scripts/run-desktop) with the performance log on, lets it
# settle, then times ten second launches. A second launch returns once the first instance's main
# thread has answered it, so its time is how long that thread keeps the desktop's requests waiting.
# Prints, per size, the answer times and the frame rate and UI-thread stalls from the perf log.
#
#   bench/ui_stall.sh [seconds, default 30] [sizes, default "1920x1080 960x540"]
#
# Environment: QUILLMERE_APP (the executable; default build/dev/QuillmereApp/quillmere).
set -euo pipefail
cd "$(dirname "$0")/.."
window=${1:-30}
sizes=${2:-"1920x1080 960x540"}
settle=10
app=${QUILLMERE_APP:-$(pwd)/build/dev/QuillmereApp/quillmere}

now() { date +%s.%N; }

for size in $sizes; do
  home=$(mktemp -d)
  out=$home/run-desktop.out
  env -u DISPLAY HOME=$home XDG_CACHE_HOME=$home/.cache XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$home/run \
    QUILLMERE_APP=$app QUILLMERE_SCREEN=${size}x24 \
    scripts/run-desktop -scene deepReef -perfLog YES -quitAfter $((settle + window + 20)) >"$out" 2>&1 &
  runner=$!
  display=""
  for _ in $(seq 1 100); do
    display=$(sed -n 's/.*virtual display \(:[0-9]*\).*/\1/p' "$out" | head -1)
    [ -n "$display" ] && break
    sleep 0.1
  done
  [ -n "$display" ] || { echo "ui_stall: no virtual display" >&2; cat "$out" >&2; exit 1; }
  sleep "$settle"

  times=()
  for _ in $(seq 1 10); do
    start=$(now)
    DISPLAY=$display HOME=$home XDG_CACHE_HOME=$home/.cache XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$home/run \
      timeout 40 "$app" >/dev/null 2>&1 || true
    times+=("$(awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.0f", (b - a) * 1000 }')")
    sleep $((window / 10))
  done
  wait "$runner" || true

  perf=$home/.cache/Quillmere-perf.log
  echo "== Deep Reef at $size ($(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg))"
  echo "second launch answered in ms: ${times[*]}"
  printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { printf "  median %d ms, longest %d ms\n", a[int((NR + 1) / 2)], a[NR] }'
  if [ -s "$perf" ]; then
    # The reports after the first (which covers start-up).
    grep -o '"fps":[0-9.]*\|"encodeMs":[0-9.]*\|"uiStallMaxMs":[0-9.]*\|"gpuBusyPct":[0-9.]*\|"gpuTime":"[a-z]*"' "$perf" |
      awk -F: '{ gsub(/"/, "", $1); v[$1] = v[$1] " " $2 } END { for (k in v) print "  " k ":" v[k] }' | sort
  else
    echo "  (no performance log)"
  fi
  rm -rf "$home"
done
