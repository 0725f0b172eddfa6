/*
 * Looks up, picks and checks scenes in an ordered catalogue, and builds the built-in one.
 * resolve() falls through a request, the daily shuffle, the selection and the first entry. The
 * shuffle turns a date into a local day number from 2001-01-01, splits days into cycles of n, and
 * shows the position a cycle's seeded permutation gives that day. problems() only reports.
 */
#include "core/SceneCatalog.h"

#include <set>
#include <stdexcept>

#include "core/SeededRandom.h"

namespace quill {

// Linear scan, so with duplicate ids the earliest entry wins; the entry is returned by value.
std::optional<SceneInfo> SceneCatalog::info(const SceneID& id) const {
    for (const SceneInfo& scene : scenes) {
        if (scene.id == id) return scene;
    }
    return std::nullopt;
}

const SceneInfo& SceneCatalog::fallback() const {
    // Throws rather than returning a dangling reference; resolve() reaches this only when nothing
    // earlier matched.
    if (scenes.empty()) throw std::logic_error("an empty scene catalogue has no fallback");
    return scenes.front();
}

SceneInfo SceneCatalog::resolve(const SceneID& selected, const std::optional<SceneID>& requested,
                                bool shuffleDaily, Date date, const TimeZone& zone) const {
    // A requested id the catalogue lacks falls through to the shuffle instead of failing.
    if (requested) {
        if (auto found = info(*requested)) return *found;
    }
    if (shuffleDaily) {
        if (auto pick = dailyPick(date, zone)) return *pick;
    }
    // A selected id that is no longer in the catalogue ends at the first entry.
    if (auto found = info(selected)) return *found;
    return fallback();
}

std::optional<SceneInfo> SceneCatalog::dailyPick(Date date, const TimeZone& zone) const {
    if (scenes.empty()) return std::nullopt;
    if (scenes.size() == 1) return scenes.front();
    const int n = static_cast<int>(scenes.size());
    return scenes[static_cast<std::size_t>(dailyIndex(dayNumber(date, zone), n))];
}

namespace {

// Days from 1970-01-01 to a Gregorian date (proleptic), for any year.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Counts years from March so the leap day ends the year: January and February belong to the
    // year before.
    y -= m <= 2;
    // Floors the division for negative years, so each 400-year era starts on a multiple of 400.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

std::int64_t SceneCatalog::dayNumber(Date date, const TimeZone& zone) {
    // Counted by local calendar dates, so that every local day has its own number even where a
    // clock change skips midnight.
    const CalendarComponents local = zone.components(date);
    // Subtracting the 2001-01-01 count makes that day 0: 2001-01-02 is 1 and 2000-12-31 is -1.
    return daysFromCivil(local.year, static_cast<unsigned>(local.month),
                         static_cast<unsigned>(local.day)) -
           daysFromCivil(2001, 1, 1);
}

int SceneCatalog::dailyIndex(std::int64_t day, int n) {
    if (n < 2) return 0;
    // C++ division truncates toward zero, so negative days need the correction below.
    std::int64_t cycle = day / n;
    if (day % n != 0 && day < 0) --cycle;  // toward minus infinity: day -1 is in cycle -1
    // With n = 3, day 7 gives cycle 2, position 1; day -1 gives cycle -1, position 2.
    const auto position = static_cast<std::size_t>(day - cycle * n);
    std::vector<int> order = shuffledOrder(cycle, n);
    // A cycle never opens with the scene that closed the one before.
    if (order[0] == shuffledOrder(cycle - 1, n).back()) std::swap(order[0], order[1]);
    return order[position];
}

std::vector<int> SceneCatalog::shuffledOrder(std::int64_t cycle, int n) {
    // A non-positive n yields an empty order instead of a negative size.
    std::vector<int> order(static_cast<std::size_t>(n > 0 ? n : 0));
    for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i;
    if (n < 2) return order;
    // The seed depends only on the cycle, so every machine shuffles a cycle alike; a negative
    // cycle wraps modulo 2^64 in the cast.
    SeededRandom random(static_cast<std::uint64_t>(cycle) * 0x9E3779B9ull + 77u);
    // Fisher-Yates from the back: each step fills the last open slot with one of the first i
    // entries, chosen by a draw.
    for (int i = n; i >= 2; --i) {
        const auto j = static_cast<std::size_t>(random.next() % static_cast<std::uint64_t>(i));
        const auto last = static_cast<std::size_t>(i - 1);
        if (j != last) std::swap(order[last], order[j]);
    }
    return order;
}

std::vector<std::string> SceneCatalog::problems() const {
    if (scenes.empty()) return {"no scenes"};
    std::vector<std::string> found;
    std::set<SceneID> ids;
    std::set<std::string> classNames;
    // Duplicates show as a set smaller than the list: ids a, b, a give a set of 2 against 3
    // entries.
    for (const SceneInfo& scene : scenes) {
        ids.insert(scene.id);
        classNames.insert(scene.className);
    }
    if (ids.size() < scenes.size()) found.emplace_back("duplicate scene ids");
    if (classNames.size() < scenes.size()) found.emplace_back("duplicate class names");

    for (const SceneInfo& scene : scenes) {
        const std::string& id = scene.id.rawValue;
        if (scene.title.empty() || scene.className.empty())
            found.push_back(id + ": missing title or class");
        if (id.find('.') != std::string::npos) found.push_back(id + ": ids can't contain dots");
        std::set<std::string> keys;
        for (const SceneOption& option : scene.options) keys.insert(option.key);
        if (keys.size() < scene.options.size()) found.push_back(id + ": duplicate option keys");
        for (const SceneOption& option : scene.options) {
            bool isChoice = false;
            // An option with no choices always fails this check.
            for (const SceneOption::Choice& choice : option.choices)
                isChoice = isChoice || choice.value == option.defaultValue;
            if (!isChoice) found.push_back(id + "." + option.key + ": default isn't a choice");
        }
        if (scene.cost.fixedMs < 0 || scene.cost.msPerMegapixel <= 0)
            found.push_back(id + ": cost must be measured");
        // Written as a negated range test so that a NaN hour is reported too.
        if (!(scene.thumbnailHour >= 0.0f && scene.thumbnailHour < 24.0f)) {
            found.push_back(id + ": thumbnail hour out of range");
        }
    }
    return found;
}

const std::vector<SceneInfo>& SceneRegistry::all() {
    // Expands to one SceneInfo::name() call per scene in SceneNames.def, copied into a vector
    // built on the first call and kept for the program's life.
    static const std::vector<SceneInfo> scenes = {
#define QUILL_SCENE(name, ...) SceneInfo::name(),
#include "core/SceneNames.def"
#undef QUILL_SCENE
    };
    return scenes;
}

const std::vector<SceneInfo>& SceneRegistry::upcoming() {
    static const std::vector<SceneInfo> scenes;
    return scenes;
}

std::vector<SceneInfo> SceneRegistry::development() {
    std::vector<SceneInfo> scenes = all();
    scenes.insert(scenes.end(), upcoming().begin(), upcoming().end());
    return scenes;
}

std::vector<std::string> SceneRegistry::weatherTitles() {
    std::vector<std::string> titles;
    for (const SceneInfo& scene : all()) {
        if (scene.usesWeather) titles.push_back(scene.title);
    }
    return titles;
}

std::vector<std::string> SceneRegistry::heavyTitles() {
    std::vector<std::string> titles;
    for (const SceneInfo& scene : all()) {
        // isHeavy() may consult the cost prediction, not only the flag.
        if (scene.isHeavy()) titles.push_back(scene.title);
    }
    return titles;
}

SceneCatalog SceneRegistry::catalog() { return SceneCatalog(all()); }

}  // namespace quill
