/*
 * Turns the render tool's argument list into a RenderCommand. Each flag is read as a pair with the
 * value after it, then checked and stored in the off-screen request or in a staging map. Only
 * after the loop are the scene looked up and the staged options checked against that scene's
 * choices. The first problem found ends the parse with its text, so later arguments are never
 * examined.
 */
#include "tools/RenderCommand.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "engine/SceneClasses.h"

namespace quill {

namespace {

// Accepts only text that strtod consumes entirely and that gives a finite value. For example,
// "9.5" passes and "9.5h" stops early and fails. An empty string fails even though strtod returns
// 0 for it.
bool parseNumber(const std::string& text, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size() && std::isfinite(out);
}

// Joins the option's choice values with ", " for the error text. For example, choices low and high
// become "low, high", and no choices give an empty string.
std::string choicesOf(const SceneOption& option) {
    std::string list;
    for (const SceneOption::Choice& choice : option.choices)
        list += (list.empty() ? "" : ", ") + choice.value;
    return list;
}

}  // namespace

Expected<RenderCommand, std::string> parseRenderCommand(const std::vector<std::string>& args) {
    std::string sceneId, out;
    OffscreenRequest request;
    std::map<std::string, std::string, std::less<>> options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& flag = args[i];
        // Every flag takes exactly one value, so a flag in last place has none. Otherwise the
        // index then skips past the value it consumes.
        if (i + 1 >= args.size()) return Unexpected("missing value after " + flag);
        const std::string& value = args[++i];
        double number = 0;
        if (flag == "--render") {
            sceneId = value;
        } else if (flag == "--out") {
            out = value;
        } else if (flag == "--size") {
            // The extra %c makes trailing text count. "960x540" fills two fields and passes,
            // "960x540px" fills three and is refused, and "960" fills one and is refused.
            int w = 0, h = 0;
            char extra = 0;
            if (std::sscanf(value.c_str(), "%dx%d%c", &w, &h, &extra) != 2 || w < 1 || h < 1 ||
                w > 16384 || h > 16384)
                return Unexpected("size must be WIDTHxHEIGHT, each 1...16384: " + value);
            request.width = w;
            request.height = h;
        } else if (flag == "--hour") {
            if (!parseNumber(value, number) || number <= 0 || number >= 24)
                return Unexpected(std::string("hour must be above 0 and below 24"));
            request.hour = number;
        } else if (flag == "--advance") {
            if (!parseNumber(value, number) || number < 0 || number > 3600)
                return Unexpected(std::string("advance must be 0...3600 seconds"));
            request.advance = number;
        } else if (flag == "--option") {
            const auto eq = value.find('=');
            if (eq == std::string::npos || eq == 0)
                return Unexpected("option must be key=value: " + value);
            // Options are kept until the scene is known. A repeated key keeps its last value, and
            // the map's key order decides which bad option is reported first.
            options[value.substr(0, eq)] = value.substr(eq + 1);
        } else if (flag == "--weather") {
            const std::map<std::string, WeatherCondition> conditions = {
                {"clear", WeatherCondition::clear},
                {"partlyCloudy", WeatherCondition::partlyCloudy},
                {"cloudy", WeatherCondition::cloudy},
                {"fog", WeatherCondition::fog},
                {"rain", WeatherCondition::rain},
                {"snow", WeatherCondition::snow},
                {"thunder", WeatherCondition::thunder}};
            auto it = conditions.find(value);
            if (it == conditions.end()) return Unexpected("unknown weather condition: " + value);
            request.weather = WeatherState::fixed(it->second);
        } else {
            return Unexpected("unknown argument: " + flag);
        }
    }
    // This is checked after the loop because the flags may come in any order. A repeated --render
    // or --out keeps the last value.
    if (sceneId.empty() || out.empty())
        return Unexpected(std::string("--render and --out are required"));

    std::optional<SceneInfo> info = sceneEntry(sceneId);
    if (!info) return Unexpected("no scene with the id " + sceneId);
    // Option values go through the scene's own validation, as the settings do, but a value that
    // is none of the choices is refused rather than silently replaced by the default.
    for (const auto& [key, value] : options) {
        auto option = info->option(key);
        if (!option) return Unexpected("scene " + sceneId + " has no option " + key);
        const std::string valid = option->validated(value);
        if (valid != value)
            return Unexpected("option " + key + " of scene " + sceneId + " has no value " + value +
                              " (" + choicesOf(*option) + ")");
        request.options.values[key] = valid;
    }
    return RenderCommand{std::move(*info), std::move(out), std::move(request)};
}

}  // namespace quill
