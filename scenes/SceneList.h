#pragma once
// The list of every scene class the program can make: the class of each catalogue entry, entered
// from the entry itself (core/SceneEntries.def), and the test scenes outside the catalogue.
// The program, the render command, the benchmarks and the tests call registerSceneClasses()
// before they make scenes, and before anything closes the class registry (SceneClasses.h).

namespace quill {

// Enters every scene class in the class registry (SceneClasses) under its class name, at the
// first call; later calls do nothing.
void registerSceneClasses();

}  // namespace quill
