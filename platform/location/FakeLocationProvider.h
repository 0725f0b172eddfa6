#pragma once
// A location provider for tests: requests wait until the test answers them.

#include <optional>

#include "platform/location/LocationProvider.h"

namespace quill::location {

class FakeLocationProvider final : public LocationProvider {
public:
    void request(std::function<void(LocationResult)> done) override {
        ++requests;
        pending_ = std::move(done);
    }
    void cancel() override {
        ++cancels;
        pending_ = nullptr;
    }

    bool pending() const { return static_cast<bool>(pending_); }
    // Answers the running request; false when none runs.
    bool answer(LocationResult result) {
        if (!pending_) return false;
        auto done = std::move(pending_);
        pending_ = nullptr;
        done(std::move(result));
        return true;
    }

    int requests = 0;
    int cancels = 0;

private:
    std::function<void(LocationResult)> pending_;
};

}  // namespace quill::location
