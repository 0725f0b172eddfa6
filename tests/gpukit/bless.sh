#!/usr/bin/env bash
# Re-blesses golden pictures: builds a GPU test program of this tree and runs its golden-picture
# tests on lavapipe with QUILL_BLESS set, so that each writes its picture where the golden one is
# kept (a scene family's in scenes/<family>/tests/golden). Run it after a deliberate change of a
# scene's look, look at the pictures, and commit them with the change.
#
#   tests/gpukit/bless.sh <test program> [gtest filter, default *Golden*] [build folder, default build/dev]
#   e.g. tests/gpukit/bless.sh scenes_deep_reef_scene_gpu
set -euo pipefail
if (($# < 1)); then
  sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
program=$1
filter=${2:-*Golden*}
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${3:-$root/build/dev}"
cmake --build "$build" --target "$program" >/dev/null
binary=$(find "$build" -type f -name "$program" -perm -u+x | head -n 1)  # tests/ or scenes/
if [[ -z $binary ]]; then
  echo "bless: no test program $program in $build" >&2
  exit 2
fi
lvp=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json
QUILL_BLESS=1 QUILL_SOURCE_DIR="$root" \
  VK_ICD_FILENAMES="$lvp" VK_DRIVER_FILES="$lvp" LP_NUM_THREADS=4 \
  "$binary" --gtest_filter="$filter"
