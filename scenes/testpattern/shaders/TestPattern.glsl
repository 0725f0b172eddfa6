// The engine's test pattern: flat or gradient panels at a depth, and the composite of a view's
// backdrop picture. Every pixel is shaded once, at its centre, so that one and four samples give
// the same picture.
#extension GL_EXT_samplerless_texture_functions : require

#if defined(STAGE_VERTEX) || defined(STAGE_FRAGMENT)
// rect: clip-space x0, y0, x1, y1; params: depth, gradient (1) or flat (0), target width, height.
struct Panel { vec4 rect; vec4 color; vec4 params; };
#endif

#if defined(VERTEX_testPatternVertex)
layout(std430, binding = BIND_VERTEX_BUFFER_0) readonly buffer Panels { Panel panel; };
void testPatternVertex() {
    vec2 corner = vec2(gl_VertexIndex & 1, (gl_VertexIndex >> 1) & 1);
    vec2 p = mix(panel.rect.xy, panel.rect.zw, corner);
    gl_Position = vec4(p, panel.params.x, 1.0);
}
#endif

#if defined(FRAGMENT_testPatternFragment)
layout(std430, binding = BIND_FRAGMENT_BUFFER_0) readonly buffer Panels { Panel panel; };
layout(location = 0) out vec4 color;
void testPatternFragment() {
    vec3 c = panel.color.rgb;
    if (panel.params.y > 0.5) {
        vec2 uv = gl_FragCoord.xy / panel.params.zw;
        c *= vec3(uv.x, uv.y, 1.0);
    }
    color = vec4(c, 1.0);
}
#endif

#if defined(FRAGMENT_testPatternBackdropFragment)
layout(binding = BIND_FRAGMENT_TEXTURE_0) uniform texture2D backdrop;
layout(location = 0) out vec4 color;
void testPatternBackdropFragment() {
    color = vec4(texelFetch(backdrop, ivec2(gl_FragCoord.xy), 0).rgb, 1.0);
}
#endif
