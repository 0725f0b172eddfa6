// Full-screen passes shared by every scene: the cross-fade overlay that shows the outgoing scene
// over the incoming one while it fades out.

#if defined(VERTEX_fullscreenVertex)
layout(location = 0) out vec2 uv;

// One triangle that covers the whole target, made from the vertex index alone (no vertex buffer).
// uv runs from the top-left corner of the target.
void fullscreenVertex() {
    vec2 p = vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2);
    uv = vec2(p.x, 1.0 - p.y);
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
#endif

#if defined(FRAGMENT_fadeFragment)
#extension GL_EXT_samplerless_texture_functions : require
layout(location = 0) in vec2 uv;
layout(binding = BIND_FRAGMENT_TEXTURE_0) uniform texture2D captured;        // the outgoing scene
layout(std430, binding = BIND_FRAGMENT_BUFFER_0) readonly buffer Fade { float alpha; };
layout(location = 0) out vec4 color;

// The captured picture, texel for texel, with the fade's alpha (blended over the new scene).
void fadeFragment() {
    ivec2 size = textureSize(captured, 0);
    ivec2 texel = clamp(ivec2(uv * vec2(size)), ivec2(0), size - 1);
    color = vec4(texelFetch(captured, texel, 0).rgb, alpha);
}
#endif
