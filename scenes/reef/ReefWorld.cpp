/*
 * ReefWorld runs a fixed-step loop for the fish. The constructor warms the fish up; advance and
 * skip step them and refresh the interpolated instances. previous_ holds the fish from before the
 * last step, and updateInstances blends from it to the current fish.
 */
#include "scenes/reef/ReefWorld.h"

#include <cmath>
#include <ctime>
#include <utility>

namespace quill {

namespace {

constexpr float twoPi = 6.2831855f;  // 2 pi rounded to float

}  // namespace

ReefWorld::ReefWorld(ReefLayout layout)
    : layout_(std::move(layout)),
      fish_(layout_, std::nullopt, 11),
      look_(DayCycle::look(Date::now(), TimeZone::current(), latitude)) {
    for (const FishSpecies& s : fish_.species()) {
        lengths_.push_back(s.length);
        maxSpeeds_.push_back(s.maxSpeed);
    }
    // The warm-up takes 45 steps (4.5 s) before the clock is set to 40; previous_ is still empty,
    // so the instances use the current fish.
    for (int k = 0; k < 45; ++k) fish_.step(static_cast<float>(fixedStep));
    clock_ = 40;
    updateInstances(1.0f);
}

void ReefWorld::refreshLook(Date date) {
    // The 20-second window applies in either direction of the date.
    if (lookDate_ && std::abs(date.timeIntervalSince(*lookDate_)) < 20.0) return;
    lookDate_ = date;
    look_ = DayCycle::look(date, TimeZone::current(), latitude);
}

void ReefWorld::stepFish() {
    previous_ = fish_.fish();
    fish_.step(static_cast<float>(fixedStep));
}

double ReefWorld::advance(double dt) {
    // The negated test also rejects NaN.
    if (!(dt > 0.0)) return 0.0;
    const std::clock_t began = std::clock();
    dt = std::fmin(dt, fixedStep);
    clock_ += dt;
    accumulator_ += dt;
    for (int steps = 0; steps < 2 && accumulator_ >= fixedStep; ++steps) {
        stepFish();
        accumulator_ -= fixedStep;
    }
    // The cap keeps alpha at 1 or below even when two steps were not enough to drain the
    // accumulator.
    accumulator_ = std::fmin(accumulator_, fixedStep);
    updateInstances(static_cast<float>(accumulator_) / static_cast<float>(fixedStep));
    return static_cast<double>(std::clock() - began) / CLOCKS_PER_SEC;
}

void ReefWorld::skip(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0.0) return;
    // Only whole steps count: 0.35 s makes 3 steps, and the accumulator is left as it was.
    const double steps = std::trunc(seconds * 10.0);
    for (double k = 0; k < steps; ++k) {
        stepFish();
        clock_ += fixedStep;
    }
    updateInstances(1.0f);
}

void ReefWorld::updateInstances(float alpha) {
    const std::vector<Fish>& current = fish_.fish();
    // When the counts differ (no step yet, or the population changed), both ends are the current
    // fish, so nothing is interpolated.
    const std::vector<Fish>& before = previous_.size() == current.size() ? previous_ : current;
    if (fishGPU_.size() != current.size()) fishGPU_.assign(current.size(), FishInstanceGPU{});
    for (std::size_t i = 0; i < current.size(); ++i) {
        const Fish& b = before[i];
        const Fish& c = current[i];
        const auto species = static_cast<std::size_t>(c.species);
        const float3 position = b.position + alpha * (c.position - b.position);
        const float3 velocity = b.velocity + alpha * (c.velocity - b.velocity);
        const float speed = length(velocity);
        const float3 heading = speed > 1e-4f ? velocity / speed : float3(0.0f, 0.0f, 1.0f);
        // The tail only beats forward: a phase that wrapped past 2 pi still moves on.
        float turn = c.tailPhase - b.tailPhase;
        // For example, a phase going from 6.2 to 0.1 turns by about 0.18, not by -6.1.
        if (turn < 0.0f) turn += twoPi;
        const float tailPhase = b.tailPhase + alpha * turn;
        fishGPU_[i] = {float4(position, c.size * lengths_[species]), float4(heading, tailPhase),
                       float4(static_cast<float>(c.species), c.seed,
                              min(speed / maxSpeeds_[species], 1.0f), 0.0f)};
    }
}

}  // namespace quill
