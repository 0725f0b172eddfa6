#include "scenes/reef/ReefCull.h"

#include <cmath>

namespace quill {

void ReefDrawList::clear() {
    reef.clear();
    reefFacing.clear();
    sand.clear();
    fish.clear();
    farFish.clear();
    kelp.clear();
    grass.clear();
}

namespace {

std::vector<LodPiece> withoutLevels(const std::vector<BoundedSpan>& pieces) {
    std::vector<LodPiece> out;
    out.reserve(pieces.size());
    for (const BoundedSpan& piece : pieces) out.push_back({piece, {}});
    return out;
}

}  // namespace

ReefCull::ReefCull(std::vector<BoundedSpan> reefPieces, const Mesh& sand, int columns, int rows,
                   std::vector<StrandInstanceGPU> kelp, std::vector<StrandInstanceGPU> grass)
    : ReefCull(withoutLevels(reefPieces), sand, columns, rows, std::move(kelp), std::move(grass)) {}

ReefCull::ReefCull(std::vector<LodPiece> reefPieces, const Mesh& sand, int columns, int rows,
                   std::vector<StrandInstanceGPU> kelp, std::vector<StrandInstanceGPU> grass,
                   std::vector<ReefFacing> facings)
    : reefPieces_(std::move(reefPieces)),
      facings_(std::move(facings)),
      kelp_(std::move(kelp)),
      grass_(std::move(grass)) {
    // The floor is drawn as it was built: vertex row g holds columns + 1 vertices.
    const auto stride = static_cast<std::size_t>(columns) + 1;
    if (sand.vertices.size() < stride * (static_cast<std::size_t>(rows) + 1)) return;
    sandPieces_ = gridPieces(rows, columns, sandBlockColumns, 0, 6, [&](int r, int c0, int c1) {
        const std::size_t row = static_cast<std::size_t>(r) * stride;
        return unionOf(vertexBounds(sand, row + static_cast<std::size_t>(c0),
                                    row + static_cast<std::size_t>(c1) + 1),
                       vertexBounds(sand, row + stride + static_cast<std::size_t>(c0),
                                    row + stride + static_cast<std::size_t>(c1) + 1));
    });
}

std::pair<float3, float> ReefCull::sphere(const FishInstanceGPU& fish) {
    // In the fish's own units the body spans -0.5...0.5 along it; the tail and the tallest fins
    // (the bannerfish's banner) reach no further than 1.6 from its centre.
    return {fish.posLength.xyz(), 1.6f * std::fabs(fish.posLength.w)};
}

std::pair<float3, float> ReefCull::sphere(const StrandInstanceGPU& strand) {
    // A ribbon of height h rises from its root and drifts sideways by less than 0.3 h at its tip;
    // it is never wider than its width.
    const float h = std::fabs(strand.base.w);
    const float3 root = strand.base.xyz();
    return {root + float3(0, 0.5f * h, 0), 0.8f * h + std::fabs(strand.params.x)};
}

bool ReefCull::isFar(const FishInstanceGPU& fish, const LodView& view) {
    // The fish's nearest point lies at most its bounding radius nearer than its centre.
    const auto [center, radius] = sphere(fish);
    const float distance = length(center - view.eye) - radius;
    return view.focalPixels > 0 && distance > 0 &&
           std::fabs(fish.posLength.w) * view.focalPixels < farFishPixels * distance;
}

void ReefCull::cull(const ReefUniforms& u, std::span<const FishInstanceGPU> fish,
                    ReefDrawList& out) const {
    out.clear();
    const Frustum frustum = Frustum::fromViewProjection(u.viewProjection);
    const LodView view = LodView::of(u.eyeTime.xyz(), u.up.w, static_cast<int>(u.viewport.y));
    for (std::size_t i = 0; i < reefPieces_.size(); ++i) {
        const std::size_t n = out.reef.size();
        appendVisibleLevels(frustum, std::span<const LodPiece>(&reefPieces_[i], 1), finestCell,
                            view, out.reef);
        if (out.reef.size() == n) continue;
        const ReefFacing facing = i < facings_.size() ? facings_[i] : ReefFacing::both;
        if (n > 0 && out.reefFacing.back() == facing && out.reef[n - 1].end == out.reef[n].first) {
            out.reef[n - 1].end = out.reef[n].end;
            out.reef.pop_back();
        } else {
            out.reefFacing.push_back(facing);
        }
    }
    appendVisibleSpans(frustum, sandPieces_, out.sand);
    const auto fishSphere = [](const FishInstanceGPU& f) { return sphere(f); };
    const auto strandSphere = [](const StrandInstanceGPU& s) { return sphere(s); };
    appendVisibleRecords(frustum, fish, fishSphere, out.fish);
    // The visible fish part into near and far, each list in the fish's order.
    std::size_t near = 0;
    for (const FishInstanceGPU& f : out.fish) {
        if (isFar(f, view)) out.farFish.push_back(f);
        else out.fish[near++] = f;
    }
    out.fish.resize(near);
    appendVisibleRecords(frustum, std::span<const StrandInstanceGPU>(kelp_), strandSphere,
                         out.kelp);
    appendVisibleRecords(frustum, std::span<const StrandInstanceGPU>(grass_), strandSphere,
                         out.grass);
}

}  // namespace quill
