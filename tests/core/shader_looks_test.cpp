// The look rules of the library, harbour, cabin and beach scenes, and their display offsets.

#include "core/ShaderLooks.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

// Only the three named levels differ; an empty or unknown option gives the steady 0.8.
TEST(CozyLibraryLook, Rain) {
    for (const auto& [option, rain] :
         {std::pair{"steady", 0.8f}, std::pair{"light", 0.4f}, std::pair{"none", 0.0f},
          std::pair{"", 0.8f}, std::pair{"storm", 0.8f}})
        EXPECT_EQ(CozyLibraryLook::rain(option), rain) << option;
}

TEST(HarborCityLook, LitWindows) {
    EXPECT_NEAR(HarborCityLook::litFraction(20, 0), 0.6f, 1e-6f);  // the evening, by night
    // The second argument lowers the fraction: at noon with 1 it lands between 0.039 and 0.0398.
    const float noon = HarborCityLook::litFraction(12, 1);
    EXPECT_GT(noon, 0.039f);
    EXPECT_LT(noon, 0.0398f);
    // Hour 44 gives the same as 20, so the hour wraps at 24.
    EXPECT_FLOAT_EQ(HarborCityLook::litFraction(44, 0), HarborCityLook::litFraction(20, 0));
    // The fraction is 0.14 plus two bumps: 0.46·exp(-d²/11.56) around 20:00 and 0.22·exp(-d²/2.56)
    // around 6.8. At 6.8 the morning bump is the full 0.22. The evening bump is 10.8 hours away,
    // since 20 - 6.8 = 13.2 is taken the short way round.
    EXPECT_NEAR(HarborCityLook::litFraction(6.8f, 0),
                0.14f + 0.22f + 0.46f * std::exp(-(10.8f * 10.8f) / 11.56f), 1e-6f);
    // Across midnight the distances go the short way round: 23:00 is three hours from 20:00.
    EXPECT_NEAR(HarborCityLook::litFraction(23, 0),
                0.14f + 0.46f * std::exp(-9 / 11.56f) + 0.22f * std::exp(-(7.8f * 7.8f) / 2.56f),
                1e-6f);
    // Every quarter hour stays in (0, 1], and a second argument of 1 always lowers it.
    for (float hour = 0; hour < 24; hour += 0.25f) {
        const float lit = HarborCityLook::litFraction(hour, 0);
        ASSERT_GT(lit, 0.0f) << hour;
        ASSERT_LE(lit, 1.0f) << hour;
        ASSERT_LT(HarborCityLook::litFraction(hour, 1), lit) << hour;
    }
}

TEST(HarborCityLook, PinnedSkies) {
    SkyState real;
    real.hour = 9;
    real.sunElevation = 30;
    real.sunAzimuth = 120;
    real.moonElevation = -5;
    real.moonAzimuth = 10;
    real.moonPhase = 0.1f;
    real.moonIllumination = 0.05f;

    SkyState night = real;
    night.sunElevation = -24, night.moonElevation = 17, night.moonAzimuth = 246,
    night.moonPhase = 0.46f;
    night.moonIllumination = 0.97f, night.hour = 20.5f;
    SkyState dusk = real;
    dusk.sunElevation = -4.2f, dusk.sunAzimuth = 262, dusk.moonElevation = -20, dusk.hour = 18.5f;

    // The pinned skies replace only the sun, moon and hour fields set above; "clock" and an
    // unknown name like "noon" return the real state unchanged.
    EXPECT_EQ(HarborCityLook::sky(real, "night"), night);
    EXPECT_EQ(HarborCityLook::sky(real, "dusk"), dusk);
    EXPECT_EQ(HarborCityLook::sky(real, "clock"), real);
    EXPECT_EQ(HarborCityLook::sky(real, "noon"), real);
}

TEST(NorthernLightsLook, AuroraSnowfallAndHour) {
    EXPECT_EQ(NorthernLightsLook::aurora("gentle"), (NorthernLightsLook::Aurora{0.55f, 0.45f}));
    EXPECT_EQ(NorthernLightsLook::aurora("strong"), (NorthernLightsLook::Aurora{1, 1}));
    // An unknown aurora option gets the strong pair.
    EXPECT_EQ(NorthernLightsLook::aurora("wild"), (NorthernLightsLook::Aurora{1, 1}));

    struct Case {
        const char* option;
        bool reduceMotion, lowPower;
        float snowfall;
    };
    // Snowfall is 2 for heavy and 1 for gentle, halved under low power. It is zero for none or
    // reduced motion, and 1 for an unknown option.
    const Case cases[] = {{"gentle", false, false, 1},  {"heavy", false, false, 2},
                          {"heavy", false, true, 1},    {"gentle", false, true, 0.5f},
                          {"none", false, false, 0},    {"heavy", true, false, 0},
                          {"blizzard", false, false, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(NorthernLightsLook::snowfall(c.option, c.reduceMotion, c.lowPower), c.snowfall)
            << c.option << c.reduceMotion << c.lowPower;

    // "night" pins the hour to 23.5; "clock" pins none.
    EXPECT_EQ(NorthernLightsLook::hour("night"), 23.5f);
    EXPECT_EQ(NorthernLightsLook::hour("clock"), std::nullopt);
}

TEST(TropicalBeachLook, TenMinuteSunset) {
    // The sun sinks from 3.2 degrees to 0 over 300 seconds and is back at 3.2 by 600, so 86700 =
    // 144·600 + 300 lands at the horizon again.
    for (const auto& [clock, elevation] :
         {std::pair{0.0, 3.2f}, std::pair{150.0, 1.6f}, std::pair{300.0, 0.0f},
          std::pair{600.0, 3.2f}, std::pair{86700.0, 0.0f}}) {
        const TropicalBeachLook::Sun sun = TropicalBeachLook::sunsetSun(clock);
        EXPECT_NEAR(sun.elevation, elevation, 1e-5f) << clock;
        EXPECT_EQ(sun.azimuth, 262);
    }
    EXPECT_EQ(TropicalBeachLook::facing, 270);
}

TEST(ShaderLooks, DisplayOffsets) {
    struct Case {
        const char* scene;
        float (*offset)(int);
        float expected[5];  // displays 0...4
    };
    const Case cases[] = {
        {"library", CozyLibraryLook::displayOffset, {0, -0.25f, 0.25f, -0.25f, 0.25f}},
        {"harbour", HarborCityLook::displayOffset, {0, 5.3f, -5.3f, 10.6f, -10.6f}},
        {"cabin", NorthernLightsLook::displayOffset, {0, -0.75f, 0.75f, -1.5f, 1.5f}},
        {"beach", TropicalBeachLook::displayOffset, {0, -0.8f, 0.8f, -0.8f, 0.8f}},
    };
    // Display 0 always sits at 0; the others alternate sign, and the harbour and cabin steps grow
    // for displays 3 and 4.
    for (const Case& c : cases)
        for (int display = 0; display < 5; ++display)
            EXPECT_FLOAT_EQ(c.offset(display), c.expected[display])
                << c.scene << " display " << display;
}

}  // namespace
}  // namespace quill
