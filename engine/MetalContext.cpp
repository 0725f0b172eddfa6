/*
 * Builds the GPU context and its process-wide slot, and turns named shader sources into compiled
 * libraries. `make` sets up the queue, the depth states and the Shared library, and fails as a
 * whole if any step fails. `library` joins sources through joinedSource, where appendSource walks
 * each file line by line and expands the include lines that includedSource recognises. The joined
 * text is then compiled and cached by key under a mutex. The slot gives out one context per
 * process and is closed and then released at shutdown.
 */
#include "engine/MetalContext.h"

#include <algorithm>
#include <cstdint>

#include "core/Utf8.h"
#include "platform/log/EventLog.h"
#include "platform/resources/OutsideFile.h"
#include "platform/resources/Resources.h"

namespace quill {

std::shared_ptr<MetalContext> SharedContextSlot::get(
    const std::function<std::shared_ptr<MetalContext>()>& make) {
    // tried_ is set before make runs, so a maker that returns none is not called again and its
    // failure stays remembered.
    if (!tried_) {
        tried_ = true;
        context_ = make();
    }
    return context_;
}

void SharedContextSlot::close() {
    // Only the device is closed; the slot keeps holding the context until release.
    if (context_) context_->device()->close();
}

bool SharedContextSlot::release() {
    // Marked as tried so that a `get` after the release gives none instead of making a new
    // context.
    tried_ = true;
    if (!context_) return true;
    // A weak pointer taken before the reset shows whether this slot held the last reference: it
    // expires only when nothing else keeps the device.
    const std::weak_ptr<gpu::Device> device = context_->device();
    context_.reset();
    return device.expired();
}

namespace {

// Never destroyed: no exit handler may touch the GPU. The program releases the context itself.
SharedContextSlot& sharedSlot() {
    static SharedContextSlot& slot = *new SharedContextSlot;
    return slot;
}

}  // namespace

std::shared_ptr<MetalContext> MetalContext::shared(
    const std::function<std::shared_ptr<gpu::Device>()>& makeDevice) {
    // The maker, and with it resourcePath, runs only on the first call.
    return sharedSlot().get([&] { return make(makeDevice(), resourcePath("shaders")); });
}

void MetalContext::closeShared() { sharedSlot().close(); }

bool MetalContext::releaseShared() { return sharedSlot().release(); }

std::shared_ptr<MetalContext> MetalContext::make(std::shared_ptr<gpu::Device> device,
                                                 std::filesystem::path shaderDirectory) {
    if (!device) return nullptr;
    std::shared_ptr<MetalContext> context(new MetalContext());
    context->device_ = std::move(device);
    context->shaderDirectory_ = std::move(shaderDirectory);
    context->queue_ = context->device_->makeCommandQueue("Quillmere");
    // Any part that cannot be made returns none, and the partly built context is dropped with it.
    if (!context->queue_) return nullptr;
    auto depthWrite =
        context->device_->makeDepthStencilState({gpu::CompareFunction::less, true, "depthWrite"});
    auto depthRead = context->device_->makeDepthStencilState(
        {gpu::CompareFunction::lessEqual, false, "depthRead"});
    auto depthOff =
        context->device_->makeDepthStencilState({gpu::CompareFunction::always, false, "depthOff"});
    if (!depthWrite || !depthRead || !depthOff) return nullptr;
    context->depthWrite_ = *depthWrite;
    context->depthRead_ = *depthRead;
    context->depthOff_ = *depthOff;
    // The Shared library is compiled straight from its file, with no include expansion, and is not
    // entered in the library cache.
    auto text = context->loadSource("Shared");
    if (!text) return nullptr;
    auto shared = context->compile(*text);
    if (!shared) return nullptr;
    context->shared_ = *shared;
    return context;
}

std::optional<std::string> MetalContext::loadSource(const std::string& name) const {
    auto text = readOutsideFile(shaderDirectory_ / (name + ".glsl"), maxSourceBytes);
    if (!text || !isUtf8(*text)) {
        // A file that is there but cannot be used says why.
        std::string why;
        // A missing file gets no reason appended, a refused read appends the refusal's reason, and
        // text that is not UTF-8 says so.
        if (text) why = ": it is not UTF-8 text";
        else if (text.error().kind != FileRefusal::Kind::missing) why = ": " + text.error().reason;
        logEvent(name + ".glsl is missing from " + shaderDirectory_.string() + why);
        return std::nullopt;
    }
    return std::move(*text);
}

namespace {

// The source a line `#include "<name>.glsl"` names (spaces allowed around the `#` and the words,
// a name of letters, digits and underscores), or none for any other line.
std::optional<std::string> includedSource(std::string_view line) {
    // For example, `  # include "Camera.glsl"` followed by a line break gives Camera, while
    // `#include "lib/Camera.glsl"` and `#include <Camera.glsl>` give none.
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    const auto skipSpace = [&] {
        while (!line.empty() && isSpace(line.front())) line.remove_prefix(1);
    };
    const auto take = [&](std::string_view word) {
        if (!line.starts_with(word)) return false;
        line.remove_prefix(word.size());
        return true;
    };
    skipSpace();
    if (!take("#")) return std::nullopt;
    skipSpace();
    if (!take("include")) return std::nullopt;
    skipSpace();
    if (!take("\"")) return std::nullopt;
    const std::size_t close = line.find('"');
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view file = line.substr(0, close);
    line.remove_prefix(close + 1);
    skipSpace();
    // Anything after the closing quote, even a comment, makes the line an ordinary one that is
    // copied as it stands.
    if (!line.empty() || !file.ends_with(".glsl")) return std::nullopt;
    // Five is the length of `.glsl`, so the name is the file name without its extension.
    const std::string_view name = file.substr(0, file.size() - 5);
    const auto isNameChar = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_';
    };
    if (name.empty() || !std::all_of(name.begin(), name.end(), isNameChar)) return std::nullopt;
    return std::string(name);
}

}  // namespace

