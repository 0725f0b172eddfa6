/*
 * Wraps one xcb connection, its EWMH atom table, the root window and whether the screen-saver
 * extension is present in a State that open builds and the destructor releases. open returns none
 * when the server, the EWMH atoms or the screen number are unusable. stacking sends six requests
 * for each listed window before it reads any reply, then builds one StackedWindow per window from
 * those replies. The other methods are single request and reply pairs, or requests flushed at
 * once; takeEvents drains and discards what watchRoot asked for and reports only whether anything
 * came.
 */
#include "platform/x11/X11Desktop.h"

#include <cstdlib>

#include <xcb/screensaver.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

namespace quill::x11 {

// Owns the connection and the EWMH atom table; ~State releases both, so every early return from
// open closes the connection it made.
struct X11Desktop::State {
    xcb_connection_t* connection = nullptr;
    xcb_ewmh_connection_t ewmh{};
    xcb_window_t root = 0;
    bool hasScreensaver = false;

    ~State() {
        xcb_ewmh_connection_wipe(&ewmh);
        if (connection) xcb_disconnect(connection);
    }
};

namespace {

// Holds an xcb reply, which xcb allocates with malloc, and frees it when the scope ends; a null
// reply from a failed request is allowed and is tested through operator bool.
template <class Reply>
struct Freed {
    Reply* reply;
    explicit Freed(Reply* r) : reply(r) {}
    ~Freed() { std::free(reply); }
    Freed(const Freed&) = delete;
    Freed& operator=(const Freed&) = delete;
    Reply* operator->() const { return reply; }
    explicit operator bool() const { return reply != nullptr; }
};

bool containsAtom(const xcb_ewmh_get_atoms_reply_t& atoms, xcb_atom_t atom) {
    for (std::uint32_t i = 0; i < atoms.atoms_len; ++i)
        if (atoms.atoms[i] == atom) return true;
    return false;
}

}  // namespace

std::unique_ptr<X11Desktop> X11Desktop::open(const std::optional<std::string>& display) {
    auto state = std::make_unique<State>();
    int screenNumber = 0;
    state->connection = xcb_connect(display ? display->c_str() : nullptr, &screenNumber);
    // xcb_connect returns a connection object even when it fails, so the error is tested here
    // rather than a null pointer.
    if (xcb_connection_has_error(state->connection)) return nullptr;
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(state->connection, &state->ewmh);
    if (!cookies || !xcb_ewmh_init_atoms_replies(&state->ewmh, cookies, nullptr)) {
        // The atom table is cleared before returning, so the wipe in ~State sees an empty struct
        // rather than a partly filled one.
        state->ewmh = {};
        return nullptr;
    }
    // The screen number must index the screens the EWMH table found; root is that screen's root
    // window, which stacking, idleSeconds and watchRoot use.
    if (screenNumber < 0 || screenNumber >= state->ewmh.nb_screens) return nullptr;
    state->root = state->ewmh.screens[screenNumber]->root;
    const xcb_query_extension_reply_t* ext =
        xcb_get_extension_data(state->connection, &xcb_screensaver_id);
    // Read from the cached extension data; when false, idleSeconds returns none without sending a
    // request.
    state->hasScreensaver = ext && ext->present;
    return std::unique_ptr<X11Desktop>(new X11Desktop(std::move(state)));
}

X11Desktop::X11Desktop(std::unique_ptr<State> state) : state_(std::move(state)) {}
X11Desktop::~X11Desktop() = default;

xcb_connection_t* X11Desktop::connection() const { return state_->connection; }
int X11Desktop::fileDescriptor() const { return xcb_get_file_descriptor(state_->connection); }
bool X11Desktop::failed() const { return xcb_connection_has_error(state_->connection) != 0; }

std::vector<StackedWindow> X11Desktop::stacking() {
    xcb_connection_t* c = state_->connection;
    xcb_ewmh_connection_t* ewmh = &state_->ewmh;
    std::vector<StackedWindow> out;
    xcb_ewmh_get_windows_reply_t list;
    if (!xcb_ewmh_get_client_list_stacking_reply(ewmh, xcb_ewmh_get_client_list_stacking(ewmh, 0),
                                                 &list, nullptr))
        return out;
    std::vector<xcb_window_t> ids(list.windows, list.windows + list.windows_len);
    xcb_ewmh_get_windows_reply_wipe(&list);

    // Every request first, then every reply: one round trip for the whole list.
    struct Pending {
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_property_cookie_t extents, state, type;
    };
    std::vector<Pending> pending;
    pending.reserve(ids.size());
    for (xcb_window_t w : ids) {
        pending.push_back({xcb_get_geometry(c, w),
                           xcb_translate_coordinates(c, w, state_->root, 0, 0),
                           xcb_get_window_attributes(c, w), xcb_ewmh_get_frame_extents(ewmh, w),
                           xcb_ewmh_get_wm_state(ewmh, w), xcb_ewmh_get_wm_window_type(ewmh, w)});
    }
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const Pending& p = pending[i];
        // Replies are read in request order, and all six are collected for every window, even one
        // whose geometry failed, so no reply is left pending on the connection.
        Freed geometry(xcb_get_geometry_reply(c, p.geometry, nullptr));
        Freed origin(xcb_translate_coordinates_reply(c, p.origin, nullptr));
        Freed attributes(xcb_get_window_attributes_reply(c, p.attributes, nullptr));
        xcb_ewmh_get_extents_reply_t extents{};
        const bool hasExtents =
            xcb_ewmh_get_frame_extents_reply(ewmh, p.extents, &extents, nullptr);
        xcb_ewmh_get_atoms_reply_t states;
        const bool hasStates = xcb_ewmh_get_wm_state_reply(ewmh, p.state, &states, nullptr);
        xcb_ewmh_get_atoms_reply_t types;
        const bool hasTypes = xcb_ewmh_get_wm_window_type_reply(ewmh, p.type, &types, nullptr);
        if (geometry && origin && attributes) {  // a window destroyed meanwhile is left out
            StackedWindow w;
            w.id = ids[i];
            const int left = hasExtents ? static_cast<int>(extents.left) : 0;
            const int right = hasExtents ? static_cast<int>(extents.right) : 0;
            const int top = hasExtents ? static_cast<int>(extents.top) : 0;
            const int bottom = hasExtents ? static_cast<int>(extents.bottom) : 0;
            // The frame adds the window manager's decorations around the client: a client whose
            // origin translates to (100, 50), sized 800×600, with extents left 2, right 2, top 24
            // and bottom 2, gives a frame at (98, 26) of 804×626.
            w.frame = {origin->dst_x - left, origin->dst_y - top, geometry->width + left + right,
                       geometry->height + top + bottom};
            w.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            if (hasStates) {
                w.hidden = containsAtom(states, ewmh->_NET_WM_STATE_HIDDEN);
                w.shaded = containsAtom(states, ewmh->_NET_WM_STATE_SHADED);
            }
            if (hasTypes) w.desktop = containsAtom(types, ewmh->_NET_WM_WINDOW_TYPE_DESKTOP);
            out.push_back(w);
        }
        // The atom replies are wiped only when they were filled; a failed reply leaves nothing to
        // release.
        if (hasStates) xcb_ewmh_get_atoms_reply_wipe(&states);
        if (hasTypes) xcb_ewmh_get_atoms_reply_wipe(&types);
    }
    return out;
}

