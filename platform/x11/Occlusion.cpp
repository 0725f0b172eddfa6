/*
 * Subtracts covering rectangles from a display's area until nothing is left or only uncovered
 * pieces remain. It first filters a window stack down to the frames that can hide the wallpaper.
 */
#include "platform/x11/Occlusion.h"

#include <algorithm>

namespace quill::x11 {

namespace {

// `r` minus `cut`: at most four pieces (above, below, left, right of the overlap).
void subtract(const PixelRect& r, const PixelRect& cut, std::vector<PixelRect>& out) {
    // This is the overlap of the two rectangles: with r {0,0,10,10} and cut {5,5,10,10}, it spans
    // x 5..10 and y 5..10.
    const int left = std::max(r.x, cut.x), right = std::min(r.x + r.width, cut.x + cut.width);
    const int top = std::max(r.y, cut.y), bottom = std::min(r.y + r.height, cut.y + cut.height);
    if (left >= right || top >= bottom) {
        out.push_back(r);
        return;
    }
    const auto add = [&out](PixelRect p) {
        if (!p.empty()) out.push_back(p);
    };
    // Above and below take r's full width, while left and right take only the overlap's rows, so
    // the pieces never overlap. In the example, this leaves {0,0,10,5} and {0,5,5,5}.
    add({r.x, r.y, r.width, top - r.y});                     // above
    add({r.x, bottom, r.width, r.y + r.height - bottom});    // below
    add({r.x, top, left - r.x, bottom - top});               // left
    add({right, top, r.x + r.width - right, bottom - top});  // right
}

}  // namespace

std::vector<PixelRect> uncoveredParts(const PixelRect& area, const std::vector<PixelRect>& covers) {
    std::vector<PixelRect> left;
    if (!area.empty()) left.push_back(area);
    for (const PixelRect& cut : covers) {
        // Once nothing is left, later covers cannot change the result.
        if (left.empty()) break;
        if (cut.empty()) continue;
        std::vector<PixelRect> next;
        for (const PixelRect& r : left) subtract(r, cut, next);
        left = std::move(next);
    }
    return left;
}

bool isCovered(const PixelRect& area, const std::vector<StackedWindow>& stack,
               const std::set<std::uint32_t>& ignore) {
    if (area.empty()) return false;
    std::vector<PixelRect> covers;
    for (const StackedWindow& w : stack) {
        if (!w.viewable || w.hidden || w.shaded || w.desktop || ignore.count(w.id)) continue;
        covers.push_back(w.frame);
    }
    return uncoveredParts(area, covers).empty();
}

}  // namespace quill::x11
