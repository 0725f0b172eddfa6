#pragma once
// Where a display stands beside the main one, for scenes that give each display its own view:
// the displays after the main one take turns to its two sides, one place further out each pair.
// Display 1 stands on the first side and display 2 on the other, both one place out; displays 3
// and 4 two places out, and so on. Each scene decides what a side and a place mean (a turn, a
// sideways shift, a step along its path).

namespace quill {

// 0 for the main display (index 0), -1 for odd indices, +1 for the other even ones.
constexpr float displaySide(int display) {
    if (display == 0) return 0.0f;
    return display % 2 != 0 ? -1.0f : 1.0f;
}

// How many places out from the main display: (display + 1) div 2, so 0, 1, 1, 2, 2, ...
constexpr float displayPlace(int display) { return static_cast<float>((display + 1) / 2); }

}  // namespace quill