std::optional<std::string> MetalContext::appendSource(const std::string& name,
                                                      std::set<std::string>& met,
                                                      std::string& text) const {
    // The name is recorded before the file is read, so a source that includes itself, directly or
    // through others, is not expanded again and the recursion ends.
    met.insert(name);
    const auto source = loadSource(name);
    if (!source) return name;
    text += "// ---- " + name + ".glsl\n";
    std::string_view rest = *source;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        // Each line keeps its newline, so ordinary lines are copied byte for byte; only the last
        // line may lack one.
        const std::string_view line = rest.substr(0, end == std::string_view::npos ? end : end + 1);
        rest.remove_prefix(line.size());
        // An include line is never copied: the first time it becomes the included text, and after
        // that it disappears.
        if (const auto included = includedSource(line)) {
            if (met.contains(*included)) continue;
            // A failed include stops the whole join and reports the innermost source that could
            // not be read.
            if (auto missing = appendSource(*included, met, text)) return missing;
        } else {
            text += line;
        }
    }
    // The closing newline keeps the next source's marker from running onto a last line that has no
    // newline.
    text += "\n";
    return std::nullopt;
}

Expected<std::string, SceneError> MetalContext::joinedSource(
    const std::vector<std::string>& sources) const {
    std::string text;
    // `met` is shared by all the listed sources, so a helper included by the first is not written
    // again for the later ones.
    std::set<std::string> met;
    for (const auto& name : sources)
        if (auto missing = appendSource(name, met, text))
            return Unexpected(SceneError::missingShader(*missing));
    return text;
}

gpu::Result<std::shared_ptr<gpu::Library>> MetalContext::compile(std::string_view source) const {
    return device_->makeLibrary(source);
}

Expected<std::shared_ptr<gpu::Library>, SceneError> MetalContext::library(
    const std::vector<std::string>& sources, std::string_view prelude) {
    std::string key;
    // For example, sources {Camera, Terrain} with the prelude `#define FOG 1` give the key
    // `Camera+Terrain with #define FOG 1`.
    for (const auto& name : sources) key += (key.empty() ? "" : "+") + name;
    if (!prelude.empty()) key += " with " + std::string(prelude);
    {
        std::lock_guard lock(librariesMutex_);
        if (auto found = libraries_.find(key); found != libraries_.end()) return found->second;
    }
    // Compiled unlocked: a scene loading elsewhere does not hold up the main thread's lookups.
    const auto text = joinedSource(sources);
    if (!text) return Unexpected(text.error());
    auto compiled = prelude.empty() ? compile(*text)
                                    : compile(std::string(prelude) + "\n#line 1\n" + *text);
    if (!compiled) {
        // A closed device refuses every compile: quitting, which is no failure to tell.
        if (!device_->closed())
            logEvent("shader compile failed (" + key + "): " + compiled.error().message);
        return Unexpected(SceneError::shaderCompile(key, compiled.error().message));
    }
    // Two threads may compile the same key at once; try_emplace keeps whichever library was stored
    // first, and both callers get that one.
    std::lock_guard lock(librariesMutex_);
    return libraries_.try_emplace(key, *compiled).first->second;
}

std::shared_ptr<gpu::RenderPipelineState> MetalContext::fadePipeline(int sampleCount) {
    // This map, unlike libraries_, has no lock, so calls must stay on the main thread.
    if (auto found = fadePipelines_.find(sampleCount); found != fadePipelines_.end())
        return found->second;
    gpu::RenderPipelineDescriptor d;
    d.label = "fade";
    d.vertexFunction = shared_->function("fullscreenVertex");
    d.fragmentFunction = shared_->function("fadeFragment");
    gpu::ColorAttachmentDescriptor color;
    // The colour and depth formats and the sample count match the main pass, so the fade can be
    // drawn in its encoder as the overlay.
    color.pixelFormat = gpu::PixelFormat::bgra8Unorm;
    color.blendingEnabled = true;
    color.rgbBlendOperation = gpu::BlendOperation::add;
    color.alphaBlendOperation = gpu::BlendOperation::add;
    // Colour blends source over destination by the fragment's alpha, and alpha accumulates as a +
    // dst × (1 − a).
    color.sourceRGBBlendFactor = gpu::BlendFactor::sourceAlpha;
    color.destinationRGBBlendFactor = gpu::BlendFactor::oneMinusSourceAlpha;
    color.sourceAlphaBlendFactor = gpu::BlendFactor::one;
    color.destinationAlphaBlendFactor = gpu::BlendFactor::oneMinusSourceAlpha;
    d.colorAttachments = {color};
    d.depthAttachmentPixelFormat = gpu::PixelFormat::depth32Float;
    d.rasterSampleCount = sampleCount;
    // A Shared library that lacks either function gives none here, and nothing is cached.
    if (!d.vertexFunction || !d.fragmentFunction) return nullptr;
    auto pipeline = device_->makeRenderPipelineState(d);
    if (!pipeline) return nullptr;
    fadePipelines_[sampleCount] = *pipeline;
    return *pipeline;
}

}  // namespace quill
