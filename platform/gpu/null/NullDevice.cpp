/*
 * Implements a device with no GPU behind it: buffers and level 0 of CPU-visible textures keep
 * their bytes in host memory, encoders check calls by the layer's misuse rules and append a text
 * line for each accepted call to the shared log, and command buffers complete only when the device
 * is told to. Buffers, textures, encoders, queues and command buffers share one NullDeviceState,
 * which carries the log, the live-object count, the closed flag, the refuseResource,
 * compileFailure, failCommandBuffers and holdCompletion settings and a simulated clock. A commit
 * puts the command buffer on the device's InFlight list; poll, completeAll and completeOldest
 * finish listed buffers, advancing the clock, and then run their completed handlers.
 */
#include "platform/gpu/null/NullDevice.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/gpu/BindingTable.h"
#include "platform/gpu/Misuse.h"
#include "platform/gpu/ShaderSource.h"

namespace quill::gpu {

namespace null_detail {

using StatePtr = std::shared_ptr<NullDeviceState>;

const char* primitiveName(PrimitiveType t) {
    // Any primitive type other than triangleStrip is logged as triangle.
    return t == PrimitiveType::triangleStrip ? "triangleStrip" : "triangle";
}

class NullBuffer final : public Buffer {
public:
    NullBuffer(StatePtr state, std::size_t length, std::string label)
        : state_(std::move(state)), bytes_(length), label_(std::move(label)) {
        // live rises here and falls in the destructor, so it counts buffers and textures still
        // alive on this state.
        ++state_->live;
    }
    ~NullBuffer() override { --state_->live; }
    const std::string& label() const override { return label_; }
    std::size_t length() const override { return bytes_.size(); }
    // The vector is never resized, so this pointer stays valid for the buffer's life.
    void* contents() override { return bytes_.data(); }

private:
    StatePtr state_;
    std::vector<unsigned char> bytes_;
    std::string label_;
};

class NullTexture final : public Texture {
public:
    NullTexture(StatePtr state, TextureDescriptor d,
                std::shared_ptr<std::vector<unsigned char>> bytes)
        : state_(std::move(state)), descriptor_(std::move(d)), bytes_(std::move(bytes)) {
        ++state_->live;
    }
    ~NullTexture() override { --state_->live; }
    const std::string& label() const override { return descriptor_.label; }
    const TextureDescriptor& descriptor() const override { return descriptor_; }

    // A view takes its first level's size: levels 2 to 4 of a 64x64 texture with 7 levels give a
    // 16x16 view of 3 levels.
    Result<std::shared_ptr<Texture>> makeView(int firstLevel, int levelCount) override {
        if (firstLevel < 0 || levelCount < 1 ||
            firstLevel + levelCount > descriptor_.mipmapLevelCount)
            return Unexpected(Error{ErrorCode::indexOutOfRange,
                                    "texture view levels out of range for " + label()});
        TextureDescriptor d = descriptor_;
        d.mipmapLevelCount = levelCount;
        d.width = std::max(d.width >> firstLevel, 1);
        d.height = std::max(d.height >> firstLevel, 1);
        d.depth = std::max(d.depth >> firstLevel, 1);
        // Only a view from level 0 shares bytes; any other view has none, so it reads as zeros and
        // drops uploads.
        return std::shared_ptr<Texture>(
            std::make_shared<NullTexture>(state_, d, firstLevel == 0 ? bytes_ : nullptr));
    }

