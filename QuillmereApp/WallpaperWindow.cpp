/*
 * Pairs one platform window with the SceneSurfaceView that draws into it: the constructor builds
 * the surface on the window's layer, setFrame moves the window and then passes the same frame to
 * placeSurface, and the destructor drops the surface first. The free functions turn frames and
 * numbers into text.
 */
#include "QuillmereApp/WallpaperWindow.h"

#include <charconv>

namespace quill {

// makeSurface reads *window_, which is already set because window_ is declared before surface_;
// `window` must not be null.
WallpaperWindow::WallpaperWindow(std::uint32_t displayID, std::unique_ptr<PlatformWindow> window)
    : displayID_(displayID), window_(std::move(window)), surface_(makeSurface(*window_)) {}

WallpaperWindow::~WallpaperWindow() {
    surface_.reset();  // leaves the frame driver before its window goes
}

void WallpaperWindow::setFrame(const DisplayFrame& frame, double backingScale) {
    window_->setFrame(frame);
    placeSurface(*surface_, frame, backingScale);
}

std::unique_ptr<SceneSurfaceView> makeSurface(PlatformWindow& window) {
    const std::optional<DisplayScreen> screen = window.screen();
    return std::make_unique<SceneSurfaceView>(window.layer(), screen ? screen->backingScale : 1.0);
}

void placeSurface(SceneSurfaceView& surface, const DisplayFrame& frame, double backingScale) {
    const SurfaceWindow window{ScreenRect{frame.x, frame.y, frame.width, frame.height},
                               backingScale};
    surface.setFrameSize(frame.width, frame.height);
    if (surface.inWindow()) {
        surface.setWindowGeometry(window);
    } else {
        surface.moveToWindow(window);
    }
}

std::string decimalText(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string s(buffer, result.ptr);
    // Adds ".0" only when the text has no point, exponent, "nan" or "inf": 2 gives "2", then
    // "2.0", while 1e+20 stays as it is.
    if (s.find_first_of(".eni") == std::string::npos) s += ".0";
    return s;
}

std::string rectText(const DisplayFrame& r) {
    return "(" + decimalText(r.x) + ", " + decimalText(r.y) + ", " + decimalText(r.width) + ", " +
           decimalText(r.height) + ")";
}

}  // namespace quill
