#!/usr/bin/env bash
# Re-blesses the Deep Reef golden pictures (reef-09/12/18/23.png, 960 x 540, midsummer, UTC) from
# this tree's renderer on lavapipe. Run it after a deliberate change of the reef's look, look at
# the pictures, and commit them with the change.
#
#   tests/scenes/reef/golden/bless.sh [build folder, default build/dev]
set -euo pipefail
root="$(cd "$(dirname "$0")/../../../.." && pwd)"
build="${1:-$root/build/dev}"
cmake --build "$build" --target reef_deepreef_gpu >/dev/null
lvp=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json
QUILL_BLESS=1 QUILL_SOURCE_DIR="$root" \
  VK_ICD_FILENAMES="$lvp" VK_DRIVER_FILES="$lvp" LP_NUM_THREADS=4 \
  "$build/tests/scenes/reef/reef_deepreef_gpu" --gtest_filter='*MatchesTheGoldenPictures*'
ls -l "$root"/tests/scenes/reef/golden/reef-*.png
