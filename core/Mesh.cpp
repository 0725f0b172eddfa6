/*
 * Appends geometry to a Mesh. Each builder checks its arguments and hasRoom first, then pushes
 * vertices and then indices that refer to the vertex count at the moment each ring or face began,
 * so new triangles never touch earlier geometry. addLump is the shared path for the four lump
 * variants: it lays out a grid of directions, lets a LumpSurface scale and colour each one, and
 * then calls recomputeNormals over only the vertices and indices it added. stoneSurface and the
 * noisy lump draw on Noise for their radius and colour.
 */
#include "core/Mesh.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/Noise.h"

namespace quill {

namespace {

// Fractions of a turn become angles with this float pi (one step below the float nearest to pi).
constexpr float pi32 = 3.1415925f;

// Whether rows * perRow + extra more vertices keep every vertex index below 2^32 - 1 (the
// largest 32-bit index is left free: GPUs read it as a strip restart).
bool hasRoom(std::size_t count, std::size_t rows, std::size_t perRow, std::size_t extra) {
    constexpr std::size_t limit = std::numeric_limits<std::uint32_t>::max();
    // Ordered so that nothing wraps: count is checked against limit before limit - count is
    // formed, and the row test divides instead of multiplying rows * perRow. Example: count 10,
    // extra 1, perRow 4 leaves room limit - 11, and rows fit while rows <= room / 4.
    if (count > limit || extra > limit - count) return false;
    const std::size_t room = limit - count - extra;
    // Rows of zero vertices need no room, and this also keeps room / perRow from dividing by zero.
    return perRow == 0 || rows <= room / perRow;
}

}  // namespace

Box Mesh::bounds() const {
    constexpr float inf = std::numeric_limits<float>::infinity();
    // The box starts inverted so that the first vertex sets both corners; fmin and fmax inside
    // quill::min and quill::max skip NaN lanes.
    Box box(float3(inf), float3(-inf));
    for (const MeshVertex& v : vertices) {
        box.min = quill::min(box.min, v.position.xyz());
        box.max = quill::max(box.max, v.position.xyz());
    }
    return box;
}

void Mesh::recomputeNormals(std::size_t fromVertex, std::size_t fromIndex) {
    const std::size_t vertexCount = vertices.size();
    if (fromVertex >= vertexCount) return;
    // sums is indexed relative to fromVertex, so only the vertices being recomputed need a slot.
    std::vector<float3> sums(vertexCount - fromVertex);

    // Testing t < size before the subtraction keeps it from wrapping when fromIndex lies past the
    // end; the second test stops before a trailing partial triangle.
    for (std::size_t t = fromIndex; t < indices.size() && indices.size() - t >= 3; t += 3) {
        const std::uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount) continue;
        const float3 pa = vertices[a].position.xyz();
        // The cross product of two edges is twice the triangle's area in length, which is what
        // weights each face; its direction follows the winding a, b, c.
        const float3 n = cross(vertices[b].position.xyz() - pa, vertices[c].position.xyz() - pa);
        for (std::uint32_t corner : {a, b, c})
            if (corner >= fromVertex) sums[corner - fromVertex] += n;
    }

    for (std::size_t i = 0; i < sums.size(); ++i) {
        const float len = length(sums[i]);
        // Vertices touched only by degenerate triangles, or by none, keep their existing normal
        // instead of getting NaN.
        if (len > 1e-8f) {
            float4& normal = vertices[fromVertex + i].normal;
            normal = float4(sums[i] / len, normal.w);
        }
    }
}

