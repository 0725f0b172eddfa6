#pragma once
// The ordered catalogue of scenes, the lookups the application makes in it, the daily shuffle
// that picks a scene of the day, and a validation pass over a catalogue. SceneRegistry holds the
// built-in lists.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Date.h"
#include "core/SceneInfo.h"
#include "core/TimeZone.h"

namespace quill {

// An ordered catalogue. The first entry is the fallback, the shuffle draws by position, and menus
// list scenes in this order.
struct SceneCatalog {
    std::vector<SceneInfo> scenes;

    SceneCatalog() = default;
    explicit SceneCatalog(std::vector<SceneInfo> scenes_) : scenes(std::move(scenes_)) {}

    // The first entry with this id, or none.
    std::optional<SceneInfo> info(const SceneID& id) const;

    // The first entry. The catalogue must not be empty.
    const SceneInfo& fallback() const;

    // The scene to show: the requested scene when the catalogue has it, else the scene of the day
    // when the shuffle is on, else the selected scene when the catalogue has it, else the fallback.
    // `zone` is the user's local time zone: it decides where the days begin.
    SceneInfo resolve(const SceneID& selected, const std::optional<SceneID>& requested,
                      bool shuffleDaily, Date date, const TimeZone& zone) const;

    // The scene of the local day that holds `date`; none only for an empty catalogue. Over any n
    // consecutive days aligned to a cycle, each of the n scenes shows exactly once, and a cycle
    // never opens with the scene that closed the one before.
    std::optional<SceneInfo> dailyPick(Date date, const TimeZone& zone) const;

    // Local days from 2001-01-01 to the day that holds `date` (negative before it).
    static std::int64_t dayNumber(Date date, const TimeZone& zone);

    // What is wrong with the catalogue, one message per fault; empty for a sound catalogue.
    std::vector<std::string> problems() const;

    // The shuffle's steps, for n >= 2: the position (0 ..< n) shown on `day`, and the plain
    // permutation of 0 ..< n for one cycle of n days.
    static int dailyIndex(std::int64_t day, int n);
    static std::vector<int> shuffledOrder(std::int64_t cycle, int n);

    friend bool operator==(const SceneCatalog&, const SceneCatalog&) = default;
};

// The built-in lists.
struct SceneRegistry {
    // The catalogue's scenes in order (SceneEntries.def), built once and shared.
    static const std::vector<SceneInfo>& all();
    // Scenes not yet released (none).
    static const std::vector<SceneInfo>& upcoming();
    // all() followed by upcoming().
    static std::vector<SceneInfo> development();
    // Titles of the scenes of all() that use the weather, in catalogue order.
    static std::vector<std::string> weatherTitles();
    // Titles of the scenes of all() that are heavy, in catalogue order.
    static std::vector<std::string> heavyTitles();
    // A catalogue of all().
    static SceneCatalog catalog();
};

}  // namespace quill
