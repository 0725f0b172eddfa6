#pragma once
// The reference full-screen procedural shader that the GPU benchmarks measure against: the same
// source in every benchmark, so their frame times can be compared in one run.

namespace quill::bench {

inline constexpr const char* referenceShader = R"(
#if defined(VERTEX_screen)
layout(location = 0) out vec2 uv;
void screen() {
    vec2 p = vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2);
    uv = vec2(p.x, 1.0 - p.y);
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
#endif
#if defined(FRAGMENT_plasma)
layout(location = 0) in vec2 uv;
layout(std430, binding = BIND_FRAGMENT_BUFFER_0) readonly buffer Time { vec4 time; };
layout(location = 0) out vec4 color;
float hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
float noise(vec2 p) {
    vec2 i = floor(p), f = fract(p), u = f * f * (3.0 - 2.0 * f);
    return mix(mix(hash(i), hash(i + vec2(1, 0)), u.x), mix(hash(i + vec2(0, 1)), hash(i + vec2(1, 1)), u.x), u.y);
}
void plasma() {
    vec2 p = uv * vec2(16.0, 9.0);
    float v = 0.0, a = 0.5;
    for (int i = 0; i < 5; ++i) { v += a * noise(p + time.x); p *= 2.03; a *= 0.5; }
    color = vec4(v, 0.5 + 0.5 * sin(v * 6.0 + time.x), 1.0 - v, 1.0);
}
#endif
)";

}  // namespace quill::bench
