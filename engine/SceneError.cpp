/*
 * Builds the five kinds of scene-building error and turns each into user-facing text. The text
 * comes from its subject and, for a compile failure, the compiler's message.
 */
#include "engine/SceneError.h"

namespace quill {

SceneError SceneError::missingShader(std::string sourceName) {
    return {Kind::missingShader, std::move(sourceName)};
}
SceneError SceneError::shaderCompile(std::string libraryKey, std::string compilerMessage) {
    return {Kind::shaderCompile, std::move(libraryKey), std::move(compilerMessage)};
}
SceneError SceneError::pipeline(std::string name) { return {Kind::pipeline, std::move(name)}; }
SceneError SceneError::resource(std::string label) { return {Kind::resource, std::move(label)}; }
SceneError SceneError::unknownScene(std::string className) {
    return {Kind::unknownScene, std::move(className)};
}

std::string SceneError::description() const {
    switch (kind_) {
        // The extension is appended here, so the source name is passed without one: "DeepReef"
        // reads "DeepReef.glsl is missing".
        case Kind::missingShader: return subject_ + ".glsl is missing";
        case Kind::shaderCompile: return subject_ + " didn't compile: " + message_;
        case Kind::pipeline: return "pipeline " + subject_ + " couldn't be made";
        case Kind::resource: return "couldn't make " + subject_;
        case Kind::unknownScene: return "no scene class " + subject_;
    }
    // This is reached only for a value outside the enumerators, and then shows the bare subject.
    return subject_;
}

}  // namespace quill
