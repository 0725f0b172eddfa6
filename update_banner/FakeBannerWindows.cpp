/*
 * Keeps a scripted window system for tests in the public windows vector, front to back, where the
 * test drives closing, minimising, restoring and activating. Ids come from a counter starting at 1
 * and are never reused. Only close, minimise and activate call the observer. Work posted through
 * post waits in a queue until runNextTurn runs it.
 */
#include "update_banner/FakeBannerWindows.h"

#include <algorithm>

namespace quill {

FakeBannerWindows::WindowId FakeBannerWindows::add(QRectF frame, bool titled) {
    UpdateWindowCandidate c;
    c.isVisible = true;
    c.canBecomeMain = true;
    c.hasTitleBar = titled;
    return add(c, frame);
}

FakeBannerWindows::WindowId FakeBannerWindows::add(UpdateWindowCandidate candidate, QRectF frame,
                                                   bool canHoldBar) {
    // Pre-incremented from 0, so the first window gets 1. The window is appended, so new windows
    // go to the back.
    candidate.id = ++next_;
    candidate.width = frame.width();
    candidate.height = frame.height();
    windows.push_back({candidate, frame, canHoldBar, std::nullopt});
    return candidate.id;
}

FakeBannerWindows::Window* FakeBannerWindows::find(WindowId id) {
    const auto it = std::find_if(windows.begin(), windows.end(),
                                 [id](const Window& w) { return w.candidate.id == id; });
    return it == windows.end() ? nullptr : &*it;
}

void FakeBannerWindows::close(WindowId id) {
    // The observer runs before the record is erased, so it can still read the window's frame.
    if (observer_.wentAway) observer_.wentAway(id);
    release(id);
}

void FakeBannerWindows::minimise(WindowId id) {
    if (Window* w = find(id)) {
        w->candidate.isMiniaturized = true;
        w->candidate.isKey = false;
    }
    if (observer_.wentAway) observer_.wentAway(id);
}

void FakeBannerWindows::restore(WindowId id) {
    if (Window* w = find(id)) w->candidate.isMiniaturized = false;
}

void FakeBannerWindows::activate(WindowId id) {
    const auto it = std::find_if(windows.begin(), windows.end(),
                                 [id](const Window& w) { return w.candidate.id == id; });
    if (it == windows.end()) return;
    // Copied before erasing, since the iterator is invalid afterwards; the copy is reinserted at
    // the front.
    Window window = *it;
    windows.erase(it);
    // Every other window loses key and main. The moved window is main only if it can become main,
    // so activating one that cannot leaves no main window.
    for (Window& w : windows) w.candidate.isKey = w.candidate.isMain = false;
    window.candidate.isKey = true;
    window.candidate.isMain = window.candidate.canBecomeMain;
    windows.insert(windows.begin(), window);
    if (observer_.becameKey) observer_.becameKey();
}

void FakeBannerWindows::release(WindowId id) {
    std::erase_if(windows, [id](const Window& w) { return w.candidate.id == id; });
}

int FakeBannerWindows::runNextTurn() {
    // Swapped out first, so work posted while this turn runs waits for the next turn. The returned
    // count covers only this turn's pieces.
    std::deque<std::function<void()>> turn;
    turn.swap(posted_);
    for (auto& work : turn) work();
    return static_cast<int>(turn.size());
}

std::vector<UpdateWindowCandidate> FakeBannerWindows::candidates() const {
    std::vector<UpdateWindowCandidate> out;
    for (const Window& w : windows) out.push_back(w.candidate);
    return out;
}

std::optional<QRectF> FakeBannerWindows::frame(WindowId window) const {
    for (const Window& w : windows) {
        if (w.candidate.id == window) return w.frame;
    }
    return std::nullopt;
}

// The banner is not used; only the placement is recorded, for tests to check.
bool FakeBannerWindows::attachBar(WindowId window, UpdateBannerPlacement placement, UpdateBanner&) {
    Window* w = find(window);
    if (!w || !w->canHoldBar) return false;
    w->bar = placement;
    return true;
}

void FakeBannerWindows::detachBar(WindowId window) {
    if (Window* w = find(window)) w->bar.reset();
}

void FakeBannerWindows::setFrameOrigin(WindowId window, QPointF origin) {
    if (Window* w = find(window)) w->frame.moveTopLeft(origin);
}

void FakeBannerWindows::observe(Observer observer) {
    ++observeCalls_;
    observer_ = std::move(observer);
}

void FakeBannerWindows::stopObserving() { observer_ = {}; }

void FakeBannerWindows::post(std::function<void()> work) { posted_.push_back(std::move(work)); }

}  // namespace quill
