#pragma once
// One display's wallpaper: its display id, its platform window and the SceneSurfaceView that
// draws into it. Main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/SceneSurfaceView.h"
#include "platform/display/SurfaceLayer.h"
#include "platform/x11/WindowSystem.h"

namespace quill {

// One display's wallpaper window.
class WallpaperWindow {
public:
    // The surface is made on the window's layer and placed in the window.
    WallpaperWindow(std::uint32_t displayID, std::unique_ptr<PlatformWindow> window);
    ~WallpaperWindow();
    WallpaperWindow(const WallpaperWindow&) = delete;
    WallpaperWindow& operator=(const WallpaperWindow&) = delete;

    std::uint32_t displayID() const { return displayID_; }
    SceneSurfaceView& surface() { return *surface_; }
    const SceneSurfaceView& surface() const { return *surface_; }
    PlatformWindow& window() { return *window_; }
    const PlatformWindow& window() const { return *window_; }

    // Moves the window to `frame` and tells the surface its new geometry.
    void setFrame(const DisplayFrame& frame, double backingScale);

private:
    std::uint32_t displayID_;
    std::unique_ptr<PlatformWindow> window_;
    std::unique_ptr<SceneSurfaceView> surface_;
};

// A surface on the window's layer, reporting its screen's backing scale until it is placed.
std::unique_ptr<SceneSurfaceView> makeSurface(PlatformWindow& window);
// Tells `surface` that its window now has `frame` at `backingScale`.
void placeSurface(SceneSurfaceView& surface, const DisplayFrame& frame, double backingScale);

// "(x, y, width, height)" with each number in its shortest decimal form and at least one decimal
// ("(0.0, 0.0, 2560.0, 1440.0)").
std::string rectText(const DisplayFrame& rect);
// A number in its shortest decimal form, at least one decimal: 2 gives "2.0", 1.25 "1.25".
std::string decimalText(double value);

}  // namespace quill
