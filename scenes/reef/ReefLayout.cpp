/*
 * Lays out the reef scene from one seed. Terrain::height gives the sand floor, and an internal
 * Builder draws every random choice from a single SeededRandom stream while filling the layout's
 * items, obstacle spheres, kelp and seagrass. The constructor places groups in a fixed order:
 * table rocks and their corals, the anemone, sand corals, hero groups, outer rocks, encrusting
 * pieces, pinnacles, kelp, foreground corals, clams, sea stars and mushrooms, then seagrass. Every
 * step consumes draws from the shared stream, so the same seed gives the same layout, and changing
 * the number or order of draws anywhere shifts everything placed after it.
 */
#include "scenes/reef/ReefLayout.h"

#include <cmath>
#include <optional>
#include <utility>

#include "core/Noise.h"
#include "core/SeededRandom.h"

namespace quill {

float Terrain::height(float x, float z) const {
    // t runs from 0 at z = -16 to 1 at z = -46 and is smoothstepped, so the floor rises by up to
    // 1.4 toward negative z; at z = -31, t is 0.5 and the slope adds 0.7.
    const float t = clamp((z + 16.0f) / -30.0f, 0.0f, 1.0f);
    const float slope = t * t * (3.0f - 2.0f * t);
    const float dx = (x - moundCenter.x) / 11.0f;
    const float dz = (z - moundCenter.y) / 7.0f;
    // A Gaussian mound of height 0.9 around moundCenter, wider in x (11) than in z (7); one width
    // away from the centre along either axis it has fallen to about 0.33.
    const float mound = std::exp(-(dx * dx + dz * dz));
    // Three octaves of noise at a scale of 1/20, weighted by 0.4; the fixed y of 0.3 only picks a
    // slice of the 3D field.
    const float n = Noise::fbm(float3(0.05f * x, 0.3f, 0.05f * z), 3, seed);
    return 1.4f * slope + 0.9f * mound + 0.4f * n;
}

namespace {

// Close to 2π; the upper bound of every random angle, yaw and phase.
constexpr float fullTurn = 6.28f;

struct SizeRange {
    float lower, upper;
};

// Per-kind bounds of the factor kindSize multiplies by a scale. Rock and pinnacle share a range,
// and the value after the switch covers enum values no case names.
SizeRange sizeRange(ReefKind kind) {
    switch (kind) {
        case ReefKind::branching: return {1.0f, 1.6f};
        case ReefKind::boulder: return {0.7f, 1.2f};
        case ReefKind::fingers: return {0.7f, 1.1f};
        case ReefKind::table: return {0.75f, 1.15f};
        case ReefKind::fan: return {1.3f, 2.1f};
        case ReefKind::sponge: return {0.8f, 1.3f};
        case ReefKind::softCoral: return {0.9f, 1.5f};
        case ReefKind::lettuce: return {0.8f, 1.3f};
        case ReefKind::pillar: return {1.0f, 1.7f};
        case ReefKind::whip: return {1.4f, 2.4f};
        case ReefKind::anemone: return {1.0f, 1.5f};
        case ReefKind::clam: return {0.55f, 0.8f};
        case ReefKind::mushroom: return {0.25f, 0.4f};
        case ReefKind::seaStar: return {0.28f, 0.4f};
        case ReefKind::rock:
        case ReefKind::pinnacle: return {1.0f, 1.5f};
    }
    return {1.0f, 1.5f};
}

struct Rock {
    float3 center;
    float size;
};

// The generator: one random stream, the layout being filled and the rocks placed so far.
class Builder {
public:
    // The Builder keeps a reference to the layout, so the layout must outlive it; its stream
    // starts from the layout's full seed.
    Builder(std::uint64_t seed, ReefLayout& layout) : random_(seed), layout_(layout) {}

    float uniform(float a, float b) { return random_.nextFloat(a, b); }
    std::uint64_t next() { return random_.next(); }
    float h(float x, float z) const { return layout_.terrain.height(x, z); }
    const std::vector<Rock>& rocks() const { return rocks_; }
    std::size_t lastRock() const { return rocks_.size() - 1; }

