#pragma once
// A strict reader of absolute and relative URI references (RFC 3986) that keeps every component
// in its percent-encoded form, so that a link can be inspected and rebuilt without being
// normalised on the way.

#include <optional>
#include <string>
#include <string_view>

namespace quill {

struct ShelfUrl {
    std::optional<std::string> scheme;
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::optional<std::string> host;  // present whenever there is an authority (may be empty)
    std::optional<std::string> port;  // present when the authority has a ":" after the host
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    // None when `text` holds a character that a URI may not hold (anything outside printable
    // ASCII, spaces, "<", "\"", ...), a bad percent escape, or breaks the grammar.
    static std::optional<ShelfUrl> parse(std::string_view text);

    // The lower-case host, or none.
    std::optional<std::string> lowerHost() const;

    // The reference written back from its components.
    std::string string() const;
};

}  // namespace quill
