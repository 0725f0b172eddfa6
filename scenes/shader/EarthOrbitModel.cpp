/*
 * Holds the cloud-map schedule and the camera and sun data for Earth from Orbit. tick keeps the
 * clock of the last renewal, the newest seed and the last clouds choice, and from them decides
 * swaps and redraws. blend reads the same renewal clock. parameters builds the camera vectors, and
 * extraData caches the sun direction for each sky date.
 */
#include "scenes/shader/EarthOrbitModel.h"

#include <cmath>

namespace quill {

EarthCloudMaps::Work EarthCloudMaps::tick(double clock, std::string_view cloudsOption) {
    Work work;
    const bool few = fewClouds(cloudsOption);
    // A negative map clock means there has been no tick yet: map 0 gets seed 0 and map 1 gets seed
    // 1.
    if (mapClock_ < 0) {
        work.draws.push_back({0, seed_});
        seed_ += 1;
        work.draws.push_back({1, seed_});
        mapClock_ = clock;
    } else {
        // With maps drawn at 10, a tick at 50 renews. The seed rises from 1 to 2, map 1 is drawn
        // with 2, and the swapped map 0 still has seed 1, which is seed_ - 1.
        const bool renew = clock - mapClock_ >= renewal;
        if (renew) {
            mapClock_ = clock;
            work.swap = true;
            seed_ += 1;
        }
        if (few != few_) work.draws.push_back({0, seed_ - 1});
        if (renew || few != few_) work.draws.push_back({1, seed_});
    }
    few_ = few;
    return work;
}

float EarthCloudMaps::blend(double clock) const {
    return static_cast<float>(clamp((clock - mapClock_) / renewal, 0.0, 1.0));
}

float4 EarthCloudMaps::passBytes(float seed, std::string_view cloudsOption) {
    return {seed * 0.37f, fewClouds(cloudsOption) ? 1.0f : 0.0f, 0, 0};
}

std::vector<float4> EarthOrbitModel::parameters(const ShaderSceneState& state,
                                                const ShaderView& view) const {
    const std::string choice = state.option("view", "orbit");
    const EarthCamera camera =
        EarthCamera::pose(choice, state.clock, view.displayIndex, state.sky.latitude,
                          state.sky.longitude, view.parallax);
    // This is the fraction of the current hour of scene clock, from 0 to 1.
    const double hours = state.clock / 3600.0;
    const auto vectors =
        camera.vectors(clouds.blend(state.clock), static_cast<float>(hours - std::floor(hours)),
                       choice == "globe" ? 1.0f : 0.0f, 0.0f);
    return {vectors.begin(), vectors.end()};
}

std::vector<float4> EarthOrbitModel::extraData(const ShaderSceneState& state) {
    if (!sunCache_ || sunCache_->date != state.sky.date)
        sunCache_ = SunCache{state.sky.date, EarthSun::direction(state.sky.date)};
    return {float4(sunCache_->direction, 0)};
}

}  // namespace quill
