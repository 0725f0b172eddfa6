#include "scenes/grove/GrovePasses.h"

#include <cmath>

namespace quill::GrovePasses {

namespace {

using Shape = GroveDraw::Shape;

GroveDraw mesh(GrovePipeline pipeline, GroveSource source, std::optional<float4> parameter = std::nullopt) {
    return {pipeline, source, Shape::mesh, 0, 0, 1, parameter};
}

GroveDraw strips(GrovePipeline pipeline, GroveSource source, int vertices, int count, int base = 0,
                 std::optional<float4> parameter = std::nullopt) {
    return {pipeline, source, Shape::strip, vertices, base, count, parameter};
}

}  // namespace

int leafVertices(float variant) { return variant < 0.5f ? 6 : 4; }

float leafFraction(bool mirror, bool lowPower) {
    if (mirror) return lowPower ? 0.25f : 0.36f;
    return lowPower ? 0.7f : 1.0f;
}

float leafScale(bool mirror, bool lowPower) {
    return (mirror ? 0.94f : 1.0f) * std::sqrt(1 / leafFraction(mirror, lowPower));
}

std::vector<GroveDraw> shadowDraws(const GroveDrawInputs& in) {
    std::vector<GroveDraw> draws{mesh(GrovePipeline::shadowSolid, GroveSource::solid)};
    if (in.variant > 1.5f) draws.push_back(mesh(GrovePipeline::shadowSolid, GroveSource::ground));
    if (in.leafCount >= 1)
        draws.push_back(strips(GrovePipeline::shadowLeaf, GroveSource::leaves, leafVertices(in.variant), in.leafCount));
    return draws;
}

std::vector<GroveDraw> worldDraws(const GroveDrawInputs& in, bool mirror, float bearing, float half) {
    const int cardVertices = leafVertices(in.variant);
    std::vector<GroveDraw> draws;
    GroveDraw solid = mesh(GrovePipeline::solid, GroveSource::solid, float4(0));
    solid.depth = GroveDepth::write;
    draws.push_back(solid);
    if (in.hasMover && in.moverOffset) draws.push_back(mesh(GrovePipeline::solid, GroveSource::mover, float4(*in.moverOffset, 1)));

    const float fraction = leafFraction(mirror, in.lowPower);
    std::optional<float4> leafParameter = float4(leafScale(mirror, in.lowPower), 0, 0, 0);
    if (!in.sectors.empty()) {
        const SectorSpan span = GroveWorld::visible(bearing, half);
        for (int s = span.first; s <= span.last && static_cast<std::size_t>(s) < in.sectors.size(); ++s) {
            const LeafRange& range = in.sectors[static_cast<std::size_t>(s)];
            const int n = static_cast<int>(static_cast<float>(range.count()) * fraction);
            if (n < 1) continue;
            // The parameter goes with the first leaf draw; the later ones keep it.
            draws.push_back(strips(GrovePipeline::leaf, GroveSource::leaves, cardVertices, n,
                                   static_cast<int>(range.lower), leafParameter));
            leafParameter.reset();
        }
    }
    draws.push_back(mesh(GrovePipeline::solid, GroveSource::ground, float4(0)));

    if (!mirror) {
        if (in.litterCount >= 1) {
            const int n = in.lowPower ? in.litterCount / 2 : in.litterCount;
            if (n >= 1)
                draws.push_back(strips(GrovePipeline::leaf, GroveSource::litter, cardVertices, n, 0, float4(1, 1, 0, 0)));
        }
        if (in.bladeCount >= 1)
            draws.push_back(strips(GrovePipeline::blade, GroveSource::blades, bladeVertices, in.bladeCount));
    }

    GroveDraw sky{GrovePipeline::sky, GroveSource::none, Shape::triangle, 3};
    sky.depth = GroveDepth::read;
    draws.push_back(sky);
    return draws;
}

std::vector<GroveDraw> mainDraws(const GroveDrawInputs& in, float bearing, float half, bool water, float2 waterSpan) {
    std::vector<GroveDraw> draws = worldDraws(in, false, bearing, half);
    if (water) {
        const float far = waterSpan.x, near = waterSpan.y;
        GroveDraw quad = strips(GrovePipeline::water, GroveSource::none, 4, 1, 0,
                                float4(far, near, std::fmax(-0.6f * far, 34.0f), 0));
        quad.depth = GroveDepth::write;
        draws.push_back(quad);
    }
    if (in.floatCount >= 1)
        draws.push_back(strips(GrovePipeline::leaf, GroveSource::floats, leafVertices(in.variant), in.floatCount, 0,
                               float4(1, 2, 0, 0)));
    const int falling = in.reduceMotion ? in.fallingCount / 3 : (in.lowPower ? in.fallingCount / 2 : in.fallingCount);
    if (falling >= 1) {
        GroveDraw fall = strips(GrovePipeline::fall, GroveSource::none, fallVertices, falling);
        fall.depth = GroveDepth::read;
        draws.push_back(fall);
    }
    return draws;
}

}  // namespace quill::GrovePasses
