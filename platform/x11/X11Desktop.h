#pragma once
// A connection to the X server for what the application reads of the desktop: the window
// manager's stacking list with each window's frame and state, the user's idle time from the
// screen-saver extension, and the desktop window type of our own windows. Free of Qt; main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/x11/Occlusion.h"

struct xcb_connection_t;

namespace quill::x11 {

class X11Desktop {
public:
    // A connection to `display` (none: $DISPLAY); none when there is no X server or no EWMH atoms.
    static std::unique_ptr<X11Desktop> open(
        const std::optional<std::string>& display = std::nullopt);
    ~X11Desktop();
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    // The managed windows, bottom to top (_NET_CLIENT_LIST_STACKING), each with its frame in root
    // coordinates (client geometry grown by _NET_FRAME_EXTENTS), map state, _NET_WM_STATE hidden
    // and shaded, and whether it is a desktop window. Empty without a window manager.
    std::vector<StackedWindow> stacking();

    // Whether a window manager has published _NET_CLIENT_LIST_STACKING (empty or not).
    bool stackingPublished();

    // Seconds since the last input event of any kind; none without the screen-saver extension.
    std::optional<double> idleSeconds();

    // Gives `window` the type _NET_WM_WINDOW_TYPE_DESKTOP. Set it before the window is mapped, and
    // again after anything that rewrites the window's type. False when the request fails.
    bool setDesktopType(std::uint32_t window);
    // Whether `window` carries _NET_WM_WINDOW_TYPE_DESKTOP.
    bool hasDesktopType(std::uint32_t window);

    // The window that has the keyboard (_NET_ACTIVE_WINDOW); none when unknown.
    std::optional<std::uint32_t> activeWindow();
    // Asks the window manager to give `window` the keyboard.
    void activate(std::uint32_t window);

    // Asks for the root window's structure and property events (windows mapped, moved, restacked;
    // the stacking list rewritten). `takeEvents` then reports whether any arrived.
    void watchRoot();
    // Reads every pending event without blocking; true when there was at least one.
    bool takeEvents();
    // The connection's file descriptor, for a socket notifier.
    int fileDescriptor() const;
    bool failed() const;

    xcb_connection_t* connection() const;

private:
    struct State;
    explicit X11Desktop(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace quill::x11
