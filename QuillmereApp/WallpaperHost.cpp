/*
 * Keeps one wallpaper window per display, keyed by display ID, in step with the window system. The
 * constructor installs the screen and occlusion callbacks; rebuild adds windows for new displays,
 * updates frame, scale and position index for known ones, and closes the rest, adding and removing
 * each window's surface with the frame driver. onChange runs after each rebuild and after each
 * occlusion change of a hosted window. The destructor removes the callbacks before closing every
 * window.
 */
#include "QuillmereApp/WallpaperHost.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/log/EventLog.h"

namespace quill {

WallpaperHost::WallpaperHost(FrameDriver& driver, WindowSystem& system,
                             const UserDefaults& defaults)
    : driver_(driver), system_(system), defaults_(defaults) {
    system_.onScreensChanged = [this] { rebuild(); };
    system_.onOcclusionChanged = [this](PlatformWindow& window) { occlusionChanged(&window); };
}

WallpaperHost::~WallpaperHost() {
    // Cleared before teardown, so the window system cannot call back into a host being destroyed.
    system_.onScreensChanged = nullptr;
    system_.onOcclusionChanged = nullptr;
    teardown();
}

void WallpaperHost::close(WallpaperWindow& window) {
    // The surface leaves the driver before its window closes, so the driver keeps no surface of a
    // closed window.
    driver_.removeSurface(window.surface());
    window.window().close();
}

void WallpaperHost::rebuild() {
    std::vector<DisplayScreen> screens = system_.screens();
    // With onlyMainDisplay set, only the first screen of the list is kept.
    if (defaults_.boolValue("onlyMainDisplay") && screens.size() > 1) screens.resize(1);

    // IDs of the displays kept in this pass; any window whose ID is not here is closed below.
    std::set<std::uint32_t> seen;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const DisplayScreen& screen = screens[i];
        if (!screen.displayID) continue;  // its position still counts
        const std::uint32_t id = *screen.displayID;
        // The index is the position in the list: a second screen gets 1 even when the first has no
        // ID.
        const int index = static_cast<int>(i);
        seen.insert(id);
        if (auto it = windows_.find(id); it != windows_.end()) {
            WallpaperWindow& window = *it->second;
            const DisplayFrame old = window.window().frame();
            const bool moved = old != screen.frame;
            window.surface().setDisplayIndex(index);
            // setFrame runs only when the frame or the scale changed, and only a frame change is
            // logged.
            if (moved || window.surface().backingScale() != screen.backingScale) {
                window.setFrame(screen.frame, screen.backingScale);
                if (moved)
                    logEvent("display " + std::to_string(id) + " resized to " +
                             rectText(screen.frame));
            }
            continue;
        }
        // A new window gets its index and frame before its surface joins the driver, and is
        // ordered front last.
        auto window = std::make_unique<WallpaperWindow>(id, system_.makeWallpaperWindow(screen));
        WallpaperWindow& made = *window;
        made.surface().setDisplayIndex(index);
        made.setFrame(screen.frame, screen.backingScale);
        windows_[id] = std::move(window);
        driver_.addSurface(made.surface());
        made.window().orderFront();
        logEvent("display " + std::to_string(id) + " added (" +
                 std::to_string(static_cast<long>(screen.frame.width)) + "\u00D7" +
                 std::to_string(static_cast<long>(screen.frame.height)) + " pt, scale " +
                 decimalText(screen.backingScale) + ")");
    }

    for (auto it = windows_.begin(); it != windows_.end();) {
        if (seen.count(it->first)) {
            ++it;
            continue;
        }
        const std::uint32_t id = it->first;
        // Moved out before erase, so the window stays alive while it is closed.
        std::unique_ptr<WallpaperWindow> gone = std::move(it->second);
        it = windows_.erase(it);
        close(*gone);
        logEvent("display " + std::to_string(id) + " removed");
    }

    if (onChange) onChange();
}

void WallpaperHost::teardown() {
    // The list is emptied first, so that nothing reached from here sees a window being closed.
    auto windows = std::move(windows_);
    // A moved-from map is valid but unspecified; clearing makes it surely empty.
    windows_.clear();
    for (auto& [id, window] : windows) close(*window);
}

void WallpaperHost::occlusionChanged(PlatformWindow* window) {
    if (!window) return;
    // Linear search by window address; occlusion changes of windows not hosted here are ignored.
    const auto it = std::find_if(windows_.begin(), windows_.end(), [window](const auto& entry) {
        return &entry.second->window() == window;
    });
    if (it == windows_.end()) return;
    logEvent("occlusion display " + std::to_string(it->first) + ": " +
             (window->visible() ? "visible" : "covered"));
    if (onChange) onChange();
}

std::vector<std::uint32_t> WallpaperHost::orderedIDs() const {
    std::vector<std::pair<int, std::uint32_t>> order;
    for (const auto& [id, window] : windows_)
        order.emplace_back(window->surface().displayIndex(), id);
    // Sorted by display index; stable_sort keeps the map's iteration order for equal indexes.
    // Example: display 7 at index 2 and display 3 at index 0 give [3, 7].
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::uint32_t> ids;
    for (const auto& entry : order) ids.push_back(entry.second);
    return ids;
}

}  // namespace quill
