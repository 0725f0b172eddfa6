#pragma once
// Keeps exactly one wallpaper window on every display, each showing one SceneSurfaceView attached
// to the frame driver. It follows the displays as they come, go and change their frames, numbers
// each surface by its display's position in the window system's list (0: the main display), and
// tells its owner through `onChange` after every rebuild and whenever a window's coverage changed.
// With the user-defaults flag "onlyMainDisplay" only the main display gets a window. Main thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "QuillmereApp/WallpaperWindow.h"
#include "engine/FrameDriver.h"
#include "platform/defaults/UserDefaults.h"

namespace quill {

class WallpaperHost {
public:
    // Makes no window: the owner sets `onChange`, then calls rebuild once. `system` and
    // `defaults` must outlive the host; the host follows the system's screen and coverage changes.
    WallpaperHost(FrameDriver& driver, WindowSystem& system, const UserDefaults& defaults);
    ~WallpaperHost();
    WallpaperHost(const WallpaperHost&) = delete;
    WallpaperHost& operator=(const WallpaperHost&) = delete;

    // Brings the windows in line with the displays, then calls `onChange` (also when nothing
    // changed).
    void rebuild();
    // Detaches and closes every window. No log line, no `onChange`.
    void teardown();
    // A platform window's coverage changed: logs it and calls `onChange` when it is one of the
    // current wallpaper windows; anything else is ignored.
    void occlusionChanged(PlatformWindow* window);

    // The current windows by display id.
    const std::map<std::uint32_t, std::unique_ptr<WallpaperWindow>>& windows() const {
        return windows_;
    }
    // The display ids in display-index order (ties keep the id order).
    std::vector<std::uint32_t> orderedIDs() const;

    std::function<void()> onChange;

private:
    void close(WallpaperWindow& window);

    FrameDriver& driver_;
    WindowSystem& system_;
    const UserDefaults& defaults_;
    std::map<std::uint32_t, std::unique_ptr<WallpaperWindow>> windows_;
};

}  // namespace quill
