// quillmere-render: renders any registered scene once, off-screen, into a PNG file.
//
//   quillmere-render --render deepReef --size 960x540 --hour 9.5 --out reef.png
//                    [--option key=value ...] [--advance seconds] [--weather condition]
//
// The scene is found by id in the catalogue, then among the registered classes outside it (the
// test scenes "testPattern" and "testPattern4"), and shown as it is `--advance` seconds after its
// start. The scene reads the developer switches stored in the user defaults. Prints the GPU time
// of the render. Exit status 0 on success, 1 on a render failure, 2 on a usage error (an option
// value that is none of the option's choices among them); the arguments: tools/RenderCommand.h.

#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/MetalContext.h"
#include "engine/OffscreenRender.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/gpu/vulkan/VulkanDevice.h"
#include "platform/resources/Resources.h"
#include "scenes/SceneList.h"
#include "tools/RenderCommand.h"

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

}  // namespace

int main(int argc, char** argv) {
    registerSceneClasses();
    auto command = parseRenderCommand(std::vector<std::string>(argv + 1, argv + argc));
    if (!command) return usage(command.error());
    const std::string& out = command->out;
    OffscreenRequest& request = command->request;
    request.switches = SceneSwitches::from(UserDefaults::standard());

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
    auto result = renderSceneOffscreen(metal, command->scene, request);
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
