#pragma once
// ReefCull: what one reef view draws. The bounds of the reef's pieces and of blocks of the sand
// floor are worked out once with the meshes; each view's pass then keeps the runs of the two
// meshes and the fish, kelp and seagrass its frustum may see, in the order of the meshes and of
// the instance lists, so that drawing them gives the picture of drawing everything. A reef piece
// seen from afar is drawn at a coarser level of detail (core/MeshLod.h) whose cells stay under a
// pixel of that view.

#include <span>
#include <vector>

#include "core/DrawCull.h"
#include "core/Mesh.h"
#include "core/MeshLod.h"
#include "scenes/reef/ReefMeshes.h"
#include "scenes/reef/ReefRecords.h"
#include "scenes/reef/ReefUniforms.h"

namespace quill {

// One view's draws: index runs of the reef and sand meshes, and the instances to draw.
// reefFacing[i] tells how reef[i] is drawn: from both sides, or without its faces turned away
// from the view; runs drawn differently never merge. `farFish` are the fish the view sees so small
// that they are drawn with the coarser fish template; `fish` the others.
struct ReefDrawList {
    std::vector<IndexSpan> reef, sand;
    std::vector<ReefFacing> reefFacing;
    std::vector<FishInstanceGPU> fish, farFish;
    std::vector<StrandInstanceGPU> kelp, grass;

    void clear();
};

class ReefCull {
public:
    // Cells of a sand row per block.
    static constexpr int sandBlockColumns = 12;
    // The reef pieces' levels of detail: the finest clusters the vertices of 2 cm cells (a pixel
    // at about 16 m in a 960 x 540 view), each next one of cells twice as large.
    static constexpr float finestCell = 0.02f;
    static constexpr int lodLevels = 5;
    // A fish whose length spans fewer pixels than this in a view, where it is nearest to the eye,
    // is drawn with the far fish template (FishMesh::farRings, farSides).
    static constexpr float farFishPixels = 24;

    ReefCull() = default;
    // `reefPieces` from ReefMeshes::reef; the sand mesh as ReefMeshes::sand built it with
    // `columns` x `rows` cells; the strand records the scene draws.
    ReefCull(std::vector<BoundedSpan> reefPieces, const Mesh& sand, int columns, int rows,
             std::vector<StrandInstanceGPU> kelp, std::vector<StrandInstanceGPU> grass);
    // The same with the reef pieces' levels of detail (MeshLod::build over the reef mesh with
    // finestCell and lodLevels), and per piece how it is drawn (ReefMeshes::facing of its kind;
    // pieces past the list's end are drawn from both sides).
    ReefCull(std::vector<LodPiece> reefPieces, const Mesh& sand, int columns, int rows,
             std::vector<StrandInstanceGPU> kelp, std::vector<StrandInstanceGPU> grass,
             std::vector<ReefFacing> facings = {});

    // The draws of a view whose shaders get `u`, for the fish of this frame.
    void cull(const ReefUniforms& u, std::span<const FishInstanceGPU> fish,
              ReefDrawList& out) const;

    // Bounding spheres (centre, radius) of what the shaders draw from a record.
    static std::pair<float3, float> sphere(const FishInstanceGPU& fish);
    static std::pair<float3, float> sphere(const StrandInstanceGPU& strand);
    // Whether `view` sees `fish` so small that it is drawn with the far template.
    static bool isFar(const FishInstanceGPU& fish, const LodView& view);

private:
    std::vector<LodPiece> reefPieces_;
    std::vector<ReefFacing> facings_;
    std::vector<BoundedSpan> sandPieces_;
    std::vector<StrandInstanceGPU> kelp_, grass_;
};

}  // namespace quill
