#pragma once
// Whether an application may use the network for the more-apps list.

namespace quill {

struct ShelfNetwork {
    // False only for a sandboxed application without the network-client permission.
    static bool allowed(bool sandboxed, bool networkClient) { return !sandboxed || networkClient; }
};

}  // namespace quill
