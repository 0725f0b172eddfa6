// What the grove renderer encodes, on the recording null device: the shadow pass only clears the
// map when the light is dark, and the leaf cards go out as triangle lists from each visible
// sector's first leaf (the null device refuses a list reaching past its index buffer).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/MetalContext.h"
#include "platform/gpu/null/NullDevice.h"
#include "platform/resources/Resources.h"
#include "scenes/grove/tests/TinyGrove.h"

namespace quill::testing {
namespace {

// The fixture builds a TinyGrove scene on a recording null device, whose log each test reads back.
// SetUp asserts at every step, so no test runs without a scene.
class GroveOnNull : public ::testing::Test {
protected:
    void SetUp() override {
        device_ = std::make_shared<gpu::NullDevice>();
        metal_ = MetalContext::make(device_, resourcePath("shaders"));
        ASSERT_TRUE(metal_);
        auto made = makeOn<TinyGrove>(*metal_);
        ASSERT_TRUE(made) << made.error().description();
        // makeOn yields a generic scene; the fixture takes ownership of it as a GroveScene so that
        // grove-only calls such as shadowKey, sectors and makeUniforms can be reached. The
        // static_cast holds only because the made object is a GroveScene.
        scene_.reset(static_cast<GroveScene*>(made->release()));
    }

    // Only the sun and moon fields are set. With the moon fully illuminated, whether the night is
    // lit depends on elevations alone.
    static SceneFrame frameWith(float sunElevation, float moonElevation) {
        SceneFrame frame;
        frame.sky.sunElevation = sunElevation;
        frame.sky.sunAzimuth = 150;
        frame.sky.moonElevation = moonElevation;
        frame.sky.moonIllumination = 1;
        return frame;
    }

    // The log lines `encode` adds.
    template <class Encode>
    std::vector<std::string> logOf(Encode&& encode) {
        // The log length is recorded before encode runs, so only the lines encode appends are
        // returned, not those left by setup or by earlier passes.
        const std::size_t before = device_->state().log.size();
        encode();
        const auto& log = device_->state().log;
        return {log.begin() + static_cast<long>(before), log.end()};
    }

    static bool has(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // The line of a draw of `cards` six-vertex cards (four triangles each) from record `first`.
    static std::string cardsLine(std::size_t cards, std::size_t first = 0) {
        // Each card takes 12 indices and the offset advances 48 per record. For example, 40 cards
        // from record 0 give "drawIndexed triangle 480 from grove card indices+0 x1".
        return "drawIndexed triangle " + std::to_string(12 * cards) + " from grove card indices+" +
               std::to_string(48 * first) + " x1";
    }
    static int draws(const std::vector<std::string>& lines) {
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
            // rfind with position 0 is a prefix test, so both "draw" and "drawIndexed" lines are
            // counted.
            return l.rfind("draw", 0) == 0;
        }));
    }

    std::shared_ptr<gpu::NullDevice> device_;
    std::shared_ptr<MetalContext> metal_;
    std::unique_ptr<GroveScene> scene_;
};

TEST_F(GroveOnNull, TheShadowPassOnlyClearsTheMapWhileTheLightIsDark) {
    // Night with the moon below the horizon: the light is black.
    const SceneFrame dark = frameWith(-30, -10);
    scene_->update(dark);
    // One command buffer is reused for the dark pass and the day pass.
    auto cb = metal_->queue()->makeCommandBuffer();
    const auto night = logOf([&] { scene_->encodeSharedPasses(*cb, dark); });
    EXPECT_TRUE(has(night, "label grove shadow"));
    EXPECT_EQ(draws(night), 0) << "cleared, nothing casts shadow";
    // The dark pass still leaves a shadow key set.
    EXPECT_TRUE(scene_->shadowKey());

    const SceneFrame day = frameWith(40, -10);
    scene_->update(day);
    const auto noon = logOf([&] { scene_->encodeSharedPasses(*cb, day); });
    // 40 cards means 480 indices drawn from record 0 in a single draw.
    EXPECT_TRUE(has(noon, cardsLine(40)))
        << "every leaf card, the cherry garden's six-vertex cards";
    EXPECT_EQ(draws(noon), 2) << "solids and leaves; the ground casts no shadow in the garden";
}

TEST_F(GroveOnNull, LeafCardsAreDrawnFromEachVisibleSectorsFirstLeaf) {
    scene_->update(frameWith(40, 20));
    int id = 0;
    SceneView view;
    view.id = &id;
    view.width = 320;
    view.height = 180;

    gpu::TextureDescriptor color;
    color.pixelFormat = gpu::PixelFormat::bgra8Unorm;
    color.width = view.width;
    color.height = view.height;
    color.usage = gpu::TextureUsage::renderTarget;
    gpu::TextureDescriptor depth = color;
    depth.pixelFormat = gpu::PixelFormat::depth32Float;
    gpu::RenderPassDescriptor pass;
    // The colour and depth targets match the view size; depth copies the colour descriptor and
    // changes only its format.
    pass.colorAttachments[0].texture = *device_->makeTexture(color);
    pass.depthAttachment.texture = *device_->makeTexture(depth);

    auto cb = metal_->queue()->makeCommandBuffer();
    const auto lines = logOf([&] {
        // The view passes and the main draw are both encoded inside one logOf call, so lines from
        // either count as found.
        scene_->encodeViewPasses(*cb, view, SceneFrame{});
        gpu::RenderCommandEncoder* encoder = cb->makeRenderCommandEncoder(pass);
        ASSERT_NE(encoder, nullptr);
        scene_->draw(*encoder, view, SceneFrame{});
        encoder->endEncoding();
    });
    const CameraPose pose = scene_->cameraPose(view);
    const GroveUniforms u = scene_->makeUniforms(view.width, view.height, false, pose);
    // The expected sectors are derived from the camera bearing and a half angle of atan(u.right.w)
    // for this 320 by 180 view.
    const SectorSpan span = GroveWorld::visible(GroveFrame::bearing(pose), std::atan(u.right.w));
    int drawn = 0;
    for (int s = span.first; s <= span.last; ++s) {
        const LeafRange range = scene_->sectors()[static_cast<std::size_t>(s)];
        // Empty sectors are skipped: no zero-count draw is expected for them.
        if (range.count() == 0) continue;
        EXPECT_TRUE(has(lines, cardsLine(range.count(), range.lower))) << "sector " << s;
        drawn += static_cast<int>(range.count());
    }
    // The total of 40 matches the single draw of every card in the shadow test.
    EXPECT_EQ(drawn, 40) << "the small world's leaves all stand in view";
    EXPECT_TRUE(has(lines, "label grove reflection"));
    EXPECT_TRUE(has(lines, "draw triangleStrip 0 4 x1")) << "the water over the written reflection";
}

}  // namespace
}  // namespace quill::testing
