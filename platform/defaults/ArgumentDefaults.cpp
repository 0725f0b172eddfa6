/*
 * Parses the switch-value pairs once at construction. value looks in them first, while writes and
 * removals go only to the store, so an overridden key keeps reading the argument.
 */
#include "platform/defaults/ArgumentDefaults.h"

#include <charconv>
#include <utility>

namespace quill {

namespace {

bool isNumber(const std::string& s) {
    double ignored = 0.0;
    const auto result = std::from_chars(s.data(), s.data() + s.size(), ignored);
    // The whole text must parse, so "-5" and "-1e3" are values while "-5x" is a switch.
    return result.ec == std::errc() && result.ptr == s.data() + s.size();
}

bool isSwitch(const std::string& s) { return s.size() > 1 && s.front() == '-' && !isNumber(s); }

}  // namespace

std::map<std::string, std::string, std::less<>> parseArgumentOverrides(
    const std::vector<std::string>& arguments) {
    std::map<std::string, std::string, std::less<>> out;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (!isSwitch(arguments[i])) continue;
        // In "-scene deepReef -perfLog", scene gets deepReef, and the trailing -perfLog, having
        // nothing after it, sets nothing.
        if (i + 1 < arguments.size() && !isSwitch(arguments[i + 1])) {
            // Only one dash is stripped, so "--key" gives the key "-key".
            out.insert_or_assign(arguments[i].substr(1), arguments[i + 1]);
            ++i;
        }
    }
    return out;
}

ArgumentDefaults::ArgumentDefaults(std::shared_ptr<UserDefaults> stored,
                                   const std::vector<std::string>& arguments)
    : stored_(std::move(stored)), overrides_(parseArgumentOverrides(arguments)) {}

std::optional<DefaultsValue> ArgumentDefaults::value(std::string_view key) const {
    if (const auto it = overrides_.find(key); it != overrides_.end())
        return DefaultsValue(it->second);
    return stored_->value(key);
}

void ArgumentDefaults::setValue(std::string_view key, DefaultsValue v) {
    stored_->setValue(key, std::move(v));
}

void ArgumentDefaults::remove(std::string_view key) { stored_->remove(key); }

}  // namespace quill
