#pragma once
// What a scene keeps per view (targets, reflections, layers), keyed by the view's id and by the
// shape it was made for (by default a size in pixels).
//
// The rules every scene needs: resources made for another size are never handed out (the main
// pass of a resized view must not composite a stale picture), they are dropped before new ones
// are made (so a view whose new resources cannot be made keeps none), and everything of a view
// goes when the scene is told to forget it.

#include <cstddef>
#include <map>
#include <utility>

#include "engine/QuillScene.h"

namespace quill {

struct ViewSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const ViewSize&, const ViewSize&) = default;
};

template <class Resources, class Shape = ViewSize>
class PerViewCache {
public:
    // The view's resources when they were made for `shape`; otherwise the old ones are dropped and
    // `make(shape)` makes new ones (anything that tests true when made and dereferences to the
    // resources: an optional, a Made). None when they cannot be made.
    template <class Make>
    Resources* get(ViewID view, const Shape& shape, Make&& make) {
        if (Resources* kept = find(view, shape)) return kept;
        entries_.erase(view);
        auto made = make(shape);
        if (!made) return nullptr;
        return &entries_.insert_or_assign(view, Entry{shape, std::move(*made)})
                    .first->second.resources;
    }

    // The view's resources only when they were made for `shape`.
    Resources* find(ViewID view, const Shape& shape) {
        auto it = entries_.find(view);
        return it != entries_.end() && it->second.shape == shape ? &it->second.resources : nullptr;
    }
    const Resources* find(ViewID view, const Shape& shape) const {
        return const_cast<PerViewCache*>(this)->find(view, shape);
    }
    // Whatever is kept for the view, of any shape.
    const Resources* find(ViewID view) const {
        auto it = entries_.find(view);
        return it == entries_.end() ? nullptr : &it->second.resources;
    }

    void forget(ViewID view) { entries_.erase(view); }
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        Shape shape;
        Resources resources;
    };
    std::map<ViewID, Entry> entries_;
};

}  // namespace quill
