#pragma once
// The window system over Qt and X11. Wallpaper windows are frameless Qt windows that take no
// input and carry the window type _NET_WM_WINDOW_TYPE_DESKTOP (set through xcb after the native
// window is created and before it is mapped, and again after any change of the window's flags,
// which makes Qt rewrite the type), so that the window manager keeps them below every other
// window. Idle windows are full-screen top windows that report every key, button and wheel event.
//
// Coverage comes from the window manager's stacking list (OcclusionWatcher): a wallpaper is
// covered when other windows hide all of its display. Display ids are stable hashes of the
// output's name ("HDMI-1"), so that a display keeps its window while the list changes.

#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include <QObject>

#include "platform/gpu/Gpu.h"
#include "platform/x11/OcclusionWatcher.h"
#include "platform/x11/WindowSystem.h"
#include "platform/x11/X11Desktop.h"

class QScreen;

namespace quill {

class X11WindowSystem final : public QObject, public WindowSystem {
public:
    // `desktop` may be none (no X server reachable through xcb): windows then have no desktop type
    // and never count as covered.
    X11WindowSystem(std::shared_ptr<gpu::Device> device, std::unique_ptr<x11::X11Desktop> desktop,
                    QObject* parent = nullptr);
    ~X11WindowSystem() override;

    std::vector<DisplayScreen> screens() override;
    std::unique_ptr<PlatformWindow> makeWallpaperWindow(const DisplayScreen& screen) override;
    std::unique_ptr<PlatformWindow> makeIdleWindow(const DisplayScreen& screen,
                                                   std::function<void()> onInput) override;
    std::optional<std::uint64_t> foreignActiveWindow() override;
    void activate(std::uint64_t window) override;
    void hideCursorUntilMouseMoves() override;

    // The display id of an output name: FNV-1a over its bytes, never 0; none for an empty name.
    // A name that repeats in the list (separate X screens all call their output "screen") is
    // told apart by its occurrence: "screen", then "screen#2", ...
    static std::optional<std::uint32_t> displayID(const std::string& outputName,
                                                  int occurrence = 1);

    x11::X11Desktop* desktop() { return desktop_.get(); }

    class Window;

private:
    friend class Window;
    void windowChanged();
    void watchScreens();
    QScreen* qtScreen(const DisplayScreen& screen);
    // The Qt screens, main display first, with their display ids.
    std::vector<std::pair<QScreen*, std::optional<std::uint32_t>>> listScreens() const;

    std::shared_ptr<gpu::Device> device_;
    std::unique_ptr<x11::X11Desktop> desktop_;
    std::unique_ptr<x11::OcclusionWatcher> watcher_;
    std::set<Window*> windows_;
    bool screensPending_ = false;
};

}  // namespace quill
