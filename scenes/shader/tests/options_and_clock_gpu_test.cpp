// The nine full-screen shader scenes on a Vulkan device under the validation layer, over their
// options and over time: every choice of every option shows in the picture, and the picture runs
// on unbroken where a clock or a drift wraps (the scene clock at the hour, the harbour's drifts at
// their patterns' periods).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "core/SceneInfo.h"
#include "core/TimeZone.h"
#include "engine/SceneClasses.h"
#include "scenes/SceneList.h"
#include "scenes/shader/LookScenes.h"
#include "tests/gpukit/SceneGpuTest.h"

namespace quill::testing {
namespace {

using Options = std::map<std::string, std::string, std::less<>>;

const SceneInfo* const nineScenes[] = {
    &SceneInfo::zenKoiPond(),          &SceneInfo::cozyLibrary(),   &SceneInfo::harborCity(),
    &SceneInfo::northernLightsCabin(), &SceneInfo::tropicalBeach(), &SceneInfo::earthOrbit(),
    &SceneInfo::nebulaFlythrough(),    &SceneInfo::seaOfClouds(),   &SceneInfo::neonCityRain(),
};

constexpr int width = 160, height = 90;

class ShaderScenesOverTime : public SceneGpuTest {
protected:
    static void TearDownTestSuite() {
        scenes_.clear();
        SceneGpuTest::TearDownTestSuite();
    }

    static std::unique_ptr<QuillScene> make(const SceneInfo& info) {
        registerSceneClasses();
        auto made = makeScene(info, *metal_);
        EXPECT_TRUE(made) << info.className << ": " << (made ? "" : made.error().description());
        return made ? std::move(made->scene) : nullptr;
    }

    // The suite's one object of a scene, made on first use (the Earth's images and the volumes
    // are costly to make).
    static QuillScene* sceneOf(const SceneInfo& info) {
        auto& scene = scenes_[info.className];
        if (!scene) scene = make(info);
        return scene.get();
    }

    static double clockOf(QuillScene& scene) {
        return dynamic_cast<ShaderScene&>(scene).state().clock;
    }

    // A still frame at `hour` on the 21st of `month` 2026 (UTC, no place).
    static SceneFrame frameOn(int month, double hour, Options options = {},
                              std::optional<WeatherState> weather = std::nullopt) {
        SceneFrame frame = frameAt(hour);
        const TimeZone zone = TimeZone::utc();
        frame.sky = SkyClock::state(static_cast<float>(hour), zone.date(2026, month, 21, 12),
                                    std::nullopt, zone);
        frame.options = SceneOptionValues(std::move(options));
        frame.weather = std::move(weather);
        return frame;
    }

    // The scene as the frame says (its options, sky and weather), its clock where it stands.
    static BgraImage stillPicture(QuillScene& scene, const SceneFrame& frame) {
        scene.update(frame);
        return render(scene, 1, width, height, frame);
    }

    // The change of the picture over a frame of `step` seconds whose middle is at scene clock
    // `at` (at least a second ahead): the scene moved on to half a step before it (the last bit
    // as one frame, since the koi pond advances only in whole steps of its own), drawn, moved on
    // by one frame of `step`, drawn.
    static double changeAcross(QuillScene& scene, const SceneFrame& frame, double at, double step) {
        scene.advance(frame, at - step / 2 - clockOf(scene) - 0.5);
        SceneFrame last = frame;
        last.dt = at - step / 2 - clockOf(scene);
        scene.update(last);
        const BgraImage before = render(scene, 1, width, height, frame);
        last.dt = step;
        scene.update(last);
        return rmsDifference(before, render(scene, 1, width, height, frame));
    }

    // The change across scene clock `at` is no larger than about the largest change over three
    // ordinary frames 20, 15 and 10 s before it (a quarter more, and half a level for rounding).
    static void expectNoJumpAt(QuillScene& scene, const SceneFrame& frame, double at) {
        const double step = 1.0 / 60;  // a frame at 60 per second
        double ordinary = 0;
        for (const double before : {20, 15, 10})
            ordinary = std::max(ordinary, changeAcross(scene, frame, at - before, step));
        const double across = changeAcross(scene, frame, at, step);
        std::printf("  an ordinary frame %6.2f, across %.1f s %6.2f\n", ordinary, at, across);
        EXPECT_LE(across, 1.25 * ordinary + 0.5)
            << "an ordinary frame changes the picture by up to " << ordinary
            << " (RMS), the frame at " << at << " s by " << across;
    }

