// The catalogue entries (SceneEntries.def): their texts, options and measured costs, each entry
// made once and shared.

#include "core/SceneClassNames.h"
#include "core/SceneInfo.h"

namespace quill {

namespace {
using Choice = SceneOption::Choice;
constexpr auto noHelp = std::nullopt;
const std::string liveWeatherHelp =
    "Live weather is from MET Norway for the place in Settings \u203a Weather. With no place, or "
    "offline, the sky stays fair.";
}  // namespace

#define QUILL_SCENE(name, constant, Class, title, summary, ...)                            \
    const SceneInfo& SceneInfo::name() {                                                   \
        static const SceneInfo info(SceneID::name(), title, summary, sceneClass::constant, \
                                    __VA_ARGS__);                                          \
        return info;                                                                       \
    }
#include "core/SceneEntries.def"
#undef QUILL_SCENE

}  // namespace quill
