#pragma once
// What the Earth-from-orbit scene decides without a GPU: when its two cloud maps are drawn and
// with which seeds, the blend between them, the camera parameters and the sun direction.
//
// Cloud maps: index 0 holds the older map, index 1 the newer. The first tick draws both (seeds 0
// and 1); from then on, every 40 s of scene clock the two swap places and the new map 1 (the old
// map 0's texture) is drawn with the next seed. The shader blends from map 0 to map 1 over the
// 40 s after each renewal. A change of the "clouds" choice redraws both maps at the next tick.
//
// Fragment textures: 1 the day image, 2 the night image, 3 cloud map 0, 4 cloud map 1.
// Parameters: (camera position, cloud blend), (forward, (clock / 3600) mod 1), (right, 1 for
// the "globe" view else 0), (up, 0). Extra data: one vector, (sun direction, 0).

#include <optional>
#include <string_view>
#include <vector>

#include "core/Date.h"
#include "core/Earth.h"
#include "scenes/shader/ShaderSceneRules.h"

namespace quill {

class EarthCloudMaps {
public:
    static constexpr double renewal = 40;

    // One map to draw this tick; `map` indexes the maps after any swap.
    struct Draw {
        int map;
        float seed;
        friend constexpr bool operator==(const Draw&, const Draw&) = default;
    };
    struct Work {
        bool swap = false;  // the maps swapped places before the draws (rebind the textures)
        std::vector<Draw> draws;
        friend bool operator==(const Work&, const Work&) = default;
    };

    // The cloud work of a tick at scene clock `clock` with the "clouds" option `cloudsOption`: none
    // most of the time. When the choice has changed since the maps were drawn (few clouds or not),
    // both maps are drawn again with the seeds they had, so the picture follows at once; the
    // renewal clock and the blend go on as they were.
    Work tick(double clock, std::string_view cloudsOption);

    // 0 right after a renewal, rising to 1 over the 40 s after it.
    float blend(double clock) const;

    // The bytes of a map's pass (fragment bytes 0): (seed x 0.37, few, 0, 0), few being 1 when
    // the "clouds" option is "few" and 0 otherwise.
    static float4 passBytes(float seed, std::string_view cloudsOption);
    static bool fewClouds(std::string_view cloudsOption) { return cloudsOption == "few"; }

    double mapClock() const { return mapClock_; }
    float seed() const { return seed_; }

private:
    double mapClock_ = -1;  // scene clock when the newer map was drawn; negative before the first
    float seed_ = 0;        // seed of the newest map
    bool few_ = false;      // the choice the maps were drawn with
};

class EarthOrbitModel {
public:
    static constexpr ShaderSceneClass sceneClass{"EarthOrbit"};

    EarthCloudMaps clouds;

    // The camera of the view ("view" option, default "orbit") and the cloud blend.
    std::vector<float4> parameters(const ShaderSceneState& state, const ShaderView& view) const;

    // The sun direction for the sky's moment, computed again only when the sky's date changes.
    std::vector<float4> extraData(const ShaderSceneState& state);

private:
    struct SunCache {
        Date date;
        float3 direction;
    };
    std::optional<SunCache> sunCache_;
};

}  // namespace quill
