/*
 * Turns layout data into the shader records declared beside it. Each strand list becomes one
 * instance per strand, packed into two four-float lanes. The species looks live in one fixed table
 * built on first use. That table is the only state kept between calls, and its order must match
 * the reef's species order, with each entry's shape.w holding its own index.
 */
#include "scenes/reef/ReefRecords.h"

namespace quill {

// Makes one record per strand, in the strands' order, so instance i of the draw is strand i. The
// `kind` argument fills params.w of every record and is meant to be kelpKind or seagrassKind. An
// empty list gives an empty vector.
std::vector<StrandInstanceGPU> StrandInstanceGPU::instances(const std::vector<Strand>& strands,
                                                            float kind) {
    std::vector<StrandInstanceGPU> records;
    records.reserve(strands.size());
    for (const Strand& s : strands)
        records.push_back({float4(s.base, s.height), float4(s.width, s.phase, s.tint, kind)});
    return records;
}

const std::array<SpeciesLookGPU, 12>& SpeciesLookGPU::table() {
    // shape, colorA, colorB, colorC, fins, form
    static const std::array<SpeciesLookGPU, 12> looks = {{
        // Silverside
        {{0.0f, 0.1f, 0.065f, 0.0f},
         {0.02f, 0.05f, 0.09f, 1.1f},
         {0.5f, 0.56f, 0.6f, 1.2f},
         {0.45f, 0.62f, 0.72f, 0.45f},
         {0.9f, 0.36f, 0.5f, 0.7f},
         {0.6f, 0.2f, 0.32f, 0.0f}},
        // Anthias
        {{0.1f, 0.14f, 0.075f, 1.0f},
         {0.95f, 0.3f, 0.22f, 0.4f},
         {1.0f, 0.62f, 0.45f, 1.5f},
         {0.75f, 0.12f, 0.45f, 0.75f},
         {0.75f, 0.25f, 0.76f, 0.8f},
         {0.8f, 0.18f, 0.38f, 0.0f}},
        // Yellow tang
        {{0.85f, 0.3f, 0.06f, 2.0f},
         {0.98f, 0.72f, 0.02f, 0.35f},
         {0.92f, 0.66f, 0.05f, 0.15f},
         {0.9f, 0.9f, 0.85f, 0.9f},
         {0.5f, 0.16f, 0.8f, 0.7f},
         {0.5f, 0.14f, 0.55f, 0.0f}},
        // Blue tang
        {{0.55f, 0.27f, 0.07f, 3.0f},
         {0.02f, 0.12f, 0.65f, 0.5f},
         {0.005f, 0.005f, 0.02f, 0.25f},
         {1.0f, 0.75f, 0.03f, 0.9f},
         {0.4f, 0.18f, 0.8f, 0.75f},
         {0.4f, 0.14f, 0.5f, 0.0f}},
        // Clownfish
        {{0.2f, 0.17f, 0.09f, 4.0f},
         {1.0f, 0.3f, 0.01f, 0.45f},
         {0.92f, 0.92f, 0.9f, -0.4f},
         {0.01f, 0.01f, 0.01f, 0.92f},
         {0.6f, 0.2f, 0.72f, 0.95f},
         {0.6f, 0.18f, 0.38f, 0.0f}},
        // Butterflyfish
        {{0.9f, 0.33f, 0.06f, 5.0f},
         {0.85f, 0.82f, 0.7f, 0.4f},
         {0.98f, 0.75f, 0.05f, -0.2f},
         {0.02f, 0.02f, 0.02f, 0.9f},
         {0.42f, 0.14f, 0.72f, 0.7f},
         {0.42f, 0.12f, 0.45f, 0.0f}},
        // Parrotfish
        {{0.15f, 0.21f, 0.11f, 6.0f},
         {0.04f, 0.5f, 0.4f, 0.6f},
         {0.95f, 0.36f, 0.48f, 0.7f},
         {0.1f, 0.3f, 0.85f, 0.85f},
         {0.35f, 0.2f, 0.76f, 0.85f},
         {0.4f, 0.15f, 0.38f, 0.0f}},
        // Angelfish
        {{0.92f, 0.3f, 0.06f, 7.0f},
         {0.98f, 0.52f, 0.04f, 0.45f},
         {0.05f, 0.1f, 0.45f, -0.3f},
         {0.92f, 0.94f, 1.0f, 0.92f},
         {0.55f, 0.12f, 0.74f, 0.7f},
         {0.55f, 0.1f, 0.5f, 0.0f}},
        // Bannerfish
        {{0.9f, 0.31f, 0.06f, 8.0f},
         {0.88f, 0.88f, 0.84f, 0.4f},
         {0.01f, 0.01f, 0.012f, 0.05f},
         {0.98f, 0.8f, 0.06f, 0.9f},
         {0.5f, 0.3f, 0.74f, 0.7f},
         {0.5f, 0.15f, 0.48f, 2.2f}},
        // Grouper
        {{0.08f, 0.18f, 0.11f, 9.0f},
         {0.42f, 0.07f, 0.04f, 0.3f},
         {0.25f, 0.55f, 0.95f, -0.45f},
         {0.2f, 0.04f, 0.03f, 0.95f},
         {0.38f, 0.22f, 0.76f, 1.0f},
         {0.42f, 0.14f, 0.34f, 0.0f}},
        // Damselfish
        {{0.3f, 0.2f, 0.08f, 10.0f},
         {0.03f, 0.22f, 0.9f, 0.7f},
         {1.0f, 0.78f, 0.05f, 0.9f},
         {0.6f, 0.85f, 1.0f, 0.8f},
         {0.6f, 0.2f, 0.72f, 0.8f},
         {0.6f, 0.15f, 0.38f, 0.0f}},
        // Wrasse
        {{0.0f, 0.13f, 0.08f, 11.0f},
         {0.1f, 0.55f, 0.22f, 0.55f},
         {0.85f, 0.15f, 0.55f, -0.1f},
         {0.15f, 0.4f, 0.95f, 0.85f},
         {0.32f, 0.16f, 0.76f, 0.75f},
         {0.32f, 0.12f, 0.42f, 0.0f}},
    }};
    // Callers index this by species; 0 to 11 are the only valid indices.
    return looks;
}

}  // namespace quill
