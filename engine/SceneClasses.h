#pragma once
// The registry of scene classes by their exact class name (SceneInfo::className), and the making
// of a scene from its catalogue entry.
//
// Scene modules enter their classes at start-up, e.g. SceneClasses::add<DeepReefScene>("DeepReefScene").

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/Expected.h"
#include "core/SceneInfo.h"
#include "engine/MetalContext.h"
#include "engine/QuillScene.h"
#include "engine/SceneContext.h"
#include "engine/SceneError.h"
#include "platform/display/MediaClock.h"

namespace quill {

using SceneFactory = std::function<Expected<std::unique_ptr<QuillScene>, SceneError>(SceneContext&)>;

struct SceneClass {
    std::string name;
    int sampleCount = 4;
    // Empty for a name that is known but whose class does not implement the scene contract.
    SceneFactory make;
};

class SceneClasses {
public:
    // Enters (or replaces) a class under its name. Main thread.
    static void add(SceneClass sceneClass);

    template <class T>
    static void add(std::string name) {
        static_assert(std::is_base_of_v<QuillScene, T>, "a scene class implements QuillScene");
        add(SceneClass{std::move(name), T::sampleCount(),
                       [](SceneContext& context) -> Expected<std::unique_ptr<QuillScene>, SceneError> {
                           auto made = T::make(context);
                           if (!made) return Unexpected(made.error());
                           return std::unique_ptr<QuillScene>(std::move(*made));
                       }});
    }

    static void remove(std::string_view name);

    // The class under exactly this name, or none.
    static const SceneClass* find(std::string_view name);
    // Whether the name has a class that implements the contract.
    static bool canMake(std::string_view name);
};

// A scene made from its entry, with the sample count of its class.
struct MadeScene {
    std::unique_ptr<QuillScene> scene;
    int sampleCount = 4;
};

// Makes the scene of `info.className`: SceneError::unknownScene when there is no such class (or it
// does not implement the contract); the constructor's error passed on unchanged. On success logs
// "scene <id> ready in <ms> ms", timed on `clock`.
Expected<MadeScene, SceneError> makeScene(const SceneInfo& info, MetalContext& metal,
                                          const MediaClock& clock = systemMediaClock());

// The development list's entries whose class cannot be made, in list order.
std::vector<SceneInfo> scenesWithoutClass();

}  // namespace quill
