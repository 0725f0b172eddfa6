#pragma once
// The window system as the application needs it: the displays it lists (DisplayScreen), the
// platform window behind each wallpaper or idle window (PlatformWindow), and the maker of those
// windows, which also reports display and coverage changes (WindowSystem). X11WindowSystem is the
// implementation over Qt and X11; tests use fakes. Main thread.
//
// Frames are in points in the engine's screen coordinates: y pointing up, origin at the
// bottom-left of the desktop's bounding rectangle.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display/SurfaceLayer.h"

namespace quill {

struct DisplayFrame {
    double x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const DisplayFrame&, const DisplayFrame&) = default;
};

// One display as the window system lists it; the first of the list is the main display.
struct DisplayScreen {
    std::optional<std::uint32_t>
        displayID;            // none: the display cannot be told apart (gets no window)
    std::string name;         // the name shown to the user
    DisplayFrame frame;       // in points
    double backingScale = 1;  // device pixels per point

    friend bool operator==(const DisplayScreen&, const DisplayScreen&) = default;
};

// A platform window holding one surface.
class PlatformWindow {
public:
    virtual ~PlatformWindow() = default;

    // What the window's surface draws into.
    virtual std::shared_ptr<SurfaceLayer> layer() = 0;
    virtual DisplayFrame frame() const = 0;
    virtual void setFrame(const DisplayFrame& frame) = 0;
    // Shows the window in its layer (the wallpaper below everything, an idle window above
    // everything, taking the keyboard).
    virtual void orderFront() = 0;
    // Hides and closes the window; nothing shows of it afterwards.
    virtual void close() = 0;
    // False while other windows cover all of it.
    virtual bool visible() const = 0;
    // The display the window is on, or none.
    virtual std::optional<DisplayScreen> screen() const = 0;
};

class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // The displays, main display first.
    virtual std::vector<DisplayScreen> screens() = 0;
    // A borderless window on the desktop layer, below every other window, covering `screen`,
    // ignoring the mouse, not yet shown.
    virtual std::unique_ptr<PlatformWindow> makeWallpaperWindow(const DisplayScreen& screen) = 0;
    // A borderless window above every other window covering `screen`, not yet shown; `onInput`
    // runs on every key, modifier, mouse-button and scroll event in it.
    virtual std::unique_ptr<PlatformWindow> makeIdleWindow(const DisplayScreen& screen,
                                                           std::function<void()> onInput) = 0;

    // The window that has the keyboard when it belongs to another program; none otherwise.
    virtual std::optional<std::uint64_t> foreignActiveWindow() { return std::nullopt; }
    // Gives the keyboard back to that window.
    virtual void activate(std::uint64_t /*window*/) {}
    // Hides the pointer until it moves.
    virtual void hideCursorUntilMouseMoves() {}

    // Set by the wallpaper host: the list of displays or their frames changed; a window's
    // coverage changed.
    std::function<void()> onScreensChanged;
    std::function<void(PlatformWindow&)> onOcclusionChanged;
};

}  // namespace quill
