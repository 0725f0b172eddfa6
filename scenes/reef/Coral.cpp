// The coral builders: branching, fingers, pinnacle crowns, table, anemone, sea fan, sponge, sea
// whip, soft coral, pillar and lettuce. Most are tubes along random paths; every random value
// comes from the item's generator in the order written.
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include "core/Noise.h"
#include "scenes/reef/ReefMeshes.h"

namespace quill {

namespace {

// The per-point lists of one tube of N points.
template <std::size_t N>
struct Tube {
    // Entry i of each of the five arrays describes the same point, from the base at index 0 to the
    // end at index N-1; any array left unset stays all zeros.
    std::array<float3, N> points{};
    std::array<float, N> radii{};
    std::array<float3, N> colors{};
    std::array<float, N> sway{};
    std::array<float, N> glow{};

    // Hands all five per-point arrays to the mesh together with the side count, the cap flag and
    // the phase. The callers set cap only on tubes that end a shape, such as tips, leaves and
    // whole fingers.
    void addTo(Mesh& mesh, int sides, bool cap, float phase) const {
        mesh.addTube(points, radii, colors, sway, glow, sides, cap, phase);
    }
};

// A whole count drawn as uniform a...b cut toward zero.
int drawCount(SeededRandom& random, float a, float b) {
    // Truncation makes b an exclusive bound in practice. For example, drawCount(random, 3, 5.99f)
    // can only yield 3, 4 or 5.
    return static_cast<int>(random.nextFloat(a, b));
}

// normalize(v + (uniform -spread...spread, y, uniform -spread...spread)), x drawn first.
float3 wander(SeededRandom& random, float3 v, float spread, float y) {
    // x is drawn before z, so swapping these two lines would change every later value from the
    // same generator.
    const float x = random.nextFloat(-spread, spread);
    const float z = random.nextFloat(-spread, spread);
    // y is added without randomness. A positive y bends the path upward, a negative y makes it
    // droop, and zero bends it only sideways.
    return normalize(v + float3(x, y, z));
}

}  // namespace

// ---- Branching coral ----

void ReefMeshes::branching(Mesh& mesh, int palette, SeededRandom& random, float3 p, float s) {
    // The colour comes from pick and the palette number and draws nothing from random, so the draw
    // sequence does not depend on the palette.
    const Palette::Pair colors = Palette::coral[pick(palette, Palette::coral.size())];
    // A single phase is drawn here and passed to every trunk and branch of this coral.
    const float phase = random.nextFloat(0, 6.28f);
    const int trunks = drawCount(random, 3, 5.99f);
    // Each level of depth adds one generation of 2 or 3 children. At depth 3 a trunk yields
    // between 15 tubes (1+2+4+8) and 40 tubes (1+3+9+27); at depth 2 it yields between 7 and 13.
    const int depth = s < 0.7f ? 2 : 3;
    for (int i = 0; i < trunks; ++i) {
        const float x = random.nextFloat(-0.6f, 0.6f);
        const float z = random.nextFloat(-0.6f, 0.6f);
        // Trunks start 0.1 below p regardless of s. They lean at most 0.6 sideways per unit of
        // height before normalising, and start at length 0.34s and radius 0.075s.
        branch(mesh, random, depth, depth, p - float3(0, 0.1f, 0), normalize(float3(x, 1, z)),
               0.34f * s, 0.075f * s, colors.base, colors.tip, phase);
    }
}

// Recursive: this call adds one three-segment tube, then hands its end point and final heading to
// each child at depth-1. All colouring is derived from depth relative to maxDepth.
void ReefMeshes::branch(Mesh& mesh, SeededRandom& random, int depth, int maxDepth, float3 start,
                        float3 direction, float length, float radius, float3 base, float3 tip,
                        float phase) {
    Tube<4> tube;
    tube.points[0] = start;
    for (std::size_t i = 1; i < 4; ++i) {
        // Each of the three steps bends the heading, and the heading left after the loop is the
        // one the children branch from.
        direction = wander(random, direction, 0.22f, 0.16f);
        tube.points[i] = tube.points[i - 1] + direction * (length / 3);
    }
    const auto k = static_cast<float>(depth), maxK = static_cast<float>(maxDepth);
    for (std::size_t i = 0; i < 4; ++i) {
        const float t = static_cast<float>(i) / 3;
        // Children continue the parent's value exactly. With maxDepth 3 the trunk runs from f=0 to
        // 0.25 and the next level runs from 0.25 to 0.5. Only depth-0 tips reach f=1, where the
        // colour becomes exactly tip.
        const float f = (t + (maxK - k)) / (maxK + 1);  // how far along the whole coral
        // The radius shrinks 22% along each tube. A child then starts at 0.82 of the parent's end
        // radius, so it is narrower than where the parent stops.
        tube.radii[i] = radius * (1 - 0.22f * t);
        tube.colors[i] = base + (tip - base) * std::pow(f, 1.3f);
        tube.sway[i] = 0.03f * f;
        // Only the outermost branches glow, following t squared: 0, 1/9, 4/9, 1 at the four
        // points.
        tube.glow[i] = depth == 0 ? t * t : 0.0f;
    }
    // Trunk and middle levels get 7 sides and the last two levels get 6. Only depth-0 tubes are
    // capped, because every other tube has children growing from its end.
    tube.addTo(mesh, depth > 1 ? 7 : 6, depth == 0, phase);
    if (depth <= 0) return;

    // There is a 35% chance of 2 children, otherwise 3. This draw comes before each child's
    // direction and length draws.
    const int children = random.nextFloat(0, 1) < 0.35f ? 2 : 3;
    for (int c = 0; c < children; ++c) {
        const float3 v = random.direction();
        const float factor = random.nextFloat(0.7f, 0.85f);
        float3 d = normalize(direction + 0.8f * v);
        // The vertical part is rebuilt as |y|·0.75+0.3, so it is at least 0.3 before normalising
        // and children never point down. For example, y=-0.5 becomes 0.675.
        d.y = std::fabs(d.y) * 0.75f + 0.3f;
        branch(mesh, random, depth - 1, maxDepth, tube.points[3], normalize(d), length * factor,
               0.82f * tube.radii[3], base, tip, phase);
    }
}

// ---- Finger coral ----

void ReefMeshes::fingers(Mesh& mesh, int palette, SeededRandom& random, float3 p, float s) {
    // This is a local seven-pair table, separate from Palette::coral. Its base colour is the dark
    // root and its tip colour the light end.
    static constexpr std::array<Palette::Pair, 7> colors = {{
        {{0.3f, 0.18f, 0.4f}, {0.8f, 0.62f, 0.95f}},
        {{0.45f, 0.36f, 0.22f}, {0.95f, 0.86f, 0.62f}},
        {{0.16f, 0.34f, 0.24f}, {0.55f, 0.92f, 0.7f}},
        {{0.5f, 0.22f, 0.14f}, {1.0f, 0.66f, 0.48f}},
        {{0.4f, 0.12f, 0.2f}, {0.95f, 0.5f, 0.65f}},
        {{0.12f, 0.25f, 0.38f}, {0.5f, 0.8f, 1.0f}},
        {{0.42f, 0.4f, 0.16f}, {0.92f, 0.95f, 0.55f}},
    }};
    const Palette::Pair c = colors[pick(palette, colors.size())];
    const float phase0 = random.nextFloat(0, 6.28f);
    // Gives 7 to 12 fingers.
    const int count = drawCount(random, 7, 13);
    for (int i = 0; i < count; ++i) {
        // Fingers are spaced evenly around the circle, with up to ±0.3 radians of jitter each;
        // 6.28 is used as the full turn.
        const float a = 6.28f * static_cast<float>(i) / static_cast<float>(count) +
                        random.nextFloat(-0.3f, 0.3f);
        const float spread = random.nextFloat(0.15f, 0.6f);
        const float len = s * random.nextFloat(0.35f, 0.6f);
        const float ca = std::cos(a), sa = std::sin(a);

        Tube<5> tube;
        float3 direction = normalize(float3(spread * ca, 1, spread * sa));
        // Each finger's root sits 0.08s out from p in its own direction and 0.05 below p.
        tube.points[0] = p + float3(0.08f * s * ca, 0, 0.08f * s * sa) - float3(0, 0.05f, 0);
        for (std::size_t j = 1; j < 5; ++j) {
            // Every step adds the same outward push of 0.12 along the finger's own angle plus ±0.1
            // jitter, so fingers curl outward more toward their ends.
            const float x = 0.12f * ca + random.nextFloat(-0.1f, 0.1f);
            const float z = 0.12f * sa + random.nextFloat(-0.1f, 0.1f);
            direction = normalize(direction + float3(x, 0.012f, z));
            // Four steps of 0.25·len make the path length exactly len.
            tube.points[j] = tube.points[j - 1] + direction * (0.25f * len);
        }
        const float rho = s * random.nextFloat(0.055f, 0.08f);
        tube.radii = {1.15f * rho, 1 * rho, 0.95f * rho, 0.9f * rho, 0.85f * rho};
        tube.colors = {c.base, c.base + 0.4f * (c.tip - c.base), c.base + 0.7f * (c.tip - c.base),
                       0.95f * c.tip, c.tip};
        tube.sway = {0, 0.08f, 0.2f, 0.32f, 0.42f};
        tube.glow = {0, 0, 0.1f, 0.4f, 0.8f};
        // Each finger's phase is 0.3 more than the previous one, starting from the shared phase0.
        tube.addTo(mesh, 7, true, phase0 + 0.3f * static_cast<float>(i));
    }
}

// ---- Pinnacle ----

void ReefMeshes::pinnacle(Mesh& mesh, std::uint64_t seed, SeededRandom& random, float3 p,
                          float radius, float height) {
    // The body takes only the seed, not the generator, so it consumes no draws from random.
    pinnacleBody(mesh, seed, p, radius, height);
    for (int crown = 0; crown < 3; ++crown) {
        const float angle = random.nextFloat(0, 6.28f);
        const float size = random.nextFloat(1.5f, 2.2f);
        // The palette is an integer 0 to 6 taken from the raw value rather than from nextFloat.
        const auto palette = static_cast<int>(random.next() % 7);
        random.next();  // drawn but not used; later crowns depend on it
        // Each crown sits at 0.97 of the height and 0.3·radius out from the axis, at its random
        // angle.
        const float3 top = p + float3(0.3f * radius * std::cos(angle), 0.97f * height,
                                      0.3f * radius * std::sin(angle));
        // branching and fingers share this generator. The fingers' draws follow branching's, and
        // each crown's draws follow the previous crown's whole output.
        branching(mesh, palette, random, top, size);
        // The finger cluster is shifted 0.4·radius along +x and 0.2 down, whatever the crown's
        // angle.
        fingers(mesh, palette, random, top + float3(0.4f * radius, -0.2f, 0), size);
    }
}

// ---- Table coral ----

void ReefMeshes::table(Mesh& mesh, int palette, std::uint64_t seed, SeededRandom& random, float3 p,
                       float s, float yaw) {
    struct Colors {
        float3 a, b;
    };
    static constexpr std::array<Colors, 5> colors = {{
        {{0.3f, 0.24f, 0.14f}, {0.7f, 0.62f, 0.45f}},
        {{0.04f, 0.18f, 0.2f}, {0.3f, 0.62f, 0.6f}},
        {{0.18f, 0.2f, 0.06f}, {0.52f, 0.58f, 0.24f}},
        {{0.22f, 0.14f, 0.28f}, {0.58f, 0.46f, 0.68f}},
        {{0.3f, 0.18f, 0.06f}, {0.72f, 0.5f, 0.22f}},
    }};
    const Colors c = colors[pick(palette, colors.size())];

    Tube<3> stem;
    // The stem ends at 0.45s, the same height as the plate's base y term, so the plate's centre
    // sits on the stem top.
    stem.points = {p - float3(0, 0.1f, 0), p + float3(0, 0.225f * s, 0),
                   p + float3(0, 0.45f * s, 0)};
    // The stem is narrowest at its middle point (0.09s) and wider at foot and top.
    stem.radii = {0.12f * s, 0.09f * s, 0.11f * s};
    stem.colors = {0.6f * c.a, c.a, c.a};
    stem.addTo(mesh, 8, false, 0);

    // The tilts act as slopes: y changes by tiltX per unit of x and by tiltZ per unit of z across
    // the plate.
    const float tiltX = random.nextFloat(-0.12f, 0.12f);
    const float tiltZ = random.nextFloat(-0.12f, 0.12f);
    const std::uint32_t noiseSeed = seed32(seed);
    // k, from 0 to 10, shifts where the five lobes of the outline fall.
    const auto k = static_cast<float>(noiseSeed % 11);

    // The plate: its top surface, then its underside.
    for (const bool top : {true, false}) {
        // These record where this side's vertices and indices begin, so the index base and the
        // normal recompute cover only this side.
        const std::size_t first = mesh.vertices.size(), firstIndex = mesh.indices.size();
        // 8 rings of 41 vertices each, 328 per side. Column 40 lands on the same angle as column
        // 0, giving the seam its own duplicate vertices.
        for (int i = 0; i <= 7; ++i) {
            const float ring = static_cast<float>(i) / 7;
            for (int j = 0; j <= 40; ++j) {
                const float o = yaw + 2 * pi * static_cast<float>(j) / 40;
                const float co = std::cos(o), so = std::sin(o);
                // This noise depends only on the angle, so it bends a whole spoke. Since rho is
                // scaled by ring, ring 0 collapses to the centre point.
                const float e1 = Noise::value(float3(3 * co, 0.5f, 3 * so), noiseSeed);
                // For example, at ring 1 with zero noise the five-lobed term swings the edge
                // between 0.95s·0.86 and 0.95s·1.14.
                const float rho = 0.95f * s * ring * (1 + 0.14f * std::sin(5 * o + k) + 0.08f * e1);
                const float x = rho * co, z = rho * so;
                const float e2 = Noise::value(float3(6 * x, 0.5f, 6 * z), noiseSeed + 2);
                // The top rises by 0.12s·ring², making a shallow bowl, plus the tilt and a small
                // second noise of 0.025s.
                float y =
                    0.45f * s + 0.12f * s * ring * ring + tiltX * x + tiltZ * z + 0.025f * s * e2;
                // The underside sits 0.12s below the top at the centre (0.1+0.02) and 0.04s below
                // at the rim (0.1·0.2+0.02), so the plate thins outward.
                if (!top) y -= s * (0.1f * (1 - 0.8f * ring) + 0.02f);

                // position.w grows with ring. normal.w carries p.x, so every vertex of one plate
                // shares the same value.
                MeshVertex v{float4(p + float3(x, y, z), 0.02f * ring),
                             float4(0, top ? 1.0f : -1.0f, 0, p.x),
                             {}};
                if (top) {
                    // The inner factor ranges from 0.2 to 1, so grain stays between 0.64 and 1.0.
                    // It varies quickly with angle (46·o) to streak the top surface.
                    const float grain = 0.82f + 0.18f * (0.6f + 0.4f * std::sin(19 * ring)) *
                                                    std::sin(3 * ring + 46 * o);
                    v.color = float4((c.a + (c.b - c.a) * (0.3f + 0.6f * ring)) * grain,
                                     0.4f * ring * ring);
                } else {
                    // The underside has one flat colour with w 0, while the top's w rises to 0.4
                    // at the rim.
                    v.color = float4(0.9f * (c.a + 0.55f * (c.b - c.a)), 0);
                }
                mesh.vertices.push_back(v);
            }
        }
        const auto base = static_cast<std::uint32_t>(first);
        for (std::uint32_t i = 0; i < 7; ++i) {
            for (std::uint32_t j = 0; j < 40; ++j) {
                // v+1 is the next column and v+41 is the same column on the next ring; v+42 is
                // both. The underside uses the opposite winding from the top, so the two sides
                // face away from each other.
                const std::uint32_t v = base + i * 41 + j;
                if (top)
                    mesh.indices.insert(mesh.indices.end(), {v, v + 42, v + 41, v, v + 1, v + 42});
                else mesh.indices.insert(mesh.indices.end(), {v, v + 41, v + 42, v, v + 42, v + 1});
            }
        }
        // This runs once per side, right after that side's vertices and indices are added.
        mesh.recomputeNormals(first, firstIndex);
    }
}

// ---- Anemone ----

void ReefMeshes::anemone(Mesh& mesh, SeededRandom& random, float3 p, float s) {
    Tube<3> column;
    column.points = {p - float3(0, 0.15f, 0), p + float3(0, 0.2f * s, 0),
                     p + float3(0, 0.32f * s, 0)};
    // The column flares to 0.36s at its top, wider than the 0.33s disc the tentacles grow from.
    column.radii = {0.32f * s, 0.3f * s, 0.36f * s};
    column.colors = {float3(0.15f, 0.05f, 0.03f), float3(0.3f, 0.1f, 0.06f),
                     float3(0.3f, 0.1f, 0.06f)};
    column.sway = {0, 0.02f, 0.04f};
    column.addTo(mesh, 14, true, 0);

    const float3 disc = p + float3(0, 0.3f * s, 0);
    const float discRadius = 0.33f * s;
    // This is the golden angle in radians. Stepping by it places the 90 tentacle roots in a
    // sunflower spiral with no radial lines.
    constexpr float golden = 2.399963f;
    for (int k = 0; k < 90; ++k) {
        // The square root spreads roots evenly over the disc's area. k=0 sits at about 0.105 of
        // the disc radius and k=89 at the full radius.
        const float rho = discRadius * std::sqrt(static_cast<float>(k + 1) / 90);
        const float a = golden * static_cast<float>(k);
        const float ca = std::cos(a), sa = std::sin(a);
        // Lean grows from near 0 at the centre to 0.9 at the edge, so outer tentacles splay
        // outward and central ones stand upright.
        const float lean = 0.9f * (rho / discRadius);
        float3 direction = normalize(float3(lean * ca, 1.1f, lean * sa));

        Tube<5> tube;
        tube.points[0] = disc + float3(rho * ca, 0, rho * sa);
        // Each tentacle uses 9 draws: its length first, then two per bend.
        const float len = s * random.nextFloat(0.32f, 0.5f);
        for (std::size_t j = 1; j < 5; ++j) {
            // The vertical bias of -0.12 makes each tentacle bend further down with every step.
            direction = wander(random, direction, 0.2f, -0.12f);
            tube.points[j] = tube.points[j - 1] + direction * (len / 4);
        }
        tube.radii = {0.032f * s / 0.85f, 0.03f * s / 0.85f, 0.027f * s / 0.85f, 0.022f * s / 0.85f,
                      0.016f * s / 0.85f};
        tube.colors = {float3(0.5f, 0.16f, 0.3f), float3(0.85f, 0.4f, 0.55f),
                       float3(0.85f, 0.4f, 0.55f), float3(0.725f, 0.675f, 0.55f),
                       float3(0.6f, 0.95f, 0.55f)};
        tube.sway = {0.05f, 0.3f, 0.55f, 0.8f, 1.0f};
        tube.glow = {0, 0, 0.2f, 0.5f, 1.0f};
        // Each tentacle's phase is its own spiral angle, not a drawn value.
        tube.addTo(mesh, 5, true, golden * static_cast<float>(k));
    }
}

// ---- Sea fan ----

void ReefMeshes::fan(Mesh& mesh, const ReefItem& item, SeededRandom& random) {
    struct Colors {
        float3 a, b;
    };
    static constexpr std::array<Colors, 5> colors = {{
        {{0.35f, 0.02f, 0.06f}, {0.85f, 0.12f, 0.18f}},
        {{0.4f, 0.14f, 0.01f}, {0.95f, 0.55f, 0.06f}},
        {{0.22f, 0.03f, 0.3f}, {0.62f, 0.25f, 0.78f}},
        {{0.38f, 0.3f, 0.02f}, {0.95f, 0.8f, 0.18f}},
        {{0.3f, 0.04f, 0.1f}, {0.9f, 0.3f, 0.45f}},
    }};
    const Colors c = colors[pick(item.palette, colors.size())];
    FanStyle style;
    style.p = item.position;
    style.s = item.size;
    style.yaw = item.yaw;
    style.a = c.a;
    style.b = c.b;
    style.phase = random.nextFloat(0, 6.28f);
    const float lean = random.nextFloat(-0.1f, 0.1f);
    // Depth 5 with two children per fork gives 63 tubes in one vertical plane. Building starts at
    // plane point (0,-0.05) with angle lean measured from vertical.
    fanBranch(mesh, random, style, 5, float2(0, -0.05f), lean, 0.28f * item.size,
              0.03f * item.size);
}

void ReefMeshes::fanBranch(Mesh& mesh, SeededRandom& random, const FanStyle& style, int depth,
                           float2 q, float angle, float length, float radius) {
    // Plane coordinates hold x as sideways and y as height. Only the first entry is set here; the
    // loop fills the rest.
    std::array<float2, 4> plane{q};
    for (std::size_t i = 1; i < 4; ++i) {
        angle += random.nextFloat(-0.15f, 0.15f);
        const float step = length / 3;
        // The angle is measured from straight up, so angle 0 steps purely in +y and positive
        // angles step toward +x.
        plane[i] = float2(plane[i - 1].x + std::sin(angle) * step,
                          plane[i - 1].y + std::cos(angle) * step);
    }
    const float cy = std::cos(style.yaw), sy = std::sin(style.yaw);
    Tube<4> tube;
    for (std::size_t i = 0; i < 4; ++i) {
        const float u = plane[i].x, v = plane[i].y;
        const float w = 0.04f * std::sin(3 * u);  // a gentle ripple out of the plane
        // Yaw turns the plane's x axis to (cy, 0, sy). The ripple w pushes points along the
        // perpendicular (-sy, 0, cy), so the fan stays thin but not flat.
        tube.points[i] = style.p + float3(u * cy - w * sy, v, u * sy + w * cy);
        tube.radii[i] = radius * (1 - 0.2f * static_cast<float>(i) / 3);
        // f is the height as a fraction of the fan size, capped at 1. For example, v=0.5s gives
        // f=0.5, colour at 0.6 of the way to b, and sway 0.395.
        const float f = std::fmin(v / style.s, 1.0f);
        tube.colors[i] = style.a + (style.b - style.a) * std::fmin(1.2f * f, 1.0f);
        tube.sway[i] = 0.12f + 0.55f * f;
        // Glow starts above 70% of the height and reaches 0.6 at f=1.
        tube.glow[i] = f > 0.7f ? 2 * (f - 0.7f) : 0.0f;
    }
    // Only the 32 depth-0 tubes are capped, because every other tube has two children growing from
    // its end.
    tube.addTo(mesh, 4, depth == 0, style.phase);
    if (depth <= 0) return;

    // A single draw sets a symmetric fork. The first child's entire subtree draws from random
    // before the second child starts.
    const float spread = random.nextFloat(0.35f, 0.6f);
    fanBranch(mesh, random, style, depth - 1, plane[3], angle - spread, 0.78f * length,
              0.8f * radius);
    fanBranch(mesh, random, style, depth - 1, plane[3], angle + spread, 0.78f * length,
              0.8f * radius);
}

// ---- Sponge ----

void ReefMeshes::sponge(Mesh& mesh, int palette, SeededRandom& random, float3 p, float s) {
    static constexpr std::array<float3, 5> colors = {{{0.55f, 0.2f, 0.02f},
                                                      {0.6f, 0.48f, 0.04f},
                                                      {0.28f, 0.06f, 0.32f},
                                                      {0.5f, 0.08f, 0.06f},
                                                      {0.08f, 0.2f, 0.3f}}};
    const float3 color = colors[pick(palette, colors.size())];
    const int count = drawCount(random, 3, 6);
    for (int i = 0; i < count; ++i) {
        // The jitter is always positive (0 to 1 radian), so tubes are rotated forward from even
        // spacing, never back.
        const float a =
            6.28f * static_cast<float>(i) / static_cast<float>(count) + random.nextFloat(0, 1);
        const float offset = random.nextFloat(0.05f, 0.22f);
        const float height = s * random.nextFloat(0.5f, 1.1f);
        const float r = s * random.nextFloat(0.09f, 0.15f);
        const float lean = random.nextFloat(0.05f, 0.2f);
        const float ca = std::cos(a), sa = std::sin(a);

        Tube<5> outer;
        for (std::size_t j = 0; j < 5; ++j) {
            const float t = static_cast<float>(j) / 4;
            // The lean grows with t², so each tube stays upright near its foot and bends outward
            // near the top. The whole tube starts 0.1 below p.
            outer.points[j] = p - float3(0, 0.1f, 0) +
                              float3(offset * s * ca + t * t * lean * height * ca, height * t,
                                     offset * s * sa + t * t * lean * height * sa);
        }
        // The radius flares 15% from foot to mouth.
        outer.radii = {1 * r, 1.0375f * r, 1.075f * r, 1.1125f * r, 1.15f * r};
        outer.colors = {0.55f * color, 0.6625f * color, 0.775f * color, 0.8875f * color, 1 * color};
        outer.sway = {0, 0, 0.01f, 0.02f, 0.03f};
        outer.glow = {0, 0, 0, 0.1f, 0.3f};
        outer.addTo(mesh, 10, false, a);

        // The inner wall faces inward: normals negated, triangles wound the other way.
        Tube<2> inner;
        // The inner wall covers only the top segment, from point 3 to point 4, at 0.82 of the
        // outer radius, so it lines the opening.
        inner.points = {outer.points[3], outer.points[4]};
        inner.radii = {0.82f * outer.radii[3], 0.82f * outer.radii[4]};
        inner.colors = {0.12f * color, 0.25f * color};
        inner.sway = {0.02f, 0.03f};
        // These marks let the two loops below touch only the inner wall's new vertices and
        // indices.
        const std::size_t innerVertex = mesh.vertices.size(), innerIndex = mesh.indices.size();
        inner.addTo(mesh, 10, false, a);
        for (std::size_t v = innerVertex; v < mesh.vertices.size(); ++v) {
            float4& n = mesh.vertices[v].normal;
            // Only the direction is negated; w is kept.
            n = float4(-n.x, -n.y, -n.z, n.w);
        }
        // Swapping the second and third index of each triangle reverses its winding while keeping
        // its corners.
        for (std::size_t t = innerIndex; t + 2 < mesh.indices.size(); t += 3)
            std::swap(mesh.indices[t + 1], mesh.indices[t + 2]);

        // The rim: a flat ring across the top between the two walls.
        const float3 top = outer.points[4];
        // The axis follows the top segment, whose rise (0.25·height) is well above its sideways
        // lean at most 0.0875·height, so the axis stays mostly upright.
        const float3 axis = normalize(outer.points[4] - outer.points[3]);
        const float3 e1 = normalize(cross(axis, float3(1, 0, 0)));
        // e1 and e2 are perpendicular to the axis and to each other, and span the rim's plane.
        const float3 e2 = cross(axis, e1);
        const float outerR = outer.radii[4];
        // The rim adds 20 vertices interleaved as outer, inner, outer, ..., so outer j is rim+2j
        // and inner j is rim+2j+1.
        const auto rim = static_cast<std::uint32_t>(mesh.vertices.size());
        for (int j = 0; j < 10; ++j) {
            const float theta = static_cast<float>(j) / 10 * 2 * pi;
            const float3 d = std::cos(theta) * e1 + std::sin(theta) * e2;
            mesh.vertices.push_back(
                {float4(top + outerR * d, 0.03f), float4(axis, a), float4(color, 0.3f)});
            mesh.vertices.push_back({float4(top + 0.82f * outerR * d, 0.03f), float4(axis, a),
                                     float4(0.7f * color, 0.3f)});
        }
        for (std::uint32_t j = 0; j < 10; ++j) {
            const std::uint32_t o = rim + 2 * j, in = o + 1;
            const std::uint32_t o1 = rim + 2 * ((j + 1) % 10), in1 = o1 + 1;
            // (j+1)%10 joins the last quad back to the first, closing the ring.
            mesh.indices.insert(mesh.indices.end(), {o, in, in1, o, in1, o1});
        }
    }
}

// ---- Sea whip ----

void ReefMeshes::whip(Mesh& mesh, int palette, SeededRandom& random, float3 p, float s) {
    static constexpr std::array<float3, 7> colors = {{{0.85f, 0.12f, 0.06f},
                                                      {1.0f, 0.55f, 0.05f},
                                                      {0.9f, 0.8f, 0.1f},
                                                      {0.7f, 0.1f, 0.45f},
                                                      {0.95f, 0.35f, 0.15f},
                                                      {0.3f, 0.5f, 0.95f},
                                                      {0.95f, 0.9f, 0.8f}}};
    const float3 color = colors[pick(palette, colors.size())];
    // Gives 3 to 6 whips.
    const int count = drawCount(random, 3, 7);
    for (int i = 0; i < count; ++i) {
        const float a = random.nextFloat(0, 6.28f);
        const float len = s * random.nextFloat(0.6f, 1.0f);
        const float ca = std::cos(a), sa = std::sin(a);
        // Each whip starts tilted 0.25 outward per unit of height, along its own random angle,
        // from a root 0.05 out from p.
        float3 direction = normalize(float3(0.25f * ca, 1, 0.25f * sa));

        Tube<7> tube;
        tube.points[0] = p + float3(0.05f * ca, 0, 0.05f * sa);
        for (std::size_t l = 1; l < 7; ++l) {
            // With no vertical bias, the six bends move the heading only sideways before
            // normalising.
            direction = wander(random, direction, 0.12f, 0);
            tube.points[l] = tube.points[l - 1] + direction * (len / 6);
        }
        for (std::size_t l = 0; l < 7; ++l) {
            const float f = static_cast<float>(l) / 6;
            // The radius halves from root to tip: 0.014s down to 0.007s.
            tube.radii[l] = 0.014f * s * (1 - 0.5f * f);
            tube.colors[l] = (0.5f + 0.5f * f) * color;
            tube.sway[l] = 0.9f * std::pow(f, 1.3f);
            // Glow rises from 0 at the root to 0.5 at the tip.
            tube.glow[l] = static_cast<float>(l) / 12;
        }
        tube.addTo(mesh, 5, true, a + static_cast<float>(i));
    }
}

// ---- Soft coral ----

void ReefMeshes::softCoral(Mesh& mesh, int palette, SeededRandom& random, float3 p, float s) {
    struct Colors {
        float3 a, b;
    };
    static constexpr std::array<Colors, 4> colors = {{
        {{0.62f, 0.3f, 0.38f}, {0.95f, 0.3f, 0.45f}},
        {{0.66f, 0.42f, 0.26f}, {1.0f, 0.52f, 0.2f}},
        {{0.48f, 0.34f, 0.58f}, {0.7f, 0.4f, 0.95f}},
        {{0.66f, 0.3f, 0.28f}, {0.95f, 0.22f, 0.2f}},
    }};
    const Colors c = colors[pick(palette, colors.size())];
    SoftStyle style;
    style.s = s;
    style.a = c.a;
    style.b = c.b;
    style.phase = random.nextFloat(0, 6.28f);
    // Small soft corals branch two levels deep and larger ones three. Each level forks in two, so
    // a depth-3 trunk yields 15 tubes and 8 tips.
    const int depth = s < 0.6f ? 2 : 3;
    for (int trunk = 0; trunk < 2; ++trunk) {
        const float x = random.nextFloat(-0.35f, 0.35f);
        const float z = random.nextFloat(-0.35f, 0.35f);
        // Two trunks start 0.08 below p, each tilted at most 0.35 per unit of height, at length
        // 0.42s and radius 0.07s.
        softBranch(mesh, random, style, depth, p - float3(0, 0.08f, 0), normalize(float3(x, 1, z)),
                   0.42f * s, 0.07f * s);
    }
}

void ReefMeshes::softBranch(Mesh& mesh, SeededRandom& random, const SoftStyle& style, int depth,
                            float3 start, float3 direction, float length, float radius) {
    Tube<4> tube;
    tube.points[0] = start;
    for (std::size_t i = 1; i < 4; ++i) {
        direction = wander(random, direction, 0.18f, 0.1f);
        tube.points[i] = tube.points[i - 1] + direction * (length / 3);
    }
    // f counts levels from 3 downward, not from the starting depth. Depth 3 gives 0 and depth 0
    // gives 1, so trunks of a depth-2 coral already start at 1/3.
    const float f = static_cast<float>(3 - depth) / 3;
    tube.radii = {1 * radius, 0.92f * radius, 0.86f * radius, 0.8f * radius};
    tube.colors = {0.7f * style.a, 0.8f * style.a, 0.9f * style.a, 1 * style.a};
    // Sway grows along each tube and is larger on deeper levels.
    tube.sway = {0.04f + 0.1f * f, 0.06f + 0.12f * f, 0.08f + 0.14f * f, 0.1f + 0.16f * f};
    tube.glow = {0.05f, 0.05f, 0.08f, 0.1f};
    tube.addTo(mesh, 6, false, style.phase);
    const float3 end = tube.points[3];
    const float s = style.s;

    // Terminal branches get three lumps around their end point instead of children. Each lump uses
    // 4 draws: angle jitter, height, size and brightness.
    if (depth <= 0) {
        for (int j = 0; j < 3; ++j) {
            const float a = 6.28f * static_cast<float>(j) / 3 + random.nextFloat(0, 1);
            const float y = s * random.nextFloat(-0.02f, 0.05f);
            const float rho = s * random.nextFloat(0.035f, 0.06f);
            // Lump colour is the b colour scaled between 0.85 and 1.1, so some lumps can be
            // brighter than b.
            const float3 color = style.b * random.nextFloat(0.85f, 1.1f);
            mesh.addShadedLump(3, 6,
                               end + float3(0.05f * s * std::cos(a), y, 0.05f * s * std::sin(a)),
                               float3(1.2f * rho, rho, 1.2f * rho), 0.25f, color);
        }
        return;
    }
    for (int child = 0; child < 2; ++child) {
        const float3 v = random.direction();
        const float factor = random.nextFloat(0.68f, 0.8f);
        float3 d = normalize(direction + 0.9f * v);
        // Children always climb: the vertical part becomes at least 0.45 before normalising.
        d.y = std::fabs(d.y) * 0.6f + 0.45f;
        softBranch(mesh, random, style, depth - 1, end, normalize(d), length * factor,
                   0.72f * radius);
    }
}

// ---- Pillar coral ----

void ReefMeshes::pillar(Mesh& mesh, int palette, SeededRandom& random, float3 p, float s) {
    static constexpr std::array<float3, 4> colors = {
        {{0.5f, 0.42f, 0.26f}, {0.46f, 0.4f, 0.3f}, {0.42f, 0.36f, 0.22f}, {0.52f, 0.44f, 0.34f}}};
    const float3 color = colors[pick(palette, colors.size())];
    // Gives 3 to 6 columns.
    const int count = drawCount(random, 3, 6.99f);
    for (int i = 0; i < count; ++i) {
        const float a =
            6.28f * static_cast<float>(i) / static_cast<float>(count) + random.nextFloat(0, 0.8f);
        const float offset = random.nextFloat(0.06f, 0.24f);
        const float height = s * random.nextFloat(0.55f, 1.15f);
        const float r = s * random.nextFloat(0.07f, 0.11f);
        // Lean is proportional to height, so tall columns drift further. It grows with t², keeping
        // each foot upright.
        const float leanX = height * random.nextFloat(-0.06f, 0.06f);
        const float leanZ = height * random.nextFloat(-0.06f, 0.06f);
        // One brightness factor per column, 0.88 to 1.12, so neighbouring columns differ in shade.
        const float shade = random.nextFloat(0.88f, 1.12f);

        const float3 base = p + float3(offset * s * std::cos(a), 0, offset * s * std::sin(a));
        static constexpr std::array<float, 6> taper = {1, 0.976f, 0.952f, 0.928f, 0.904f, 0.88f};
        static constexpr std::array<float, 6> glow = {0, 0.05f, 0.1f, 0.15f, 0.2f, 0.25f};
        Tube<6> tube;
        for (std::size_t j = 0; j < 6; ++j) {
            const float t = static_cast<float>(j) / 5;
            // Every column starts 0.08 below its base point and rises to height-0.08.
            tube.points[j] = base + float3(leanX * t * t, height * t - 0.08f, leanZ * t * t);
            tube.radii[j] = taper[j] * r;
            // Colour brightens from 0.6 to 1.0 of the shaded colour toward the top. sway stays all
            // zeros, so these tubes get no sway values.
            tube.colors[j] = shade * color * (0.6f + 0.4f * t);
            tube.glow[j] = glow[j];
        }
        tube.addTo(mesh, 12, true, 0);
    }
}

// ---- Lettuce coral ----

void ReefMeshes::lettuce(Mesh& mesh, int palette, std::uint64_t seed, SeededRandom& random,
                         float3 p, float s) {
    struct Colors {
        float3 a, b;
    };
    static constexpr std::array<Colors, 4> colors = {{
        {{0.18f, 0.2f, 0.08f}, {0.62f, 0.66f, 0.32f}},
        {{0.24f, 0.14f, 0.1f}, {0.75f, 0.55f, 0.4f}},
        {{0.16f, 0.12f, 0.22f}, {0.62f, 0.5f, 0.72f}},
        {{0.1f, 0.2f, 0.18f}, {0.45f, 0.72f, 0.62f}},
    }};
    const Colors c = colors[pick(palette, colors.size())];
    const int leaves = drawCount(random, 4, 6.99f);
    // k is a fixed 0 to 100 offset per item that shifts the second ripple of every leaf.
    const auto k = static_cast<float>(seed % 101);
    for (int i = 0; i < leaves; ++i) {
        // Leaves are spaced evenly around p, with up to ±0.3 radians of jitter.
        const float center = 6.28f * static_cast<float>(i) / static_cast<float>(leaves) +
                             random.nextFloat(-0.3f, 0.3f);
        const float spread = random.nextFloat(1, 1.5f);
        const float rise = s * random.nextFloat(0.35f, 0.6f);
        const float reach = s * random.nextFloat(0.35f, 0.55f);
        const float phase = random.nextFloat(0, 6.28f);

        // These mark where the leaf's 7×17 vertex grid begins, so grid indexes only this leaf.
        const std::size_t first = mesh.vertices.size(), firstIndex = mesh.indices.size();
        for (int r = 0; r <= 6; ++r) {
            const float m = static_cast<float>(r) / 6;
            for (int j = 0; j <= 16; ++j) {
                const float u = static_cast<float>(j) / 16;
                // Across the leaf the angle spans spread radians (1 to 1.5), centred on the leaf's
                // direction.
                const float alpha = center + spread * (u - 0.5f);
                const float f1 = std::sin(phase + 13 * u);
                const float f2 = std::sin(phase + 5 * m + 19 * u + k);
                // The leaf runs from 0.05s at its root row out to 0.05s+reach at its edge. The
                // ripple grows with m, so the edge is the most frilled part.
                const float rho = 0.05f * s + reach * m + 0.04f * s * m * f1;
                const float3 pos =
                    p + float3(rho * std::cos(alpha),
                               -0.05f + rise * std::pow(m, 0.8f) + 0.05f * s * m * f2,
                               rho * std::sin(alpha));
                // Glow appears only in the outer 15% of rows and reaches 0.45 at the edge.
                const float glow = m > 0.85f ? 3 * (m - 0.85f) : 0.0f;
                mesh.vertices.push_back({float4(pos, 0.02f * m),
                                         float4(0, 1, 0, 0.7f * pos.x + 0.3f * pos.z),
                                         float4(c.a + (c.b - c.a) * std::pow(m, 1.4f), glow)});
            }
        }
        grid(mesh, first, firstIndex, 6, 16, true);
    }
}

}  // namespace quill
