#pragma once
// Whether an application may use the network for the more-apps list.

namespace quill {

struct ShelfNetwork {
    // False only for a sandboxed application without the network-client permission.
    static bool allowed(bool sandboxed, bool networkClient) { return !sandboxed || networkClient; }

    // The answer for the running process. Linux has no entitlement sandbox: a process is never
    // sandboxed in that sense, so this is allowed(false, false), which is true. This program
    // does not consult it; its configuration turns the network off.
    static bool allowedByEntitlements() { return allowed(false, false); }
};

}  // namespace quill