    // Level 0 keeps its bytes; other levels read as zero.
    Result<void> getBytes(void* out, std::size_t bytesPerRow, Region r, int level) override {
        // The closed-device check comes first, so a closed device reports that even for a bad
        // region.
        if (state_->closed) return Unexpected(closedDeviceError("read-back of " + label()));
        if (auto ok = checkRegion(descriptor_, r, level, bytesPerRow); !ok)
            return Unexpected(ok.error());
        const std::size_t bpp = bytesPerPixel(descriptor_.pixelFormat);
        auto* dst = static_cast<unsigned char*>(out);
        // Rows go to out bytesPerRow apart, slice after slice: with a region height of 4 and
        // bytesPerRow 64, z 1 and y 2 start at byte 384.
        for (int z = 0; z < r.depth; ++z)
            for (int y = 0; y < r.height; ++y) {
                unsigned char* row =
                    dst + (static_cast<std::size_t>(z * r.height + y)) * bytesPerRow;
                // Only width times bytesPerPixel bytes are written per row; padding up to
                // bytesPerRow is left as it was.
                if (level == 0 && bytes_)
                    std::memcpy(row, bytes_->data() + offset(r.x, r.y + y, r.z + z),
                                bpp * static_cast<std::size_t>(r.width));
                else std::memset(row, 0, bpp * static_cast<std::size_t>(r.width));
            }
        return {};
    }

    Result<void> replaceRegion(Region r, int level, const void* bytes,
                               std::size_t bytesPerRow) override {
        if (state_->closed) return Unexpected(closedDeviceError("upload to " + label()));
        if (auto ok = checkRegion(descriptor_, r, level, bytesPerRow); !ok)
            return Unexpected(ok.error());
        // Uploads to higher levels, or to a texture without bytes, pass the checks and store
        // nothing.
        if (level != 0 || !bytes_) return {};
        const std::size_t bpp = bytesPerPixel(descriptor_.pixelFormat);
        const auto* src = static_cast<const unsigned char*>(bytes);
        for (int z = 0; z < r.depth; ++z)
            for (int y = 0; y < r.height; ++y)
                std::memcpy(bytes_->data() + offset(r.x, r.y + y, r.z + z),
                            src + static_cast<std::size_t>(z * r.height + y) * bytesPerRow,
                            bpp * static_cast<std::size_t>(r.width));
        return {};
    }

private:
    // Level 0 is packed x first, then y, then z: in a 10x8 texture at 4 bytes per pixel, (2, 3, 1)
    // is at ((1*8+3)*10)*4 + 2*4 = 448.
    std::size_t offset(int x, int y, int z) const {
        return (static_cast<std::size_t>(z) * static_cast<std::size_t>(descriptor_.height) +
                static_cast<std::size_t>(y)) *
                   static_cast<std::size_t>(descriptor_.width) *
                   bytesPerPixel(descriptor_.pixelFormat) +
               static_cast<std::size_t>(x) * bytesPerPixel(descriptor_.pixelFormat);
    }
    StatePtr state_;
    TextureDescriptor descriptor_;
    std::shared_ptr<std::vector<unsigned char>> bytes_;
};

class NullSampler final : public SamplerState {
public:
    explicit NullSampler(std::string label) : label_(std::move(label)) {}
    const std::string& label() const override { return label_; }

private:
    std::string label_;
};

class NullDepthState final : public DepthStencilState {
public:
    explicit NullDepthState(DepthStencilDescriptor d) : descriptor_(std::move(d)) {}
    const std::string& label() const override { return descriptor_.label; }
    const DepthStencilDescriptor& descriptor() const override { return descriptor_; }

private:
    DepthStencilDescriptor descriptor_;
};

class NullFunction final : public Function {
public:
    explicit NullFunction(EntryPoint e) : entry_(std::move(e)) {}
    const std::string& name() const override { return entry_.name; }
    FunctionStage stage() const override { return entry_.stage; }

private:
    EntryPoint entry_;
};

class NullLibrary final : public FunctionListLibrary<Function> {};

class NullRenderPipeline final : public RenderPipelineState {
public:
    explicit NullRenderPipeline(std::string label) : label_(std::move(label)) {}
    const std::string& label() const override { return label_; }

private:
    std::string label_;
};

class NullComputePipeline final : public ComputePipelineState {
public:
    explicit NullComputePipeline(std::string label) : label_(std::move(label)) {}
    const std::string& label() const override { return label_; }
    // Every compute pipeline reports these fixed values.
    int threadExecutionWidth() const override { return 8; }
    int maxTotalThreadsPerThreadgroup() const override { return 256; }

private:
    std::string label_;
};

// Encoders that check (by the layer's rules) and record.
template <class Base>
class NullEncoder : public EncoderRules<Base> {
public:
    // kind_ names the encoder in its end line, such as end render.
    NullEncoder(CommandBufferRules& cb, StatePtr state, std::string kind)
        : EncoderRules<Base>(cb), state_(std::move(state)), kind_(std::move(kind)) {}
    void setLabel(std::string label) override { record("label " + label); }
    void endEncoding() override {
        // end() refuses a second endEncoding as misuse, so only the first is logged.
        if (this->end()) record("end " + kind_);
    }

protected:
    void record(const std::string& line) { state_->log.push_back(line); }
    static std::string nameOf(const std::shared_ptr<const Resource>& r) {
        // A null resource is logged as none.
        return r ? r->label() : "none";
    }

