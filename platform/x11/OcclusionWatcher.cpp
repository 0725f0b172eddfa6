#include "platform/x11/OcclusionWatcher.h"

#include <vector>

namespace quill::x11 {

OcclusionWatcher::OcclusionWatcher(X11Desktop& desktop, QObject* parent)
    : QObject(parent), desktop_(desktop) {
    settle_.setSingleShot(true);
    settle_.setInterval(settleMs);
    QObject::connect(&settle_, &QTimer::timeout, this, [this] { refresh(); });
    if (desktop_.failed()) return;
    desktop_.watchRoot();
    notifier_ = std::make_unique<QSocketNotifier>(desktop_.fileDescriptor(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this,
                     [this] { eventsArrived(); });
}

OcclusionWatcher::~OcclusionWatcher() = default;

void OcclusionWatcher::eventsArrived() {
    if (desktop_.takeEvents() && !settle_.isActive()) settle_.start();
}

void OcclusionWatcher::setAreas(std::map<std::uint32_t, PixelRect> areas) {
    areas_ = std::move(areas);
    std::erase_if(covered_, [this](const auto& entry) { return !areas_.count(entry.first); });
    refresh();
}

bool OcclusionWatcher::covered(std::uint32_t key) const {
    const auto it = covered_.find(key);
    return it != covered_.end() && it->second;
}

void OcclusionWatcher::refresh() {
    settle_.stop();
    if (desktop_.failed()) return;
    const std::vector<StackedWindow> stack = desktop_.stacking();
    // Events that arrived while the replies were read are already in the queue, where the socket
    // notifier does not see them: they start the next settle period here.
    if (desktop_.takeEvents()) settle_.start();
    std::vector<std::uint32_t> changed;
    for (const auto& [key, area] : areas_) {
        const bool now = isCovered(area, stack, ignored_);
        const auto it = covered_.find(key);
        const bool before = it != covered_.end() && it->second;
        covered_[key] = now;
        if (now != before) changed.push_back(key);
    }
    // Reported after every state is stored, from a copy: a handler may change the areas.
    for (std::uint32_t key : changed)
        if (onChange) onChange(key, covered(key));
}

}  // namespace quill::x11
