#pragma once
// The class name of each catalogue scene, made from its entry (SceneEntries.def): the class's own
// name, e.g. sceneClass::deepReef is "DeepReefScene". The catalogue entry names its class with it
// and the registration list (scenes/SceneList.cpp) enters the class under it, so that the two
// cannot drift apart.

namespace quill::sceneClass {

#define QUILL_SCENE(name, constant, Class, ...) inline constexpr char constant[] = #Class;
#include "core/SceneNames.def"
#undef QUILL_SCENE

}  // namespace quill::sceneClass