    static inline std::map<std::string, std::unique_ptr<QuillScene>, std::less<>> scenes_;
};

// ---- Every option shows ------------------------------------------------------------------------

// An RMS difference from the default picture (0...255 per channel) that shows at a glance.
constexpr double clearMargin = 4.0;

// A choice, where and when it should show: at `hour` on the 21st of `month`, in `weather` (fair
// when none). `moves` for a choice that changes only how fast the picture moves: both pictures are
// then of fresh scenes `seconds` after their start. `least` is the difference the choice makes
// today where the redrawn looks have not raised it above the clear margin yet.
struct ChoiceCase {
    const SceneInfo& info;
    const char* key;
    const char* choice;
    double hour = 12;
    int month = 6;
    std::optional<WeatherCondition> weather = std::nullopt;
    bool moves = false;
    double least = clearMargin;
};

const ChoiceCase choiceCases[] = {
    // In June the date's season is summer: summer itself shows in December.
    {SceneInfo::zenKoiPond(), "season", "spring"},
    {SceneInfo::zenKoiPond(), "season", "summer", 12, 12},
    {SceneInfo::zenKoiPond(), "season", "autumn"},
    {SceneInfo::zenKoiPond(), "season", "winter"},
    {SceneInfo::zenKoiPond(), "rain", "never", 12, 6, WeatherCondition::rain},
    {SceneInfo::cozyLibrary(), "rain", "light"},
    {SceneInfo::cozyLibrary(), "rain", "none"},
    {SceneInfo::cozyLibrary(), "outside", "night"},
    {SceneInfo::harborCity(), "light", "night"},
    {SceneInfo::harborCity(), "light", "dusk"},
    {SceneInfo::harborCity(), "weather", "clear"},
    {SceneInfo::harborCity(), "weather", "rain"},
    {SceneInfo::harborCity(), "weather", "snow"},
    {SceneInfo::harborCity(), "weather", "fog"},
    {SceneInfo::northernLightsCabin(), "aurora", "gentle", 23},
    {SceneInfo::northernLightsCabin(), "snow", "heavy", 23},
    {SceneInfo::northernLightsCabin(), "snow", "none", 23},
    {SceneInfo::northernLightsCabin(), "sky", "night"},
    {SceneInfo::tropicalBeach(), "sky", "clock"},
    {SceneInfo::tropicalBeach(), "waves", "rolling"},
    {SceneInfo::earthOrbit(), "view", "globe"},
    {SceneInfo::earthOrbit(), "clouds", "few"},
    {SceneInfo::nebulaFlythrough(), "speed", "cruise", 12, 6, std::nullopt, true},
    {SceneInfo::nebulaFlythrough(), "palette", "ember"},
    {SceneInfo::nebulaFlythrough(), "palette", "ice"},
    {SceneInfo::seaOfClouds(), "light", "golden"},
    {SceneInfo::seaOfClouds(), "light", "night"},
    {SceneInfo::seaOfClouds(), "speed", "cruise", 12, 6, std::nullopt, true},
    {SceneInfo::neonCityRain(), "time", "clock"},
    {SceneInfo::neonCityRain(), "rain", "light", 22},
    {SceneInfo::neonCityRain(), "rain", "heavy", 22},
};

TEST(ShaderSceneChoices, TheTableHasEveryChoiceOfTheNineScenes) {
    std::set<std::string> listed;
    for (const ChoiceCase& c : choiceCases)
        EXPECT_TRUE(listed.insert(c.info.className + "/" + c.key + "=" + c.choice).second)
            << "twice: " << c.info.className << " " << c.key << "=" << c.choice;
    std::set<std::string> offered;
    for (const SceneInfo* info : nineScenes)
        for (const SceneOption& option : info->options)
            for (const SceneOption::Choice& choice : option.choices)
                if (choice.value != option.defaultValue)
                    offered.insert(info->className + "/" + option.key + "=" + choice.value);
    EXPECT_EQ(listed, offered);
}

TEST_F(ShaderScenesOverTime, EveryChoiceDiffersFromTheDefault) {
    for (const ChoiceCase& c : choiceCases) {
        SCOPED_TRACE(c.info.className + " " + c.key + "=" + c.choice);
        std::optional<WeatherState> weather;
        if (c.weather) weather = WeatherState::fixed(*c.weather);
        const SceneFrame byDefault = frameOn(c.month, c.hour, {}, weather);
        const SceneFrame chosen = frameOn(c.month, c.hour, {{c.key, c.choice}}, weather);
        double difference = 0;
        if (c.moves) {
            const double seconds = 20;
            auto first = make(c.info), second = make(c.info);
            ASSERT_TRUE(first && second);
            first->advance(byDefault, seconds);
            second->advance(chosen, seconds);
            difference = rmsDifference(render(*first, 1, width, height, byDefault),
                                       render(*second, 1, width, height, chosen));
        } else {
            QuillScene* scene = sceneOf(c.info);
            ASSERT_TRUE(scene);
            scene->advance(frameOn(c.month, c.hour, {}, weather), 0.5);  // the clock moves on
            difference =
                rmsDifference(stillPicture(*scene, byDefault), stillPicture(*scene, chosen));
        }
        std::printf("%-22s %-8s %-8s %6.2f%s\n", c.info.className.c_str(), c.key, c.choice,
                    difference, c.least < clearMargin ? "  (faint today)" : "");
        EXPECT_GE(difference, c.least) << "RMS difference from the default picture";
    }
}

// ---- No jump where a clock wraps ---------------------------------------------------------------

// The shaders see the scene clock modulo an hour: each scene's picture runs on across the wrap,
// at noon in fair weather and at night in the rain (for the scenes that draw it).
TEST_F(ShaderScenesOverTime, NoSceneJumpsAtTheHour) {
    struct When {
        double hour;
        std::optional<WeatherState> weather;
    };
    for (const SceneInfo* info : nineScenes) {
        for (const When& when :
             {When{12, std::nullopt}, When{23, WeatherState::fixed(WeatherCondition::rain)}}) {
            SCOPED_TRACE(info->className + " at " + std::to_string(when.hour) + " h");
            QuillScene* scene = sceneOf(*info);
            ASSERT_TRUE(scene);
            const double hours = std::floor(clockOf(*scene) / 3600 + 1);
            expectNoJumpAt(*scene, frameOn(6, when.hour, {}, when.weather), hours * 3600);
        }
    }
}

// The harbour sends its cloud and snow drifts reduced by the periods over which its cloud layer
// and its snowfall repeat: the picture runs on where the reduced drift starts again at 0.
TEST_F(ShaderScenesOverTime, TheHarbourRunsOnWhereItsDriftsWrap) {
    using Model = HarborCityScene::Model;
    struct Case {
        const char* weather;
        double Model::*drift;
        double period;
    };
    for (const Case& c : {Case{"live", &Model::cloudDrift, Model::cloudPeriod},
                          Case{"snow", &Model::snowDrift, Model::snowPeriod}}) {
        SCOPED_TRACE(c.weather);
        auto made = make(SceneInfo::harborCity());
        ASSERT_TRUE(made);
        auto& harbor = dynamic_cast<HarborCityScene&>(*made);
        const SceneFrame frame = frameOn(6, 12, {{"weather", c.weather}});
        harbor.advance(frame, 10);
        const double drift = harbor.model().*c.drift, clock = clockOf(harbor);
        harbor.advance(frame, 10);
        const double speed = (harbor.model().*c.drift - drift) / (clockOf(harbor) - clock);
        ASSERT_GT(speed, 0);
        // The first wrap at least 30 s ahead, so that an ordinary frame comes before it.
        const double now = harbor.model().*c.drift;
        double wrap = std::ceil(now / c.period) * c.period;
        if ((wrap - now) / speed < 30) wrap += c.period;
        expectNoJumpAt(harbor, frame, clockOf(harbor) + (wrap - now) / speed);
    }
}

}  // namespace
}  // namespace quill::testing