    void addRock(float3 p, float s) {
        rocks_.push_back({p, s});
        // Each rock draws yaw, a palette among 3 and a seed, in that order.
        const float yaw = uniform(0.0f, fullTurn);
        const int palette = static_cast<int>(next() % 3);
        const std::uint64_t seed = next();
        layout_.items.push_back({ReefKind::rock, p, s, yaw, palette, seed});
        layout_.obstacles.emplace_back(p + float3(0.0f, 0.12f * s, 0.0f), 0.92f * s);
    }

    // A point on the top of rock `i`, within `spread` of its radius from the centre.
    float3 pointOnRock(std::size_t i, float spread) {
        const Rock rock = rocks_[i];
        const float s = rock.size;
        const float angle = uniform(0.0f, fullTurn);
        const float u = uniform(0.0f, 1.0f);
        // Taking sqrt(u) spreads points evenly over the disc of radius spread times s instead of
        // bunching them at the centre.
        const float r = s * (spread * std::sqrt(u));
        // The height follows a dome 0.7 s tall over the rock's raised centre, lowered 0.08 to seat
        // the piece; for s = 2 at r = 0 the point sits 0.24 + 1.4 - 0.08 = 1.56 above the centre.
        return {rock.center.x + r * std::cos(angle),
                rock.center.y + 0.12f * s + 0.7f * std::sqrt(max(s * s - r * r, 0.0f)) - 0.08f,
                rock.center.z + r * std::sin(angle)};
    }

    ReefKind randomCoralKind() {
        // Cumulative thresholds give branching 20%, boulder and fingers 11% each, table 7%, fan
        // and sponge 8% each, soft coral 10%, lettuce 7%, pillar 6% and whip the remaining 12%.
        static constexpr std::pair<float, ReefKind> table[] = {
            {0.2f, ReefKind::branching},  {0.31f, ReefKind::boulder}, {0.42f, ReefKind::fingers},
            {0.49f, ReefKind::table},     {0.57f, ReefKind::fan},     {0.65f, ReefKind::sponge},
            {0.75f, ReefKind::softCoral}, {0.82f, ReefKind::lettuce}, {0.88f, ReefKind::pillar},
        };
        const float u = uniform(0.0f, 1.0f);
        for (const auto& [below, kind] : table)
            if (u < below) return kind;
        return ReefKind::whip;
    }

    float kindSize(ReefKind kind, float scale) {
        const SizeRange range = sizeRange(kind);
        return scale * uniform(range.lower, range.upper);
    }

    // Places a piece; without a palette one is drawn first. Adds the obstacle its kind calls for.
    void addItem(ReefKind kind, float3 p, float s, std::optional<int> palette = std::nullopt) {
        // A palette is drawn only when none is given, so passing one changes which draws follow.
        const int chosen =
            palette ? *palette : static_cast<int>(next() % ReefLayout::coralPaletteCount);
        const float yaw = uniform(0.0f, fullTurn);
        const std::uint64_t seed = next();
        layout_.items.push_back({kind, p, s, yaw, chosen, seed});
        // Whips, mushrooms and sea stars get no obstacle; boulders and anemones a low sphere, fans
        // a taller narrower one, every other kind the default.
        switch (kind) {
            case ReefKind::whip:
            case ReefKind::mushroom:
            case ReefKind::seaStar: break;
            case ReefKind::boulder:
            case ReefKind::anemone:
                layout_.obstacles.emplace_back(p + float3(0.0f, 0.2f * s, 0.0f), 0.55f * s);
                break;
            case ReefKind::fan:
                layout_.obstacles.emplace_back(p + float3(0.0f, 0.5f * s, 0.0f), 0.45f * s);
                break;
            default:
                layout_.obstacles.emplace_back(p + float3(0.0f, 0.45f * s, 0.0f), 0.55f * s);
                break;
        }
    }

