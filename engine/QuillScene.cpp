/*
 * Gives the empty default for scenes with no view-independent off-screen work.
 */
#include "engine/QuillScene.h"

namespace quill {

void QuillScene::encodeSharedPasses(gpu::CommandBuffer&, const SceneFrame&) {}

}  // namespace quill
