#pragma once
// How a scene is identified and described: SceneID, SceneOption (with its Choice), SceneCost and
// SceneInfo, the catalogue entry of one scene. Plain immutable values.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/Expected.h"

namespace quill {

// A scene's identifier: a plain string, never checked when made. A valid catalogue id holds no
// "." (option keys in the settings are built as id + "." + key). In JSON it is one bare string.
struct SceneID {
    std::string rawValue;

    SceneID() = default;
    explicit SceneID(std::string raw) : rawValue(std::move(raw)) {}
    SceneID(const char* raw) : rawValue(raw) {}  // a literal makes one: SceneID id = "deepReef";

    const std::string& id() const { return rawValue; }
    const std::string& description() const { return rawValue; }

    // JSON: the bare string. Decoding anything but a string fails with a reason.
    nlohmann::json toJson() const;
    static Expected<SceneID, std::string> fromJson(const nlohmann::json& json);

    // The catalogue's ids (SceneEntries.def): SceneID::deepReef() is "deepReef".
#define QUILL_SCENE(name, ...) \
    static SceneID name() { return #name; }
#include "core/SceneNames.def"
#undef QUILL_SCENE

    friend bool operator==(const SceneID&, const SceneID&) = default;
    friend auto operator<=>(const SceneID&, const SceneID&) = default;
};

// nlohmann-json hooks (used by json.get<SceneID>() and json = id); from_json throws
// nlohmann::json::type_error when the value is not a string.
void to_json(nlohmann::json& json, const SceneID& id);
void from_json(const nlohmann::json& json, SceneID& id);

// One user option of a scene, in the order the settings window shows them.
struct SceneOption {
    // One allowed value: `value` is stored and handed to the scene, `title` is shown.
    struct Choice {
        std::string value;
        std::string title;

        Choice(std::string value_, std::string title_)
            : value(std::move(value_)), title(std::move(title_)) {}
        friend bool operator==(const Choice&, const Choice&) = default;
    };

    std::string key;  // unique within its scene
    std::string title;
    std::vector<Choice> choices;  // display order
    std::string defaultValue;     // the value of one of the choices
    std::optional<std::string> help;

    SceneOption(std::string key_, std::string title_, std::vector<Choice> choices_,
                std::string defaultValue_, std::optional<std::string> help_)
        : key(std::move(key_)),
          title(std::move(title_)),
          choices(std::move(choices_)),
          defaultValue(std::move(defaultValue_)),
          help(std::move(help_)) {}

    const std::string& id() const { return key; }

    // `value` when it is exactly the value of one of the choices, otherwise the default (also for
    // none).
    std::string validated(std::optional<std::string_view> value) const;

    friend bool operator==(const SceneOption&, const SceneOption&) = default;
};

// A scene's measured GPU cost per frame.
struct SceneCost {
    double fixedMs;         // independent of resolution
    double msPerMegapixel;  // further milliseconds per million pixels drawn

    constexpr SceneCost(double fixedMs_, double msPerMegapixel_)
        : fixedMs(fixedMs_), msPerMegapixel(msPerMegapixel_) {}

    // fixedMs + msPerMegapixel * pixels / 1,000,000.
    double milliseconds(std::int64_t pixels) const;

    friend bool operator==(const SceneCost&, const SceneCost&) = default;
};

// The catalogue entry of one scene.
struct SceneInfo {
    SceneID id;
    std::string title;
    std::string summary;
    std::string className;             // the name the renderer is registered and created under
    std::vector<SceneOption> options;  // display order, may be empty
    bool usesWeather;                  // the weather service runs while it shows
    float thumbnailHour;               // local hour the thumbnail is rendered at, 0 <= h < 24
    SceneCost cost;
    bool heavy;  // heavy whatever its cost

    SceneInfo(SceneID id_, std::string title_, std::string summary_, std::string className_,
              std::vector<SceneOption> options_, bool usesWeather_, float thumbnailHour_,
              SceneCost cost_, bool heavy_)
        : id(std::move(id_)),
          title(std::move(title_)),
          summary(std::move(summary_)),
          className(std::move(className_)),
          options(std::move(options_)),
          usesWeather(usesWeather_),
          thumbnailHour(thumbnailHour_),
          cost(cost_),
          heavy(heavy_) {}

    // The first option with this key, or none.
    std::optional<SceneOption> option(std::string_view key) const;

    // Heavy by its flag, or because its predicted GPU load at 1920 x 1080 and 30 frames a second
    // is over the automatic-quality budget of 15 percent.
    bool isHeavy() const;

    friend bool operator==(const SceneInfo&, const SceneInfo&) = default;

    // The catalogue's entries (SceneEntries.def), each made once and shared.
#define QUILL_SCENE(name, ...) static const SceneInfo& name();
#include "core/SceneNames.def"
#undef QUILL_SCENE
};

}  // namespace quill

template <>
struct std::hash<quill::SceneID> {
    std::size_t operator()(const quill::SceneID& id) const noexcept {
        return std::hash<std::string>{}(id.rawValue);
    }
};
