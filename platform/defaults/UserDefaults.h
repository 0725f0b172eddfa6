#pragma once
// User defaults: the program's small key-value store (the settings record, first-run flags, the
// developer switches).
//
// `UserDefaults` is the interface. Implementations:
// - `SettingsDefaults` (platform/defaults/SettingsDefaults.h): stored with QSettings in
//   ~/.config/Quillmere/Quillmere.conf;
// - `MemoryDefaults` (below): an in-memory store for tests;
// - `ArgumentDefaults` (platform/defaults/ArgumentDefaults.h): `-key value` launch arguments laid
//   over another store for the run.
//
// Values are loosely typed, as stored files and launch arguments give them: every typed reader
// converts what it finds (a "YES" or "1" text reads as true, "30" as the number 30). Readers of
// Bool, Int and Double give false or 0 for a missing or unconvertible value; the String and Data
// readers give none.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quill {

using DefaultsData = std::vector<std::uint8_t>;
using DefaultsValue = std::variant<bool, std::int64_t, double, std::string, DefaultsData>;

class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    // The stored value, as stored; none when the key is absent.
    virtual std::optional<DefaultsValue> value(std::string_view key) const = 0;
    virtual void setValue(std::string_view key, DefaultsValue value) = 0;
    virtual void remove(std::string_view key) = 0;

    bool contains(std::string_view key) const { return value(key).has_value(); }

    // Why the store cannot be read or cannot keep what is written, naming its file and the
    // reason; none while all is well. Values written are kept for the run in either case.
    virtual std::optional<std::string> problem() const { return std::nullopt; }

    bool boolValue(std::string_view key) const;
    std::int64_t integer(std::string_view key) const;
    double doubleValue(std::string_view key) const;
    std::optional<std::string> string(std::string_view key) const;
    std::optional<DefaultsData> data(std::string_view key) const;

    void setBool(std::string_view key, bool v) { setValue(key, v); }
    void setInteger(std::string_view key, std::int64_t v) { setValue(key, v); }
    void setDouble(std::string_view key, double v) { setValue(key, v); }
    void setString(std::string_view key, std::string v) { setValue(key, std::move(v)); }
    void setData(std::string_view key, DefaultsData v) { setValue(key, std::move(v)); }

    // The process's defaults, made on first use: the stored user defaults with the run's launch
    // arguments over them (needs the Qt application object for the arguments).
    static UserDefaults& standard();
};

// Conversions used by the typed readers, usable on their own.
namespace defaults_conversion {
bool toBool(const DefaultsValue& v);
std::int64_t toInteger(const DefaultsValue& v);
double toDouble(const DefaultsValue& v);
std::optional<std::string> toString(const DefaultsValue& v);
std::optional<DefaultsData> toData(const DefaultsValue& v);
}  // namespace defaults_conversion

// An in-memory store, empty at first. For tests.
class MemoryDefaults final : public UserDefaults {
public:
    MemoryDefaults() = default;
    MemoryDefaults(std::initializer_list<std::pair<const std::string, DefaultsValue>> values)
        : values_(values) {}

    std::optional<DefaultsValue> value(std::string_view key) const override;
    void setValue(std::string_view key, DefaultsValue value) override;
    void remove(std::string_view key) override;
    std::optional<std::string> problem() const override { return problem_; }
    // Plays a store that cannot be read or saved (its values are still kept).
    void setProblem(std::optional<std::string> problem) { problem_ = std::move(problem); }

private:
    std::map<std::string, DefaultsValue, std::less<>> values_;
    std::optional<std::string> problem_;
};

}  // namespace quill