    StatePtr state_;
    std::string kind_;
};

// Declared ahead so NullDevice::InFlight can list command buffers before the class is defined.
class NullCommandBuffer;

class NullRenderEncoder final : public NullEncoder<RenderCommandEncoder> {
public:
    using NullEncoder::NullEncoder;
    void setRenderPipelineState(const std::shared_ptr<RenderPipelineState>& p) override {
        if (!active("setRenderPipelineState")) return;
        // A null pipeline clears pipeline_, so later draws are refused as made without a pipeline.
        pipeline_ = p != nullptr;
        record("setRenderPipelineState " + nameOf(p));
    }
    void setDepthStencilState(const std::shared_ptr<DepthStencilState>& s) override {
        if (active("setDepthStencilState")) record("setDepthStencilState " + nameOf(s));
    }
    void setCullMode(CullMode m) override {
        if (active("setCullMode")) record("setCullMode " + std::to_string(static_cast<int>(m)));
    }
    void setFrontFacingWinding(Winding w) override {
        if (active("setFrontFacingWinding"))
            record("setFrontFacingWinding " + std::to_string(static_cast<int>(w)));
    }
    void setViewport(const Viewport& v) override {
        if (active("setViewport"))
            record("setViewport " + std::to_string(v.width) + "x" + std::to_string(v.height));
    }
    void setScissorRect(const ScissorRect& r) override {
        if (active("setScissorRect"))
            record("setScissorRect " + std::to_string(r.width) + "x" + std::to_string(r.height));
    }
    void setDepthBias(float b, float s, float c) override {
        if (active("setDepthBias"))
            record("setDepthBias " + std::to_string(b) + " " + std::to_string(s) + " " +
                   std::to_string(c));
    }
    void setBlendColor(float r, float g, float b, float a) override {
        if (active("setBlendColor"))
            record("setBlendColor " + std::to_string(r) + " " + std::to_string(g) + " " +
                   std::to_string(b) + " " + std::to_string(a));
    }
    void setVertexBuffer(const std::shared_ptr<Buffer>& b, std::size_t o, int i) override {
        buffer("vertex", SlotStage::vertex, b, o, i);
    }
    void setFragmentBuffer(const std::shared_ptr<Buffer>& b, std::size_t o, int i) override {
        buffer("fragment", SlotStage::fragment, b, o, i);
    }
    void setVertexBytes(const void*, std::size_t n, int i) override {
        bytes("vertex", SlotStage::vertex, n, i);
    }
    void setFragmentBytes(const void*, std::size_t n, int i) override {
        bytes("fragment", SlotStage::fragment, n, i);
    }
    void setVertexTexture(const std::shared_ptr<Texture>& t, int i) override {
        bind("vertex", SlotStage::vertex, SlotKind::texture, t, i);
    }
    void setFragmentTexture(const std::shared_ptr<Texture>& t, int i) override {
        bind("fragment", SlotStage::fragment, SlotKind::texture, t, i);
    }
    void setVertexSamplerState(const std::shared_ptr<SamplerState>& s, int i) override {
        bind("vertex", SlotStage::vertex, SlotKind::sampler, s, i);
    }
    void setFragmentSamplerState(const std::shared_ptr<SamplerState>& s, int i) override {
        bind("fragment", SlotStage::fragment, SlotKind::sampler, s, i);
    }

