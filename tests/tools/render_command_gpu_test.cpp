// quillmere-render's path from its arguments to the picture, for every catalogue scene: each
// shows the moment it is asked for, so that --advance 5 and --advance 9 differ.

#include <gtest/gtest.h>

#include <string>

#include "core/SceneCatalog.h"
#include "engine/OffscreenRender.h"
#include "scenes/SceneList.h"
#include "tests/gpukit/SceneGpuTest.h"
#include "tools/RenderCommand.h"

namespace quill::testing {
namespace {

using RenderCommandGpu = SceneGpuTest;

TEST_F(RenderCommandGpu, EverySceneShowsTheMomentItIsAdvancedTo) {
    registerSceneClasses();
    for (const SceneInfo& scene : SceneRegistry::all()) {
        SCOPED_TRACE(scene.id.id());
        auto picture = [&](const char* seconds) {
            const auto command =
                parseRenderCommand({"--render", scene.id.id(), "--out", "unused.png", "--size",
                                    "96x54", "--hour", "21", "--advance", seconds});
            EXPECT_TRUE(command) << command.error();
            if (!command) return BgraImage{};
            auto result = renderSceneOffscreen(metal_, command->scene, command->request);
            EXPECT_TRUE(result) << result.error();
            return result ? result->image : BgraImage{};
        };
        const BgraImage five = picture("5");
        EXPECT_EQ(five.width, 96);
        EXPECT_NE(five.bytes, picture("9").bytes);
    }
}

}  // namespace
}  // namespace quill::testing
