#pragma once
// The registry of scene classes by their exact class name (SceneInfo::className), and the making
// of a scene from its catalogue entry.
//
// The classes are entered at start-up by the scene registration list (scenes/SceneList.h), e.g.
// SceneClasses::add<DeepReefScene>(sceneClass::deepReef) with the name from core/SceneClassNames.h;
// the engine itself knows no scene class.

#include <functional>
#include <memory>
#include <optional>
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
    // The entry of a class outside the catalogue (a test scene), so that it can be found by id.
    std::optional<SceneInfo> entry = std::nullopt;
};

class SceneClasses {
public:
    // Enters (or replaces) a class under its name. Main thread.
    static void add(SceneClass sceneClass);

    template <class T>
    static void add(std::string name) {
        add(SceneClass{std::move(name), T::sampleCount(), factory<T>(), std::nullopt});
    }
    // A class outside the catalogue, under its entry's class name.
    template <class T>
    static void add(const SceneInfo& entry) {
        add(SceneClass{entry.className, T::sampleCount(), factory<T>(), entry});
    }

    static void remove(std::string_view name);

    // The class under exactly this name, or none.
    static const SceneClass* find(std::string_view name);
    // Whether the name has a class that implements the contract.
    static bool canMake(std::string_view name);

private:
    template <class T>
    static SceneFactory factory() {
        static_assert(std::is_base_of_v<QuillScene, T>, "a scene class implements QuillScene");
        return [](SceneContext& context) -> Expected<std::unique_ptr<QuillScene>, SceneError> {
            auto made = T::make(context);
            if (!made) return Unexpected(made.error());
            return std::unique_ptr<QuillScene>(std::move(*made));
        };
    }
};

// The entry of a scene by id: the catalogue's, else the entry of a registered class outside it.
std::optional<SceneInfo> sceneEntry(std::string_view id);

// A scene made from its entry, with the sample count of its class.
struct MadeScene {
    std::unique_ptr<QuillScene> scene;
    int sampleCount = 4;
};

// Makes the scene of `info.className`: SceneError::unknownScene when there is no such class (or it
// does not implement the contract); the constructor's error passed on unchanged. The scene reads
// `switches` from its context. On success logs "scene <id> ready in <ms> ms", timed on `clock`.
Expected<MadeScene, SceneError> makeScene(const SceneInfo& info, MetalContext& metal,
                                          const MediaClock& clock = systemMediaClock(),
                                          const SceneSwitches& switches = {});

// The development list's entries whose class cannot be made, in list order.
std::vector<SceneInfo> scenesWithoutClass();

}  // namespace quill
