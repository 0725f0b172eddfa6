// The sea floor, the reef assembly and the helpers every reef builder shares.
#include "scenes/reef/ReefMeshes.h"

#include <cmath>

#include "core/Noise.h"

namespace quill {

// Writes two triangles per cell. A cell's top-left vertex v and the vertex below it, w = v +
// columns + 1, give (v, w+1, w) and (v, v+1, w+1). With columns 2 and firstVertex 0, the first
// cell is (0, 4, 3) and (0, 1, 4). Indices are 32-bit, so firstVertex must fit in them.
void ReefMeshes::grid(Mesh& mesh, std::size_t firstVertex, std::size_t firstIndex, int rows,
                      int columns, bool finish) {
    if (rows < 1 || columns < 1) return;
    const auto first = static_cast<std::uint32_t>(firstVertex);
    const auto c = static_cast<std::uint32_t>(columns);
    for (std::uint32_t r = 0; r < static_cast<std::uint32_t>(rows); ++r) {
        for (std::uint32_t k = 0; k < c; ++k) {
            const std::uint32_t v = first + r * (c + 1) + k;
            const std::uint32_t w = v + c + 1;
            mesh.indices.insert(mesh.indices.end(), {v, w + 1, w, v, v + 1, w + 1});
        }
    }
    if (!finish) return;
    mesh.recomputeNormals(firstVertex, firstIndex);
    for (std::size_t i = firstVertex; i < mesh.vertices.size(); ++i) {
        float4& n = mesh.vertices[i].normal;
        // Normals recomputed from the winding may point into the floor. Flipping those below -0.2
        // turns them upward and keeps the w lane, the sway phase.
        if (n.y < -0.2f) n = float4(-n.x, -n.y, -n.z, n.w);
    }
}

// Rotates each x, z offset from center by the matrix (c, -s; s, c), so angle pi/2 takes offset (1,
// 0) to (0, 1). Normals turn by the same matrix without the offset; y and every w lane stay as
// they are.
void ReefMeshes::turn(Mesh& mesh, std::size_t fromVertex, float3 center, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    for (std::size_t i = fromVertex; i < mesh.vertices.size(); ++i) {
        float4& p = mesh.vertices[i].position;
        const float dx = p.x - center.x, dz = p.z - center.z;
        p.x = center.x + dx * c - dz * s;
        p.z = center.z + dx * s + dz * c;
        float4& n = mesh.vertices[i].normal;
        const float nx = n.x, nz = n.z;
        n.x = nx * c - nz * s;
        n.z = nx * s + nz * c;
    }
}

namespace {

// 3t^2 - 2t^3 for t in 0...1, written as t^2 (3 - 2t).
float smooth(float t) { return t * t * (3 - 2 * t); }

}  // namespace

// Scales rgb by k, which runs from 0.5 at the foot to 1 at span above it, leaving glow w alone.
// With size 1, span is 0.55, and a vertex 0.225 above the foot gets r = 0.5, smooth 0.5 and k =
// 0.75. The 0.15 floor keeps span from nearing zero on tiny pieces.
void ReefMeshes::darkenBase(Mesh& mesh, std::size_t fromVertex, const ReefItem& item) {
    const float span = std::fmax(0.55f * item.size, 0.15f);
    for (std::size_t i = fromVertex; i < mesh.vertices.size(); ++i) {
        float4& color = mesh.vertices[i].color;
        const float r =
            clamp((mesh.vertices[i].position.y - item.position.y + 0.05f) / span, 0.0f, 1.0f);
        const float k = 0.5f + 0.5f * smooth(r);
        color = float4(color.rgb() * k, color.w);
    }
}

// Multiplies any darkenBase factor already applied. A vertex on the floor gets g of about 0.07 and
// k near 0.51; from 1.3 m above the floor on, k is 1. Faces whose normal y is below -0.3 lose a
// further quarter.
void ReefMeshes::shadeContact(Mesh& mesh, const Terrain& terrain) {
    for (MeshVertex& v : mesh.vertices) {
        const float floorY = terrain.height(v.position.x, v.position.z);
        const float g = clamp((v.position.y - floorY + 0.1f) / 1.4f, 0.0f, 1.0f);
        const float k = (0.5f + 0.5f * smooth(g)) * (v.normal.y < -0.3f ? 0.75f : 1.0f);
        v.color = float4(v.color.rgb() * k, v.color.w);
    }
}

Mesh ReefMeshes::sand(const ReefLayout& layout, int columns, int rows) {
    Mesh mesh;
    if (columns < 1 || rows < 1) return mesh;
    const Terrain& terrain = layout.terrain;
    auto h = [&](float x, float z) { return terrain.height(x, z); };
    mesh.vertices.reserve(static_cast<std::size_t>(columns + 1) *
                          static_cast<std::size_t>(rows + 1));

    for (int g = 0; g <= rows; ++g) {
        const float gf = static_cast<float>(g) / static_cast<float>(rows);
        // Row spacing shrinks toward the front. gf 0 gives z = -90 and gf 1 gives 20, while gf 0.5
        // gives 1 - 0.5^1.6 ≈ 0.67, so z ≈ -16.3, well past the midpoint of -35.
        const float z = (1 - std::pow(1 - gf, 1.6f)) * 110 - 90;
        for (int i = 0; i <= columns; ++i) {
            const float x = static_cast<float>(i) / static_cast<float>(columns) * 160 - 80;
            // Central differences 0.25 m either side make this vector 0.5 times (-dh/dx, 1,
            // -dh/dz), the height field's upward normal.
            const float3 normal = normalize(
                float3(h(x - 0.25f, z) - h(x + 0.25f, z), 0.5f, h(x, z - 0.25f) - h(x, z + 0.25f)));

            const float e = 0.86f + 0.22f * Noise::fbm(float3(0.18f * x, 1.7f, 0.18f * z), 3, 91);
            float3 color = e * float3(0.42f, 0.36f, 0.25f);
            // Fine speckle: where this noise passes 0.72 the sand is 18% darker.
            if (Noise::value(float3(1.3f * x, 0.2f, 1.3f * z), 17) > 0.72f) color *= 0.82f;

            // Shade under and around every reef piece.
            float b = 1;
            // Each obstacle multiplies b by 1 - 0.5 d², where d is 1 inside 0.55 radius and falls
            // to 0 at 1.85 radius. For radius 2 at distance 2.4, q = 0.5 and the factor is 0.875.
            // Overlaps stack, and b is held at 0.3 or more.
            for (const Obstacle& o : layout.obstacles) {
                const float dx = x - o.center.x, dz = z - o.center.z;
                const float q =
                    (std::sqrt(dx * dx + dz * dz) - 0.55f * o.radius) / (1.3f * o.radius);
                const float d = q <= 0 ? 1.0f : 1 - std::fmin(q, 1.0f);
                b *= 1 - 0.5f * d * d;
            }
            color *= std::fmax(b, 0.3f);

            mesh.vertices.push_back(
                {float4(x, h(x, z), z, 0), float4(normal, 0), float4(color, 0)});
        }
    }
    // Not finished, so the vertices keep their height-field normals and zero w lanes: no sway, no
    // phase, no glow.
    grid(mesh, 0, 0, rows, columns, false);
    return mesh;
}

Mesh ReefMeshes::reef(const ReefLayout& layout, std::vector<BoundedSpan>* pieces) {
    Mesh mesh;
    for (const ReefItem& item : layout.items) {
        const std::size_t first = mesh.vertices.size();
        const auto firstIndex = static_cast<std::uint32_t>(mesh.indices.size());
        // Each item gets a generator from its own seed, so a piece's mesh depends only on its item
        // and not on how much earlier builders drew.
        SeededRandom random(item.seed);
        const float3 p = item.position;
        const float s = item.size;
        switch (item.kind) {
            case ReefKind::rock: rock(mesh, item.palette, random, item.seed, p, s); break;
            case ReefKind::pinnacle: pinnacle(mesh, item.seed, random, p, s, item.yaw); break;
            case ReefKind::branching: branching(mesh, item.palette, random, p, s); break;
            case ReefKind::boulder: boulder(mesh, item.palette, item.seed, p, s); break;
            case ReefKind::table:
                table(mesh, item.palette, item.seed, random, p, s, item.yaw);
                break;
            case ReefKind::anemone: anemone(mesh, random, p, s); break;
            case ReefKind::fan: fan(mesh, item, random); break;
            case ReefKind::sponge: sponge(mesh, item.palette, random, p, s); break;
            case ReefKind::fingers: fingers(mesh, item.palette, random, p, s); break;
            case ReefKind::whip: whip(mesh, item.palette, random, p, s); break;
            case ReefKind::softCoral: softCoral(mesh, item.palette, random, p, s); break;
            case ReefKind::pillar: pillar(mesh, item.palette, random, p, s); break;
            case ReefKind::clam: clam(mesh, item.palette, item.seed, p, s, item.yaw); break;
            case ReefKind::lettuce: lettuce(mesh, item.palette, item.seed, random, p, s); break;
            case ReefKind::mushroom: mushroom(mesh, item.palette, random, p, s, item.yaw); break;
            case ReefKind::seaStar: seaStar(mesh, item.palette, random, p, s, item.yaw); break;
        }
        if (darkensBase(item.kind)) darkenBase(mesh, first, item);
        if (pieces) {
            // The widest sway among the piece's vertices widens its bounds, so the bounds cover
            // the vertices as the shader moves them.
            float reach = 0;
            for (std::size_t i = first; i < mesh.vertices.size(); ++i)
                reach = std::fmax(reach, swayReach(mesh.vertices[i].position.w));
            pieces->push_back({{firstIndex, static_cast<std::uint32_t>(mesh.indices.size())},
                               vertexBounds(mesh, first, mesh.vertices.size(), reach)});
        }
    }
    // Applied once over the whole mesh, after every piece and its base darkening.
    shadeContact(mesh, layout.terrain);
    return mesh;
}

}  // namespace quill
