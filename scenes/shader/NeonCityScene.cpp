/*
 * Builds the neon street scene. Set-up lays out the signs and draws their atlas on the CPU. It
 * then uploads the atlas into a mipmapped one-channel texture on a command buffer it waits for,
 * and keeps the signs' records, which extraData returns for every view. Both make overloads go
 * through SceneConstruction, with the font path stored before set-up runs.
 */
#include "scenes/shader/NeonCityScene.h"

#include <utility>

#include "platform/resources/Resources.h"
#include "scenes/shader/NeonAtlasImage.h"
#include "scenes/shader/ShaderTextures.h"

namespace quill {

std::filesystem::path NeonCityScene::defaultFont() {
    return resourcePath("fonts/RobotoCondensed-Bold.ttf");
}

Made<std::unique_ptr<QuillScene>> NeonCityScene::make(SceneContext& context) {
    return SceneConstruction::make<NeonCityScene>(context, defaultFont());
}

Made<std::unique_ptr<NeonCityScene>> NeonCityScene::make(SceneContext& context,
                                                         std::filesystem::path font) {
    return SceneConstruction::makeAs<NeonCityScene>(context, std::move(font));
}

NeonCityScene::NeonCityScene(std::filesystem::path font) : font_(std::move(font)) {}

Made<void> NeonCityScene::setUpScene(SceneContext& context) {
    // The sign list is needed before both the atlas and the records, which pair signs with atlas
    // rectangles by index.
    signs_ = NeonStreet::signs();
    auto atlas = drawNeonAtlas(signs_, font_);
    if (!atlas) return Unexpected(atlas.error());

    // The mipmaps are made before the scene is used: set-up waits for them.
    auto commandBuffer = context.metal.queue()->makeCommandBuffer();
    if (!commandBuffer) return Unexpected(SceneError::resource("neon atlas"));
    commandBuffer->setLabel("neon atlas");
    auto texture = makeMipmappedPicture(kit(), *commandBuffer, "neon atlas",
                                        gpu::PixelFormat::r8Unorm, NeonAtlas::size, NeonAtlas::size,
                                        atlas->pixels.data(), NeonAtlas::size);
    if (!texture) return Unexpected(texture.error());
    commandBuffer->commit();
    // Blocking here ensures every mip level exists before the first frame samples the texture.
    commandBuffer->waitUntilCompleted();

    textures = {*texture};
    signData_ = NeonStreet::signData(signs_, atlas->rects);
    return {};
}

SkyState NeonCityScene::adjustSky(const SkyState& sky) {
    return NeonCityModel::adjustSky(state(), sky);
}

std::vector<float4> NeonCityScene::parameters(const SceneView& view) {
    return NeonCityModel::parameters(state(), ShaderView::of(view), signs_.size());
}

// The view is ignored: every view gets the same records, built once at set-up.
std::vector<float4> NeonCityScene::extraData(const SceneView&) { return signData_; }

}  // namespace quill
