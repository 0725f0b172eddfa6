// The scene contract's shared operations: buffers and meshes from a scene context, the frame ring,
// mesh drawing, blend settings, and making scenes from the class registry.

#include <gtest/gtest.h>

#include "core/SceneCatalog.h"
#include "engine/BlendMode.h"
#include "engine/FrameRing.h"
#include "engine/MeshBuffers.h"
#include "engine/SceneContext.h"
#include "tests/engine/host/EngineFixture.h"

namespace quill::testing {
namespace {

using Contract = EngineTest;

// An empty span still gets a 16-byte buffer. Vertices take 48 bytes each, so 4 vertices need 192
// bytes. The index buffer is labelled with the mesh label plus " indices". Refusing one label
// makes the whole mesh fail, and the error names the refused label.
TEST_F(Contract, ContextBuffersAndMeshesCarryTheirLabelsAndReportRefusals) {
    const SceneInfo info = probeInfo("probe");
    SceneContext context(*metal, info, 1);

    auto empty = context.makeBuffer(std::span<const float>(), "species");
    ASSERT_TRUE(empty);
    EXPECT_EQ((*empty)->length(), 16u);
    EXPECT_EQ((*empty)->label(), "species");

    Mesh mesh;
    mesh.vertices.resize(4);
    mesh.indices = {0, 1, 2, 2, 1, 3};
    auto sand = context.makeMesh(mesh, "sand");
    ASSERT_TRUE(sand);
    EXPECT_EQ(sand->vertices->length(), 4u * 48);
    EXPECT_EQ(sand->indices->label(), "sand indices");
    EXPECT_EQ(sand->indexCount, 6);

    gpu().refuseResource = [](const std::string& label) { return label == "sand indices"; };
    auto refused = context.makeMesh(mesh, "sand");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().description(), "couldn't make sand indices");
}

// Each of the four buffers holds 1.5 times the bytes written, with room for at least one record.
// Worked numbers: 48 * 3 / 2 = 72 for an empty write, 100 * 48 * 1.5 = 7,200, and 151 records give
// 10,872. The index moves before each write, so writes land in buffers 1, 2, 3 and then wrap to 0.
TEST_F(Contract, FrameRingGrowsOnlyWhenOutgrownAndNeverResetsItsIndex) {
    FrameRing ring(device, "fish");
    struct Fish {
        char bytes[48];
    };
    std::vector<Fish> fish(100);

    // Zero records still make room for one: four buffers of 48 * 3 / 2 bytes; the first write is
    // buffer 1.
    auto first = ring.write(std::span<const Fish>(fish.data(), 0));
    ASSERT_TRUE(first);
    ASSERT_EQ(ring.buffers().size(), 4u);
    EXPECT_EQ(ring.buffers()[0]->length(), 72u);
    EXPECT_EQ(first, ring.buffers()[1]);
    EXPECT_EQ(first->label(), "fish");

    ring.write(std::span<const Fish>(fish));  // 100 fish: 7,200 bytes per buffer
    ASSERT_EQ(ring.buffers()[0]->length(), 7200u);
    const auto kept = ring.buffers();
    // 150 * 48 = 7,200 bytes fills a buffer exactly; growth happens only when a write needs more
    // than a buffer holds.
    fish.resize(150);  // exactly 7,200 bytes: still fits
    ring.write(std::span<const Fish>(fish));
    EXPECT_EQ(ring.buffers(), kept);
    EXPECT_EQ(ring.index(), 3);

    fish.resize(151);
    auto grown = ring.write(std::span<const Fish>(fish));
    EXPECT_NE(ring.buffers(), kept);
    EXPECT_EQ(ring.buffers()[0]->length(), 151u * 48 * 3 / 2);
    EXPECT_EQ(ring.index(), 0);  // 3 + 1 wraps; remaking does not reset the index
    EXPECT_EQ(grown, ring.buffers()[0]);

    // When the buffers cannot all be made, the write gives none and the next one tries again.
    gpu().refuseResource = [](const std::string&) { return true; };
    fish.resize(400);
    // A refused growth returns null and keeps no partial set, so the next write with the device
    // working must try again.
    EXPECT_EQ(ring.write(std::span<const Fish>(fish)), nullptr);
    gpu().refuseResource = nullptr;
    EXPECT_NE(ring.write(std::span<const Fish>(fish)), nullptr);
}

TEST_F(Contract, DrawMeshBindsVerticesAndDrawsAllOrARangeOfIndices) {
    const SceneInfo info = probeInfo("probe");
    SceneContext context(*metal, info, 1);
    Mesh mesh;
    mesh.vertices.resize(3);
    mesh.indices.assign(18, 0);
    auto m = context.makeMesh(mesh, "kelp");
    ASSERT_TRUE(m);
    auto target = device->makeTexture({gpu::TextureType::type2D, gpu::PixelFormat::bgra8Unorm, 8, 8,
                                       1, 1, 1, gpu::TextureUsage::renderTarget,
                                       gpu::StorageMode::privateStorage, "target"});
    ASSERT_TRUE(target);
    gpu::RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = *target;
    auto cb = metal->queue()->makeCommandBuffer();
    auto* e = cb->makeRenderCommandEncoder(pass);
    ASSERT_NE(e, nullptr);
    e->setRenderPipelineState(metal->fadePipeline(1));
    // The log is cleared after the pipeline is set, so the first entries are the ones drawMesh
    // produces.
    gpu().log.clear();
    drawMesh(*e, *m);
    // IndexRange gives a start and an end: {6, 12} draws 12 - 6 = 6 indices from byte 6 * 4 = 24,
    // with 5 instances. The whole-mesh call uses all 18 indices and one instance.
    drawMesh(*e, *m, 5, IndexRange{6, 12});
    e->endEncoding();
    const auto& calls = gpu().log;
    ASSERT_GE(calls.size(), 4u) << ::testing::PrintToString(calls);
    EXPECT_EQ(calls[0], "set vertex buffer 0 kelp+0");
    EXPECT_EQ(calls[1], "drawIndexed triangle 18 from kelp indices+0 x1");
    // calls[2] is not checked; only the indexed draws of the second call are compared.
    EXPECT_EQ(calls[3], "drawIndexed triangle 6 from kelp indices+24 x5");
}

TEST(BlendModes, EachModeSetsItsOperationAndFactors) {
    using F = gpu::BlendFactor;
    using O = gpu::BlendOperation;
    struct Row {
        int mode;
        O op;
        F srcRGB, dstRGB, srcA, dstA;
    };
    // A mode number outside the known set falls back to the same factors as mode 3.
    const Row rows[] = {
        {1, O::add, F::one, F::one, F::zero, F::one},
        {2, O::add, F::sourceAlpha, F::oneMinusSourceAlpha, F::one, F::oneMinusSourceAlpha},
        {3, O::add, F::one, F::oneMinusSourceAlpha, F::one, F::oneMinusSourceAlpha},
        {4, O::min, F::one, F::one, F::one, F::one},
        {5, O::max, F::one, F::one, F::one, F::one},
        {7, O::add, F::one, F::oneMinusSourceAlpha, F::one,
         F::oneMinusSourceAlpha},  // unknown: premultiplied
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        gpu::ColorAttachmentDescriptor a;
        applyBlending(a, static_cast<BlendMode>(r.mode));
        EXPECT_TRUE(a.blendingEnabled);
        EXPECT_EQ(a.rgbBlendOperation, r.op);
        EXPECT_EQ(a.alphaBlendOperation, r.op);
        EXPECT_EQ(a.sourceRGBBlendFactor, r.srcRGB);
        EXPECT_EQ(a.destinationRGBBlendFactor, r.dstRGB);
        EXPECT_EQ(a.sourceAlphaBlendFactor, r.srcA);
        EXPECT_EQ(a.destinationAlphaBlendFactor, r.dstA);
    }
    // The opaque mode turns blending off even when the attachment had it on.
    gpu::ColorAttachmentDescriptor opaque;
    opaque.blendingEnabled = true;
    applyBlending(opaque, BlendMode::opaque);
    EXPECT_FALSE(opaque.blendingEnabled);
}

TEST_F(Contract, MakeSceneFindsTheExactClassNameAndTimesTheConstruction) {
    // No class, or a name known without a scene class: "no scene class <name>", and no log line.
    {
        SceneClasses::ReopenedForTest open;
        SceneClasses::add(SceneClass{"NotAScene", 4, nullptr});
        // Names must match exactly, so "probeScene" finds nothing, and a class registered without
        // a factory is treated as no class.
        for (const char* name : {"probeScene", "NotAScene"}) {
            auto made = makeScene(probeInfo("x", name), *metal, clock());
            ASSERT_FALSE(made);
            EXPECT_EQ(made.error().description(), std::string("no scene class ") + name);
        }
        SceneClasses::remove("NotAScene");
    }
    EXPECT_TRUE(log.messages().empty());

    auto broken = makeScene(probeInfo("broken", "BrokenScene"), *metal, clock());
    ASSERT_FALSE(broken);
    // The factory's own error comes back unchanged rather than being wrapped.
    EXPECT_EQ(broken.error(), SceneError::resource("probe"));

    // The clock moves 12.6 ms during construction.
    int reads = 0;
    // Each read adds 12.6 ms, so reads before and after construction differ by 12.6 ms, logged as
    // 13: the duration is rounded to the nearest millisecond, not truncated.
    MediaClock ticking = [&] { return 5.0 + 0.0126 * reads++; };
    auto made = makeScene(probeInfo("reef", "ProbeScene4"), *metal, ticking);
    ASSERT_TRUE(made);
    // The sample count comes from the class's static sampleCount, here 4 from ProbeScene4.
    EXPECT_EQ(made->sampleCount, 4);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"scene reef ready in 13 ms"});
}

TEST_F(Contract, ScenesWithoutClassListsDevelopmentEntriesThatCannotBeMade) {
    const auto all = SceneRegistry::development();
    SceneClasses::ReopenedForTest open;
    // Only the second development entry gets a class, so the result must keep the other entries in
    // their registry order, which the checks on missing[0] and missing[1] rely on.
    SceneClasses::add<ProbeScene>(all[1].className);
    const auto missing = scenesWithoutClass();
    SceneClasses::remove(all[1].className);
    ASSERT_EQ(missing.size(), all.size() - 1);
    EXPECT_EQ(missing[0].id, all[0].id);
    EXPECT_EQ(missing[1].id, all[2].id);
}

}  // namespace
}  // namespace quill::testing
