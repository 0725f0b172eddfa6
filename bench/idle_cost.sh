#!/usr/bin/env bash
# Idle cost: how much CPU Quillmere uses while it draws nothing. Starts the built program on a
# virtual display (scripts/run-desktop) with every display covered, lets it settle, then reads its
# CPU time (user + system, from /proc) over a window and prints the figure.
#
#   bench/idle_cost.sh [seconds, default 60] [extra Quillmere arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
window=${1:-60}
shift || true
# Start-up work ends first: the scene is made, and the tray menu's pictures are read one every
# 1.2 s (about 20 s for the whole catalogue).
settle=30

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME=$home XDG_CACHE_HOME=$home/.cache XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$home/run \
  scripts/run-desktop -simulateCovered YES -quitAfter $((settle + window + 5)) "$@" >/dev/null 2>&1 &
runner=$!

app=${QUILLMERE_APP:-$(pwd)/build/dev/QuillmereApp/quillmere}
pid=""
for _ in $(seq 1 100); do
  pid=$(pgrep -n -f "^$app" || true)
  [ -n "$pid" ] && break
  sleep 0.1
done
[ -n "$pid" ] || { echo "idle_cost: Quillmere did not start" >&2; exit 1; }

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
sleep "$settle"
before=$(cpu_ticks "$pid")
sleep "$window"
after=$(cpu_ticks "$pid")
wait "$runner" || true

hz=$(getconf CLK_TCK)
awk -v t=$((after - before)) -v hz="$hz" -v w="$window" \
  'BEGIN { s = t / hz; printf "idle cost: %.2f CPU seconds over %d s (%.2f%% of one core), every display covered\n", s, w, 100 * s / w }'
