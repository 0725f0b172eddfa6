#pragma once
// Everything that can fail while a scene is built, with the text the user is shown.

#include <string>

namespace quill {

class SceneError {
public:
    enum class Kind { missingShader, shaderCompile, pipeline, resource, unknownScene };

    static SceneError missingShader(std::string sourceName);
    static SceneError shaderCompile(std::string libraryKey, std::string compilerMessage);
    static SceneError pipeline(std::string name);
    static SceneError resource(std::string label);
    static SceneError unknownScene(std::string className);

    Kind kind() const { return kind_; }
    // The source name, library key, pipeline name, label or class name the error carries.
    const std::string& subject() const { return subject_; }
    // The compiler's message (shaderCompile only; empty otherwise).
    const std::string& compilerMessage() const { return message_; }
    // The user-facing text, e.g. "DeepReef.glsl is missing".
    std::string description() const;

    bool operator==(const SceneError&) const = default;

private:
    SceneError(Kind kind, std::string subject, std::string message = {})
        : kind_(kind), subject_(std::move(subject)), message_(std::move(message)) {}

    Kind kind_;
    std::string subject_;
    std::string message_;
};

}  // namespace quill
