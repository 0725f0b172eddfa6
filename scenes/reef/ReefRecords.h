#pragma once
// The records the reef shaders read: one per fish, one per kelp strand or seagrass blade, and
// the twelve species looks. Every field is a four-float vector; the shaders read these exact
// sizes and offsets.

#include <array>
#include <cstddef>
#include <vector>

#include "core/Math.h"
#include "scenes/reef/ReefLayout.h"

namespace quill {

// One fish, in fish order.
struct FishInstanceGPU {
    float4 posLength;  // xyz position, w drawn length in metres (size times species length)
    float4 dirPhase;   // xyz unit heading, w tail phase in radians
    float4 info;  // x species index, y the fish's seed, z speed over top speed (at most 1), w 0

    friend bool operator==(const FishInstanceGPU&, const FishInstanceGPU&) = default;
};

// One kelp strand or seagrass blade, in layout order.
struct StrandInstanceGPU {
    float4 base;    // xyz root point, w height
    float4 params;  // x width, y sway phase, z tint, w kind (0 kelp, 1 seagrass)

    static constexpr float kelpKind = 0.0f;
    static constexpr float seagrassKind = 1.0f;

    // The records of a list of strands of one kind.
    static std::vector<StrandInstanceGPU> instances(const std::vector<Strand>& strands, float kind);

    friend bool operator==(const StrandInstanceGPU&, const StrandInstanceGPU&) = default;
};

// How a species is drawn: shape.w is the species index, the xyz of the three colours are the
// linear RGB colours of its pattern; the other lanes are parameters of the fish shaders.
struct SpeciesLookGPU {
    float4 shape;
    float4 colorA;
    float4 colorB;
    float4 colorC;
    float4 fins;
    float4 form;

    // The twelve looks, indexed by species in the reef's species order.
    static const std::array<SpeciesLookGPU, 12>& table();

    friend bool operator==(const SpeciesLookGPU&, const SpeciesLookGPU&) = default;
};

static_assert(sizeof(FishInstanceGPU) == 48 && alignof(FishInstanceGPU) == 16);
static_assert(offsetof(FishInstanceGPU, posLength) == 0);
static_assert(offsetof(FishInstanceGPU, dirPhase) == 16);
static_assert(offsetof(FishInstanceGPU, info) == 32);

static_assert(sizeof(StrandInstanceGPU) == 32 && alignof(StrandInstanceGPU) == 16);
static_assert(offsetof(StrandInstanceGPU, base) == 0);
static_assert(offsetof(StrandInstanceGPU, params) == 16);

static_assert(sizeof(SpeciesLookGPU) == 96 && alignof(SpeciesLookGPU) == 16);
static_assert(offsetof(SpeciesLookGPU, shape) == 0);
static_assert(offsetof(SpeciesLookGPU, colorA) == 16);
static_assert(offsetof(SpeciesLookGPU, colorB) == 32);
static_assert(offsetof(SpeciesLookGPU, colorC) == 48);
static_assert(offsetof(SpeciesLookGPU, fins) == 64);
static_assert(offsetof(SpeciesLookGPU, form) == 80);

}  // namespace quill
