#pragma once
// The developer switches that scenes read, read once at launch by the program's entry points and
// handed to every scene through its context. Scenes never read the user defaults themselves.

#include <cstdint>

namespace quill {

struct SceneSwitches {
    // "featureMask": bits that turn parts of the reef's look off (4: no depth of field; the
    // shaders read the others).
    int featureMask = 0;

    // The switches as a store of user defaults gives them (launch arguments over stored values).
    template <class Defaults>
    static SceneSwitches from(const Defaults& defaults) {
        return SceneSwitches{static_cast<int>(defaults.integer("featureMask"))};
    }

    friend bool operator==(const SceneSwitches&, const SceneSwitches&) = default;
};

}  // namespace quill