    // A random coral on rock `rock`: kind, spot on the rock, size and a random palette.
    void addCoralOnRock(std::size_t rock, float spread, float scale) {
        const ReefKind kind = randomCoralKind();
        const float3 p = pointOnRock(rock, spread);
        addItem(kind, p, kindSize(kind, scale));
    }

    // True when (x, z) is closer to some rock than `factor` times that rock's size.
    bool nearRock(float x, float z, float factor) const {
        // Distance is measured in the horizontal plane only, against the rocks placed so far.
        for (const Rock& rock : rocks_)
            if (length(float2(x - rock.center.x, z - rock.center.z)) < factor * rock.size)
                return true;
        return false;
    }

    Strand strand(float x, float z, float sink) {
        Strand s;
        // Only the base is set, sunk `sink` below the floor; callers draw the shape afterwards.
        s.base = {x, h(x, z) - sink, z};
        return s;
    }

private:
    SeededRandom random_;
    ReefLayout& layout_;
    std::vector<Rock> rocks_;
};

struct RockRow {
    float x, z, size;
};

// Draws a strand's height, width, phase and tint in that order.
void drawStrandShape(Builder& b, Strand& s, float minHeight, float maxHeight, float minWidth,
                     float maxWidth) {
    // The draw order is part of the layout: reordering these lines gives every later strand
    // different shapes.
    s.height = b.uniform(minHeight, maxHeight);
    s.width = b.uniform(minWidth, maxWidth);
    s.phase = b.uniform(0.0f, fullTurn);
    s.tint = b.uniform(0.0f, 1.0f);
}

}  // namespace

// The terrain takes the seed's low 32 bits.
ReefLayout::ReefLayout(std::uint64_t seed) : terrain(static_cast<std::uint32_t>(seed)) {
    Builder b(seed, *this);

    // Table rocks, each nudged and resized a little.
    static constexpr RockRow tableRocks[] = {
        {-0.8f, -5.2f, 2.5f}, {2.2f, -6.6f, 2.2f},  {-3.6f, -7.0f, 2.1f},  {4.6f, -4.6f, 1.6f},
        {-5.4f, -4.2f, 1.5f}, {0.6f, -8.8f, 2.3f},  {-1.6f, -2.6f, 1.3f},  {6.6f, -8.2f, 1.9f},
        {-7.2f, -8.0f, 1.9f}, {2.6f, -2.4f, 1.1f},  {-3.0f, -10.4f, 1.8f}, {4.0f, -10.8f, 1.7f},
        {8.4f, -5.6f, 1.3f},  {-8.8f, -5.0f, 1.3f},
    };
    for (const RockRow& row : tableRocks) {
        const float x = row.x + b.uniform(-0.25f, 0.25f);
        const float z = row.z + b.uniform(-0.25f, 0.25f);
        const float s = row.size * b.uniform(0.92f, 1.08f);
        // The centre sits half the rock's size below the floor, so only its top shows.
        b.addRock({x, b.h(x, z) - 0.5f * s, z}, s);
    }

    // Corals on the table rocks.
    const std::size_t tableRockCount = b.rocks().size();
    for (std::size_t i = 0; i < tableRockCount; ++i) {
        // About 2.6 corals per unit of size, rounded to nearest: a rock of size 2.2 gives 5.72 and
        // so 6 corals.
        const long n = std::lround(2.6f * b.rocks()[i].size);
        for (long k = 0; k < n; ++k) b.addCoralOnRock(i, 0.85f, 0.85f);
    }

    // The anemone, on top of the tenth table rock; its fish gather a little above it.
    {
        // Rock 9 is the tenth table rock, near (2.6, -2.4); the small spread keeps the anemone
        // near its top centre. It is pushed straight into items, so it draws only a seed and gets
        // no obstacle.
        const float3 p = b.pointOnRock(9, 0.05f);
        const std::uint64_t pieceSeed = b.next();
        items.push_back({ReefKind::anemone, p, 0.9f, 0.0f, 0, pieceSeed});
        anemoneHome = p + float3(0.0f, 0.6f, 0.0f);
    }

    // Corals on the sand around the reef, clear of the rocks.
    for (int placed = 0; placed < 80;) {
        // Rejected tries still consume draws; the loop ends only once 80 corals are placed.
        const float angle = b.uniform(0.0f, fullTurn);
        // Radius runs from 3.5 to 12.5, the power 1.4 favouring the inner part; x is stretched by
        // 1.25 and z squeezed by 0.7 about z = -5.5, giving an elliptical ring.
        const float radius = 3.5f + 9.0f * std::pow(b.uniform(0.0f, 1.0f), 1.4f);
        const float z = 0.7f * radius * std::sin(angle) - 5.5f;
        if (z >= 1.5f) continue;
        const float x = 1.25f * radius * std::cos(angle);
        // Only table rocks exist yet, so these corals avoid just them, not the hero or outer rocks
        // added later.
        if (b.nearRock(x, z, 0.8f)) continue;
        const ReefKind kind = b.randomCoralKind();
        const float scale = b.uniform(0.45f, 0.85f);
        const float s = b.kindSize(kind, scale);
        b.addItem(kind, {x, b.h(x, z) - 0.05f, z}, s);
        ++placed;
    }

    // First hero group: a rock with a fan, a branching coral and fingers on it, and a whip.
    b.addRock({-8.2f, b.h(-8.2f, 2.0f) - 0.77f, 2.0f}, 1.4f);
    // Fixed palettes mean addItem draws no palette for these pieces.
    b.addItem(ReefKind::fan, b.pointOnRock(b.lastRock(), 0.2f), 2.9f, 2);
    b.addItem(ReefKind::branching, b.pointOnRock(b.lastRock(), 0.7f), 1.5f, 1);
    b.addItem(ReefKind::fingers, b.pointOnRock(b.lastRock(), 0.7f), 1.0f, 6);
    b.addItem(ReefKind::whip, {-6.4f, b.h(-6.4f, 3.0f), 3.0f}, 2.2f, 1);

    // Second hero group: a rock with a table and a sponge on it.
    b.addRock({8.0f, b.h(8.0f, 1.5f) - 0.825f, 1.5f}, 1.5f);
    b.addItem(ReefKind::table, b.pointOnRock(b.lastRock(), 0.3f), 2.2f, 5);
    b.addItem(ReefKind::sponge, b.pointOnRock(b.lastRock(), 0.8f), 1.4f, 3);

    // Two free pieces.
    b.addItem(ReefKind::boulder, {6.4f, b.h(6.4f, 3.2f), 3.2f}, 1.2f, 3);
    b.addItem(ReefKind::branching, {9.8f, b.h(9.8f, -0.5f), -0.5f}, 1.4f, 4);

    // Outer rocks, each with a few full-size corals.
    static constexpr RockRow outerRocks[] = {
        {-13.0f, -9.0f, 2.0f}, {-11.0f, -13.5f, 1.6f}, {13.0f, -10.0f, 2.1f},
        {15.5f, -15.0f, 1.6f}, {-17.0f, -17.0f, 2.3f}, {18.0f, -19.0f, 2.4f},
        {9.5f, -17.5f, 1.7f},  {-6.5f, -15.5f, 1.8f},  {1.5f, -16.5f, 2.0f},
    };
    for (const RockRow& row : outerRocks) {
        b.addRock({row.x, b.h(row.x, row.z) - 0.5f * row.size, row.z}, row.size);
        // Truncated rather than rounded: size 1.6 gives 3.52 and so 3 corals.
        const int n = static_cast<int>(2.2f * row.size);
        for (int k = 0; k < n; ++k) b.addCoralOnRock(b.lastRock(), 0.8f, 1.0f);
    }

    // Small encrusting pieces on every rock; they get no obstacle.
    static constexpr ReefKind encrusting[] = {
        ReefKind::boulder, ReefKind::fingers, ReefKind::branching, ReefKind::softCoral,
        ReefKind::boulder, ReefKind::pillar,  ReefKind::fingers,   ReefKind::lettuce,
    };
    // By now rocks() holds 14 table, 2 hero and 9 outer rocks, so all 25 get encrusting pieces.
    for (std::size_t k = 0; k < b.rocks().size(); ++k) {
        const float s = b.rocks()[k].size;
        // The count grows with the rock's area: size 2 gives 18 pieces.
        const int n = static_cast<int>(4.5f * (s * s));
        for (int e = 0; e < n; ++e) {
            // The low 3 bits pick one of the 8 entries; boulder and fingers appear twice, doubling
            // their odds.
            const ReefKind kind = encrusting[b.next() & 7];
            const float3 p = b.pointOnRock(k, 0.8f);
            const float scale = b.uniform(0.28f, 0.45f);
            const float pieceSize = b.kindSize(kind, scale);
            const float yaw = b.uniform(0.0f, fullTurn);
            const int palette = static_cast<int>(b.next() % coralPaletteCount);
            const std::uint64_t pieceSeed = b.next();
            // Raised 0.06 s above the rock surface point.
            items.push_back(
                {kind, p + float3(0.0f, 0.06f * s, 0.0f), pieceSize, yaw, palette, pieceSeed});
        }
    }

    // Pinnacles far behind the swim box: size is the base radius, yaw the height.
    static constexpr float pinnacles[][4] = {
        {-30.0f, -38.0f, 3.5f, 9.0f}, {-18.0f, -46.0f, 4.0f, 11.0f}, {-4.0f, -52.0f, 3.0f, 7.0f},
        {12.0f, -47.0f, 4.5f, 12.0f}, {27.0f, -40.0f, 3.8f, 9.5f},   {36.0f, -30.0f, 3.0f, 7.0f},
        {-38.0f, -26.0f, 3.2f, 6.5f},
    };
    for (const auto& row : pinnacles) {
        const std::uint64_t pieceSeed = b.next();
        // Sunk 1 below the floor with palette 0; only a seed is drawn.
        items.push_back({ReefKind::pinnacle,
                         {row[0], b.h(row[0], row[1]) - 1.0f, row[1]},
                         row[2],
                         row[3],
                         0,
                         pieceSeed});
    }

    // Kelp forests at the back and sides.
    struct Cluster {
        float2 center, half;
        int count;
    };
    static constexpr Cluster kelpClusters[] = {
        {{-19.0f, -27.0f}, {6.0f, 5.0f}, 13}, {{20.0f, -29.0f}, {6.0f, 5.0f}, 13},
        {{2.0f, -42.0f}, {9.0f, 4.0f}, 10},   {{-29.0f, -13.0f}, {4.0f, 5.0f}, 6},
        {{30.0f, -15.0f}, {4.0f, 5.0f}, 6},
    };
    // 48 strands in all, each uniform over its cluster's rectangle of half extents `half`.
    for (const Cluster& cluster : kelpClusters) {
        for (int k = 0; k < cluster.count; ++k) {
            const float x = cluster.center.x + cluster.half.x * b.uniform(-1.0f, 1.0f);
            const float z = cluster.center.y + cluster.half.y * b.uniform(-1.0f, 1.0f);
            // Kelp roots sink 0.2 into the floor, and heights run from 8 to 13.2.
            Strand s = b.strand(x, z, 0.2f);
            drawStrandShape(b, s, 8.0f, 13.2f, 0.7f, 1.15f);
            kelp.push_back(s);
        }
    }

    // Foreground corals near the camera.
    struct Foreground {
        float x, z;
        ReefKind kind;
        float size;
        int palette;
    };
    static constexpr Foreground foreground[] = {
        {-3.6f, 3.0f, ReefKind::fingers, 0.8f, 3}, {4.4f, 3.2f, ReefKind::branching, 0.9f, 0},
        {-5.6f, 4.6f, ReefKind::boulder, 0.7f, 1}, {-4.8f, 1.6f, ReefKind::branching, 0.8f, 4},
        {5.8f, 4.4f, ReefKind::fingers, 0.7f, 0},  {-1.4f, 1.2f, ReefKind::sponge, 0.6f, 2},
        {2.2f, 0.8f, ReefKind::fingers, 0.6f, 5},
    };
    // Spots, kinds, sizes and palettes are fixed; only yaw and seed are drawn.
    for (const Foreground& row : foreground)
        b.addItem(row.kind, {row.x, b.h(row.x, row.z) - 0.05f, row.z}, row.size, row.palette);

    // Giant clams.
    static constexpr float2 clams[] = {
        {-2.6f, -1.0f}, {3.6f, -1.6f}, {-6.6f, -2.4f}, {1.2f, -12.6f}};
    for (const float2 spot : clams) {
        const float3 p{spot.x, b.h(spot.x, spot.y) - 0.12f, spot.y};
        // Size is drawn directly in the clam range, then palette, yaw and seed; masking 2 bits
        // gives one of 4 palettes.
        const float s = b.uniform(0.55f, 0.8f);
        const int palette = static_cast<int>(b.next() & 3);
        const float yaw = b.uniform(0.0f, fullTurn);
        const std::uint64_t pieceSeed = b.next();
        items.push_back({ReefKind::clam, p, s, yaw, palette, pieceSeed});
        // The same sphere addItem gives its default kinds, added here because clams bypass
        // addItem.
        obstacles.emplace_back(p + float3(0.0f, 0.45f * s, 0.0f), 0.55f * s);
    }

    // Sea stars and mushrooms on the sand, clear of every rock: every third one a sea star.
    for (int placed = 0; placed < 26;) {
        const float x = b.uniform(-11.0f, 11.0f);
        const float z = b.uniform(-14.0f, 4.5f);
        // Every rock is placed by now, and the wider 1.1 factor keeps these clear of all 25.
        if (b.nearRock(x, z, 1.1f)) continue;
        // placed % 3 is 0 at 0, 3, ... 24, giving 9 sea stars and 17 mushrooms.
        const ReefKind kind = placed % 3 == 0 ? ReefKind::seaStar : ReefKind::mushroom;
        const float s = b.kindSize(kind, 1.0f);
        const int palette = static_cast<int>(b.next() & 3);
        // Raised 0.02 above the floor; the explicit palette means addItem draws only yaw and seed.
        b.addItem(kind, {x, b.h(x, z) + 0.02f, z}, s, palette);
        ++placed;
    }

    // Seagrass meadows, in slightly wide patches.
    struct Patch {
        float2 center;
        float radius;
        int count;
    };
    static constexpr Patch patches[] = {
        {{-5.2f, 1.2f}, 2.0f, 230},  {{5.4f, 0.6f}, 2.0f, 230},    {{-0.6f, 0.2f}, 1.3f, 90},
        {{10.5f, -3.0f}, 2.2f, 160}, {{-11.0f, -2.5f}, 2.2f, 160},
    };
    // 870 blades in all; sqrt keeps them even over each disc, and the 1.35 stretch in x makes each
    // patch an ellipse.
    for (const Patch& patch : patches) {
        for (int k = 0; k < patch.count; ++k) {
            const float angle = b.uniform(0.0f, fullTurn);
            const float r = patch.radius * std::sqrt(b.uniform(0.0f, 1.0f));
            const float x = patch.center.x + 1.35f * r * std::cos(angle);
            const float z = patch.center.y + r * std::sin(angle);
            // Seagrass sinks only 0.04 and is far shorter and thinner than kelp.
            Strand s = b.strand(x, z, 0.04f);
            drawStrandShape(b, s, 0.22f, 0.75f, 0.04f, 0.075f);
            seagrass.push_back(s);
        }
    }
}

}  // namespace quill