// Tells a window manager that publishes an empty list apart from no window manager at all, which
// the empty result of stacking cannot.
bool X11Desktop::stackingPublished() {
    xcb_ewmh_get_windows_reply_t list;
    if (!xcb_ewmh_get_client_list_stacking_reply(
            &state_->ewmh, xcb_ewmh_get_client_list_stacking(&state_->ewmh, 0), &list, nullptr))
        return false;
    xcb_ewmh_get_windows_reply_wipe(&list);
    return true;
}

std::optional<double> X11Desktop::idleSeconds() {
    if (!state_->hasScreensaver) return std::nullopt;
    Freed info(xcb_screensaver_query_info_reply(
        state_->connection, xcb_screensaver_query_info(state_->connection, state_->root), nullptr));
    if (!info) return std::nullopt;
    // Milliseconds to seconds: 2500 ms since the last input gives 2.5.
    return info->ms_since_user_input / 1000.0;
}

bool X11Desktop::setDesktopType(std::uint32_t window) {
    xcb_atom_t type = state_->ewmh._NET_WM_WINDOW_TYPE_DESKTOP;
    // A checked request waits for the server's answer; xcb_request_check returns the error, which
    // Freed releases, or null on success.
    Freed error(xcb_request_check(
        state_->connection, xcb_ewmh_set_wm_window_type_checked(&state_->ewmh, window, 1, &type)));
    return !error;
}

bool X11Desktop::hasDesktopType(std::uint32_t window) {
    xcb_ewmh_get_atoms_reply_t types;
    if (!xcb_ewmh_get_wm_window_type_reply(
            &state_->ewmh, xcb_ewmh_get_wm_window_type(&state_->ewmh, window), &types, nullptr))
        return false;
    const bool desktop = containsAtom(types, state_->ewmh._NET_WM_WINDOW_TYPE_DESKTOP);
    xcb_ewmh_get_atoms_reply_wipe(&types);
    return desktop;
}

std::optional<std::uint32_t> X11Desktop::activeWindow() {
    xcb_window_t window = 0;
    if (!xcb_ewmh_get_active_window_reply(
            &state_->ewmh, xcb_ewmh_get_active_window(&state_->ewmh, 0), &window, nullptr) ||
        window == XCB_NONE)
        return std::nullopt;
    return window;
}

void X11Desktop::activate(std::uint32_t window) {
    // Source 2: a pager or other direct user action, so that the window manager complies.
    xcb_ewmh_request_change_active_window(
        &state_->ewmh, 0, window, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, XCB_CURRENT_TIME, XCB_NONE);
    // Flushed at once: no reply is waited for, so the request would otherwise stay in the output
    // buffer.
    xcb_flush(state_->connection);
}

void X11Desktop::watchRoot() {
    // Substructure notify covers the root's children being mapped, unmapped, configured or
    // restacked; property change covers the root's own properties, such as the stacking list.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(state_->connection, state_->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(state_->connection);
}

bool X11Desktop::takeEvents() {
    bool any = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(state_->connection)) {
        any = true;
        // Events are discarded unread, since only whether any came matters; each is freed as xcb
        // requires.
        std::free(event);
    }
    return any;
}

}  // namespace quill::x11
