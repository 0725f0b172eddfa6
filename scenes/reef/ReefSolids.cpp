// The reef's solid pieces: rocks, pinnacle bodies, brain-coral boulders, giant clams, mushroom
// corals and sea stars, with the lump surfaces that shape and colour them.
#include <array>
#include <cmath>
#include <cstdint>

#include "core/Noise.h"
#include "scenes/reef/ReefMeshes.h"

namespace quill {

namespace {

// Blend toward `target` by `amount`.
float3 toward(float3 color, float3 target, float amount) {
    // An amount of 0 returns color and 1 returns target; for example, color 0.2, target 0.6 and
    // amount 0.5 give 0.4.
    return color + (target - color) * amount;
}

}  // namespace

// ---- Surfaces ----

LumpSurfacePoint ReefMeshes::rockSurface(std::uint32_t seed, float3 n, float3 baseColor) {
    // The seed both shifts the sample point by seed % 97 (0 to 96 on each axis) and seeds the
    // noise, so rocks with nearby seeds read different regions.
    const float k = static_cast<float>(seed % 97);
    const float3 q = 1.6f * n + float3(k);
    // The radial scale stays near 1: a coarse four-octave term weighted 0.2 plus a finer
    // two-octave term at four times the frequency, weighted 0.07.
    const float factor =
        1 + 0.2f * Noise::fbm(q, 4, seed) + 0.07f * Noise::fbm(4.0f * q, 2, seed + 3);

    // Algae on the upper faces.
    const float t = std::fmin(1.3f * std::fmax(n.y, 0.0f), 1.0f);
    float3 color = toward(baseColor, float3(0.16f, 0.26f, 0.06f), 0.65f * t);
    // Pink and purple encrusting patches.
    const float r = Noise::value(2.2f * q, seed + 9);
    // Patches start where r passes 0.58 and are full at 0.83; r 0.7 blends 0.48 of the way.
    if (r > 0.58f)
        color = toward(color, float3(0.62f, 0.2f, 0.32f), std::fmin((r - 0.58f) * 4, 1.0f));
    const float p = Noise::value(3.1f * q, seed + 21);
    // This second layer is applied after the first, so where both fire it lies over it; it is full
    // from p 0.93.
    if (p > 0.68f)
        color = toward(color, float3(0.3f, 0.14f, 0.4f), std::fmin((p - 0.68f) * 4, 1.0f));
    // The fine speckle is applied last, so it darkens the algae and the patches alike.
    color *= 0.68f + 0.32f * Noise::value(6.0f * q, seed + 5);
    return {factor, color, 0};
}

LumpSurfacePoint ReefMeshes::pinnacleSurface(std::uint32_t seed, float3 n) {
    const float k = static_cast<float>(seed % 53);
    const float3 q = 1.4f * n + float3(k);
    // Unlike the rock, the colour ignores the normal's direction: one grey base, scaled only by
    // noise.
    const float factor = 1 + 0.25f * Noise::fbm(q, 3, seed);
    const float3 color =
        float3(0.24f, 0.22f, 0.20f) * (0.7f + 0.3f * Noise::value(3.0f * q, seed + 1));
    return {factor, color, 0};
}

LumpSurfacePoint ReefMeshes::boulderSurface(std::uint32_t seed, float3 n, float3 groove,
                                            float3 ridge) {
    // The sine turns smooth noise into bands: each change of 1/7 in the fbm value runs one full
    // ridge-and-groove cycle, and e stays within 0 to 1.
    const float e = 0.5f + 0.5f * std::sin(14 * pi * Noise::fbm(2.4f * n, 3, seed));
    // e 0 gives the groove colour and e 1 the ridge colour.
    float3 color = groove + (ridge - groove) * e;
    if (n.y < -0.2f) color *= 0.6f;
    // Ridges stand out by up to 3.5% of the radius.
    return {1 + 0.035f * e, color, 0.25f * e};
}

LumpSurfacePoint ReefMeshes::clamShellSurface(float2 n) {
    // The angle is measured around a point 0.9 below the centre, so the ribs fan out from below;
    // |sin(7θ)| makes 14 humps per turn, and the power 0.6 widens them (0.5 becomes about 0.66).
    const float rib = std::pow(std::fabs(std::sin(7 * std::atan2(n.y + 0.9f, n.x))), 0.6f);
    // Above n.y 0.55 the shell is pulled in: 0.8 at n.y 1 and about 0.89 just above 0.55.
    const float lip = n.y > 0.55f ? 0.8f + 0.2f * (1 - n.y) : 1.0f;
    float3 color = float3(0.5f, 0.48f, 0.42f) * (0.7f + 0.3f * rib);
    if (n.y < -0.2f) color *= 0.6f;
    return {lip * (1 + 0.07f * rib), color, 0};
}

void ReefMeshes::addReefRockLump(Mesh& mesh, int rings, int segments, std::uint32_t seed,
                                 float3 center, float3 radii, float extra, float3 baseColor) {
    // rockSurface already takes the base colour as its third argument, so it is passed as it is.
    mesh.addLump(rings, segments, seed, rockSurface, center, radii, extra, baseColor);
}

void ReefMeshes::addPinnacleLump(Mesh& mesh, int rings, int segments, std::uint32_t seed,
                                 float3 center, float3 radii, float extra) {
    // The pinnacle ignores the base colour, so a zero colour is passed.
    auto surface = [](std::uint32_t sd, float3 n, float3) { return pinnacleSurface(sd, n); };
    mesh.addLump(rings, segments, seed, surface, center, radii, extra, float3());
}

void ReefMeshes::addClamShellLump(Mesh& mesh, int rings, int segments, float3 center, float3 radii,
                                  float extra) {
    // The clam shell uses no seed and only the x and y of the normal.
    auto surface = [](std::uint32_t, float3 n, float3) { return clamShellSurface(n.xy()); };
    mesh.addLump(rings, segments, 0, surface, center, radii, extra, float3());
}

// ---- Pieces ----

void ReefMeshes::rock(Mesh& mesh, int palette, SeededRandom& random, std::uint64_t seed, float3 p,
                      float s) {
    static constexpr std::array<float3, 3> colors = {
        {{0.44f, 0.38f, 0.29f}, {0.4f, 0.36f, 0.31f}, {0.46f, 0.39f, 0.27f}}};
    // Four values are drawn from the shared stream in this order, so reordering them changes every
    // piece drawn after this rock.
    const float d1 = random.nextFloat(0, 1), d2 = random.nextFloat(0, 1);
    const float d3 = random.nextFloat(0, 1), d4 = random.nextFloat(0, 1);
    const float3 color = colors[pick(palette, colors.size())] * (0.9f + 0.2f * d4);
    // With s 2, x spans 2 to 2.5, y 1.5 to 1.9 and z 1.8 to 2.3.
    const float3 radii((1 + 0.25f * d1) * s, (0.75f + 0.2f * d2) * s, (0.9f + 0.25f * d3) * s);
    addReefRockLump(mesh, 22, 36, seed32(seed), p, radii, 0, color);
}

void ReefMeshes::pinnacleBody(Mesh& mesh, std::uint64_t seed, float3 p, float radius,
                              float height) {
    // The centre sits 0.45 height up and the vertical radius is 0.55 height, so with height 10 the
    // body spans from 1 below p to 10 above it.
    addPinnacleLump(mesh, 18, 24, seed32(seed), p + float3(0, 0.45f * height, 0),
                    float3(radius, 0.55f * height, 0.9f * radius), 0);
}

void ReefMeshes::boulder(Mesh& mesh, int palette, std::uint64_t seed, float3 p, float s) {
    struct Colors {
        float3 ridge, groove;
    };
    static constexpr std::array<Colors, 5> colors = {{
        {{0.62f, 0.5f, 0.14f}, {0.2f, 0.13f, 0.04f}},
        {{0.4f, 0.55f, 0.16f}, {0.1f, 0.16f, 0.04f}},
        {{0.66f, 0.3f, 0.16f}, {0.2f, 0.07f, 0.05f}},
        {{0.25f, 0.48f, 0.42f}, {0.05f, 0.12f, 0.12f}},
        {{0.55f, 0.45f, 0.62f}, {0.16f, 0.1f, 0.22f}},
    }};
    const Colors c = colors[pick(palette, colors.size())];
    // Detail follows size within the clamp, and the casts truncate: s 0.3 gives h 0.45, so 11
    // rings and 18 segments; s of 1 or more gives 26 and 40.
    const float h = clamp(s, 0.45f, 1.0f);
    const auto rings = static_cast<int>(26 * h);
    const auto segments = static_cast<int>(40 * h);
    const float r = 0.55f * s;
    // The grooved sphere is a lump whose surface takes both colours; extra 0 leaves position w 0.
    auto surface = [c](std::uint32_t sd, float3 n, float3) {
        return boulderSurface(sd, n, c.groove, c.ridge);
    };
    // The centre is raised 0.15 r with vertical radius 0.68 r, so the bottom lies 0.53 r below p.
    mesh.addLump(rings, segments, seed32(seed), surface, p + float3(0, 0.15f * r, 0),
                 float3(r, 0.68f * r, r), 0, float3());
}

void ReefMeshes::clam(Mesh& mesh, int palette, std::uint64_t seed, float3 p, float s, float yaw) {
    struct Colors {
        float3 a, b;
    };
    static constexpr std::array<Colors, 4> colors = {{
        {{0.05f, 0.22f, 0.7f}, {0.3f, 0.85f, 0.95f}},
        {{0.04f, 0.38f, 0.32f}, {0.55f, 0.95f, 0.6f}},
        {{0.3f, 0.08f, 0.55f}, {0.45f, 0.7f, 1.0f}},
        {{0.45f, 0.32f, 0.06f}, {0.3f, 0.8f, 0.7f}},
    }};
    const Colors c = colors[pick(palette, colors.size())];
    // Both the shell and the mantle are appended after first, and turn runs once both exist, so it
    // is given all of them together.
    const std::size_t first = mesh.vertices.size();
    addClamShellLump(mesh, 18, 40, p + float3(0, 0.12f * s, 0),
                     float3(0.62f * s, 0.3f * s, 0.34f * s), 0);
    // The mantle gets 32 segments and 4 rings; its parameter order is segments before rings.
    clamMantle(mesh, 32, 4, seed32(seed), s, p, c.a, c.b);
    turn(mesh, first, p, yaw);
}

void ReefMeshes::clamMantle(Mesh& mesh, int segments, int rings, std::uint32_t seed, float s,
                            float3 p, float3 a, float3 b) {
    // This guard keeps the loops from dividing by zero rings or segments.
    if (segments < 1 || rings < 1) return;
    const std::size_t first = mesh.vertices.size(), firstIndex = mesh.indices.size();
    for (int i = 0; i <= rings; ++i) {
        const float o = static_cast<float>(i) / static_cast<float>(rings);
        for (int j = 0; j <= segments; ++j) {
            // The column j = segments repeats the angle of j = 0 (2π), so every ring has segments
            // + 1 vertices.
            const float v = 2 * pi * static_cast<float>(j) / static_cast<float>(segments);
            const float cv = std::cos(v), sv = std::sin(v);
            // The mantle is an ellipse 0.56 s by 0.17 s at height 0.36 s. Its centre bulges by
            // 0.02 s and the edge waves over seven lobes of 0.025 s.
            const float3 pos =
                p + float3(0.56f * s * o * cv,
                           0.36f * s + 0.02f * s * (1 - o) + 0.025f * s * o * std::sin(7 * v),
                           0.17f * s * o * sv);
            float3 color;
            // With 4 rings, o takes 0, 0.25, 0.5, 0.75 and 1, so only the outer ring passes 0.92.
            if (o > 0.92f) color = 0.45f * a;  // the rim
            else if (Noise::value(float3(9 * o * cv, 0.3f, 9 * o * sv), seed) > 0.62f)
                color = b;  // spots
            else color = a * (0.7f + 0.5f * o);
            mesh.vertices.push_back({float4(pos, 0), float4(0, 1, 0, 0.7f * pos.x + 0.3f * pos.z),
                                     float4(color, 0.35f + 0.3f * o)});
        }
    }
    grid(mesh, first, firstIndex, rings, segments, true);
}

void ReefMeshes::mushroom(Mesh& mesh, int palette, SeededRandom& random, float3 p, float s,
                          float yaw) {
    struct Colors {
        float3 dark, light;
    };
    static constexpr std::array<Colors, 4> colors = {{
        {{0.42f, 0.34f, 0.2f}, {0.8f, 0.7f, 0.45f}},
        {{0.2f, 0.32f, 0.18f}, {0.55f, 0.8f, 0.45f}},
        {{0.4f, 0.2f, 0.24f}, {0.9f, 0.55f, 0.6f}},
        {{0.4f, 0.26f, 0.12f}, {0.95f, 0.6f, 0.3f}},
    }};
    const Colors c = colors[pick(palette, colors.size())];
    const auto ridges = static_cast<float>(static_cast<int>(22 + 12 * random.nextFloat(0, 1)));

    const std::size_t first = mesh.vertices.size(), firstIndex = mesh.indices.size();
    // This makes six rings from the centre (f 0) to the edge (f 1), each with 49 columns.
    for (int i = 0; i <= 5; ++i) {
        const float f = static_cast<float>(i) / 5;
        for (int j = 0; j <= 48; ++j) {
            // Yaw is built into the angle here, unlike the clam, which is turned afterwards.
            const float m = yaw + 2 * pi * static_cast<float>(j) / 48;
            const float rho = s * f * (1 + 0.04f * std::sin(3 * m));
            // |sin(ridges · m / 2)| has one hump per ridge over a full turn and the same value at
            // both ends of the seam; the fourth power narrows the humps.
            const float ridge = std::pow(std::fabs(std::sin(ridges * m / 2)), 4.0f);
            // The dome is 0.22 s high at the centre and 0 at the edge; ridges add up to 0.015 s,
            // rising toward the edge.
            const float3 pos =
                p + float3(rho * std::cos(m), 0.22f * s * (1 - f * f) + f * 0.015f * s * ridge,
                           rho * std::sin(m));
            const float3 color = (c.light + (c.dark - c.light) * f) * (0.75f + 0.25f * ridge);
            mesh.vertices.push_back({float4(pos, 0), float4(0, 1, 0, 0.7f * pos.x + 0.3f * pos.z),
                                     float4(color, 0.3f * ridge)});
        }
    }
    grid(mesh, first, firstIndex, 5, 48, true);
}

void ReefMeshes::seaStar(Mesh& mesh, int palette, SeededRandom& random, float3 p, float s,
                         float yaw) {
    static constexpr std::array<float3, 4> colors = {
        {{0.08f, 0.2f, 0.7f}, {0.85f, 0.3f, 0.06f}, {0.62f, 0.07f, 0.06f}, {0.7f, 0.55f, 0.32f}}};
    const float3 base = colors[pick(palette, colors.size())];
    std::array<float, 5> curl{};
    // Each arm gets its own curl in -0.35 to 0.35, drawn before any geometry.
    for (float& c : curl) c = 0.7f * random.nextFloat(0, 1) - 0.35f;

    const std::size_t first = mesh.vertices.size(), firstIndex = mesh.indices.size();
    for (int i = 0; i <= 4; ++i) {
        const float e = static_cast<float>(i) / 4;
        for (int j = 0; j <= 60; ++j) {
            const float h = static_cast<float>(j) / 60;
            // The arm is the nearest fifth of the turn; h 1 rounds to 5, which wraps to arm 0, the
            // same as h 0.
            const int arm = static_cast<int>(std::round(5 * h)) % 5;
            // b equals |cos(5πh)|, which peaks at h 0, 0.2 … 1 and falls to 0 at 0.1, 0.3 and so
            // on.
            const float b = std::fabs(std::sin(5 * pi * h + pi / 2));  // 1 on an arm
            const float eb = e * b;
            // The bend grows with (e·b)², so it is 0 at the centre and between arms; a tip with
            // curl 0.3 turns 0.3 radians.
            const float angle = yaw + 2 * pi * h + eb * eb * curl[static_cast<std::size_t>(arm)];
            // The radius runs from 0.22 s between arms to s at an arm tip, and b³ narrows the
            // arms.
            const float rho = e * s * (0.78f * b * b * b + 0.22f);
            // The 0.02 lift is not scaled by s, so it holds even at the tips, where the rest of
            // the height reaches 0.
            const float3 pos = p + float3(rho * std::cos(angle),
                                          s * ((1 - e * e) * 0.08f + (1 - e) * 0.04f * b) + 0.02f,
                                          rho * std::sin(angle));
            mesh.vertices.push_back({float4(pos, 0), float4(0, 1, 0, 0.7f * pos.x + 0.3f * pos.z),
                                     float4(base * (0.65f + 0.35f * (1 - e)), 0)});
        }
    }
    grid(mesh, first, firstIndex, 4, 60, true);
}

}  // namespace quill
