#pragma once
// Whether a display's wallpaper is covered, decided from the window manager's stacking list: the
// wallpaper counts as covered when the windows shown above it together hide every pixel of the
// display's rectangle. Pure functions over plain values (no X connection), so that every case can
// be tested with a table.

#include <cstdint>
#include <set>
#include <vector>

namespace quill::x11 {

// A rectangle in root-window pixels (y pointing down).
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;

    bool empty() const { return width <= 0 || height <= 0; }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// One managed window, as the window manager lists it.
struct StackedWindow {
    std::uint32_t id = 0;
    PixelRect frame;       // the window with its frame (decorations), in root coordinates
    bool viewable = true;  // mapped and all its ancestors mapped (false on another workspace)
    bool hidden = false;   // _NET_WM_STATE_HIDDEN (minimised)
    bool shaded = false;   // _NET_WM_STATE_SHADED: only its title bar shows
    bool desktop = false;  // _NET_WM_WINDOW_TYPE_DESKTOP: wallpapers and icon layers
};

// The parts of `area` that no rectangle of `covers` hides; empty when it is fully hidden.
std::vector<PixelRect> uncoveredParts(const PixelRect& area, const std::vector<PixelRect>& covers);

// True when the windows of `stack` that can hide a wallpaper (viewable, not hidden or shaded, not
// desktop windows, not in `ignore`) together cover all of `area`. An empty area is never covered.
bool isCovered(const PixelRect& area, const std::vector<StackedWindow>& stack,
               const std::set<std::uint32_t>& ignore = {});

}  // namespace quill::x11
