// quillmere-render's arguments: what a full command line reads into, and that every mistake is a
// usage problem naming it, an option value outside the option's choices included.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenes/SceneList.h"
#include "tools/RenderCommand.h"

namespace quill {
namespace {

using Args = std::vector<std::string>;

// --option weather=rain and --weather snow land in separate fields: the first in request.options,
// the second in request.weather.
TEST(RenderCommand, ReadsTheSceneTheRequestAndTheOptions) {
    registerSceneClasses();
    const auto command = parseRenderCommand({"--render", "alpineLake", "--out", "lake.png",
                                             "--size", "320x180", "--hour", "6.5", "--advance", "9",
                                             "--option", "weather=rain", "--weather", "snow"});
    ASSERT_TRUE(command) << command.error();
    EXPECT_EQ(command->scene.id, SceneID::alpineLake());
    EXPECT_EQ(command->out, "lake.png");
    EXPECT_EQ(command->request.width, 320);
    EXPECT_EQ(command->request.height, 180);
    EXPECT_EQ(command->request.hour, 6.5);
    EXPECT_EQ(command->request.advance, 9);
    EXPECT_EQ(command->request.options["weather"], "rain");
    ASSERT_TRUE(command->request.weather);
    EXPECT_EQ(command->request.weather->condition, WeatherCondition::snow);

    // Only --render and --out are required, and advance then defaults to 0.
    const auto pattern = parseRenderCommand({"--render", "testPattern4", "--out", "p.png"});
    ASSERT_TRUE(pattern) << "a registered class outside the catalogue";
    EXPECT_EQ(pattern->request.advance, 0);
}

TEST(RenderCommand, EveryMistakeIsAUsageProblemThatNamesIt) {
    registerSceneClasses();
    const Args lake{"--render", "alpineLake", "--out", "lake.png"};
    auto with = [&](Args more) {
        Args args = lake;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    // Each problem is matched as a prefix of the error. For "weather=" only the text up to "no
    // value  (" with two spaces is checked, not the list of choices.
    const struct {
        Args args;
        std::string problem;
    } cases[] = {
        {with({"--option", "weather=rainy"}),
         "option weather of scene alpineLake has no value rainy (live, clear, partlyCloudy, "
         "cloudy, rain, snow, fog)"},
        {with({"--option", "weather="}), "option weather of scene alpineLake has no value  ("},
        {with({"--option", "tint=cool"}), "scene alpineLake has no option tint"},
        {with({"--option", "weather"}), "option must be key=value: weather"},
        {{"--render", "nowhere", "--out", "x.png"}, "no scene with the id nowhere"},
        {with({"--size", "0x54"}), "size must be WIDTHxHEIGHT, each 1...16384: 0x54"},
        {with({"--hour", "24"}), "hour must be above 0 and below 24"},
        {with({"--advance", "-1"}), "advance must be 0...3600 seconds"},
        {with({"--weather", "hail"}), "unknown weather condition: hail"},
        {with({"--frames", "3"}), "unknown argument: --frames"},
        {with({"--hour"}), "missing value after --hour"},
        {{"--render", "alpineLake"}, "--render and --out are required"},
    };
    // ASSERT_FALSE stops the loop at the first case that parses.
    for (const auto& c : cases) {
        const auto command = parseRenderCommand(c.args);
        ASSERT_FALSE(command) << c.problem;
        EXPECT_EQ(command.error().rfind(c.problem, 0), 0u) << command.error();
    }
}

}  // namespace
}  // namespace quill
