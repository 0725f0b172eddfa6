#pragma once
// The registry of scene classes by their exact class name (SceneInfo::className), and the making
// of a scene from its catalogue entry.
//
// The classes are entered at start-up by the scene registration list (scenes/SceneList.h), e.g.
// SceneClasses::add<DeepReefScene>(sceneClass::deepReef) with the name from core/SceneClassNames.h;
// the engine itself knows no scene class.
//
// Scenes are made on the scene host's loading thread and the thumbnail store's render thread,
// which read the registry without a lock. That is safe because the registry is closed first: each
// such thread holds a SceneClasses::ReadingThread, whose making closes the registry, and from then
// on it is only read. Adding or removing a class once it is closed is a programming error that
// aborts the program with a message.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/Expected.h"
#include "core/SceneInfo.h"
#include "engine/MetalContext.h"
#include "engine/QuillScene.h"
#include "engine/SceneContext.h"
#include "engine/SceneError.h"
#include "platform/display/MediaClock.h"

namespace quill {

using SceneFactory =
    std::function<Expected<std::unique_ptr<QuillScene>, SceneError>(SceneContext&)>;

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
    // Enters (or replaces) a class under its name. Main thread, while the registry is open.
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

    // Main thread, while the registry is open.
    static void remove(std::string_view name);

    // Closes the registry for good: from now on it is only read, from any thread.
    static void close();
    static bool closed();

    // Held by a thread that makes scenes for as long as it runs (moved into the thread's function):
    // making one closes the registry, before the thread starts.
    class ReadingThread {
    public:
        ReadingThread();
        ReadingThread(ReadingThread&& other) noexcept : live_(std::exchange(other.live_, false)) {}
        ReadingThread& operator=(ReadingThread&&) = delete;
        ~ReadingThread();

    private:
        bool live_ = true;
    };

    // Tests only: the registry open again for this object's life, so that a test can enter or
    // remove its own classes between the scene loads of other tests; closed again after if it was
    // closed. Aborts when a thread that reads the registry is still running.
    class ReopenedForTest {
    public:
        ReopenedForTest();
        ~ReopenedForTest();
        ReopenedForTest(const ReopenedForTest&) = delete;
        ReopenedForTest& operator=(const ReopenedForTest&) = delete;

    private:
        bool wasClosed_;
    };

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
