/*
 * Splits a reference from the right. The fragment is cut at the first '#', then the query at the
 * first '?', then a scheme before a colon in the first segment, then an authority after "//", and
 * what remains is the path. Each piece is checked against its allowed characters with allOf, which
 * also checks percent escapes, and is stored unchanged. string() then joins the stored pieces back
 * with their delimiters.
 */
#include "ShelfKit/ShelfUrl.h"

#include <algorithm>
#include <cctype>

namespace quill {

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isUnreserved(char c) {
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelim(char c) {
    return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
}

// Every character is unreserved, a sub-delimiter, one of `extra`, or starts a percent escape.
bool allOf(std::string_view s, std::string_view extra) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '%') {
            // A '%' needs two hex digits after it, so "%4" at the end or "%zz" fails. A good
            // escape is skipped as a whole.
            if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) return false;
            i += 2;
        } else if (!isUnreserved(c) && !isSubDelim(c) && extra.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

bool isScheme(std::string_view s) {
    if (s.empty() || !isAlpha(s[0])) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.';
    });
}

bool parseAuthority(std::string_view a, ShelfUrl& url) {
    // Userinfo runs to the first '@'. The first ':' in it divides user from password, so "a:b:c"
    // gives the password "b:c".
    if (const auto at = a.find('@'); at != std::string_view::npos) {
        const std::string_view info = a.substr(0, at);
        if (!allOf(info, ":")) return false;
        const auto colon = info.find(':');
        url.user = std::string(info.substr(0, colon));
        if (colon != std::string_view::npos) url.password = std::string(info.substr(colon + 1));
        a.remove_prefix(at + 1);
    }
    std::string_view host = a;
    std::optional<std::string_view> port;
    // A bracketed host keeps its brackets in url.host. Inside them only what allOf accepts with
    // ':' may appear, and anything after ']' must be a port.
    if (!a.empty() && a.front() == '[') {
        const auto close = a.find(']');
        if (close == std::string_view::npos) return false;
        host = a.substr(0, close + 1);
        const std::string_view inner = a.substr(1, close - 1);
        if (inner.empty() || !allOf(inner, ":")) return false;
        const std::string_view rest = a.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return false;
            port = rest.substr(1);
        }
    } else {
        if (const auto colon = a.find(':'); colon != std::string_view::npos) {
            host = a.substr(0, colon);
            // For an unbracketed host the first colon starts the port. A trailing colon gives an
            // empty port, which the digit check lets through.
            port = a.substr(colon + 1);
        }
        if (!allOf(host, "")) return false;
    }
    if (port && !std::all_of(port->begin(), port->end(), isDigit)) return false;
    url.host = std::string(host);
    if (port) url.port = std::string(*port);
    return true;
}

}  // namespace

std::optional<ShelfUrl> ShelfUrl::parse(std::string_view text) {
    ShelfUrl url;
    std::string_view rest = text;

    // The fragment is cut off first, so a '?' inside it is not taken for a query.
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
        const std::string_view fragment = rest.substr(hash + 1);
        if (!allOf(fragment, ":@/?")) return std::nullopt;
        url.fragment = std::string(fragment);
        rest = rest.substr(0, hash);
    }
    if (const auto question = rest.find('?'); question != std::string_view::npos) {
        const std::string_view query = rest.substr(question + 1);
        if (!allOf(query, ":@/?")) return std::nullopt;
        url.query = std::string(query);
        rest = rest.substr(0, question);
    }
    // A colon after the first slash belongs to the path, as in "a/b:c", and does not make a
    // scheme.
    if (const auto colon = rest.find(':'); colon != std::string_view::npos) {
        const auto slash = rest.find('/');
        if (slash == std::string_view::npos || colon < slash) {
            // A colon in the first segment introduces the scheme; a relative reference may not
            // have one there.
            if (!isScheme(rest.substr(0, colon))) return std::nullopt;
            url.scheme = std::string(rest.substr(0, colon));
            rest.remove_prefix(colon + 1);
        }
    }
    // The authority runs up to the next slash. Without one, the whole rest is the authority and
    // the path is empty.
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const auto end = rest.find('/');
        if (!parseAuthority(rest.substr(0, end), url)) return std::nullopt;
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }
    // What remains is the path, and an empty path is allowed.
    if (!allOf(rest, ":@/")) return std::nullopt;
    url.path = std::string(rest);
    return url;
}

std::optional<std::string> ShelfUrl::lowerHost() const {
    if (!host) return std::nullopt;
    std::string lower = *host;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

std::string ShelfUrl::string() const {
    std::string out;
    if (scheme) out += *scheme + ":";
    // The authority is written only when a host is present. parse sets the host whenever "//" was
    // seen, so an empty host still round-trips as "//".
    if (host) {
        out += "//";
        if (user) {
            out += *user;
            if (password) out += ":" + *password;
            out += "@";
        }
        out += *host;
        if (port) out += ":" + *port;
    }
    out += path;
    if (query) out += "?" + *query;
    if (fragment) out += "#" + *fragment;
    return out;
}

}  // namespace quill
