/*
 * Builds the Snowy Mountain Railway world and its train, and answers the scene's option rules for
 * snowfall, timetable and sky. world() sets the camera, lays the ground grid from ground(), places
 * random firs with placeFirs from the one world stream, adds eight fixed firs from seeds of their
 * own, calls sortLeaves with that stream, and then adds the viaduct, houses, lamp posts and river
 * stones. The stones draw from the stream again after sortLeaves's shuffle, so changing a fir's
 * card count, the number of firs or the order of these steps moves every later draw. center, width
 * and ground are shared by fir placement, houses, lamp posts, piers and stones, so reshaping the
 * river or terrain moves all of them together.
 */
#include "scenes/grove/SnowRailway.h"

#include <array>
#include <cmath>

#include "core/Noise.h"

namespace quill {

namespace SnowRailway {

namespace {

// The world stream's seed: placeFirs, then the shuffles in sortLeaves, then the 46 river stones
// draw from it in that order.
constexpr std::uint64_t worldSeed = 1224;
// Float pi for the arch slices: angle(18) = 18 * pi32 / 18 closes each arch at half a turn.
constexpr float pi32 = 3.1415925f;

constexpr float3 stoneColor(0.3f, 0.28f, 0.26f);
constexpr float3 ironColor(0.05f, 0.05f, 0.055f);
constexpr float3 snowColor(0.8f, 0.84f, 0.9f);
constexpr float3 windowFrameColor(0.5f, 0.46f, 0.4f);
constexpr float3 windowLightColor(1, 0.56f, 0.22f);

// Places firs keep clear of: the three houses and the two lamp posts, and two spots in front.
constexpr float2 keptClear[7] = {{-14.6f, -0.5f}, {-20.5f, -4}, {17, -3.4f}, {-12.5f, 3.5f},
                                 {14.8f, 1.5f},   {-11, 8},     {13, 8}};

// Four new vertices and the triangles (0, 1, 2), (0, 2, 3) of them; position and normal w 0.
void addQuad(Mesh& mesh, const std::array<float3, 4>& corners, const std::array<float3, 4>& normals,
             float3 color, float material) {
    // Taken before the pushes, because indices address the whole mesh: a mesh already holding N
    // vertices gets indices N to N + 3.
    const auto first = static_cast<std::uint32_t>(mesh.vertices.size());
    for (int k = 0; k < 4; ++k)
        mesh.vertices.push_back(
            {float4(corners[k], 0), float4(normals[k], 0), float4(color, material)});
    // Both triangles fan from corner 0, so the corners must go round the quad in order; the
    // viaduct and roof calls list them that way.
    mesh.indices.insert(mesh.indices.end(),
                        {first, first + 1, first + 2, first, first + 2, first + 3});
}

// The flat-shaded form: one normal copied to all four corners.
void addQuad(Mesh& mesh, const std::array<float3, 4>& corners, float3 normal, float3 color,
             float material) {
    addQuad(mesh, corners, {normal, normal, normal, normal}, color, material);
}

}  // namespace

// A sine wander of amplitude 3.2 about x = 1.5; at z = 0, 3.2 sin(0.6) + 1.5 is about 3.31.
float center(float z) { return 3.2f * std::sin(0.055f * z + 0.6f) + 1.5f; }

// The fmax stops the linear narrowing at z = -30, so farther back only the sine term changes the
// width; width(0) = 4.6 and width(-30) is about 3.80.
float width(float z) { return 0.05f * std::fmax(z, -30.0f) + 0.7f * std::sin(0.16f * z) + 4.6f; }

float ground(float x, float z) {
    // Fractal noise sampled on a fixed y slice, so it varies over the xz plane only; it roughens
    // the bank line and the heights below.
    const float n = Noise::fbm(float3(0.09f * x, 2, 0.09f * z), 4, 23);
    const float d = std::fabs(x - center(z));
    // e is the distance outside the river's edge, pushed in or out by the noise; it is negative
    // inside the river.
    const float e = d - width(z) + 1.2f * n;
    // a ramps from 0 at e = -1 to 1 at e = 1.6; the smoothstep 1.7 a^2 (3 - 2a) below lifts the
    // bank. Inside the river, a = 0 and f <= 0, so h = -0.9 exactly, the bed.
    const float a = clamp((e + 1) / 2.6f, 0.0f, 1.0f);
    const float f = e - 3.5f;
    // A linear climb that starts 3.5 beyond the bank-noise edge and stops growing at 2.2, reached
    // when f = 20.
    const float k = f <= 0 ? 0.0f : std::fmin(0.11f * f, 2.2f);
    const float fp = std::fmax(f, 0.0f);
    float h = n * a + k + (0.5f * n + 1) * fp * fp * 0.013f + 1.7f * a * a * (3 - 2 * a) - 0.9f;
    // Caps the slopes near 30, the cap itself wobbling by 6 n.
    h = std::fmin(h, 6 * n + 30);
    // g is how far z lies beyond -40; the mountain terms below apply only there.
    const float g = -40 - z;
    if (g > 0) {
        const float r = Noise::fbm(float3(0.016f * x, 7, 0.016f * z), 5, 51);
        const float t = Noise::fbm(float3(0.05f * x, 9, 0.05f * z), 4, 52);
        // u fades the mountains in: 0 at z = -40, full from z = -130 on.
        const float u = std::fmin(g / 90, 1.0f);
        // s lowers the peaks near the river's line: 0.28 at d = 0, rising linearly to 1 at d = 60
        // and staying there.
        const float s = d / 60 > 1 ? 1.0f : 0.72f * d / 60 + 0.28f;
        // Ridged noise: 1 - |r| is largest where r crosses zero, giving sharp crests once squared.
        const float peaks = 1 - std::fabs(r);
        h += 0.03f * g + (peaks * peaks * 62 + (1 - std::fabs(t)) * 10) * u * s;
    }
    return h;
}

int flakes(std::string_view value) {
    if (value == "heavy") return 2200;
    if (value == "none") return 0;
    return 800;
}

// Example with "often" and clock 40: k = 1, t = 6, x = 3 * 8.5 - 70 = -44.5, and odd k gives
// direction -1, so the train stands at 44.5 running toward -x. floor keeps t in [0, period) for
// negative clocks too.
std::optional<TrainPosition> train(std::string_view value, double clock) {
    if (value == "off") return std::nullopt;
    const double period = value == "often" ? 34 : 75;
    const double k = std::floor(clock / period);
    const double t = clock - period * k;
    if (t < 3) return std::nullopt;
    const double x = (t - 3) * 8.5 - 70;
    // The run lasts 140 / 8.5, about 16.5 s, so with "often" the line stays empty from t of about
    // 19.5 until the next period starts.
    if (x >= 70) return std::nullopt;
    // The parity of the period number, without converting it to an integer.
    const float direction = std::fmod(k, 2.0) == 0 ? 1.0f : -1.0f;
    // Multiplying by the direction mirrors the whole run, so odd periods cross from 70 to -70 on
    // the same schedule.
    return TrainPosition{static_cast<float>(x) * direction, direction};
}

// "night" leaves sunAzimuth as passed in; "dusk" leaves the moon's azimuth, phase and illumination
// as passed in.
SkyState sky(SkyState sky, std::string_view light) {
    if (light == "night") {
        sky.sunElevation = -24;
        sky.moonElevation = 34;
        sky.moonAzimuth = 232;
        sky.moonPhase = 0.46f;
        sky.moonIllumination = 0.97f;
    } else if (light == "dusk") {
        sky.sunElevation = -5.5f;
        sky.sunAzimuth = 250;
        sky.moonElevation = -20;
    }
    return sky;
}

bool firSiteClear(float x, float z) {
    // Written as a negated comparison so that a NaN coordinate fails it and is rejected; the other
    // tests below follow the same pattern.
    if (!(std::fabs(x - center(z)) - width(z) > 3)) return false;      // the river
    if (!(std::fabs(z - trackZ) > 5.5f)) return false;                 // the track
    // The corridor in front of the viewer widens with z: half width 11 at z = -10, 15 at z = 30.
    if (z > -10 && std::fabs(x) < 0.1f * (z + 10) + 11) return false;  // the view's corridor
    if (z > 8 && std::fabs(x) < 13) return false;
    for (const float2 p : keptClear)
        if (!(distance(float2(x, z), p) > 4.4f)) return false;
    return true;
}

FirPlacement placeFirs(SeededRandom& random, int maxFirs, int maxAttempts) {
    FirPlacement placement;
    std::vector<FirSite>& sites = placement.sites;
    // Ends at whichever limit comes first; attempts counts rejected and kept attempts alike.
    while (static_cast<int>(sites.size()) < maxFirs && placement.attempts < maxAttempts) {
        ++placement.attempts;
        const float r1 = r01(random);
        const float r2 = r01(random);
        // Decided by the count at each attempt, so after the 120th fir is kept, every later
        // attempt samples the far band.
        const bool near = sites.size() < 120;
        // Near: z in [-34, 17), x in [-48, 48). Far: z in [-95, -30), x in [-80, 80); the two
        // bands overlap between -34 and -30.
        const float z = (near ? -34.0f : -95.0f) + r1 * (near ? 51.0f : 65.0f);
        const float x = (2 * r2 - 1) * (near ? 48.0f : 80.0f);
        if (!firSiteClear(x, z)) continue;
        const float spacing = near ? 2.3f : 1.8f;
        bool crowded = false;
        for (const FirSite& other : sites) {
            // Checks every standing fir, so each attempt costs time in proportion to the firs
            // placed.
            if (distance(float2(x, z), float2(other.base.x, other.base.z)) <= spacing) {
                crowded = true;
                break;
            }
        }
        if (crowded) continue;
        // Value noise gates sites into patches; a NaN value rejects the site as well.
        if (!(Noise::value(float3(0.06f * x, 4, 0.06f * z), 9) > 0.3f))
            continue;  // firs grow in patches
        const float h = ground(x, z);
        if (!(0.4f < h && h < 34)) continue;  // above the water, below the tree line

        // The third draw, taken only for kept sites: heights 4.2 to 9.0, then 15% lower beyond z =
        // -60.
        float height = 4.2f + 4.8f * r01(random);
        if (z < -60) height *= 0.85f;
        // Nearer firs get more needle cards: z = 5 gives 2600, z = -20 gives 620, z = -50 gives
        // 190.
        const int cards = z > 0 ? 2600 : z > -14 ? 1500 : z > -35 ? 620 : 190;
        // Seeds run 713, 726, ... by the fir's index; with the default 330 firs the last is 4990,
        // below the fixed firs' 9000 onward.
        sites.push_back({float3(x, h - 0.2f, z), height, cards, 13 * (sites.size() + 1) + 700});
    }
    return placement;
}

void addFir(float height, float3 base, int cards, std::uint64_t seed, GroveWorld& world) {
    // Each fir's own stream keeps its shape independent of the world stream. Per card the draw
    // order is q, theta, rho, jitter, direction, snowy, f, g, phase, and reordering them reshapes
    // every fir.
    SeededRandom random(seed);
    const float H = height;

    // Three trunk points up to 0.97 H; the top radius is a fixed 0.01 rather than scaled by H.
    const float3 trunk[3] = {base, base + float3(0, 0.5f * H, 0), base + float3(0, 0.97f * H, 0)};
    const float radii[3] = {0.026f * H, 0.016f * H, 0.01f};
    const float3 bark[3] = {float3(0.05f, 0.04f, 0.035f), float3(0.05f, 0.04f, 0.035f),
                            float3(0.05f, 0.04f, 0.035f)};
    const float zeros[3] = {0, 0, 0};
    world.solid.addTube(trunk, radii, bark, zeros, zeros, 5, false, 0);

    // Crown radius at the foot ranges from 0.19 H to 0.25 H.
    const float crown = H * (0.19f + 0.06f * r01(random));  // the crown's radius at its foot
    // Chosen so that cards * L^2 = 1.45^2 * H * crown: total card area follows the crown's size,
    // whatever the count. Example: H = 6, crown = 1.2, 1500 cards gives L of about 0.10.
    const float L = 1.45f * std::sqrt(H * crown / static_cast<float>(cards));
    for (int i = 0; i < cards; ++i) {
        // Height fraction, rounded to whorls 1/2.1 apart (half away from zero).
        const float q = std::round(H * (1 - std::pow(r01(random), 0.62f)) * 2.1f) / (H * 2.1f);
        const float theta = groveTurn * r01(random);
        // The power below one pushes cards outward toward the crown's rim.
        const float rho = std::pow(r01(random), 0.55f);
        // A whorl rounded above the crown's top would make the base negative: it has no radius.
        const float R = crown * std::pow(std::fmax(1 - 0.98f * q, 0.0f), 0.9f);
        // Guards the rd / Rc ratios below: when R is 0, rd is 0 and the ratio is 0 rather than a
        // division by zero.
        const float Rc = std::fmax(R, 0.01f);
        const float rd = R * rho;
        const float jitter = r01(random);
        const float3 v = random.direction();
        // Snow chance grows from 0.5 at the trunk to 0.62 at the crown's rim.
        const bool snowy = r01(random) < 0.12f * rd / Rc + 0.5f;
        const float f = r01(random);
        const float m = snowy ? 0.85f + 0.2f * f : 0.7f + 0.8f * f;
        const float g = r01(random);
        const float phase = groveTurn * r01(random);

        // Whorl height, plus up to 0.07 H near the trunk, a droop of 0.3 per unit outward, and a
        // jitter of -0.04 to 0.04.
        float y = base.y + H * (0.07f + 0.93f * q) + 0.07f * H * (1 - rd / Rc) - 0.3f * rd +
                  0.08f * jitter - 0.04f;
        if (snowy) y += 0.25f * L;
        const float3 position(base.x + rd * std::cos(theta), y, base.z + rd * std::sin(theta));
        // Points outward along theta and tilted up, wobbled by a quarter of the random direction,
        // then normalized.
        const float3 normal = normalize(float3(std::cos(theta) + 0.25f * v.x, 0.55f + 0.25f * v.y,
                                               std::sin(theta) + 0.25f * v.z));
        const float3 color =
            m * (snowy ? float3(0.74f, 0.79f, 0.86f) : float3(0.018f, 0.042f, 0.032f));
        // Card size 0.75 L to 1.2 L; "open" runs from 0.25 at the trunk to 1 at the crown's rim.
        world.leaves.emplace_back(position, L * (0.75f + 0.45f * g), normal, phase, color,
                                  0.25f + 0.75f * rd / Rc);
    }
}

void addViaduct(GroveWorld& world) {
    Mesh& solid = world.solid;

    // Piers where the ground lies below the springing line, each with a cap.
    for (int j = 0; j < 10; ++j) {
        // Pier x runs from -40.5 to 40.5 in steps of 9.
        const float x = 9 * static_cast<float>(j) - 40.5f;
        // The lower of two ground samples across the pier's depth, minus 1.2, so the pier foot
        // sinks below both.
        const float e = std::fmin(ground(x, -10), ground(x, -11.5f)) - 1.2f;
        if (!(e < 4.6f)) continue;
        // The pier spans heights e to 4.6: centre (e + 4.6) / 2, half height (4.6 - e) / 2. A NaN
        // e skips the pier.
        solid.addBox(float3(x, (e + 4.6f) / 2, -10), float3(1.18f, (4.6f - e) / 2, 1.736f), 0,
                     stoneColor, GroveMaterial::stone, 0.86f);
        solid.addBox(float3(x, 4.7f, -10), float3(1.1f, 0.16f, 1.674f), 0,
                     float3(0.33f, 0.308f, 0.286f), GroveMaterial::stone, 1);
    }

    // Arches of radius 3.5 springing at 4.6 under a wall up to 9.1.
    auto angle = [](int k) { return static_cast<float>(k) * pi32 / 18; };
    for (int s = 0; s < 9; ++s) {
        // Arch centres lie midway between piers, d = -36 to 36.
        const float d = 9 * (static_cast<float>(s) + 0.5f) - 40.5f;
        auto archX = [&](float a) { return d - 3.5f * std::cos(a); };
        auto archY = [&](float a) { return 4.6f + 3.5f * std::sin(a); };
        // One face per side of the viaduct at z = -10 +- 1.55, each with an outward normal.
        for (const float f : {1.0f, -1.0f}) {
            const float z = -10 + 1.55f * f;
            const float3 normal(0, 0, f);
            for (int k = 0; k < 18; ++k) {
                const float a0 = angle(k), a1 = angle(k + 1);
                addQuad(solid,
                        {float3(archX(a0), archY(a0), z), float3(archX(a1), archY(a1), z),
                         float3(archX(a1), 9.1f, z), float3(archX(a0), 9.1f, z)},
                        normal, stoneColor, GroveMaterial::stone);
            }
            // Fills the wall from 3.5 to 4.5 beside each arch up to 9.1.
            for (const float g : {-1.0f, 1.0f}) {
                addQuad(solid,
                        {float3(d + 3.5f * g, 4.6f, z), float3(d + 4.5f * g, 4.6f, z),
                         float3(d + 4.5f * g, 9.1f, z), float3(d + 3.5f * g, 9.1f, z)},
                        normal, stoneColor, GroveMaterial::stone);
            }
        }
        for (int k = 0; k < 18; ++k) {
            const float a0 = angle(k), a1 = angle(k + 1);
            // (cos a, -sin a, 0) points from the curve toward the arch's centre, so the underside
            // faces into the opening; per-vertex normals shade it smoothly.
            const float3 n0(std::cos(a0), -std::sin(a0), 0), n1(std::cos(a1), -std::sin(a1), 0);
            addQuad(solid,
                    {float3(archX(a0), archY(a0), -11.55f), float3(archX(a1), archY(a1), -11.55f),
                     float3(archX(a1), archY(a1), -8.45f), float3(archX(a0), archY(a0), -8.45f)},
                    {n0, n1, n1, n0}, float3(0.225f, 0.21f, 0.195f), GroveMaterial::stone);
        }
    }

    // Deck slab spanning x +-48, from 9.04 to 9.32.
    solid.addBox(float3(0, 9.18f, -10), float3(48, 0.14f, 1.77f), 0, float3(0.315f, 0.294f, 0.273f),
                 GroveMaterial::stone, 1);
    // Parapets on both edges, from 9.28 to 9.88.
    for (const float g : {-1.0f, 1.0f})
        solid.addBox(float3(0, 9.58f, -10 + 1.63f * g), float3(48, 0.3f, 0.12f), 0, stoneColor,
                     GroveMaterial::stone, 1);

    // Seven lantern posts, 9 apart, on the +z side; they glow but add no GroveLamp.
    for (int j = -3; j <= 3; ++j) {
        const float x = 9 * static_cast<float>(j), z = -8.33f;
        solid.addBox(float3(x, 10.5f, z), float3(0.05f, 1, 0.05f), 0, ironColor,
                     GroveMaterial::wood, 1);
        solid.addBox(float3(x, 11.56f, z), float3(0.14f, 0.17f, 0.14f), 0, float3(1, 0.66f, 0.3f),
                     GroveMaterial::glow, 1);
        solid.addBox(float3(x, 11.78f, z), float3(0.2f, 0.05f, 0.2f), 0, ironColor,
                     GroveMaterial::wood, 1);
    }
}

void addHouse(float x, float z, float yaw, float scale, GroveWorld& world) {
    Mesh& solid = world.solid;
    const float S = scale;
    // Ground is sampled once at the house centre; the whole house sits 0.15 below it.
    const float y0 = ground(x, z) - 0.15f;
    const float c = std::cos(yaw), s = std::sin(yaw);
    // Rotates local coordinates by yaw about +y, then scales by S. With yaw = pi/2, local +z (the
    // front) maps to world +x.
    auto place = [&](float3 l) {
        return float3(x + S * (l.x * c + l.z * s), y0 + S * l.y, z + S * (l.z * c - l.x * s));
    };
    // Rotates normals only; no scale is applied to them.
    auto turn = [&](float3 n) { return float3(n.x * c + n.z * s, n.y, n.z * c - n.x * s); };
    auto box = [&](float3 centre, float3 half, float3 color, float material) {
        solid.addBox(place(centre), half * S, yaw, color, material, 1);
    };

    box(float3(0, 0.4f, 0), float3(2.15f, 0.5f, 1.55f), float3(0.2f, 0.19f, 0.18f),
        GroveMaterial::stone);  // plinth
    box(float3(0, 1.75f, 0), float3(2, 1.05f, 1.4f), float3(0.15f, 0.075f, 0.045f),
        GroveMaterial::wood);      // walls
    for (int k = 0; k < 9; ++k) {  // the gable, in slabs narrowing upward
        const float f = (static_cast<float>(k) + 0.5f) / 9;
        // Slab k sits at centre height f = (k + 0.5) / 9 and narrows in depth as 1.4 (1 - f)
        // toward the ridge.
        box(float3(0, 2.8f + 1.3f * f, 0), float3(2, 0.0758333f, 1.4f * (1 - f)),
            float3(0.135f, 0.0675f, 0.0405f), GroveMaterial::wood);
    }

    // The roof, each side a wooden layer, a layer of snow over it, and a snowy eave.
    for (const float t : {-1.0f, 1.0f}) {
        const float3 roofNormal = turn(normalize(float3(0, 1.75f, 1.73f * t)));
        // o = 0 is the wooden layer, o = 0.16 the snow layer just above it, drawn with the stone
        // material.
        for (const float o : {0.0f, 0.16f}) {
            const bool snow = o > 0;
            addQuad(solid,
                    {place(float3(-2.4f, 4.35f + o, 0)), place(float3(2.4f, 4.35f + o, 0)),
                     place(float3(2.4f, 2.62f + o, 1.78f * t)),
                     place(float3(-2.4f, 2.62f + o, 1.78f * t))},
                    roofNormal, snow ? snowColor : float3(0.075f, 0.0375f, 0.0225f),
                    snow ? GroveMaterial::stone : GroveMaterial::wood);
        }
        // A vertical strip 0.17 high at the roof's lower edge; its normal keeps the roof's outward
        // lean with y set to 0.3.
        addQuad(solid,
                {place(float3(-2.4f, 2.62f, 1.78f * t)), place(float3(2.4f, 2.62f, 1.78f * t)),
                 place(float3(2.4f, 2.79f, 1.78f * t)), place(float3(-2.4f, 2.79f, 1.78f * t))},
                normalize(float3(roofNormal.x, 0.3f, roofNormal.z)), snowColor,
                GroveMaterial::stone);
    }

    // Lit windows of four panes: three at the front, two at the +x end.
    for (const float i : {-1.0f, 0.0f, 1.0f}) {
        // Frames sit on the front wall at local z = 1.4; panes at 1.42 stand proud so they show
        // over the frame.
        box(float3(1.2f * i, 1.85f, 1.4f), float3(0.42f, 0.5f, 0.03f), windowFrameColor,
            GroveMaterial::wood);
        for (const float a : {-1.0f, 1.0f})
            for (const float b : {-1.0f, 1.0f})
                box(float3(1.2f * i + 0.175f * a, 1.85f + 0.22f * b, 1.42f),
                    float3(0.145f, 0.185f, 0.03f), windowLightColor, GroveMaterial::glow);
    }
    // The end windows on the +x wall (x = 2), panes again 0.02 proud.
    for (const float g : {-0.6f, 0.6f}) {
        box(float3(2, 1.85f, g), float3(0.03f, 0.48f, 0.36f), windowFrameColor,
            GroveMaterial::wood);
        for (const float a : {-1.0f, 1.0f})
            for (const float b : {-1.0f, 1.0f})
                box(float3(2.02f, 1.85f + 0.21f * b, g + 0.15f * a), float3(0.03f, 0.175f, 0.125f),
                    windowLightColor, GroveMaterial::glow);
    }

    // The chimney.
    box(float3(-1.1f, 4.5f, 0.4f), float3(0.26f, 0.75f, 0.26f), float3(0.16f, 0.13f, 0.12f),
        GroveMaterial::stone);
}

void addLampPost(float x, float z, float reach, GroveWorld& world) {
    // Lantern box spans h + 2.41 to h + 2.79, and the lamp at h + 2.5 lies inside it.
    const float h = ground(x, z);
    world.solid.addBox(float3(x, h + 1.2f, z), float3(0.05f, 1.3f, 0.05f), 0, ironColor,
                       GroveMaterial::wood, 1);
    world.solid.addBox(float3(x, h + 2.6f, z), float3(0.15f, 0.19f, 0.15f), 0,
                       float3(1, 0.64f, 0.28f), GroveMaterial::glow, 1);
    world.solid.addBox(float3(x, h + 2.84f, z), float3(0.22f, 0.06f, 0.22f), 0,
                       float3(0.7f, 0.74f, 0.8f), GroveMaterial::stone, 1);
    world.lamps.push_back({float4(x, h + 2.5f, z, reach), float3(1, 0.58f, 0.24f)});
}

GroveWorld world() {
    GroveWorld world;
    world.eye = float3(0, 6.2f, 27);
    // Eye and steepest must be set before sortLeaves, which reads both.
    world.steepest = 0.62f;
    SeededRandom random(worldSeed);

    // 231 x 231 vertices from z = 30 to -175 and x = -150 to 150; with slope normals, ground runs
    // five times per vertex, 266,805 calls.
    world.addGround({231, 231, 30, 205, 150, snowColor}, ground);

    for (const FirSite& fir : placeFirs(random).sites)
        addFir(fir.height, fir.base, fir.cards, fir.seed, world);

    struct Fixed {
        float x, z, height;
    };
    static constexpr Fixed fixed[8] = {{-13.2f, 7, 7.6f}, {-18.5f, 3, 8.8f},  {13.6f, 6.2f, 6.8f},
                                       {19.2f, 2.5f, 9},  {-9.6f, -17.5f, 8}, {9.5f, -18.5f, 9},
                                       {-22.5f, 8, 9.4f}, {22.5f, 8, 9.8f}};
    // Seeds 9000 + 7 k and no world-stream draws, so these firs never shift the stream's later
    // draws.
    for (std::uint64_t k = 0; k < 8; ++k) {
        const auto [x, z, height] = fixed[k];
        addFir(height, float3(x, ground(x, z) - 0.2f, z), z > 0 ? 2600 : 1100, 9000 + 7 * k, world);
    }

    // After every fir and before the stones: the stones draw from the stream after its shuffle
    // draws.
    world.sortLeaves(random);

    addViaduct(world);
    addHouse(-14.6f, -0.5f, 0.5f, 0.92f, world);
    addHouse(-20.5f, -4, 0.35f, 0.85f, world);
    addHouse(17, -3.4f, -0.55f, 0.85f, world);
    addLampPost(-11.2f, 1.8f, 4.2f, world);
    addLampPost(13.4f, -1, 3.8f, world);

    // Stones along both banks of the river in front of the mountains.
    for (std::uint32_t k = 0; k < 46; ++k) {
        // Five draws per stone, in the order z, side, offset, size, tint; z ranges over [-40, 19).
        const float z = -40 + 59 * r01(random);
        const float side = r01(random) < 0.5f ? -1.0f : 1.0f;
        // From 0.45 to 1.15 of the half width off the river's line: inside the river to just past
        // its edge.
        const float x = center(z) + (0.45f + 0.7f * r01(random)) * side * width(z);
        const float s = 0.3f + 0.8f * r01(random);
        const float q = 0.8f + 0.4f * r01(random);
        // Sunk by 0.34 s, but never below -0.4, so stones in the bed (-0.9) are raised to stand
        // out of it.
        world.solid.addStoneLump(
            14, 20, 200 + k, float3(x, std::fmax(ground(x, z) - 0.34f * s, -0.4f), z),
            float3(1.15f * s, 0.72f * s, 0.95f * s), 0, float3(0.13f * q, 0.135f * q, 0.15f * q));
    }
    return world;
}

Mesh trainMesh() {
    Mesh mesh;
    constexpr float3 underframeColor(0.035f, 0.035f, 0.04f);
    // With 7 windows, this puts them from cx - 3.65 to cx + 3.65, about 1.22 apart.
    const float windowSpan = 2 * (4.6f - 0.95f);  // from the first window's centre to the last's
    for (int i = 0; i < 4; ++i) {
        // Car centres at -14.55, -4.85, 4.85 and 14.55; bodies of half length 4.6 leave a gap of
        // 0.5 between cars.
        const float cx = 9.7f * (static_cast<float>(i) - 1.5f);
        mesh.addBox(float3(cx, 0.55f, 0), float3(4.2f, 0.22f, 0.95f), 0, underframeColor,
                    GroveMaterial::wood, 1);
        mesh.addBox(float3(cx, 1.25f, 0), float3(4.6f, 0.55f, 1.15f), 0,
                    float3(0.36f, 0.035f, 0.03f), GroveMaterial::wood, 1);
        mesh.addBox(float3(cx, 2.25f, 0), float3(4.6f, 0.48f, 1.13f), 0,
                    float3(0.55f, 0.48f, 0.36f), GroveMaterial::wood, 1);
        mesh.addBox(float3(cx, 2.86f, 0), float3(4.55f, 0.14f, 1.05f), 0,
                    float3(0.72f, 0.76f, 0.82f), GroveMaterial::stone, 0.9f);
        // 7 windows on each side, just outside the upper body's half depth of 1.13.
        for (int w = 0; w < 7; ++w)
            for (const float z : {-1.135f, 1.135f})
                mesh.addBox(float3(cx - 3.65f + windowSpan * static_cast<float>(w) / 6, 2.16f, z),
                            float3(0.44f, 0.33f, 0.015f), 0, float3(1, 0.7f, 0.34f),
                            GroveMaterial::glow, 1);
        // Four running-gear boxes per car. Each car makes 22 boxes; 88 in all before the ends.
        for (const float o : {-3.2f, -2.2f, 2.2f, 3.2f})
            mesh.addBox(float3(cx + o, 0.3f, 0), float3(0.3f, 0.3f, 0.8f), 0, underframeColor,
                        GroveMaterial::wood, 1);
    }
    for (const float e : {-1.0f, 1.0f}) {
        // 19.15 = 14.55 + 4.6, so the end panels sit on the outer cars' ends; these 6 boxes bring
        // the total to 94.
        const float x = 19.15f * e;
        mesh.addBox(float3(x, 2.25f, 0), float3(0.03f, 0.34f, 0.8f), 0, float3(0.9f, 0.7f, 0.45f),
                    GroveMaterial::glow, 1);
        // Head and marker lamps use colour channels above 1.
        for (const float z : {-0.7f, 0.7f})
            mesh.addBox(float3(x, 1.15f, z), float3(0.05f, 0.14f, 0.14f), 0,
                        float3(1.6f, 1.4f, 1.1f), GroveMaterial::glow, 1);
    }
    return mesh;
}

}  // namespace SnowRailway

}  // namespace quill
