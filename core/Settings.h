#pragma once
// The user's settings record (QuillSettings), the render-quality setting (Quality) and the
// resolved option values of one scene (SceneOptionValues).
//
// The record is stored as one JSON object. Reading is forgiving, all the way down: every key is
// optional, a key whose value has the wrong type or is damaged (not UTF-8, too large, nested too
// deeply) keeps its default without touching the others, and so does each scene option and each
// field of the place; a record cut short keeps what stood whole before the cut. Values out of
// range are corrected by sanitized().
// Reading never fails, but tells when a record could not be read whole, so that its owner can keep
// it before writing over it; writing reports a failure instead of handing back bytes that would
// wipe a good stored record.

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/Expected.h"
#include "core/Place.h"
#include "core/SceneInfo.h"

namespace quill {

// Render quality, in menu order. Stored as its raw value "auto", "full" or "half".
enum class Quality { auto_, full, half };

inline constexpr std::array<Quality, 3> allQualities{Quality::auto_, Quality::full, Quality::half};

std::string_view rawValue(Quality q);  // "auto", "full", "half"; also its id
std::string_view title(Quality q);     // "Auto", "Full resolution", "Half resolution"
// 1.0, 1.0, 0.5. With auto_ the scale in use comes from automatic quality; this reports 1.0.
float scale(Quality q);
// The case of a raw value; none for any other text.
std::optional<Quality> qualityFromRawValue(std::string_view raw);

// The option values of one scene, keyed by option key (without the scene prefix).
struct SceneOptionValues {
    std::map<std::string, std::string, std::less<>> values;

    SceneOptionValues() = default;
    explicit SceneOptionValues(std::map<std::string, std::string, std::less<>> values_)
        : values(std::move(values_)) {}

    // The value for `key`, or none; scenes use their own default then.
    std::optional<std::string> operator[](std::string_view key) const;

    friend bool operator==(const SceneOptionValues&, const SceneOptionValues&) = default;
};

struct DecodedSettings;

struct QuillSettings {
    SceneID scene = SceneID::deepReef();
    bool userPaused = false;
    Quality quality = Quality::auto_;
    int fpsCap = 30;                    // 15 or 30
    bool runOnBattery = false;          // keep animating on battery or in Low Power Mode
    bool batterySaver = false;          // battery saver always on
    bool batterySaverOnBattery = true;  // battery saver on battery or in Low Power Mode
    bool parallax = true;
    bool pointerReacts = true;
    bool idleSceneEnabled = false;
    int idleMinutes = 10;  // 1...120
    bool secondaryFullRate = false;
    bool shuffleDaily = false;
    // Stored option choices that differ from the option's default; key = scene id + "." + option
    // key. Absent and default mean the same.
    std::map<std::string, std::string> sceneOptions;
    std::optional<Place> place;
    bool useLocation = false;

    // Frame-rate caps and idle delays (minutes) offered to the user.
    static constexpr std::array<int, 2> fpsChoices{15, 30};
    static constexpr std::array<int, 5> idleChoices{2, 5, 10, 15, 30};

    // The forgiving reader: fails only when `json` is not an object. No range checks here.
    static Expected<QuillSettings, std::string> fromJson(const nlohmann::json& json);
    // Every key; "place" only when one is set.
    nlohmann::json toJson() const;

    // The sanitised record stored in `data`, read key by key; the defaults when there is none or
    // it is not a JSON object at all. Never fails.
    static QuillSettings decode(std::optional<std::string_view> data);
    // decode(), also telling whether the record could be read whole.
    static DecodedSettings decodeReporting(std::optional<std::string_view> data);
    // The record as JSON text, or why it cannot be written (never empty text on success).
    Expected<std::string, std::string> encoded() const;

    // A corrected copy: an invalid place dropped, a frame-rate cap other than 15 or 30 made 30,
    // idle minutes clamped to 1...120.
    QuillSettings sanitized() const;

    // The value in effect for an option of a scene: the stored choice when it is still one of the
    // option's choices, otherwise the option's default.
    std::string option(const SceneOption& option, const SceneID& sceneID) const;
    // Records a choice; a value that is not a choice counts as the default, and the default is
    // stored by removing the key.
    void setOption(const SceneOption& option, const SceneID& sceneID, std::string_view value);
    // The values in effect for every option of a scene.
    SceneOptionValues options(const SceneInfo& info) const;

    friend bool operator==(const QuillSettings&, const QuillSettings&) = default;
};

struct DecodedSettings {
    QuillSettings settings;
    // Why the stored record could not be read whole: it is not a JSON object, or a value is
    // damaged beyond a wrong type. None when every byte of it was understood (keys that were
    // missing, of the wrong type or unknown do not count: writing the record loses nothing then).
    std::optional<std::string> damage;
};

}  // namespace quill
