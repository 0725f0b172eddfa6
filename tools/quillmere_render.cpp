// quillmere-render: renders any registered scene once, off-screen, into a PNG file.
//
//   quillmere-render --render deepReef --size 960x540 --hour 9.5 --out reef.png
//                    [--option key=value ...] [--advance seconds] [--weather condition]
//
// The scene is found by id in the catalogue, then among the registered classes outside it (the
// test scenes "testPattern" and "testPattern4"). The scene reads the developer switches stored in
// the user defaults. Prints the GPU time of the render. Exit status 0 on success, 1 on a render
// failure, 2 on a usage error.

#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "engine/MetalContext.h"
#include "engine/OffscreenRender.h"
#include "engine/SceneClasses.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/gpu/vulkan/VulkanDevice.h"
#include "platform/resources/Resources.h"
#include "scenes/SceneList.h"

namespace {

using namespace quill;

int usage(const std::string& problem) {
    std::fprintf(stderr, "quillmere-render: %s\n", problem.c_str());
    std::fprintf(
        stderr,
        "usage: quillmere-render --render <scene id> --out <file.png> [--size WxH] [--hour H]\n"
        "                        [--option key=value ...] [--advance seconds] [--weather "
        "condition]\n");
    return 2;
}

bool parseNumber(const std::string& text, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size() && std::isfinite(out);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string sceneId, out;
    OffscreenRequest request;
    std::map<std::string, std::string, std::less<>> options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& flag = args[i];
        if (i + 1 >= args.size()) return usage("missing value after " + flag);
        const std::string& value = args[++i];
        double number = 0;
        if (flag == "--render") {
            sceneId = value;
        } else if (flag == "--out") {
            out = value;
        } else if (flag == "--size") {
            int w = 0, h = 0;
            char extra = 0;
            if (std::sscanf(value.c_str(), "%dx%d%c", &w, &h, &extra) != 2 || w < 1 || h < 1 ||
                w > 16384 || h > 16384)
                return usage("size must be WIDTHxHEIGHT, each 1...16384: " + value);
            request.width = w;
            request.height = h;
        } else if (flag == "--hour") {
            if (!parseNumber(value, number) || number <= 0 || number >= 24)
                return usage("hour must be above 0 and below 24");
            request.hour = number;
        } else if (flag == "--advance") {
            if (!parseNumber(value, number) || number < 0 || number > 3600)
                return usage("advance must be 0...3600 seconds");
            request.advance = number;
        } else if (flag == "--option") {
            const auto eq = value.find('=');
            if (eq == std::string::npos || eq == 0)
                return usage("option must be key=value: " + value);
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
            if (it == conditions.end()) return usage("unknown weather condition: " + value);
            request.weather = WeatherState::fixed(it->second);
        } else {
            return usage("unknown argument: " + flag);
        }
    }
    if (sceneId.empty() || out.empty()) return usage("--render and --out are required");
    request.switches = SceneSwitches::from(UserDefaults::standard());

    registerSceneClasses();
    const std::optional<SceneInfo> info = sceneEntry(sceneId);
    if (!info) return usage("no scene with the id " + sceneId);
    // Option values go through the scene's own validation, as the settings do.
    for (const auto& [key, value] : options) {
        auto option = info->option(key);
        if (!option) return usage("scene " + sceneId + " has no option " + key);
        request.options.values[key] = option->validated(value);
    }

    auto device = gpu::makeVulkanDevice();
    if (!device) {
        std::fprintf(stderr, "quillmere-render: no GPU: %s\n", device.error().message.c_str());
        return 1;
    }
    auto metal = MetalContext::make(*device, resourcePath("shaders"));
    if (!metal) {
        std::fprintf(stderr, "quillmere-render: the GPU context could not be made (see the log)\n");
        return 1;
    }
    auto result = renderSceneOffscreen(metal, *info, request);
    if (!result) {
        std::fprintf(stderr, "quillmere-render: %s\n", result.error().c_str());
        return 1;
    }
    const BgraImage& image = result->image;
    // Blue, green, red and an ignored byte per pixel: QImage's RGB32 on a little-endian machine.
    QImage picture(image.bytes.data(), image.width, image.height,
                   static_cast<qsizetype>(image.bytesPerRow()), QImage::Format_RGB32);
    if (!picture.save(QString::fromStdString(out), "PNG")) {
        std::fprintf(stderr, "quillmere-render: could not write %s\n", out.c_str());
        return 1;
    }
    std::printf("%s: %dx%d, GPU %.2f ms\n", out.c_str(), image.width, image.height,
                result->gpuMilliseconds);
    return 0;
}