void Mesh::addTube(std::span<const float3> points, std::span<const float> radii,
                   std::span<const float3> colors, std::span<const float> positionW,
                   std::span<const float> colorW, int segments, bool cap, float normalW) {
    const std::size_t count = points.size();
    if (count < 2 || segments < 1) return;
    if (radii.size() < count || colors.size() < count || positionW.size() < count ||
        colorW.size() < count)
        return;
    const auto sides = static_cast<std::size_t>(segments);
    // The cap, when asked for, is one more vertex beyond the count rings of `sides` vertices.
    if (!hasRoom(vertices.size(), count, sides, cap ? 1 : 0)) return;
    const std::size_t last = count - 1;

    // Tangents: one-sided at the start, central differences inside, one-sided at the end.
    std::vector<float3> tangents(count);
    tangents[0] = normalize(points[1] - points[0]);
    for (std::size_t j = 1; j < count; ++j)
        tangents[j] = normalize(points[std::min(j + 1, last)] - points[j - 1]);

    // The helper axis is picked away from the first tangent, so their cross product is not near
    // zero.
    const float3 ref = std::fabs(tangents[0].y) < 0.9f ? float3(0, 1, 0) : float3(1, 0, 0);
    float3 frameN = normalize(cross(tangents[0], ref));

    std::vector<std::uint32_t> ringStart(count);
    for (std::size_t j = 0; j < count; ++j) {
        const float3 t = tangents[j];
        if (j > 0) {
            // Carry the frame along: turn it by the rotation between successive tangents.
            const float3 axis = cross(tangents[j - 1], t);
            const float len = length(axis);
            if (len > 1e-5f) {
                // atan2 of the sine and cosine parts gives the bend angle in 0...pi without the
                // precision loss of acos near 0.
                const float angle = std::atan2(len, dot(tangents[j - 1], t));
                const float3 q = axis / len * std::sin(angle / 2);
                const float qw = std::cos(angle / 2);
                const float3 u = 2.0f * cross(q, frameN);
                frameN = frameN + qw * u + cross(q, u);
            }
        }
        ringStart[j] = static_cast<std::uint32_t>(vertices.size());
        // frameB completes the frame, so cos and sin around frameN and frameB sweep a circle
        // perpendicular to t.
        const float3 frameB = cross(t, frameN);
        for (int k = 0; k < segments; ++k) {
            // For segments 4 the angles are 0, pi/2, pi and 3pi/2, all computed with pi32.
            const float angle = static_cast<float>(k) / static_cast<float>(segments) * 2 * pi32;
            const float3 d = std::cos(angle) * frameN + std::sin(angle) * frameB;
            vertices.push_back({float4(points[j] + radii[j] * d, positionW[j]), float4(d, normalW),
                                float4(colors[j], colorW[j])});
        }
    }

    const auto s = static_cast<std::uint32_t>(segments);
    for (std::size_t j = 0; j + 1 < count; ++j) {
        const std::uint32_t a = ringStart[j], c = ringStart[j + 1];
        for (std::uint32_t k = 0; k < s; ++k) {
            // The last quad wraps to the ring's first vertex: for s 4, k 3 gives k1 0.
            const std::uint32_t k1 = (k + 1) % s;
            // Two triangles per quad between ring j and ring j + 1.
            indices.insert(indices.end(), {a + k, c + k, c + k1, a + k, c + k1, a + k1});
        }
    }

    if (cap) {
        const float3 t = tangents[last];
        const auto tip = static_cast<std::uint32_t>(vertices.size());
        // The tip sits 0.9 radius past the last point along the last tangent, and its normal is
        // that tangent.
        vertices.push_back({float4(points[last] + t * (0.9f * radii[last]), positionW[last]),
                            float4(t, normalW), float4(colors[last], colorW[last])});
        const std::uint32_t a = ringStart[last];
        for (std::uint32_t k = 0; k < s; ++k)
            indices.insert(indices.end(), {a + k, tip, a + (k + 1) % s});
    }
}

