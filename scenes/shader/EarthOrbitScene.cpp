/*
 * Runs the Earth from Orbit scene on the GPU. Setup loads the day and night images as mipmapped
 * textures on one command buffer and builds the cloud-map pipeline. It then makes two
 * single-channel render targets for the maps and binds all four textures. Each frame,
 * encodeSharedPasses asks the model's EarthCloudMaps for this tick's work. It swaps the two map
 * textures and rebinds them before drawing, because the indices in the work refer to the maps
 * after the swap. Parameters and extra data come straight from the model.
 */
#include "scenes/shader/EarthOrbitScene.h"

#include <QImage>
#include <QString>

#include <utility>

#include "platform/resources/Resources.h"
#include "scenes/shader/ShaderTextures.h"

namespace quill {

Made<std::unique_ptr<QuillScene>> EarthOrbitScene::make(SceneContext& context) {
    // The default image folder is the "images" resource folder.
    return SceneConstruction::make<EarthOrbitScene>(context, resourcePath("images"));
}

Made<std::unique_ptr<EarthOrbitScene>> EarthOrbitScene::make(SceneContext& context,
                                                             std::filesystem::path imageFolder) {
    return SceneConstruction::makeAs<EarthOrbitScene>(context, std::move(imageFolder));
}

EarthOrbitScene::EarthOrbitScene(std::filesystem::path imageFolder)
    : imageFolder_(std::move(imageFolder)) {}

Made<std::shared_ptr<gpu::Texture>> EarthOrbitScene::loadImage(
    const std::string& name, bool srgb, gpu::CommandBuffer& commandBuffer) const {
    const std::filesystem::path file = imageFolder_ / (name + ".jpg");
    QImage image(QString::fromStdString(file.string()));
    // A missing or unreadable file becomes a resource error named after the image.
    if (image.isNull()) return Unexpected(SceneError::resource(name));
    // The image is converted to RGBA8888 so its bytes fit the rgba8 pixel formats. The row pitch
    // comes from the image itself.
    image = image.convertToFormat(QImage::Format_RGBA8888);
    return makeMipmappedPicture(
        kit(), commandBuffer, name,
        srgb ? gpu::PixelFormat::rgba8UnormSrgb : gpu::PixelFormat::rgba8Unorm, image.width(),
        image.height(), image.constBits(), static_cast<std::size_t>(image.bytesPerLine()));
}

Made<void> EarthOrbitScene::setUpScene(SceneContext& context) {
    auto commandBuffer = context.metal.queue()->makeCommandBuffer();
    // Without a command buffer nothing can load, and this is reported as a resource error for the
    // first image.
    if (!commandBuffer) return Unexpected(SceneError::resource("earth-day"));
    commandBuffer->setLabel("earth images");
    // The day image loads first, so if it fails, the night image is never tried.
    if (auto failed = store(dayTexture_, loadImage("earth-day", true, *commandBuffer)))
        return *failed;
    if (auto failed = store(nightTexture_, loadImage("earth-night", false, *commandBuffer)))
        return *failed;
    // One commit submits both image uploads and their mipmaps.
    commandBuffer->commit();

    // The map pipeline writes one 8-bit channel and has no depth attachment.
    const PipelineSpec cloud{"cloudMapFragment",
                             "shaderSceneVertex",
                             "cloudMapFragment",
                             {colorTarget(gpu::PixelFormat::r8Unorm)},
                             gpu::PixelFormat::invalid};
    if (auto failed = store(cloudPipeline_, kit().renderPipeline(*library(), cloud)))
        return *failed;
    for (std::size_t i = 0; i < cloudMaps_.size(); ++i) {
        const gpu::TextureDescriptor d =
            renderTarget("clouds " + std::to_string(i), gpu::PixelFormat::r8Unorm, cloudMapWidth,
                         cloudMapHeight);
        if (auto failed = store(cloudMaps_[i], kit().texture(d))) return *failed;
    }
    bindTextures();
    return {};
}

void EarthOrbitScene::bindTextures() {
    // The order gives fragment textures 1 to 4. This must be called again after cloudMaps_
    // changes, because the list holds its own copies of the texture pointers.
    textures = {dayTexture_, nightTexture_, cloudMaps_[0], cloudMaps_[1]};
}

void EarthOrbitScene::encodeSharedPasses(gpu::CommandBuffer& commandBuffer, const SceneFrame&) {
    const EarthCloudMaps::Work work =
        model_.clouds.tick(state().clock, state().option("clouds", "some"));
    // The swap must come before the draws. A renewal's draw targets map 1, the texture that held
    // the older map.
    if (work.swap) {
        std::swap(cloudMaps_[0], cloudMaps_[1]);
        bindTextures();
    }
    for (const EarthCloudMaps::Draw& draw : work.draws)
        drawCloudMap(commandBuffer, draw.map, draw.seed);
}

void EarthOrbitScene::drawCloudMap(gpu::CommandBuffer& commandBuffer, int map, float seed) const {
    gpu::RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = cloudMaps_[static_cast<std::size_t>(map)];
    // The old contents are not loaded; the pass draws one three-vertex triangle into the target.
    pass.colorAttachments[0].loadAction = gpu::LoadAction::dontCare;
    pass.colorAttachments[0].storeAction = gpu::StoreAction::store;
    gpu::RenderCommandEncoder* encoder = commandBuffer.makeRenderCommandEncoder(pass);
    // If no encoder can be made, this map is skipped for the tick without an error.
    if (!encoder) return;
    encoder->setLabel("cloud map");
    encoder->setRenderPipelineState(cloudPipeline_);
    // The seed and the few-clouds flag are sent as fragment bytes 0.
    const float4 bytes = EarthCloudMaps::passBytes(seed, state().option("clouds", "some"));
    encoder->setFragmentBytes(&bytes, sizeof bytes, 0);
    encoder->drawPrimitives(gpu::PrimitiveType::triangle, 0, 3);
    encoder->endEncoding();
}

std::vector<float4> EarthOrbitScene::parameters(const SceneView& view) {
    return model_.parameters(state(), ShaderView::of(view));
}

std::vector<float4> EarthOrbitScene::extraData(const SceneView&) {
    return model_.extraData(state());
}

}  // namespace quill
