/*
 * Builds the cherry garden: a pond basin with an inlet, a cherry recipe, a stone lantern and an
 * arched bridge made of lathes, boxes and tubes, and world(), which plants trees and scatters
 * stones, grass, petals and lamps. world() draws everything from one seeded stream in a fixed
 * order. The two framing cherries draw nothing, the placed and background cherries draw their
 * leans and positions, and sortLeaves runs before the stones. petals() and sky() turn option
 * strings into a petal count and a sky.
 */
#include "scenes/grove/CherryGarden.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/Noise.h"
#include "core/SeededRandom.h"

namespace quill {

namespace CherryGarden {

namespace {

constexpr std::uint64_t worldSeed = 20261122;
constexpr float pi32 = 3.1415925f;
constexpr float3 lanternStoneColor(0.24f, 0.235f, 0.22f);
constexpr float bridgeZ = -8.9f;

// The bridge's arch at t in 0...1.
float3 arch(float t) {
    // x runs from 1.3 to 5.4 at a fixed z, and the deck rises from 0.42 at the ends to 1.17 at t =
    // 0.5.
    return float3(1.3f + 4.1f * t, 0.42f + 0.75f * std::sin(pi32 * t), bridgeZ);
}

}  // namespace

// Any unrecognised value, an empty string included, falls back to 200.
int petals(std::string_view value) {
    if (value == "many") return 420;
    if (value == "few") return 70;
    return 200;
}

// Any other light value returns the sky unchanged. Morning moves only the sun; night sets the sun
// below the horizon and places the moon.
SkyState sky(SkyState sky, std::string_view light) {
    if (light == "morning") {
        sky.sunElevation = 24;
        sky.sunAzimuth = 128;
    } else if (light == "night") {
        sky.sunElevation = -24;
        sky.moonElevation = 30;
        sky.moonAzimuth = 205;
        sky.moonPhase = 0.48f;
        sky.moonIllumination = 0.98f;
    }
    return sky;
}

float basin(float x, float z) {
    const float d = 0.8f * Noise::fbm(float3(0.25f * x, 0, 0.25f * z), 3, 31);
    // The first term is the distance outside a band around x = -0.4 whose half width is 7.2 at z =
    // 0 and widens 0.18 per unit z, held fixed at and below z = -8. The -7.4 - z term closes the
    // pond at z ≈ -7.4.
    const float pond =
        std::fmax(std::fabs(x + 0.4f) - (0.18f * std::fmax(z, -8.0f) + 7.2f), -7.4f - z) + d;
    // A strip of half width 1 around x = 3.3 - 0.12(z + 9), limited to z in -14.2…-5.8, which
    // joins the pond's far end.
    const float inlet =
        std::fmax(std::fabs(x - 3.3f + 0.12f * (z + 9)) - 1, std::fabs(z + 10) - 4.2f) + 0.3f * d;
    const float s = std::fmin(pond, inlet);  // negative over the water
    // A smoothstep over s from -0.6 to 0.9 lifts the water floor at -0.55 to about 0.40 on land.
    // The noise term is scaled by o, so the floor stays smooth.
    const float o = clamp((s + 0.6f) / 1.5f, 0.0f, 1.0f);
    // Land more than 1 beyond the shore climbs 0.06 per unit, capped at 1.1.
    const float k = s - 1 <= 0 ? 0.0f : std::fmin(0.06f * (s - 1), 1.1f);
    const float f = Noise::fbm(float3(0.5f * x, 3, 0.5f * z), 3, 8);
    return k + 0.12f * f * o + 0.95f * o * o * (3 - 2 * o) - 0.55f;
}

float ground(float x, float z) {
    float height = basin(x, z);
    // Behind z = -14 the ground rises a further 0.1 per unit, capped at 2.4 from z = -38 on.
    if (z < -14) height += std::fmin(0.1f * (-14 - z), 2.4f);
    return height;
}

GroveTreeSpec cherryTree(int leavesPerPoint, float leafSize, int drawn) {
    GroveTreeSpec spec;
    spec.trunkLength = 2.1f;
    spec.trunkRadius = 0.21f;
    spec.levels = 3;
    spec.children = {5, 6, 5};
    spec.ratio = {1.35f, 0.5f, 0.55f};
    spec.spread = {0.95f, 0.75f, 0.8f};
    spec.from = {0.45f, 0.25f, 0.15f};
    spec.rise = {0.15f, 0.1f, -0.25f, -0.45f};
    spec.wander = 0.16f;
    spec.leavesPerPoint = leavesPerPoint;
    spec.clusterRadius = 0.26f;
    spec.leafSize = leafSize;
    spec.palette.assign(pinks.begin(), pinks.end());
    spec.bark = float3(0.05f, 0.036f, 0.032f);
    spec.barkLight = float3(0.13f, 0.1f, 0.09f);
    spec.drawn = drawn;
    return spec;
}

// Every profile height is measured from p. The posts are added between the light chamber and the
// roof so that the draw order runs foot to finial.
void addLantern(float3 p, GroveWorld& world) {
    struct Section {
        std::vector<float2> profile;  // (radius, height above p)
        int sides;
        float3 color;
        float material;
    };
    const Section below[] = {
        {{{0.3f, -0.1f}, {0.3f, 0.08f}, {0.2f, 0.16f}},
         6,
         lanternStoneColor,
         GroveMaterial::stone},  // foot
        {{{0.105f, 0.14f}, {0.092f, 0.5f}, {0.105f, 0.78f}},
         10,
         float3(0.228f, 0.22325f, 0.209f),
         GroveMaterial::stone},  // shaft
        {{{0.1f, 0.76f}, {0.27f, 0.88f}, {0.27f, 0.94f}, {0, 0.94f}},
         6,
         lanternStoneColor,
         GroveMaterial::stone},
        {{{0.13f, 0.93f}, {0.13f, 1.18f}},
         6,
         float3(1, 0.62f, 0.26f),
         GroveMaterial::glow},  // light chamber
    };
    const Section above[] = {
        {{{0, 1.17f}, {0.4f, 1.17f}, {0.42f, 1.22f}, {0.2f, 1.38f}, {0.07f, 1.46f}},
         6,
         float3(0.216f, 0.2115f, 0.198f),
         GroveMaterial::stone},  // roof
        {{{0.05f, 1.44f}, {0.085f, 1.52f}, {0.06f, 1.6f}, {0, 1.66f}},
         10,
         lanternStoneColor,
         GroveMaterial::stone},
    };
    auto add = [&](const Section& s) {
        world.solid.addLathe(s.profile, s.sides, p, s.color, s.material, 0);
    };

    for (const Section& s : below) add(s);
    for (int k = 0; k < 6; ++k) {
        // Six posts at radius 0.155 around the chamber at 60-degree steps. Each is turned by -b so
        // it faces outward.
        const float b = 2 * pi32 * static_cast<float>(k) / 6;
        world.solid.addBox(
            float3(p.x + 0.155f * std::cos(b), p.y + 1.06f, p.z + 0.155f * std::sin(b)),
            float3(0.026f, 0.13f, 0.026f), -b, lanternStoneColor, GroveMaterial::stone, 1);
    }
    for (const Section& s : above) add(s);
}

void addBridge(GroveWorld& world) {
    for (int i = 0; i < 26; ++i) {
        // Planks sit at the midpoints of 26 equal steps in t, and fixed noise along t varies their
        // colour without drawing from the stream.
        const float t = (static_cast<float>(i) + 0.5f) / 26;
        const float m = 0.8f + 0.35f * Noise::value(float3(60 * t, 0, 0), 0);
        world.solid.addBox(arch(t), float3(0.0725385f, 0.035f, 0.62f), 0,
                           float3(0.23f * m, 0.085f * m, 0.055f * m), GroveMaterial::wood, 1);
    }

    // 21 points at t = i/20, so both rails end exactly at the arch's ends. The constant arrays are
    // shared by every rail.
    constexpr int railPoints = 21;
    const std::vector<float> positionW(railPoints, 0), material(railPoints, GroveMaterial::wood);
    const std::vector<float3> colors(railPoints, float3(0.23f, 0.085f, 0.055f));
    auto rail = [&](float z, float lift, float radius) {
        std::vector<float3> points;
        for (int i = 0; i < railPoints; ++i) {
            const float3 a = arch(static_cast<float>(i) / 20);
            points.emplace_back(a.x, a.y + lift, z);
        }
        const std::vector<float> radii(railPoints, radius);
        world.solid.addTube(points, radii, colors, positionW, material, 7, true, 0);
    };
    // One side at each edge, 0.58 from the deck's centre line. Each side gets a hand rail, a beam
    // and six posts at t = 0, 0.2, …, 1.
    for (const float z : {bridgeZ - 0.58f, bridgeZ + 0.58f}) {
        rail(z, 0.62f, 0.042f);   // hand rail
        rail(z, -0.09f, 0.075f);  // beam
        for (int i = 0; i < 6; ++i) {
            const float3 a = arch(static_cast<float>(i) / 5);
            world.solid.addBox(float3(a.x, a.y + 0.3f, z), float3(0.042f, 0.4f, 0.042f), 0,
                               float3(0.207f, 0.0765f, 0.0495f), GroveMaterial::wood, 1);
        }
    }
}

GroveWorld world() {
    GroveWorld world;
    world.eye = float3(0, 1.75f, 7.6f);
    SeededRandom random(worldSeed);
    auto plant = [&](float x, float z, float3 lean, float scale, std::uint64_t seed,
                     const GroveTreeSpec& spec) {
        // Bases are sunk 0.05 below the ground.
        GroveTrees::grow(spec, float3(x, ground(x, z) - 0.05f, z), lean, scale, seed, world);
    };

    // Two large cherries framing the view.
    plant(6.6f, 0.2f, float3(-0.42f, 0, 0.1f), 1.28f, 11, cherryTree(36, 0.037f, 3));
    plant(-7.4f, -4, float3(0.35f, 0, 0.05f), 1.18f, 29, cherryTree(26, 0.046f, 3));

    // Six placed cherries around the garden.
    struct Placed {
        float x, z, scale;
    };
    static constexpr Placed placed[6] = {{-11, -9.5f, 1.1f},    {-4.6f, -11.6f, 0.95f},
                                         {0.2f, -13.2f, 1.05f}, {7.6f, -11.2f, 1.1f},
                                         {11.5f, -6.5f, 1.15f}, {-13.5f, -2.5f, 1.1f}};
    const GroveTreeSpec placedSpec = cherryTree(8, 0.08f, 3);
    for (std::uint64_t k = 0; k < 6; ++k) {
        // Drawn before each plant call, giving a sideways lean of ±0.15 and a forward lean of up
        // to 0.15.
        const float r1 = r01(random);
        const float r2 = r01(random);
        plant(placed[k].x, placed[k].z, float3(0.3f * r1 - 0.15f, 0, 0.15f * r2), placed[k].scale,
              101 + 7 * k, placedSpec);
    }

    // Eleven background cherries in a loose row.
    const GroveTreeSpec backgroundSpec = cherryTree(3, 0.15f, 1);
    for (std::uint64_t k = 0; k < 11; ++k) {
        // Steps of 4.1 from x = -20 with a jitter of ±1. For example, k = 10 stands near 21.
        const float x = 4.1f * static_cast<float>(k) - 20 + (2 * r01(random) - 1);
        const float z = 5 * r01(random) - 22;
        const float lean = 0.24f * r01(random) - 0.12f;
        const float scale = 0.9f + 0.35f * r01(random);
        plant(x, z, float3(lean, 0, 0), scale, 501 + 13 * k, backgroundSpec);
    }

    // Placed after all tree growth and before the stones, so the stones' draws follow it.
    world.sortLeaves(random);

    world.addGround({131, 151, 9, 51, 34, float3(0.1f, 0.16f, 0.045f)}, ground);

    // Stones along the water's edge (ground near -0.02); the first eight larger.
    for (std::uint32_t k = 0; k < 46; ++k) {
        float x = 22 * r01(random) - 11;
        float z = 18 * r01(random) - 12;
        // Looks for ground within 0.13 of -0.02, the shoreline, for up to 60 tries. If none is
        // found the last candidate is kept anyway.
        for (int retry = 0; retry < 60 && std::fabs(ground(x, z) + 0.02f) > 0.13f; ++retry) {
            x = 22 * r01(random) - 11;
            z = 18 * r01(random) - 12;
        }
        // The first eight stones, k = 0 to 7, are scaled up by 1.5.
        const float s = (k < 8 ? 1.5f : 1.0f) * (0.12f + 0.3f * r01(random));
        const float m = 0.8f + 0.4f * r01(random);
        world.solid.addStoneLump(14, 20, 3 + k, float3(x, ground(x, z) + 0.15f * s, z),
                                 float3(1.15f * s, 0.72f * s, 0.95f * s), 0,
                                 float3(0.2f * m, 0.2f * m, 0.19f * m));
    }

    // Stands at the same x and z as the third lamp, which lights the chamber.
    addLantern(float3(-3, ground(-3, -7.9f), -7.9f), world);
    addBridge(world);

    // Grass on the low land around the water.
    world.blades.reserve(9000);
    while (world.blades.size() < 9000) {
        const float x = 26 * r01(random) - 13;
        const float z = 17 * r01(random) - 13;
        const float h = ground(x, z);
        // A band of ground from 0.06 to 0.9 keeps grass off the water and off the higher slopes.
        if (!(0.06f < h && h < 0.9f)) continue;
        const float m = 0.7f + 0.65f * r01(random);
        const float u = r01(random);
        const float size = 0.09f + 0.15f * r01(random);
        const float nx = 0.7f * r01(random) - 0.35f;
        const float nz = 0.7f * r01(random) - 0.35f;
        const float phase = groveTurn * r01(random);
        world.blades.emplace_back(
            float3(x, h - 0.01f, z), size, normalize(float3(nx, 1, nz)), phase,
            float3(0.09f * m + 0.03f * u, 0.17f * m + 0.02f * u, 0.035f * m), 1);
    }

    // Fallen petals on land, in every pink.
    world.litter.reserve(9000);
    while (world.litter.size() < 9000) {
        const float x = 26 * r01(random) - 13;
        const float z = 19 * r01(random) - 15;
        const float h = ground(x, z);
        if (!(h > 0.03f)) continue;
        const float size = 0.022f + 0.02f * r01(random);
        const float nx = r01(random) - 0.5f;
        const float nz = r01(random) - 0.5f;
        const float phase = groveTurn * r01(random);
        const float3 color = pinks[random.next() % 4];
        world.litter.emplace_back(float3(x, h + 0.012f, z), size, normalize(float3(nx, 1, nz)),
                                  phase, color, 1);
    }

    // Petals floating in patches on the water, never in the deepest pink.
    for (int attempt = 0; attempt < 1500; ++attempt) {
        const float x = 18 * r01(random) - 9;
        const float z = 15 * r01(random) - 8;
        if (!(ground(x, z) < -0.05f)) continue;
        // The threshold is drawn per candidate from 0.35 to 0.95 in steps of 0.6 r. High noise
        // passes almost always, which makes the patches.
        if (!(Noise::value(float3(0.32f * x, 5, 0.5f * z), 77) > 0.35f + 0.6f * r01(random)))
            continue;
        const float size = 0.022f + 0.018f * r01(random);
        const float phase = groveTurn * r01(random);
        const float3 color = pinks[1 + random.next() % 3];
        world.floats.emplace_back(float3(x, 0.006f, z), size, float3(0, 1, 0), phase, color, 1);
    }

    // The third lamp matches the lantern's x and z, at the height of its light chamber.
    world.lamps = {
        {float4(5.2f, 0.5f, 1, 3.4f), float3(1, 0.66f, 0.5f)},
        {float4(-5.9f, 0.5f, -3.6f, 3.2f), float3(1, 0.64f, 0.52f)},
        {float4(-3, 1.12f, -7.9f, 2), float3(1, 0.56f, 0.2f)},
        {float4(0.4f, 0.7f, -12, 4.6f), float3(1, 0.6f, 0.48f)},
    };
    return world;
}

}  // namespace CherryGarden

}  // namespace quill