void Mesh::addLathe(std::span<const float2> profile, int sides, float3 center, float3 color,
                    float material, float startAngle) {
    if (profile.size() < 2 || sides < 1) return;
    const std::size_t bands = profile.size() - 1;
    // Each band is 4 * sides unshared vertices.
    if (!hasRoom(vertices.size(), bands, 4 * static_cast<std::size_t>(sides), 0)) return;

    auto angle = [&](int i) {
        return startAngle + 2 * pi32 * static_cast<float>(i) / static_cast<float>(sides);
    };
    for (std::size_t b = 0; b < bands; ++b) {
        const float r0 = profile[b].x, y0 = profile[b].y;
        const float r1 = profile[b + 1].x, y1 = profile[b + 1].y;
        // The band's outward slope in the (radius, height) plane; the small bias keeps a flat
        // ring (y0 == y1, r0 == r1) from dividing by zero.
        const float2 slope = normalize(float2(y1 - y0 + 0.00001f, r0 - r1));
        for (int i = 0; i < sides; ++i) {
            const float a = angle(i), c = angle(i + 1);
            const float m = (a + c) / 2;
            const float4 normal(
                normalize(float3(slope.x * std::cos(m), slope.y, slope.x * std::sin(m))), 0);
            const auto first = static_cast<std::uint32_t>(vertices.size());
            for (const float3 rya :
                 {float3(r0, y0, a), float3(r1, y1, a), float3(r1, y1, c), float3(r0, y0, c)}) {
                // rya packs radius, height and angle, placed at x = r cos a and z = r sin a about
                // center.
                const float3 p(center.x + rya.x * std::cos(rya.z), center.y + rya.y,
                               center.z + rya.x * std::sin(rya.z));
                vertices.push_back({float4(p, 0), normal, float4(color, material)});
            }
            indices.insert(indices.end(),
                           {first, first + 1, first + 2, first, first + 2, first + 3});
        }
    }
}

void Mesh::addBox(float3 center, float3 half, float yaw, float3 color, float material,
                  float topScale) {
    // Six faces of four vertices each, 24 in all.
    if (!hasRoom(vertices.size(), 6, 4, 0)) return;
    struct Face {
        float3 normal;
        float3 corners[4];
    };
    static constexpr Face faces[6] = {
        {{1, 0, 0}, {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}}},
        {{-1, 0, 0}, {{-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}}},
        {{0, 1, 0}, {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}}},
        {{0, -1, 0}, {{-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}}},
        {{0, 0, 1}, {{1, -1, 1}, {1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}}},
        {{0, 0, -1}, {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}}},
    };
    const float cy = std::cos(yaw), sy = std::sin(yaw);
    // Rotation about +y by yaw; the normals use the same turn, so they stay perpendicular to the
    // untapered faces.
    auto turn = [&](float3 v) { return float3(v.x * cy + v.z * sy, v.y, v.z * cy - v.x * sy); };

    for (const Face& face : faces) {
        const float4 normal(turn(face.normal), 0);
        const auto first = static_cast<std::uint32_t>(vertices.size());
        for (const float3& s : face.corners) {
            // Only the upper corners (s.y > 0) are scaled in x and z, which tapers the box towards
            // its top.
            const float t = s.y > 0 ? topScale : 1.0f;
            const float3 local(half.x * s.x * t, half.y * s.y, half.z * s.z * t);
            vertices.push_back({float4(turn(local) + center, 0), normal, float4(color, material)});
        }
        indices.insert(indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
    }
}

