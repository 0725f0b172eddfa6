#pragma once
// The list of every scene class the program can make: the one place a new scene class is entered.
// The program, the render command, the benchmarks and the tests call registerSceneClasses() once
// before they make scenes.

namespace quill {

// Enters every scene class in the class registry (SceneClasses) under its class name.
void registerSceneClasses();

}  // namespace quill
