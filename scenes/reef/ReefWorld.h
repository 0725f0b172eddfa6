#pragma once
// ReefWorld: everything the reef renderer animates, without the GPU. It owns the layout, the
// camera drift, the fish and the water look; steps the fish at a fixed 0.1 s from a time
// accumulator; refreshes the look from the sky's date; and turns the fish into instance records
// interpolated between the last two steps, so that motion stays smooth at any frame rate.

#include <optional>
#include <vector>

#include "core/Camera.h"
#include "core/Date.h"
#include "scenes/reef/DayCycle.h"
#include "scenes/reef/FishWorld.h"
#include "scenes/reef/ReefLayout.h"
#include "scenes/reef/ReefRecords.h"

namespace quill {

class ReefWorld {
public:
    // Seconds of one fish step.
    static constexpr double fixedStep = 0.1;
    // The reef's latitude for its day cycle, whatever the user's place.
    static constexpr float latitude = DayCycle::defaultLatitude;

    // Spawns the fish (seed 11), gives them a short warm-up and fills the instances.
    explicit ReefWorld(ReefLayout layout);

    ReefWorld(const ReefWorld&) = delete;
    ReefWorld& operator=(const ReefWorld&) = delete;

    // Recomputes the water look for `date` in the machine's time zone, unless the look was made
    // less than 20 seconds from it.
    void refreshLook(Date date);

    // The per-frame update: at most 0.1 s of a frame counts, at most two fish steps run, and the
    // instances are interpolated by what is left over. A dt that is not positive does nothing.
    // Returns the processor seconds it took.
    double advance(double dt);

    // Jumps ahead in whole 0.1 s steps (for still pictures). A span that is negative or not
    // finite does nothing.
    void skip(double seconds);

    // Rebuilds the fish instances, `alpha` of the way from the fish before the last step to now.
    void updateInstances(float alpha);

    const ReefLayout& layout() const { return layout_; }
    const CameraDrift& drift() const { return drift_; }
    FishWorld& fish() { return fish_; }
    const FishWorld& fish() const { return fish_; }
    double clock() const { return clock_; }
    const WaterLook& look() const { return look_; }
    std::optional<Date> lookDate() const { return lookDate_; }
    const std::vector<FishInstanceGPU>& fishGPU() const { return fishGPU_; }
    double accumulator() const { return accumulator_; }
    const std::vector<Fish>& previous() const { return previous_; }
    // Per species: body length and top speed.
    const std::vector<float>& lengths() const { return lengths_; }
    const std::vector<float>& maxSpeeds() const { return maxSpeeds_; }

private:
    void stepFish();

    ReefLayout layout_;
    CameraDrift drift_;
    FishWorld fish_;
    double clock_ = 0;
    WaterLook look_;
    std::optional<Date> lookDate_;
    std::vector<FishInstanceGPU> fishGPU_;
    double accumulator_ = 0;
    std::vector<Fish> previous_;
    std::vector<float> lengths_;
    std::vector<float> maxSpeeds_;
};

}  // namespace quill