void Mesh::addLump(int rings, int segments, std::uint32_t seed, const LumpSurface& surface,
                   float3 center, float3 radii, float extra, float3 baseColor) {
    if (rings < 1 || segments < 1) return;
    // Each row has one extra vertex so the seam at 2 pi duplicates the one at 0 instead of sharing
    // it.
    const auto rowLength = static_cast<std::size_t>(segments) + 1;
    if (!hasRoom(vertices.size(), static_cast<std::size_t>(rings) + 1, rowLength, 0)) return;

    const std::size_t start = vertices.size();
    const std::size_t startIndex = indices.size();
    const float normalW = 0.7f * center.x + 0.3f * center.z;

    for (int i = 0; i <= rings; ++i) {
        // phi runs from 0 at the top (n.y = 1) to pi at the bottom; with rings 2 the rows sit at
        // 0, pi/2 and pi.
        const float phi = static_cast<float>(i) / static_cast<float>(rings) * pi32;
        const float sinPhi = std::sin(phi), cosPhi = std::cos(phi);
        for (int k = 0; k <= segments; ++k) {
            const float th = static_cast<float>(k) / static_cast<float>(segments) * 2 * pi32;
            const float3 n(sinPhi * std::cos(th), cosPhi, sinPhi * std::sin(th));
            const LumpSurfacePoint sp = surface(seed, n, baseColor);
            vertices.push_back(
                {float4(center + radii * n * sp.factor, extra * std::fmax(cosPhi, 0.0f)),
                 float4(n, normalW), float4(sp.rgb, sp.w)});
        }
    }

    const auto s = static_cast<std::uint32_t>(segments);
    const auto first = static_cast<std::uint32_t>(start);
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(rings); ++i) {
        for (std::uint32_t k = 0; k < s; ++k) {
            // v is row i, column k; v + s + 1 is the same column in the next row and v + s + 2 the
            // next column there.
            const std::uint32_t v = first + i * (s + 1) + k;
            indices.insert(indices.end(), {v, v + s + 2, v + s + 1, v, v + 1, v + s + 2});
        }
    }

    // Starting at start and startIndex keeps earlier geometry's normals untouched, and replaces
    // the sphere directions with normals of the deformed shape.
    recomputeNormals(start, startIndex);
}

LumpSurfacePoint Mesh::stoneSurface(std::uint32_t seed, float3 n, float3 baseColor) {
    const float fs = static_cast<float>(seed);
    // The seed both offsets the sample points and is passed as the noise seed, so different seeds
    // give different stones.
    const float a = Noise::fbm(1.7f * n + float3(3.1f * fs, 0, 0), 4, seed);
    const float b = Noise::fbm(2.6f * n + float3(0, fs, 0), 2, seed + 9);
    const float c = Noise::value(4.0f * n, seed);
    return {1 + 0.28f * a - 0.16f * std::fabs(b), baseColor * (0.85f + 0.3f * c), 1};
}

void Mesh::addStoneLump(int rings, int segments, std::uint32_t seed, float3 center, float3 radii,
                        float extra, float3 baseColor) {
    addLump(rings, segments, seed, stoneSurface, center, radii, extra, baseColor);
}

void Mesh::addShadedLump(int rings, int segments, float3 center, float3 radii, float extra,
                         float3 baseColor) {
    auto shaded = [](std::uint32_t, float3 n, float3 base) {
        // The seed is ignored; the colour scale is 0.75 on and below the equator and rises to 1.0
        // at the top.
        return LumpSurfacePoint{1, base * (0.75f + 0.25f * std::fmax(n.y, 0.0f)), 0.55f};
    };
    addLump(rings, segments, 0, shaded, center, radii, extra, baseColor);
}

void Mesh::addPlainLump(int rings, int segments, float3 center, float3 radii, float extra,
                        float3 baseColor) {
    auto plain = [](std::uint32_t, float3, float3 base) { return LumpSurfacePoint{1, base, 3}; };
    addLump(rings, segments, 0, plain, center, radii, extra, baseColor);
}

void Mesh::addNoisyLump(int rings, int segments, float3 center, float3 radii, float extra) {
    auto noisy = [](std::uint32_t, float3 n, float3) {
        const float v = Noise::value(3.1f * n, 4);
        // The seed and base colour are ignored; the colour is fixed and only the radius varies
        // with the noise.
        return LumpSurfacePoint{1 + 0.12f * v - 0.06f, float3(0.07f, 0.12f, 0.06f), 0};
    };
    addLump(rings, segments, 4, noisy, center, radii, extra, float3(0.07f, 0.12f, 0.06f));
}

}  // namespace quill
