/*
 * Implements the typed readers by fetching a key's raw variant through the virtual value() and
 * converting it with the defaults_conversion functions. Those functions lean on forgiving text
 * parsers that read a leading prefix and never fail. A missing key short-circuits to false, 0 or
 * none before any conversion runs. standard() builds the process-wide store once, with launch
 * arguments laid over a file-backed store, and MemoryDefaults keeps a plain map.
 */
#include "platform/defaults/UserDefaults.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/defaults/ArgumentDefaults.h"
#include "platform/defaults/SettingsDefaults.h"

#include <QCoreApplication>
#include <QStringList>

namespace quill {

namespace {

// Merges several lambdas into one visitor, so each std::visit below handles all five alternatives;
// leaving one out fails to compile.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

std::string_view trimmedFront(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    return s;
}

// A text's truth, as a person typing a switch means it: "YES", "y", "true", "T" or a number
// other than zero are true; everything else ("NO", "false", "0", "") is false.
bool textToBool(std::string_view s) {
    s = trimmedFront(s);
    if (s.empty()) return false;
    // Only the first character after blanks is checked for Y or T. Otherwise a sign and leading
    // zeros are dropped, and any remaining nonzero digit means true: "  -007" is true, while "0x1"
    // is false because 'x' follows the zero.
    if (s.front() == 'Y' || s.front() == 'y' || s.front() == 'T' || s.front() == 't') return true;
    if (s.front() == '+' || s.front() == '-') s.remove_prefix(1);
    while (!s.empty() && s.front() == '0') s.remove_prefix(1);
    return !s.empty() && s.front() >= '1' && s.front() <= '9';
}

// The leading decimal integer of a text (after blanks and a sign), clamped; 0 when none.
std::int64_t textToInteger(std::string_view s) {
    s = trimmedFront(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    std::uint64_t magnitude = 0;
    bool overflow = false;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // The check runs before multiplying, so the unsigned magnitude never wraps. With twenty
        // nines, the twentieth digit finds magnitude above (max − 9) / 10 and sets overflow.
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            overflow = true;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    constexpr auto maxPositive =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // The negative side holds one more value than the positive. "-9223372036854775808" has
    // magnitude maxPositive + 1 and maps straight to the minimum, without negating a value an
    // int64 cannot hold; anything larger clamps there too.
    if (negative) {
        if (overflow || magnitude > maxPositive + 1)
            return std::numeric_limits<std::int64_t>::min();
        return magnitude == maxPositive + 1 ? std::numeric_limits<std::int64_t>::min()
                                            : -static_cast<std::int64_t>(magnitude);
    }
    if (overflow || magnitude > maxPositive) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(magnitude);
}

// The leading decimal number of a text; 0 when none.
double textToDouble(std::string_view s) {
    s = trimmedFront(s);
    // std::from_chars rejects a leading '+' but parses '-' itself. Text with no number, or out of
    // range such as "1e400", returns an error and reads as 0.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double out = 0.0;
    const auto result = std::from_chars(s.data(), s.data() + s.size(), out);
    if (result.ec != std::errc()) return 0.0;
    return out;
}

std::int64_t doubleToInteger(double d) {
    // Casting a NaN or a double outside the int64 range is undefined, so those cases are caught
    // first. The bounds are ±2^63 as a double; 3.9 gives 3 and -3.9 gives -3.
    if (std::isnan(d)) return 0;
    if (d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);  // truncates toward zero
}

std::string numberText(double d) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
    return std::string(buffer, result.ptr);
}

}  // namespace

namespace defaults_conversion {

// A NaN counts as false, even though it compares unequal to zero.
bool toBool(const DefaultsValue& v) {
    return std::visit(Overloaded{
                          [](bool b) { return b; },
                          [](std::int64_t i) { return i != 0; },
                          [](double d) { return d != 0.0 && !std::isnan(d); },
                          [](const std::string& s) { return textToBool(s); },
                          [](const DefaultsData&) { return false; },
                      },
                      v);
}

std::int64_t toInteger(const DefaultsValue& v) {
    return std::visit(Overloaded{
                          [](bool b) -> std::int64_t { return b ? 1 : 0; },
                          [](std::int64_t i) { return i; },
                          [](double d) { return doubleToInteger(d); },
                          [](const std::string& s) { return textToInteger(s); },
                          [](const DefaultsData&) -> std::int64_t { return 0; },
                      },
                      v);
}

double toDouble(const DefaultsValue& v) {
    return std::visit(Overloaded{
                          [](bool b) { return b ? 1.0 : 0.0; },
                          [](std::int64_t i) { return static_cast<double>(i); },
                          [](double d) { return d; },
                          [](const std::string& s) { return textToDouble(s); },
                          [](const DefaultsData&) { return 0.0; },
                      },
                      v);
}

// A bool is written as "1" or "0", which textToBool and textToInteger read back to the same value.
// Data has no text form and gives none.
std::optional<std::string> toString(const DefaultsValue& v) {
    return std::visit(
        Overloaded{
            [](bool b) -> std::optional<std::string> { return b ? "1" : "0"; },
            [](std::int64_t i) -> std::optional<std::string> { return std::to_string(i); },
            [](double d) -> std::optional<std::string> { return numberText(d); },
            [](const std::string& s) -> std::optional<std::string> { return s; },
            [](const DefaultsData&) -> std::optional<std::string> { return std::nullopt; },
        },
        v);
}

std::optional<DefaultsData> toData(const DefaultsValue& v) {
    if (const auto* d = std::get_if<DefaultsData>(&v)) return *d;
    // A text (a launch argument, a hand-edited file) gives its UTF-8 bytes.
    if (const auto* s = std::get_if<std::string>(&v)) return DefaultsData(s->begin(), s->end());
    // Bools and numbers give none rather than a byte encoding.
    return std::nullopt;
}

}  // namespace defaults_conversion

bool UserDefaults::boolValue(std::string_view key) const {
    const auto v = value(key);
    return v && defaults_conversion::toBool(*v);
}

std::int64_t UserDefaults::integer(std::string_view key) const {
    const auto v = value(key);
    return v ? defaults_conversion::toInteger(*v) : 0;
}

double UserDefaults::doubleValue(std::string_view key) const {
    const auto v = value(key);
    return v ? defaults_conversion::toDouble(*v) : 0.0;
}

std::optional<std::string> UserDefaults::string(std::string_view key) const {
    const auto v = value(key);
    return v ? defaults_conversion::toString(*v) : std::nullopt;
}

std::optional<DefaultsData> UserDefaults::data(std::string_view key) const {
    const auto v = value(key);
    return v ? defaults_conversion::toData(*v) : std::nullopt;
}

UserDefaults& UserDefaults::standard() {
    // A function-local static is built once, even with concurrent first calls. The arguments are
    // read only then, so a first call before the QCoreApplication exists leaves them out for the
    // whole run.
    static const std::shared_ptr<UserDefaults> made = [] {
        std::vector<std::string> arguments;
        if (QCoreApplication::instance())
            for (const QString& a : QCoreApplication::arguments())
                arguments.push_back(a.toStdString());
        return std::make_shared<ArgumentDefaults>(std::make_shared<SettingsDefaults>(), arguments);
    }();
    return *made;
}

// ---- MemoryDefaults ----------------------------------------------------------------------------

std::optional<DefaultsValue> MemoryDefaults::value(std::string_view key) const {
    // Looking up with a string_view needs no temporary string, because the map's comparator is
    // std::less<>.
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

// insert_or_assign replaces an existing entry, so setting a key twice keeps only the last value.
void MemoryDefaults::setValue(std::string_view key, DefaultsValue v) {
    values_.insert_or_assign(std::string(key), std::move(v));
}

void MemoryDefaults::remove(std::string_view key) {
    // Removing an absent key does nothing.
    const auto it = values_.find(key);
    if (it != values_.end()) values_.erase(it);
}

}  // namespace quill