    void drawPrimitives(PrimitiveType t, int start, int count, int instances,
                        int baseInstance) override {
        if (!ready("drawPrimitives")) return;
        // For example draw triangle 0 3 x1; a nonzero base instance adds from and its value.
        record(std::string("draw ") + primitiveName(t) + " " + std::to_string(start) + " " +
               std::to_string(count) + " x" + std::to_string(instances) +
               (baseInstance != 0 ? " from " + std::to_string(baseInstance) : ""));
    }
    void drawIndexedPrimitives(PrimitiveType t, int count, IndexType type,
                               const std::shared_ptr<Buffer>& b, std::size_t offset,
                               int instances) override {
        // The encoder and pipeline are checked before the index range, and that order decides
        // which misuse is recorded first.
        if (!ready("drawIndexedPrimitives") ||
            !indexRangeFits(b, type, offset, count, "drawIndexedPrimitives"))
            return;
        record(std::string("drawIndexed ") + primitiveName(t) + " " + std::to_string(count) +
               " from " + nameOf(b) + "+" + std::to_string(offset) + " x" +
               std::to_string(instances));
    }

private:
    bool ready(const char* what) { return active(what) && hasPipeline(pipeline_, what); }
    void buffer(const char* stage, SlotStage s, const std::shared_ptr<Buffer>& b,
                std::size_t offset, int index) {
        // Only the encoder state and the slot index are checked; a null buffer still binds and
        // logs as none.
        if (active("set buffer") && slot(s, SlotKind::buffer, index, "buffer"))
            record(std::string("set ") + stage + " buffer " + std::to_string(index) + " " +
                   nameOf(b) + "+" + std::to_string(offset));
    }
    void bytes(const char* stage, SlotStage s, std::size_t length, int index) {
        // The slot is checked before the length, so an index outside the table is the misuse
        // recorded even when the length is also too large.
        if (active("set bytes") && slot(s, SlotKind::buffer, index, "bytes") && bytesFit(length))
            record(std::string("set ") + stage + " bytes " + std::to_string(index) + " " +
                   std::to_string(length));
    }
    void bind(const char* stage, SlotStage s, SlotKind kind,
              const std::shared_ptr<const Resource>& r, int index) {
        const char* what = kind == SlotKind::texture ? "texture" : "sampler";
        // Textures and samplers share this path, and both pass set texture as the call name to
        // active.
        if (active("set texture") && slot(s, kind, index, what))
            record(std::string("set ") + stage + " " + what + " " + std::to_string(index) + " " +
                   nameOf(r));
    }
    bool pipeline_ = false;
};

class NullComputeEncoder final : public NullEncoder<ComputeCommandEncoder> {
public:
    using NullEncoder::NullEncoder;
    void setComputePipelineState(const std::shared_ptr<ComputePipelineState>& p) override {
        if (!active("setComputePipelineState")) return;
        pipeline_ = p != nullptr;
        record("setComputePipelineState " + nameOf(p));
    }
    void setBuffer(const std::shared_ptr<Buffer>& b, std::size_t o, int i) override {
        if (active("setBuffer") && slot(SlotStage::kernel, SlotKind::buffer, i, "buffer"))
            record("set kernel buffer " + std::to_string(i) + " " + nameOf(b) + "+" +
                   std::to_string(o));
    }
    void setBytes(const void*, std::size_t n, int i) override {
        if (active("setBytes") && slot(SlotStage::kernel, SlotKind::buffer, i, "bytes") &&
            bytesFit(n))
            record("set kernel bytes " + std::to_string(i) + " " + std::to_string(n));
    }
    void setTexture(const std::shared_ptr<Texture>& t, int i) override {
        if (active("setTexture") && slot(SlotStage::kernel, SlotKind::texture, i, "texture"))
            record("set kernel texture " + std::to_string(i) + " " + nameOf(t));
    }
    void dispatchThreadgroups(Size3 g, Size3 t) override {
        // Threads per axis are groups times group size: 4x2x1 groups of 8x8x1 log as dispatch
        // 32x16x1.
        dispatch(Size3{g.width * t.width, g.height * t.height, g.depth * t.depth});
    }
    // The group size is not used; only the thread count is logged.
    void dispatchThreads(Size3 n, Size3) override { dispatch(n); }

private:
    void dispatch(Size3 n) {
        if (!active("dispatch") || !hasPipeline(pipeline_, "dispatch")) return;
        record("dispatch " + std::to_string(n.width) + "x" + std::to_string(n.height) + "x" +
               std::to_string(n.depth));
    }
    bool pipeline_ = false;
};

class NullBlitEncoder final : public NullEncoder<BlitCommandEncoder> {
public:
    using NullEncoder::NullEncoder;
    void generateMipmaps(const std::shared_ptr<Texture>& t) override {
        if (active("generateMipmaps")) record("generateMipmaps " + nameOf(t));
    }
    void copyBuffer(const std::shared_ptr<Buffer>& s, std::size_t so,
                    const std::shared_ptr<Buffer>& d, std::size_t dof, std::size_t n) override {
        // A null source or destination ends the call with nothing logged and no misuse recorded.
        if (!active("copyBuffer") || !s || !d) return;
        // A copy ending exactly at a buffer's length is allowed.
        if (so + n > s->length() || dof + n > d->length()) {
            fail(misuse::copyOutsideBuffer());
            return;
        }
        // memmove keeps the bytes right when source and destination are one buffer with
        // overlapping ranges.
        std::memmove(static_cast<unsigned char*>(d->contents()) + dof,
                     static_cast<unsigned char*>(s->contents()) + so, n);
        record("copyBuffer " + nameOf(s) + " " + nameOf(d) + " " + std::to_string(n));
    }
    void scaleTexture(const std::shared_ptr<Texture>& s,
                      const std::shared_ptr<Texture>& d) override {
        if (active("scaleTexture")) record("scaleTexture " + nameOf(s) + " " + nameOf(d));
    }
    void copyTextureToBuffer(const std::shared_ptr<Texture>& s,
                             const std::shared_ptr<Buffer>& d) override {
        if (!active("copyTextureToBuffer") || !s || !d) return;
        if (auto refused = misuse::textureToBuffer(*s, *d)) {
            fail(*refused);
            return;
        }
        // The buffer receives level 0 rows packed at bytesPerPixel times width, the size
        // textureToBuffer checked.
        const std::size_t row =
            bytesPerPixel(s->pixelFormat()) * static_cast<std::size_t>(s->width());
        // A refused read-back, such as on a closed device or a texture without CPU-visible
        // contents, ends the call unlogged and without a recorded misuse.
        if (!s->getBytes(d->contents(), row, {0, 0, 0, s->width(), s->height(), 1}, 0)) return;
        record("copyTextureToBuffer " + nameOf(s) + " " + nameOf(d));
    }
    void copyTexture(const std::shared_ptr<Texture>& s, int sl, const std::shared_ptr<Texture>& d,
                     int dl) override {
        if (active("copyTexture"))
            record("copyTexture " + nameOf(s) + "@" + std::to_string(sl) + " " + nameOf(d) + "@" +
                   std::to_string(dl));
    }
};

}  // namespace null_detail

using namespace null_detail;

// Shared by the device, its queues and their command buffers; holds each committed command buffer
// until a completion call takes it off.
struct NullDevice::InFlight {
    std::vector<std::shared_ptr<NullCommandBuffer>> buffers;
};

namespace null_detail {

class NullCommandBuffer final : public CommandBuffer,
                                public std::enable_shared_from_this<NullCommandBuffer> {
public:
    NullCommandBuffer(StatePtr state, std::shared_ptr<NullDevice::InFlight> inFlight)
        : state_(std::move(state)), inFlight_(std::move(inFlight)) {}
    void setLabel(std::string label) override { label_ = std::move(label); }
    const std::string& label() const override { return label_; }

    // The open-encoder rules come before the pass check, and the log line lists the colour
    // targets' labels after renderPass.
    RenderCommandEncoder* makeRenderCommandEncoder(const RenderPassDescriptor& pass) override {
        if (!rules_.mayOpenEncoder(recording())) return nullptr;
        if (auto checked = checkRenderPass(pass); !checked) {
            rules_.misuse(checked.error());
            return nullptr;
        }
        std::string targets;
        for (const auto& a : pass.colorAttachments)
            if (a.texture) targets += " " + a.texture->label();
        state_->log.push_back("renderPass" + targets);
        // rules_ keeps ownership of every encoder opened on this command buffer; the caller gets a
        // raw pointer.
        return rules_.open(std::make_unique<NullRenderEncoder>(rules_, state_, "render"));
    }
    ComputeCommandEncoder* makeComputeCommandEncoder() override {
        if (!rules_.mayOpenEncoder(recording())) return nullptr;
        state_->log.push_back("computePass");
        return rules_.open(std::make_unique<NullComputeEncoder>(rules_, state_, "compute"));
    }
    BlitCommandEncoder* makeBlitCommandEncoder() override {
        if (!rules_.mayOpenEncoder(recording())) return nullptr;
        state_->log.push_back("blitPass");
        return rules_.open(std::make_unique<NullBlitEncoder>(rules_, state_, "blit"));
    }

    // After the commit check an encoder left open is ended first, so its end line and its misuse
    // come before the commit line.
    void commit() override {
        if (!rules_.mayCommit(recording())) return;
        rules_.closeOpenEncoder();
        state_->log.push_back("commit " + label_);
        status_ = CommandBufferStatus::committed;
        // shared_from_this needs the command buffer to be owned by a shared_ptr, as
        // makeCommandBuffer creates it; the in-flight list then keeps it alive until completed.
        inFlight_->buffers.push_back(shared_from_this());
    }
    // Finishes the buffer at once but leaves it in the in-flight list, so its handlers run on a
    // later completion call.
    void waitUntilCompleted() override {
        if (status_ == CommandBufferStatus::committed) finish();
    }
    CommandBufferStatus status() override { return status_; }
    void addCompletedHandler(std::function<void(CommandBuffer&)> h) override {
        handlers_.push_back(std::move(h));
    }
    double gpuStartTime() override { return start_; }
    double gpuEndTime() override { return end_; }
    GpuTimeSource gpuTimeSource() const override { return state_->timeSource; }
    // The first misuse of this command buffer or of any encoder opened on it.
    std::optional<Error> error() const override { return rules_.firstMisuse(); }

    void finish() {
        // Only a committed buffer finishes, so a second finish changes nothing.
        if (status_ != CommandBufferStatus::committed) return;
        // Each finish takes gpuSeconds from the shared clock: two buffers of 0.5 seconds finished
        // from clock 0 run 0 to 0.5 and 0.5 to 1.
        start_ = state_->clock;
        state_->clock += state_->gpuSeconds;
        end_ = state_->clock;
        // failCommandBuffers turns every finished buffer into an error instead of completed.
        status_ = state_->failCommandBuffers ? CommandBufferStatus::error
                                             : CommandBufferStatus::completed;
    }
    // Handlers are taken out, so each runs once even if the buffer is reached by another
    // completion call.
    std::vector<std::function<void(CommandBuffer&)>> takeHandlers() {
        return std::exchange(handlers_, {});
    }

private:
    // Only a command buffer not yet committed may open encoders or commit.
    bool recording() const { return status_ == CommandBufferStatus::notEnqueued; }

    StatePtr state_;
    std::shared_ptr<NullDevice::InFlight> inFlight_;
    std::string label_;
    CommandBufferStatus status_ = CommandBufferStatus::notEnqueued;
    CommandBufferRules rules_;
    std::vector<std::function<void(CommandBuffer&)>> handlers_;
    double start_ = 0, end_ = 0;
};

class NullQueue final : public CommandQueue {
public:
    NullQueue(StatePtr state, std::shared_ptr<NullDevice::InFlight> inFlight, std::string label)
        : state_(std::move(state)), inFlight_(std::move(inFlight)), label_(std::move(label)) {}
    const std::string& label() const override { return label_; }
    std::shared_ptr<CommandBuffer> makeCommandBuffer() override {
        // A closed device gives no command buffer.
        if (state_->closed) return nullptr;
        return std::make_shared<NullCommandBuffer>(state_, inFlight_);
    }

private:
    StatePtr state_;
    std::shared_ptr<NullDevice::InFlight> inFlight_;
    std::string label_;
};

}  // namespace null_detail

NullDevice::NullDevice()
    : state_(std::make_shared<NullDeviceState>()), inFlight_(std::make_shared<InFlight>()) {}

NullDevice::~NullDevice() = default;

std::shared_ptr<CommandQueue> NullDevice::makeCommandQueue(std::string label) {
    state_->log.push_back("makeCommandQueue " + label);
    return std::make_shared<NullQueue>(state_, inFlight_, std::move(label));
}

Result<std::shared_ptr<Buffer>> NullDevice::makeBuffer(std::size_t length, std::string label) {
    if (closed()) return Unexpected(closedDeviceError("buffer " + label));
    // refuseResource is asked with the label, and a true answer refuses as outOfMemory before
    // anything is logged.
    if (state_->refuseResource && state_->refuseResource(label))
        return Unexpected(Error{ErrorCode::outOfMemory, "buffer " + label + " refused"});
    state_->log.push_back("makeBuffer " + label + " " + std::to_string(length));
    // A zero length still makes a 16-byte buffer, while the log line shows the 0 asked for.
    return std::shared_ptr<Buffer>(
        std::make_shared<NullBuffer>(state_, length == 0 ? 16 : length, std::move(label)));
}

Result<std::shared_ptr<Texture>> NullDevice::makeTexture(const TextureDescriptor& d) {
    if (closed()) return Unexpected(closedDeviceError("texture " + d.label));
    // Rejects an invalid format, a zero size, a level count above the full chain for the size, or
    // a sample count other than 1 and 4.
    if (d.pixelFormat == PixelFormat::invalid || d.width < 1 || d.height < 1 || d.depth < 1 ||
        d.mipmapLevelCount < 1 ||
        d.mipmapLevelCount > fullMipLevelCount(d.width, d.height, d.depth) ||
        (d.sampleCount != 1 && d.sampleCount != 4))
        return Unexpected(
            Error{ErrorCode::invalidDescriptor, "texture " + d.label + ": invalid descriptor"});
    if (state_->refuseResource && state_->refuseResource(d.label))
        return Unexpected(Error{ErrorCode::outOfMemory, "texture " + d.label + " refused"});
    state_->log.push_back("makeTexture " + d.label + " " + pixelFormatName(d.pixelFormat) + " " +
                          std::to_string(d.width) + "x" + std::to_string(d.height) + "x" +
                          std::to_string(d.depth));
    std::shared_ptr<std::vector<unsigned char>> bytes;
    // Bytes exist only for CPU-visible single-sample textures and cover level 0 only: 16x16x1 at 4
    // bytes per pixel is 1024.
    if (d.storageMode != StorageMode::memoryless && d.sampleCount == 1)
        bytes = std::make_shared<std::vector<unsigned char>>(
            static_cast<std::size_t>(d.width) * static_cast<std::size_t>(d.height) *
            static_cast<std::size_t>(d.depth) * bytesPerPixel(d.pixelFormat));
    return std::shared_ptr<Texture>(std::make_shared<NullTexture>(state_, d, std::move(bytes)));
}

Result<std::shared_ptr<SamplerState>> NullDevice::makeSamplerState(const SamplerDescriptor& d) {
    if (closed()) return Unexpected(closedDeviceError("sampler " + d.label));
    return std::shared_ptr<SamplerState>(std::make_shared<NullSampler>(d.label));
}

Result<std::shared_ptr<DepthStencilState>> NullDevice::makeDepthStencilState(
    const DepthStencilDescriptor& d) {
    return std::shared_ptr<DepthStencilState>(std::make_shared<NullDepthState>(d));
}

Result<std::shared_ptr<Library>> NullDevice::makeLibrary(std::string_view source) {
    if (closed()) return Unexpected(closedDeviceError("library"));
    // The source is recorded before compileFailure is asked, so a failed compile is still listed.
    state_->compiledSources.emplace_back(source);
    if (state_->compileFailure)
        if (auto message = state_->compileFailure(source))
            return Unexpected(Error{ErrorCode::compileFailed, *message});
    auto library = std::make_shared<NullLibrary>();
    // One function per entry point found, in order of first appearance.
    for (auto& entry : findEntryPoints(source))
        library->functions.push_back(std::make_shared<NullFunction>(std::move(entry)));
    return std::shared_ptr<Library>(library);
}

Result<std::shared_ptr<RenderPipelineState>> NullDevice::makeRenderPipelineState(
    const RenderPipelineDescriptor& d) {
    if (closed()) return Unexpected(closedDeviceError("pipeline " + d.label));
    // A vertex function is required; a fragment function is optional but must be a fragment entry
    // point.
    if (!d.vertexFunction || d.vertexFunction->stage() != FunctionStage::vertex)
        return Unexpected(
            Error{ErrorCode::invalidDescriptor, "pipeline " + d.label + ": no vertex function"});
    if (d.fragmentFunction && d.fragmentFunction->stage() != FunctionStage::fragment)
        return Unexpected(
            Error{ErrorCode::invalidDescriptor,
                  "pipeline " + d.label + ": the fragment function is not a fragment entry point"});
    if (d.rasterSampleCount != 1 && d.rasterSampleCount != 4)
        return Unexpected(Error{ErrorCode::invalidDescriptor,
                                "pipeline " + d.label + ": sample count must be 1 or 4"});
    state_->log.push_back("makeRenderPipelineState " + d.label + " x" +
                          std::to_string(d.rasterSampleCount));
    return std::shared_ptr<RenderPipelineState>(std::make_shared<NullRenderPipeline>(d.label));
}

Result<std::shared_ptr<ComputePipelineState>> NullDevice::makeComputePipelineState(
    const std::shared_ptr<Function>& kernel) {
    if (closed()) return Unexpected(closedDeviceError("compute pipeline"));
    if (!kernel || kernel->stage() != FunctionStage::kernel)
        return Unexpected(
            Error{ErrorCode::invalidDescriptor, "compute pipeline: not a kernel function"});
    state_->log.push_back("makeComputePipelineState " + kernel->name());
    return std::shared_ptr<ComputePipelineState>(
        std::make_shared<NullComputePipeline>(kernel->name()));
}

void NullDevice::complete(bool force) {
    // While completion is held and not forced, only buffers already finished by waitUntilCompleted
    // leave the list and run their handlers; the rest stay committed.
    if (state_->holdCompletion && !force) {
        // Command buffers waited on are done even while held.
        std::vector<std::shared_ptr<NullCommandBuffer>> done;
        auto& list = inFlight_->buffers;
        for (auto it = list.begin(); it != list.end();) {
            // Any status other than committed here means waitUntilCompleted has already finished
            // the buffer.
            if ((*it)->status() != CommandBufferStatus::committed) {
                done.push_back(*it);
                it = list.erase(it);
            } else {
                ++it;
            }
        }
        // Handlers run only after the list has been pruned, so one that commits a new buffer
        // appends it without disturbing this pass.
        for (auto& cb : done)
            for (auto& h : cb->takeHandlers()) h(*cb);
        return;
    }
    // The list is taken whole first, so buffers committed by a handler wait for a later call; all
    // buffers finish before any handler runs.
    auto done = std::exchange(inFlight_->buffers, {});
    for (auto& cb : done) cb->finish();
    for (auto& cb : done)
        for (auto& h : cb->takeHandlers()) h(*cb);
}

// poll respects holdCompletion; completeAll ignores it.
void NullDevice::poll() { complete(false); }
void NullDevice::completeAll() { complete(true); }

// Finishes only the front buffer, whatever holdCompletion says; one already finished by
// waitUntilCompleted keeps its times and just has its handlers run.
void NullDevice::completeOldest() {
    auto& list = inFlight_->buffers;
    if (list.empty()) return;
    auto cb = list.front();
    // The buffer is taken off the list before its handlers run, so a handler that commits again
    // appends behind the rest.
    list.erase(list.begin());
    cb->finish();
    for (auto& h : cb->takeHandlers()) h(*cb);
}

}  // namespace quill::gpu
