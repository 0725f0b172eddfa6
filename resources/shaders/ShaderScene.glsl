// What every full-screen shader scene shares: the pass's uniform record, its per-pass data, the
// layer textures, the fixed samplers and the one full-screen triangle. Joined after Common.
//
// Bindings of every pass (main and layer):
//   fragment buffer 1   ShaderSceneUniforms (192 bytes; also bound at vertex buffer 1)
//   fragment buffer 2   the scene's extra data, 1 to 256 vectors
//   fragment texture 0  main pass: the view's layer, when the scene has one
//   fragment texture 1… the scene's own textures, declared by the scene's source
//   fragment texture 8  layer pass: the previous layer (pass kind 2)
//   fragment sampler 0  linear, clamp to edge; 1 linear, repeat; 2 nearest, clamp to edge;
//                       3 linear between mip levels too, repeat (images and volumes with mipmaps)
//
// `time.x` is the scene clock modulo 3600 s: every animation period must divide an hour, or the
// picture jumps once an hour. `time.z` (modulo a day) is for slower motion.

struct ShaderSceneUniforms {
    vec4 viewSize;            // width, height in pixels, 1 / width, 1 / height
    vec4 time;                // clock mod 3600, dt, clock mod 86400, display index
    vec4 light;               // hour, daylight 0...1, sun elevation (degrees), moon illumination
    vec4 sunDirection;        // xyz toward the sun (y up, the picture looks toward -z), moon phase
    vec4 moonDirection;       // xyz toward the moon, pass kind (0 main, 1 layer, 2 layer with previous)
    vec4 parallaxAndPointer;  // parallax xy, pointer xy (-1...1, y up; 9 when there is none)
    vec4 dayAndPlace;         // day of year, year fraction, latitude, longitude
    vec4 weatherValues;       // cloud cover, precipitation, fog, wind speed (m/s)
    vec4 sceneParameters[4];  // the scene's own values
};

#if defined(VERTEX_shaderSceneVertex)
layout(location = 0) out vec2 uv;

// One triangle over the whole target from the vertex index alone: it reads no buffer, so a pass
// may draw it with nothing bound. uv runs from the top-left corner of the target.
void shaderSceneVertex() {
    vec2 p = vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2);
    uv = vec2(p.x, 1.0 - p.y);
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
#endif

#if defined(STAGE_FRAGMENT)
#extension GL_EXT_samplerless_texture_functions : require

layout(std430, binding = BIND_FRAGMENT_BUFFER_1) readonly buffer ShaderSceneBlock { ShaderSceneUniforms u; };
layout(std430, binding = BIND_FRAGMENT_BUFFER_2) readonly buffer ShaderSceneExtra { vec4 extraData[]; };
layout(binding = BIND_FRAGMENT_TEXTURE_0) uniform texture2D sceneLayer;
layout(binding = BIND_FRAGMENT_TEXTURE_8) uniform texture2D previousLayer;
layout(binding = BIND_FRAGMENT_SAMPLER_0) uniform sampler linearClamp;
layout(binding = BIND_FRAGMENT_SAMPLER_1) uniform sampler linearRepeat;
layout(binding = BIND_FRAGMENT_SAMPLER_2) uniform sampler nearestClamp;
layout(binding = BIND_FRAGMENT_SAMPLER_3) uniform sampler mipmappedRepeat;

#define SCENE_TIME (u.time.x)
#define SCENE_DAYLIGHT (u.light.y)
#define PASS_KIND (u.moonDirection.w)

// The pixel's position with y up, centred, in units of the target's height (x spans the aspect).
vec2 sceneCoord(vec2 uv) {
    vec2 p = vec2(uv.x, 1.0 - uv.y) * 2.0 - 1.0;
    return vec2(p.x * u.viewSize.x * u.viewSize.w, p.y);
}

// The pixel in the target, for dithering.
vec2 scenePixel(vec2 uv) { return floor(uv * u.viewSize.xy); }

// Whether the pointer lies inside the view (it is 9 when there is none).
bool scenePointerActive() { return abs(u.parallaxAndPointer.z) <= 1.5; }

// Fractal noise moving at `velocity` (units a second) that repeats every `period` seconds (a
// divisor of an hour): two copies half a period apart, cross-faded, so the clock's hourly wrap
// never shows. For rising flames, running water and drifting mist.
float loopingNoise(vec2 p, vec2 velocity, float period, int octaves) {
    float phase = fract(SCENE_TIME / period);
    float a = fbm(p - velocity * period * phase, octaves);
    float b = fbm(p - velocity * period * fract(phase + 0.5) + 31.7, octaves);
    return mix(a, b, abs(2.0 * phase - 1.0));
}

// Stars a pixel wide, one in some cells of `cellSize` (picture units) about picture point p: a
// few bright, most faint, each twinkling with a period of 3 to 6 s. `pixel`: one pixel in picture
// units; `share`: the share of cells that hold a star. On a small target, where the cells shrink
// to a few pixels, the stars fade rather than crowd the sky.
float pixelStars(vec2 p, float cellSize, float pixel, float share) {
    vec2 cell = floor(p / cellSize);
    vec2 h = hash22(cell);
    vec2 at = (cell + 0.15 + 0.7 * h) * cellSize;
    float d = length(p - at) / pixel;
    float bright = pow(hash21(cell + 1.3), 7.0) * 2.2 + 0.08;
    float twinkle = 0.8 + 0.2 * sin(TAU * (SCENE_TIME / (3.0 + floor(h.x * 4.0)) + h.y));
    return step(hash21(cell + 3.7), share) * bright * twinkle * exp(-d * d * 1.4) * saturate((cellSize / pixel - 3.0) / 6.0);
}

// Glitter on water: round sparkles in cells `cellPixels` wide and tall about a point `pixels`
// from the target's corner, each flashing for a sixth of a second. A factor for the chance that
// some ripple mirrors the light there.
float glitterSparkle(vec2 pixels, vec2 cellPixels) {
    vec2 g = pixels / cellPixels;
    vec2 f = fract(g) - 0.5;
    float flash = hash21(floor(g) + floor(SCENE_TIME * 6.0) * 17.31);
    return 0.12 + 8.0 * smoothstep(0.8, 1.0, flash) * exp(-dot(f, f) * 6.0);
}

// Glitter on water as soft highlights of varied size stretched along the ripples, a factor like
// glitterSparkle's. `q`: the water point in glint units (x across; y along the depth, scaled so
// that a glint is a few times wider than deep on the picture), `texel`: a pixel's size there. Two
// sets of glints fade in and out in turn every two seconds, a whole number of times an hour;
// where they shrink below a pixel only their mean is left.
float softGlints(vec2 q, float texel, float time) {
    float turn = 0.5 + 0.5 * sin(time * TAU / 2.0);
    float a = smoothstep(0.6, 0.9, valueNoise(q));
    float b = smoothstep(0.6, 0.9, valueNoise(q * 1.6 + vec2(13.1, 7.7)));
    return mix(0.12 + 5.0 * mix(a, b, turn), 0.45, saturate(texel * 1.5 - 0.5));
}
#endif
