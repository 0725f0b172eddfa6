// Deep Reef: a coral reef seen from a few metres above the sand. Caustics dance over sand and
// coral, light shafts slant down through hazy blue water, twelve kinds of fish school between the
// coral heads, kelp and seagrass sway in the swell and marine snow drifts past. At night the water
// turns dark and the reef, the plankton and the snow glow softly.
//
// Records (every field a vec4, laid out as in scenes/reef/ReefUniforms.h and ReefRecords.h):
//   ReefUniforms      272 bytes: vertex and fragment bytes 1, kernel bytes 1
//   ReefFocusParams    32 bytes: fragment bytes 0 of the depth-of-field pass
//   MeshVertex         48 bytes: vertex buffer 0 (position, normal, colour)
//   FishInstanceGPU    48 bytes, StrandInstanceGPU 32 bytes: vertex buffer 2
//   SpeciesLookGPU     96 bytes: vertex and fragment buffer 3
// Textures: fragment texture 0 caustics, fragment and vertex texture 1 light shafts (mipmapped).
// Samplers: fragment sampler 0 linear repeat, fragment sampler 1 and vertex sampler 0 linear clamp
// with mipmaps.
//
// Colours are linear until the last step of every fragment, which applies the exposure, a soft
// shoulder and the display's gamma: the colour target holds the finished picture.

#extension GL_EXT_samplerless_texture_functions : require

// ---- Shared by every stage ---------------------------------------------------------------------

#include "Camera.glsl"

struct ReefUniforms {
    mat4 viewProjection;
    vec4 eyeTime;        // eye, shader time (seconds, wraps at 1800)
    vec4 light;          // direction the sunlight travels, height of the water surface
    vec4 sunCaustics;    // sun colour, caustic strength
    vec4 ambientTopRays; // light from above, light-shaft strength
    vec4 ambientBottomGlow; // light from below, bioluminescence
    vec4 deepExposure;   // deep water colour, exposure
    vec4 horizonHaze;    // horizontal water colour, haze density
    vec4 surface;        // the surface seen from below
    vec4 viewport;       // width, height, 1 / width, 1 / height in pixels
    vec4 right;          // camera right, aspect * tan(fovY / 2)
    vec4 up;             // camera up, tan(fovY / 2)
    vec4 forward;        // camera forward
    vec4 misc;           // smallest angular size of a snow flake, flake count, pixel scale, feature mask
};

#define PI 3.14159265
// The camera rows of the block, for the helpers of Camera.glsl (a macro: each stage declares its
// own `u` further down).
#define camera() CameraBlock(u.viewProjection, u.eyeTime, u.viewport, u.right, u.up, u.forward)
#define TIME (cameraClock(camera()))
#define EYE (cameraEye(camera()))
#define SURFACE_Y (u.light.w)

// Feature bits the shaders test (bit 4, the blur, is the renderer's).
#define FEATURE_NO_CAUSTICS 1
#define FEATURE_NO_SHAFTS 2
#define FEATURE_NO_SNOW 8

float hash11(float p) {
    p = fract(p * 0.1031);
    p *= p + 33.33;
    p *= p + p;
    return fract(p);
}

float hash21(vec2 p) {
    vec3 p3 = fract(vec3(p.xyx) * 0.1031);
    p3 += dot(p3, p3.yzx + 33.33);
    return fract((p3.x + p3.y) * p3.z);
}

vec2 hash22(vec2 p) {
    vec3 p3 = fract(vec3(p.xyx) * vec3(0.1031, 0.1030, 0.0973));
    p3 += dot(p3, p3.yzx + 33.33);
    return fract((p3.xx + p3.yz) * p3.zy);
}

vec3 hash31(float p) {
    vec3 p3 = fract(vec3(p) * vec3(0.1031, 0.1030, 0.0973));
    p3 += dot(p3, p3.yzx + 33.33);
    return fract((p3.xxy + p3.yzz) * p3.zyx);
}

float valueNoise(vec2 p) {
    vec2 i = floor(p), f = fract(p);
    vec2 w = f * f * (3.0 - 2.0 * f);
    return mix(mix(hash21(i), hash21(i + vec2(1, 0)), w.x), mix(hash21(i + vec2(0, 1)), hash21(i + vec2(1, 1)), w.x), w.y);
}

// Exposure, a soft shoulder and the display's gamma: the last step of every reef colour.
vec4 exposed(vec3 c, float exposure) {
    c *= exposure;
    c = c / (1.0 + c * 0.35);
    return vec4(pow(max(c, vec3(0.0)), vec3(1.0 / 2.2)), 1.0);
}

bool feature(ReefUniforms u, int bit) { return (int(u.misc.w) & bit) != 0; }

#if defined(STAGE_VERTEX) || defined(STAGE_FRAGMENT)
struct FishInstance { vec4 posLength; vec4 dirPhase; vec4 info; };
struct StrandInstance { vec4 base; vec4 params; };
struct SpeciesLook { vec4 shape; vec4 colorA; vec4 colorB; vec4 colorC; vec4 fins; vec4 form; };
#endif

#if defined(VERTEX_snowVertex)
layout(std430, binding = BIND_VERTEX_BUFFER_1) readonly buffer VertexUniforms { ReefUniforms u; };
#endif

#if defined(VERTEX_sandVertex) || defined(VERTEX_reefVertex) || defined(VERTEX_strandVertex) || defined(VERTEX_fishVertex)
layout(std430, binding = BIND_VERTEX_BUFFER_0) readonly buffer Vertices { vec4 vertexData[]; };
layout(std430, binding = BIND_VERTEX_BUFFER_1) readonly buffer VertexUniforms { ReefUniforms u; };

vec4 vertexPosition() { return vertexData[gl_VertexIndex * 3]; }
vec4 vertexNormal() { return vertexData[gl_VertexIndex * 3 + 1]; }
vec4 vertexColor() { return vertexData[gl_VertexIndex * 3 + 2]; }

// The swell: how far a point that follows the water moves at this moment.
vec3 swell(vec3 p, float phase) {
    float t = TIME;
    float a = sin(t * 0.83 + phase + p.x * 0.15);
    float b = sin(t * 0.57 + phase * 1.3 + p.z * 0.11);
    return vec3(a * 0.9, 0.12 * a * b, b * 0.6 + 0.3 * sin(t * 1.7 + phase));
}
#endif

#if defined(FRAGMENT_sandFragment) || defined(FRAGMENT_reefFragment) || defined(FRAGMENT_strandFragment) || \
    defined(FRAGMENT_fishFragment) || defined(FRAGMENT_backgroundFragment)
#define REEF_SURFACE_SHADING 1
#endif

// The reef, the strands and the fish are fine meshes whose vertices lie a pixel or a few apart:
// their vertices work out the water's light toward the eye (the shafts' scattered light and the
// sunbeams), and their fragments take it as interpolated, instead of every fragment sampling the
// shafts along its own ray and working out the beams' noise.
#if defined(VERTEX_reefVertex) || defined(VERTEX_strandVertex) || defined(VERTEX_fishVertex)
#define REEF_SCATTERING_VERTEX 1
#endif

#if defined(REEF_SURFACE_SHADING)
layout(std430, binding = BIND_FRAGMENT_BUFFER_1) readonly buffer FragmentUniforms { ReefUniforms u; };
layout(binding = BIND_FRAGMENT_TEXTURE_0) uniform texture2D causticMap;
layout(binding = BIND_FRAGMENT_TEXTURE_1) uniform texture2D shaftMap;
layout(binding = BIND_FRAGMENT_SAMPLER_0) uniform sampler repeatSampler;
layout(binding = BIND_FRAGMENT_SAMPLER_1) uniform sampler clampSampler;
#elif defined(REEF_SCATTERING_VERTEX)
layout(binding = BIND_VERTEX_TEXTURE_1) uniform texture2D shaftMap;
layout(binding = BIND_VERTEX_SAMPLER_0) uniform sampler clampSampler;
#endif

#if defined(REEF_SURFACE_SHADING) || defined(REEF_SCATTERING_VERTEX)

// The point of the water surface from which sunlight reaches p.
vec2 surfacePoint(vec3 p) {
    vec3 l = u.light.xyz;
    float k = (SURFACE_Y - p.y) / max(-l.y, 0.2);
    return p.xz - l.xz * k;
}

// Light-shaft brightness at a point of the water, blurrier with distance from the eye. The map is
// read back and forth, mirrored tile by tile: its blurred levels do not wrap under the clamping
// sampler, so a plain fract() would leave a hard step in the water wherever a tile ends.
float shaftAt(vec3 p, float lod) {
    vec2 s = surfacePoint(p) / 40.0 + vec2(0.002, 0.001) * TIME;
    return textureLod(sampler2D(shaftMap, clampSampler), 1.0 - abs(1.0 - 2.0 * fract(s * 0.5)), lod).r;
}

// Sunlight as it reaches the reef: the water has taken most of the red out of it, so a low warm
// sun dims the reef and its beams without washing them sepia.
vec3 sunInWater() {
    vec3 s = u.sunCaustics.rgb;
    return mix(s, dot(s, vec3(0.2126, 0.7152, 0.0722)) * vec3(0.80, 1.02, 1.10), 0.8);
}

// Light the water scatters on its way to the eye has lost red and keeps the water's blue-green,
// so shafts and beams never lay a grey veil over the reef.
vec3 waterTint() {
    vec3 h = u.horizonHaze.rgb;
    return mix(vec3(1.0), h / max(max(h.r, max(h.g, h.b)), 1e-4) * vec3(0.75, 1.0, 1.0) + 0.25, 0.55);
}

// 1 for a high sun, down to `low` as it sinks: the slanting light of a low sun crosses more
// water and scatters less of itself toward the eye, so the water stays clear and blue.
float sunHigh(float low) { return mix(low, 1.0, smoothstep(0.72, 0.95, -u.light.y)); }

// Light that the water scatters toward the eye from the shafts between the eye and a point. The
// samples sit in the middle of equal steps along the ray, so they move smoothly from pixel to
// pixel with the ray (a random offset per pixel would leave a grain that no blur hides).
// Surfaces and the open water take the same steps, so that far surfaces meet the water exactly.
// Without shafts (switched off, or none at this hour) the loop runs no step at all, which the
// software rasteriser skips, where it would work out both sides of a branch.
const int shaftSteps = 5;
vec3 inscatter(vec3 dir, float dist, int steps) {
    bool shafts = !feature(u, FEATURE_NO_SHAFTS) && u.ambientTopRays.w > 0.0;
    float reach = min(dist, 45.0);
    float sum = 0.0;
    for (int i = 0; i < (shafts ? steps : 0); ++i) {
        float d = reach * (float(i) + 0.5) / float(steps);
        vec3 p = EYE + dir * d;
        float below = SURFACE_Y - p.y;
        float lod = clamp(log2(1.0 + d * 0.25), 0.0, 6.0);
        sum += pow(shaftAt(p, lod), 2.5) * exp(-d * 0.045) * exp(-max(below, 0.0) * 0.035);
    }
    float facing = 0.6 + 0.4 * max(dot(dir, -u.light.xyz), 0.0);
    return sunInWater() * waterTint() * sum / float(steps) * reach / 45.0 * facing * sunHigh(0.4) * u.ambientTopRays.w * 2.2;
}

// The shafts' light scattered toward the eye between it and a surface point. What fades into the
// open water takes on all of its light, shafts included and sampled as the open water's own are,
// so that it stands out neither as a dark cut-out nor as a pale blot where a different sampling
// happened to catch a bright shaft.
vec3 scatteringTo(vec3 p) {
    vec3 toP = p - EYE;
    float dist = length(toP);
    return inscatter(toP / max(dist, 1e-4), mix(dist, 70.0, smoothstep(18.0, 52.0, dist)), shaftSteps);
}

// Sunbeams: soft shafts fanning down from the bright patch of the surface above the sun. Seen from
// below they are streaks around the sunlight's axis; the pattern is read on a circle of that angle
// so it has no seam, and drifts slowly as the surface moves. `reach` (0 ... 1) is how much water
// lies in front of a surface, so near things are not veiled.
vec3 sunbeams(vec3 dir, float reach) {
    // Worked out in a loop that runs once only while there are shafts, as inscatter's steps.
    vec3 beams = vec3(0.0);
    bool shafts = !feature(u, FEATURE_NO_SHAFTS) && u.ambientTopRays.w > 0.0;
    for (int once = 0; once < (shafts ? 1 : 0); ++once) {
        vec3 axis = -u.light.xyz;
        vec3 a = normalize(cross(axis, abs(axis.y) < 0.9 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0)));
        vec3 b = cross(axis, a);
        vec2 around = normalize(vec2(dot(dir, a), dot(dir, b)) + 1e-5);
        float toward = dot(dir, axis);
        // The pattern bends a little along each beam, so no beam edge runs as a ruled line across
        // the water, and its ramp is wide and gentle: every beam feathers out on both sides.
        vec2 bend = vec2(toward * 0.9, -toward * 0.6);
        float streak = valueNoise(around * 6.0 + bend + vec2(0.02, 0.013) * TIME) * 0.45
                     + valueNoise(around * 19.0 - bend * 2.0 - vec2(0.015, 0.021) * TIME) * 0.35
                     + valueNoise(around * 47.0 + vec2(0.011, -0.017) * TIME) * 0.2;
        streak = smoothstep(0.3, 1.0, streak);
        // Beams die away with the depth they reach, so they hang from the surface instead of
        // standing as slabs down to the sand; a low sun, whose beams cross the view aslant, lays
        // fainter ones.
        float fan = smoothstep(-0.2, 0.85, toward) * smoothstep(-0.45, 0.35, dir.y);
        beams = sunInWater() * waterTint() * streak * fan * sunHigh(0.45) * reach * u.ambientTopRays.w * 0.6;
    }
    return beams;
}

// All the water's own light between the eye and a surface point: the shafts' light scattered on
// the way and the sunbeams in front of it.
vec3 waterLightTo(vec3 p) {
    vec3 toP = p - EYE;
    float dist = length(toP);
    return scatteringTo(p) + sunbeams(toP / max(dist, 1e-4), smoothstep(2.0, 30.0, dist));
}
#endif

#if defined(REEF_SURFACE_SHADING)
// Caustic light on a surface at p: two layers of the map at different scales and drift.
float caustics(vec3 p) {
    if (feature(u, FEATURE_NO_CAUSTICS)) return 0.0;
    vec2 s = surfacePoint(p);
    float a = texture(sampler2D(causticMap, repeatSampler), s / 7.0 + vec2(0.013, 0.007) * TIME).r;
    float b = texture(sampler2D(causticMap, repeatSampler), s / 11.3 + vec2(0.37, 0.61) - vec2(0.009, 0.004) * TIME).r;
    float depthFade = exp(-(SURFACE_Y - p.y) * 0.05);
    return min(a, b) * 1.6 * depthFade;
}

// The hours either side of sunrise and sunset while the water is still dark: 1 in the last and
// first hours of the night, none at noon or deep in the night. The sun's bearing tells the hour
// (the light keeps it even with the sun below the horizon), its height how dark the water is.
float twilight() {
    vec2 bearing = u.light.xz;
    float turn = abs(atan(bearing.x, -bearing.y / 0.35));  // 0 at noon, pi at midnight
    return (1.0 - smoothstep(1.35, 2.3, turn)) * smoothstep(0.1, 0.5, u.ambientBottomGlow.w);
}

// The tint twilight lays over the reef, lilac before sunrise and a deeper violet after sunset,
// and the glow of the sky's last light through the surface, rose at dawn and amber at dusk.
vec3 twilightTint() { return u.light.x < 0.0 ? vec3(0.72, 0.62, 1.0) : vec3(0.95, 0.55, 0.95); }
vec3 twilightGlow() { return u.light.x < 0.0 ? vec3(1.0, 0.55, 0.8) : vec3(1.0, 0.5, 0.3); }

// The colour of the open water along a unit view direction (no shafts, no fog).
vec3 waterColor(vec3 dir) {
    float up = dir.y;
    vec3 horizon = u.horizonHaze.rgb;
    vec3 deep = u.deepExposure.rgb;
    vec3 top = mix(horizon, u.surface.rgb, smoothstep(0.05, 0.95, up));
    vec3 c = up > 0.0 ? top : mix(horizon, deep, smoothstep(0.0, 0.55, -up));
    // The glow around the sun, seen through the surface.
    float sun = max(dot(dir, -u.light.xyz), 0.0);
    c += sunInWater() * (pow(sun, 24.0) * 0.35 + pow(sun, 5.0) * 0.08) * smoothstep(-0.1, 0.3, up);
    // Twilight: the surface still holds a little of the sky's colour, most toward the sun.
    vec2 toSun = normalize(-u.light.xz + 1e-5);
    float sunSide = 0.5 + 0.5 * dot(normalize(dir.xz + 1e-5), toSun);
    c += twilightGlow() * twilight() * 0.05 * (0.2 + 0.8 * sunSide * sunSide) * smoothstep(-0.4, 0.7, up);
    return c;
}

// Haze: the water between the eye and a point at `dist` along `dir`.
// Far away everything is gone into the blue well before the sand ends, so the floor never meets
// the open water along an edge.
vec3 haze(vec3 color, vec3 dir, float dist) {
    float f = 1.0 - exp(-dist * 0.016 * u.horizonHaze.w);
    f = max(f, smoothstep(18.0, 52.0, dist));
    return mix(color, waterColor(dir), clamp(f, 0.0, 1.0));
}

// Sun, caustics and the ambient light of the water on a surface.
vec3 lit(vec3 albedo, vec3 n, vec3 p, float shade) {
    vec3 l = -u.light.xyz;
    float below = max(SURFACE_Y - p.y, 0.0);
    float sunReach = exp(-below * 0.045);
    float diffuse = max(dot(n, l), 0.0) * 0.75 + 0.25 * max(dot(n, l) * 0.5 + 0.5, 0.0);
    vec3 sun = sunInWater() * diffuse * sunReach * (0.55 + u.sunCaustics.w * caustics(p) * 1.4);
    vec3 ambient = mix(u.ambientBottomGlow.rgb, u.ambientTopRays.rgb, n.y * 0.5 + 0.5);
    vec3 c = albedo * (sun * shade + ambient * (0.35 + 0.65 * shade));
    // At night what little light reaches the reef from above leaves it dim and nearly grey-blue,
    // so only the glowing corals carry colour; the moon through the surface still lays a cool
    // light over everything facing up, so the reef's shapes read against the dark water.
    float night = u.ambientBottomGlow.w;
    float grey = dot(c, vec3(0.2126, 0.7152, 0.0722));
    vec3 moon = vec3(0.016, 0.027, 0.046) * (0.35 + 0.65 * max(n.y, 0.0)) * shade * dot(albedo, vec3(0.3, 0.45, 0.25)) * 3.0;
    return (mix(c, grey * vec3(0.55, 0.75, 1.0), 0.75 * night) * (1.0 - 0.35 * night)) + moon * night;
}

// Water swallows red first: when the low sun turns the light warm, the deep still keeps its
// blue-green instead of going a murky brown.
vec4 finish(vec3 c) {
    vec3 h = u.horizonHaze.rgb;
    float warmth = clamp((h.r - h.b) / max(dot(h, vec3(0.33)), 1e-4) * 2.0, 0.0, 1.0);
    c = mix(c, c * vec3(0.72, 1.0, 1.22), warmth);
    // In twilight the whole reef takes the sky's tint and a little more light than at midnight.
    float dusk = twilight();
    c = c * mix(vec3(1.0), 0.75 + 0.6 * twilightTint(), dusk) + twilightTint() * vec3(0.006, 0.008, 0.012) * dusk;
    // Deep in the night the whole reef sits a little lower, so the glow carries the picture.
    c *= 1.0 - 0.35 * u.ambientBottomGlow.w * (1.0 - dusk);
    return exposed(c, u.deepExposure.w);
}

// Everything between the eye and a shaded surface point, with the water's own light on the way
// (waterLightTo(p)).
vec4 surfaceColor(vec3 color, vec3 p, vec3 waterLight) {
    vec3 toP = p - EYE;
    float dist = length(toP);
    return finish(haze(color, toP / max(dist, 1e-4), dist) + waterLight);
}

// The glowing colonies: about one reef patch in two, each patch a hue of its own, cyan,
// green, violet or amber, about three metres across (`colony` 0 outside them). The light a
// colony throws (`pool`) reaches further, to about 2.3 m from its centre. Both reach past the
// colony's own 3 m cell, so the two nearest cells along each axis are asked and the strongest one
// wins: every colony centre outside those four cells lies at least 2.4 m away, so the pools stay
// round instead of being cut off at the cells' edges. A fragment looks its colony up once, for
// both the glow and the light the colony throws.
struct Colony {
    vec3 hue;
    float colony, pool;
};
Colony colonyAt(vec3 p) {
    vec2 q = p.xz / 3.0;
    vec2 base = floor(q - 0.5);
    float colony = 0.0;
    float pool = 0.0;
    vec3 hue = vec3(0.0);
    int cells = u.ambientBottomGlow.w > 0.0 ? 4 : 0;  // by day nothing glows: skip the search
    for (int i = 0; i < cells; ++i) {
        vec2 cell = base + vec2(i & 1, i >> 1);
        vec2 centre = (cell + 0.3 + 0.4 * hash22(cell)) * 3.0;
        float lit = step(0.48, hash21(cell + 5.3));
        float r = length(p.xz - centre);
        float reach = lit * (1.0 - smoothstep(0.3, 2.3, r));
        if (reach > pool) {
            pool = reach;
            colony = lit * (1.0 - smoothstep(0.5, 1.5, r));
            float h = hash21(cell + 17.0);
            hue = h < 0.3 ? vec3(0.02, 0.85, 0.75) : h < 0.55 ? vec3(0.25, 1.0, 0.3) : h < 0.8 ? vec3(0.5, 0.15, 1.0) : vec3(1.0, 0.55, 0.15);
        }
    }
    return Colony(hue, colony, pool);
}

// Night glow: a bright emission where the reef's glow weight asks for it, in the glowing colonies.
vec3 glow(Colony k, float weight, vec3 p) {
    float g = u.ambientBottomGlow.w * weight * k.colony * 1.6;
    float pulse = 0.75 + 0.25 * sin(TIME * 0.7 + p.x * 1.7 + p.z * 1.3);
    return k.hue * g * pulse;
}

// Glowing polyps at night: a soft mottled glow over every coral and rock, not only in the
// colonies, each patch of reef in a hue of its own, breathing slowly. Broad patches rather than
// single points, which at a pixel or two across read as noise. By day the noise is skipped: a
// loop that runs once by night and not at all by day, where the software rasteriser would work
// out both sides of a branch.
vec3 polypGlow(vec3 p, float weight) {
    float night = u.ambientBottomGlow.w;
    vec3 light = vec3(0.0);
    for (int i = 0; i < (night > 0.0 ? 1 : 0); ++i) {
        float h = valueNoise(p.xz * 1.7 + p.y * 2.3);
        float dots = smoothstep(0.38, 0.85, h) * 0.14;
        vec3 hue = mix(vec3(0.1, 0.9, 1.0), vec3(0.55, 0.4, 1.0), smoothstep(0.35, 0.65, valueNoise(p.xz / 2.5 + 41.0)));
        hue = mix(hue, vec3(0.3, 1.0, 0.45), smoothstep(0.6, 0.8, valueNoise(p.xz / 3.1 - 7.0)));
        float breathe = 0.7 + 0.3 * sin(TIME * 0.5 + p.x * 0.9 + p.z * 0.7);
        light = hue * dots * breathe * weight * night * 2.2;
    }
    return light;
}

// The light the glowing colonies cast at night on whatever is near them, with normal `n`: a pool
// that falls off with the square of its reach, strongest low down among the corals and fading up
// into the dark water, breathing with the colony's own pulse.
vec3 reefGlowLight(Colony k, vec3 p, vec3 n) {
    float night = u.ambientBottomGlow.w;
    vec3 hue = k.hue;
    float colony = k.colony, pool = k.pool;
    float low = exp(-max(p.y - (EYE.y - 2.5), 0.0) * 0.45);
    float facing = 0.55 + 0.45 * max(n.y, 0.0);
    float pulse = 0.8 + 0.2 * sin(TIME * 0.7 + p.x * 1.7 + p.z * 1.3);
    return hue * (pool * 0.09 + pool * pool * 0.2 + colony * 0.12) * low * facing * pulse * night;
}
#endif

// ---- Sand --------------------------------------------------------------------------------------

#if defined(VERTEX_sandVertex)
layout(location = 0) out vec3 worldPos;
layout(location = 1) out vec3 worldNormal;
layout(location = 2) out vec4 tint;
void sandVertex() {
    vec4 p = vertexPosition();
    worldPos = p.xyz;
    worldNormal = vertexNormal().xyz;
    tint = vertexColor();
    gl_Position = u.viewProjection * vec4(p.xyz, 1.0);
}
#endif

#if defined(FRAGMENT_sandFragment)
layout(location = 0) in vec3 worldPos;
layout(location = 1) in vec3 worldNormal;
layout(location = 2) in vec4 tint;
layout(location = 0) out vec4 color;
void sandFragment() {
    vec3 p = worldPos;
    // Ripples across the sand, broken up by grain and a slow mottle.
    float ripple = sin(p.x * 2.3 + sin(p.z * 0.7) * 1.5 + valueNoise(p.xz * 0.4) * 3.0);
    float grain = hash21(floor(p.xz * 40.0));
    vec3 n = normalize(worldNormal + vec3(ripple * 0.12, 0.0, 0.0));
    vec3 albedo = tint.rgb * (0.9 + 0.08 * ripple + 0.08 * grain) * (0.85 + 0.3 * valueNoise(p.xz * 0.15));
    Colony k = colonyAt(p);
    vec3 c = lit(albedo, n, p, 1.0) + albedo * reefGlowLight(k, p, n);
    c += glow(k, tint.a * 0.2 + 0.04 * step(0.995, grain), p);
    color = surfaceColor(c, p, waterLightTo(p));
}
#endif

// ---- Reef: rocks and corals, swaying where their vertices follow the water -------------------

#if defined(VERTEX_reefVertex)
layout(location = 0) out vec3 worldPos;
layout(location = 1) out vec3 worldNormal;
layout(location = 2) out vec4 tint;
layout(location = 3) out vec3 scattered;
layout(location = 4) out float swayWeight;
void reefVertex() {
    vec4 p = vertexPosition();
    vec4 n = vertexNormal();
    vec3 q = p.xyz + swell(p.xyz, n.w) * p.w * 0.1;
    worldPos = q;
    scattered = waterLightTo(q);
    swayWeight = p.w;
    worldNormal = n.xyz;
    tint = vertexColor();
    gl_Position = u.viewProjection * vec4(q, 1.0);
}
#endif

#if defined(FRAGMENT_reefFragment)
layout(location = 0) in vec3 worldPos;
layout(location = 1) in vec3 worldNormal;
layout(location = 2) in vec4 tint;
layout(location = 3) in vec3 scattered;
layout(location = 4) in float swayWeight;
layout(location = 0) out vec4 color;
void reefFragment() {
    vec3 p = worldPos;
    vec3 n = normalize(worldNormal);
    vec3 view = normalize(EYE - p);
    if (dot(n, view) < 0.0) n = -n;
    float dist = length(EYE - p);
    // The fine textures below are each worked out only where they show, in a loop run once or
    // not at all: the software rasteriser works out both sides of a branch, but leaves a loop as
    // soon as none of the fragments it shades together still runs it, so a far piece, or a
    // stretch of a piece none of whose fragments carries the texture, skips its noise.
    // Polyp texture: fine speckle that makes the coral read as living tissue, smoothed away with
    // distance where it would only shimmer.
    float faded = smoothstep(8.0, 25.0, dist);
    float speckle = 0.5;
    for (int i = 0; i < (faded < 1.0 ? 1 : 0); ++i) speckle = mix(valueNoise(p.xz * 9.0 + p.y * 7.0), 0.5, faded);
    vec3 albedo = tint.rgb * (0.82 + 0.3 * speckle);
    // Upright walls of pillars, sponges and coral heads are fluted: fine grooves run up them,
    // so a column reads as living coral rather than a smooth post.
    float steep = 1.0 - smoothstep(0.35, 0.75, abs(n.y));
    float fluted = steep * (1.0 - smoothstep(6.0, 18.0, dist));
    for (int i = 0; i < (fluted > 0.0 ? 1 : 0); ++i) {
        float flute = valueNoise(vec2(dot(p.xz, vec2(31.0, 23.0)), p.y * 1.5));
        albedo *= mix(1.0, 0.7 + 0.5 * flute, fluted);
    }
    float rim = pow(1.0 - max(dot(n, view), 0.0), 3.0);
    // Faces turned down and in under a colony see little of the water above: they sit in soft
    // shade, and what faces up and toward the sun stands out from them, so each coral head and
    // clam reads as a rounded solid.
    float open = mix(0.5, 1.0, smoothstep(-0.7, 0.6, n.y));
    // Undersides are lit by the sunny sand below: the shelf of a table coral and the lip of a
    // coral head stay solid and warm instead of black slabs.
    vec3 bounce = sunInWater() * vec3(0.55, 0.5, 0.42) * 0.12 * smoothstep(0.0, -0.8, n.y) * exp(-max(SURFACE_Y - p.y, 0.0) * 0.045);
    // The underside of a plate (a table coral's shelf, whose sway grows from the stem out to the
    // rim) lies in its own shadow toward the stem and catches the light only near its rim, where
    // fine corallite ridges run out along it: a thick living shelf, not a flat board.
    float shelf = smoothstep(-0.55, -0.85, n.y) * step(0.001, swayWeight) * step(swayWeight, 0.021);
    float ring = clamp(swayWeight / 0.02, 0.0, 1.0);
    float lip = smoothstep(0.82, 1.0, ring);
    for (int i = 0; i < (shelf > 0.0 ? 1 : 0); ++i) {
        float ridges = valueNoise(p.xz * 6.0) * 0.6 + valueNoise(p.xz * 17.0) * 0.4;
        albedo *= mix(1.0, mix(0.3, 1.6, lip) * (0.45 + 0.9 * ridges), shelf);
    }
    open *= mix(1.0, mix(0.5, 1.2, lip), shelf);
    Colony k = colonyAt(p);
    vec3 c = lit(albedo, n, p, open) * open + albedo * (u.ambientTopRays.rgb * rim * 0.35 + bounce + reefGlowLight(k, p, n) * 1.5);
    // Wet tissue and shell: a soft gloss where the sunlight glances back to the eye.
    vec3 h = normalize(view - u.light.xyz);
    c += sunInWater() * pow(max(dot(n, h), 0.0), 16.0) * 0.12 * exp(-max(SURFACE_Y - p.y, 0.0) * 0.045);
    c += glow(k, tint.a, p) + polypGlow(p, 0.35 + tint.a);
    color = surfaceColor(c, p, scattered);
}
#endif

// ---- Kelp and seagrass: one ribbon template bent, sized and tinted per strand ----------------

#if defined(VERTEX_strandVertex)
layout(std430, binding = BIND_VERTEX_BUFFER_2) readonly buffer Strands { StrandInstance strands[]; };
layout(location = 0) out vec3 worldPos;
layout(location = 1) out vec3 worldNormal;
layout(location = 2) out vec4 info;  // height fraction, side, tint, kind
layout(location = 3) out vec3 scattered;
void strandVertex() {
    StrandInstance s = strands[gl_InstanceIndex];
    vec4 c = vertexColor();
    float t = c.x, side = c.y;
    float height = s.base.w, width = s.params.x, phase = s.params.y, kind = s.params.w;
    // The ribbon turns about its stem with the phase, and bends more toward its tip.
    float yaw = phase * 1.7;
    vec3 across = vec3(cos(yaw), 0.0, sin(yaw));
    vec3 facing = vec3(-across.z, 0.0, across.x);
    float taper = kind < 0.5 ? mix(1.0, 0.55, t) : mix(1.0, 0.15, t * t);
    float bend = pow(t, 1.6) * height;
    float sway = kind < 0.5 ? 0.16 : 0.22;
    vec3 drift = vec3(sin(TIME * 0.6 + phase + t * 2.2) * sway + 0.05,
                      0.0,
                      sin(TIME * 0.45 + phase * 1.3 + t * 1.7) * sway * 0.7);
    vec3 p = s.base.xyz + vec3(0.0, t * height, 0.0) + across * (side - 0.5) * width * taper + drift * bend;
    // Kelp blades ripple along their edges.
    if (kind < 0.5) p += facing * sin(t * 18.0 + TIME * 2.0 + phase) * 0.04 * width * (side * 2.0 - 1.0);
    worldPos = p;
    worldNormal = normalize(facing + vec3(drift.x, 0.4, drift.z) * t);
    info = vec4(t, side, s.params.z, kind);
    scattered = waterLightTo(p);
    gl_Position = u.viewProjection * vec4(p, 1.0);
}
#endif

#if defined(FRAGMENT_strandFragment)
layout(location = 0) in vec3 worldPos;
layout(location = 1) in vec3 worldNormal;
layout(location = 2) in vec4 info;
layout(location = 3) in vec3 scattered;
layout(location = 0) out vec4 color;
void strandFragment() {
    vec3 p = worldPos;
    vec3 n = normalize(worldNormal);
    if (dot(n, EYE - p) < 0.0) n = -n;
    float t = info.x, tint = info.z;
    vec3 kelpA = vec3(0.06, 0.07, 0.015), kelpB = vec3(0.30, 0.30, 0.05);
    vec3 grassA = vec3(0.05, 0.16, 0.04), grassB = vec3(0.2, 0.42, 0.1);
    vec3 albedo = info.w < 0.5 ? mix(kelpA, kelpB, t * 0.7 + tint * 0.3) : mix(grassA, grassB, t * 0.6 + tint * 0.4);
    // A midrib and faint veins along the blade.
    float rib = 1.0 - smoothstep(0.0, 0.12, abs(info.y - 0.5));
    albedo *= 0.85 + 0.25 * rib + 0.08 * sin(t * 60.0);
    // Sunlight through the thin blade.
    float through = pow(max(dot(normalize(p - EYE), -u.light.xyz), 0.0), 3.0) * 0.6;
    Colony k = colonyAt(p);
    vec3 c = lit(albedo, n, p, 1.0) + albedo * (sunInWater() * through + reefGlowLight(k, p, n) * 2.0);
    c += glow(k, 0.08 * t, p);
    // At night the blades still hold their green, dimly, with the moonlit water's sheen along
    // their upper parts, so the grass stands against the floor instead of as black cut-outs.
    float night = u.ambientBottomGlow.w;
    float grass = info.w < 0.5 ? 0.35 : 1.0;
    c += night * grass * (albedo * vec3(0.12, 0.2, 0.22) + vec3(0.004, 0.01, 0.014)) * (0.35 + 0.9 * t) * (0.7 + 0.6 * rib);
    color = surfaceColor(c, p, scattered);
}
#endif

// ---- Fish: the one template, shaped, bent and coloured per species ----------------------------

#if defined(VERTEX_fishVertex)
layout(std430, binding = BIND_VERTEX_BUFFER_2) readonly buffer Fishes { FishInstance fishes[]; };
layout(std430, binding = BIND_VERTEX_BUFFER_3) readonly buffer VertexSpecies { SpeciesLook vertexSpecies[]; };
layout(location = 0) out vec3 worldPos;
layout(location = 1) out vec3 worldNormal;
layout(location = 2) out vec4 local;            // body: (t, cos around, side, 0); fin: (u, v, fin, 1)
layout(location = 3) flat out vec4 fishInfo;    // species, seed, speed, 0
layout(location = 4) out vec3 scattered;

float bodyProfile(float t) {
    t = clamp(t, 0.0, 1.0);
    return pow(t, 0.55) * pow(1.0 - t, 0.62) / 0.452;
}

void fishVertex() {
    FishInstance f = fishes[gl_InstanceIndex];
    int speciesIndex = clamp(int(f.info.x), 0, 11);
    SpeciesLook s = vertexSpecies[speciesIndex];
    vec4 vp = vertexPosition();
    vec4 vn = vertexNormal();
    vec4 vc = vertexColor();
    float halfHeight = s.shape.y, halfWidth = s.shape.z;
    float disc = s.shape.x;
    vec3 p, n;
    float fin = vc.z;
    float along;  // place along the body, 0 tail ... 1 head
    if (fin < 0.5) {
        along = vc.x;
        // Deep-bodied species round their profile toward a disc.
        float r0 = max(bodyProfile(along), 0.08);
        float rDisc = max(2.0 * sqrt(max(along * (1.0 - along), 0.0)), 0.08);
        float scaleY = mix(1.0, rDisc / r0, disc);
        p = vec3(vp.x * halfWidth, vp.y * halfHeight * scaleY, vp.z);
        n = normalize(vec3(vn.x / max(halfWidth, 0.01), vn.y / max(halfHeight * scaleY, 0.01), vn.z));
        local = vec4(along, vc.y, sign(vp.x), 0.0);
    } else {
        float fu = vc.x, fv = vc.y;
        int which = int(fin + 0.5);
        float bodyTop = halfHeight * mix(1.0, 1.25, disc);
        n = vec3(1.0, 0.0, 0.0);
        if (which == 1) {            // caudal: a forked tail
            float spread = 0.03 + fv * s.fins.x * 0.55;
            float fork = (1.0 - abs(fu * 2.0 - 1.0)) * 0.35 * fv * s.fins.x;
            p = vec3(0.0, (fu * 2.0 - 1.0) * spread, -0.47 - fv * s.fins.x * 0.42 + fork * 0.3);
            along = 0.0;
        } else if (which == 2) {     // dorsal: along the back, tallest in front
            float start = 0.78, len = s.form.z + 0.1;
            along = start - fu * len;
            float h = s.fins.y * sin(PI * clamp(fu * 1.1, 0.0, 1.0)) * (1.0 - 0.4 * fu);
            h += s.form.w * 0.25 * fv * exp(-fu * 6.0) * fv;  // the bannerfish's long banner
            float top = bodyTop * max(bodyProfile(along), 0.1);
            p = vec3(0.0, top * 0.92 + fv * h, along - 0.5 - fv * h * 0.6);
        } else if (which == 3) {     // anal: under the rear half
            along = 0.45 - fu * 0.3;
            float h = s.fins.y * 0.7 * sin(PI * fu);
            float bottom = bodyTop * max(bodyProfile(along), 0.1);
            p = vec3(0.0, -bottom * 0.92 - fv * h, along - 0.5 - fv * h * 0.5);
        } else if (which == 4 || which == 5) {  // pectorals: behind the gills, paddling
            float sideSign = which == 4 ? -1.0 : 1.0;
            along = 0.7;
            float len = s.fins.w * 0.16;
            float paddle = sin(f.dirPhase.w * 1.3 + sideSign) * 0.5;
            p = vec3(sideSign * (halfWidth * 0.8 + fv * len * (0.6 + 0.3 * paddle)),
                     -halfHeight * 0.15 + (fu - 0.5) * len * 0.6,
                     0.2 - fv * len * 0.8);
            n = vec3(sideSign * 0.3, 1.0, 0.0);
        } else {                     // pelvic: small, under the chin
            along = 0.62;
            float len = 0.06 + s.fins.y * 0.1;
            p = vec3((fu - 0.5) * 0.04, -halfHeight * 0.9 - fv * len, 0.12 - fv * len * 0.6);
        }
        local = vec4(fu, fv, fin, 1.0);
    }
    // Swimming: a travelling wave down the body, strongest at the tail, faster at speed.
    float tail = 1.0 - clamp(p.z + 0.5, 0.0, 1.0);
    float amp = s.form.x * 0.12 * (0.35 + 0.65 * f.info.z);
    float wave = sin(f.dirPhase.w - (p.z + 0.5) * 5.0);
    p.x += wave * amp * tail * tail + s.form.y * 0.05 * sin(f.dirPhase.w * 0.5) * tail;
    // Into the world: the heading is the local +z, up stays as level as the heading allows.
    vec3 fwd = normalize(f.dirPhase.xyz);
    vec3 side = cross(fwd, vec3(0.0, 1.0, 0.0));
    side = length(side) < 1e-3 ? vec3(1.0, 0.0, 0.0) : normalize(side);
    vec3 up = cross(side, fwd);
    float length_ = f.posLength.w;
    mat3 basis = mat3(-side, up, fwd);
    vec3 world = f.posLength.xyz + basis * (p * length_);
    worldPos = world;
    worldNormal = normalize(basis * n);
    fishInfo = vec4(float(speciesIndex), f.info.y, f.info.z, along);
    scattered = waterLightTo(world);
    gl_Position = u.viewProjection * vec4(world, 1.0);
}
#endif

#if defined(FRAGMENT_fishFragment)
layout(std430, binding = BIND_FRAGMENT_BUFFER_3) readonly buffer FragmentSpecies { SpeciesLook fragmentSpecies[]; };
layout(location = 0) in vec3 worldPos;
layout(location = 1) in vec3 worldNormal;
layout(location = 2) in vec4 local;
layout(location = 3) flat in vec4 fishInfo;
layout(location = 4) in vec3 scattered;
layout(location = 0) out vec4 color;

// The body pattern of each species at place t along the body (0 tail, 1 head) and height c
// (1 on the back, -1 on the belly).
vec3 bodyPattern(SpeciesLook s, int index, float t, float c, float side, float seed) {
    vec3 a = s.colorA.rgb, b = s.colorB.rgb, k = s.colorC.rgb;
    vec3 col = a;
    if (s.colorB.w > 0.0) col = mix(b, a, smoothstep(-s.colorB.w, 0.3, c)); // countershading
    // The parrotfish's scale edges fade out where they would be finer than a pixel or two (the
    // scales' size on screen is taken here, where every fragment shaded alongside takes part).
    vec2 scales = vec2(t * 18.0, c * 6.0);
    float fine = smoothstep(0.25, 0.6, max(fwidth(scales.x), fwidth(scales.y)));
    // Each species' pattern in a loop run once for that species and not at all for the others:
    // the software rasteriser would work out every case of a switch, not only the one taken.
    // silverside: dark back, silver flanks, a bright lateral stripe
    for (int once = 0; once < (index == 0 ? 1 : 0); ++once) {
        col = mix(mix(k, b, smoothstep(-0.9, 0.2, c)), a, smoothstep(0.25, 0.7, c));
        col += vec3(0.25, 0.3, 0.32) * (1.0 - smoothstep(0.0, 0.1, abs(c - 0.15)));
    }
    // anthias: orange-pink with a magenta wash toward the tail
    for (int once = 0; once < (index == 1 ? 1 : 0); ++once) {
        col = mix(b, a, smoothstep(-0.6, 0.4, c));
        col = mix(col, k, smoothstep(0.45, 0.0, t) * 0.6);
    }
    // yellow tang: yellow, deeper toward the back and belly edges, a white spine at the tail
    for (int once = 0; once < (index == 2 ? 1 : 0); ++once) {
        col = mix(a, b, 0.3 * smoothstep(0.5, -0.5, c));
        col *= mix(1.0, 0.72, smoothstep(0.55, 0.95, abs(c)));
        col = mix(col, k, smoothstep(0.1, 0.02, abs(t - 0.13)) * step(0.0, c));
    }
    // blue tang: royal blue with a black palette swoosh and a yellow tail
    for (int once = 0; once < (index == 3 ? 1 : 0); ++once) {
        float swoosh = (1.0 - smoothstep(0.14, 0.2, abs(c - 0.35 - 0.3 * sin(t * PI)) / (0.3 + t)))
                     * smoothstep(0.13, 0.2, t) * (1.0 - smoothstep(0.8, 0.87, t));
        col = mix(a, b, swoosh);
        col = mix(col, k, smoothstep(0.14, 0.08, t));
    }
    // clownfish: orange with three white bands edged in black
    for (int once = 0; once < (index == 4 ? 1 : 0); ++once) {
        float bands = 0.0;
        for (int i = 0; i < 3; ++i) {
            float centre = 0.82 - float(i) * 0.32, w = 0.055 + 0.01 * float(i);
            float d = abs(t - centre - 0.04 * c * float(i == 1));
            bands = max(bands, 1.0 - smoothstep(w, w + 0.015, d));
            col = mix(col, k, (smoothstep(w, w + 0.012, d) - smoothstep(w + 0.022, w + 0.035, d)));
        }
        col = mix(col, b, bands);
    }
    // butterflyfish: pale body, yellow rear, a black band through the eye
    for (int once = 0; once < (index == 5 ? 1 : 0); ++once) {
        col = mix(a, b, smoothstep(0.55, 0.35, t));
        col = mix(col, k, 1.0 - smoothstep(0.025, 0.04, abs(t - 0.86)));
    }
    // parrotfish: teal scales edged in pink, a blue face
    for (int once = 0; once < (index == 6 ? 1 : 0); ++once) {
        vec2 cell = fract(scales);
        float edge = smoothstep(0.35, 0.5, max(abs(cell.x - 0.5), abs(cell.y - 0.5)));
        col = mix(a, b, mix(edge, 0.3, fine) * 0.7);
        col = mix(col, k, smoothstep(0.75, 0.92, t) * 0.8);
    }
    // angelfish: orange with curved blue stripes and a white tail band
    for (int once = 0; once < (index == 7 ? 1 : 0); ++once) {
        float stripe = sin((t + c * 0.12) * 38.0);
        col = mix(a, b, smoothstep(0.6, 0.95, stripe) * step(0.2, t));
        col = mix(col, k, smoothstep(0.12, 0.04, t));
    }
    // bannerfish: white with two black diagonal bands and a yellow tail
    for (int once = 0; once < (index == 8 ? 1 : 0); ++once) {
        float d1 = abs(t - 0.72 + c * 0.12), d2 = abs(t - 0.4 + c * 0.16);
        float band = max(1.0 - smoothstep(0.06, 0.08, d1), 1.0 - smoothstep(0.09, 0.11, d2) * 1.0);
        col = mix(a, b, band);
        col = mix(col, k, smoothstep(0.22, 0.12, t));
    }
    // grouper: deep red, scattered blue spots
    for (int once = 0; once < (index == 9 ? 1 : 0); ++once) {
        vec2 q = vec2(t * 22.0, c * 7.0 + side * 3.1);
        vec2 cell = floor(q);
        vec2 o = hash22(cell + seed);
        float spot = 1.0 - smoothstep(0.13, 0.2, length(fract(q) - o * 0.6 - 0.2));
        col = mix(mix(k, a, smoothstep(-0.8, 0.5, c)), b, spot * 0.9);
    }
    // damselfish: electric blue with a yellow belly and tail
    for (int once = 0; once < (index == 10 ? 1 : 0); ++once) {
        col = mix(a, b, max(smoothstep(0.22, 0.12, t), smoothstep(-0.3, -0.7, c) * 0.8));
        col += k * 0.15 * smoothstep(0.7, 1.0, c);
    }
    // wrasse: green with pink and blue wavy stripes
    for (int once = 0; once < (index == 11 ? 1 : 0); ++once) {
        float w1 = abs(c - 0.25 - 0.06 * sin(t * 30.0));
        float w2 = abs(c + 0.2 - 0.05 * sin(t * 24.0 + 1.0));
        col = mix(col, b, 1.0 - smoothstep(0.06, 0.1, w1));
        col = mix(col, k, 1.0 - smoothstep(0.05, 0.09, w2));
        col = mix(col, k, smoothstep(0.82, 0.95, t) * 0.5);
    }
    return col;
}

void fishFragment() {
    int index = clamp(int(fishInfo.x + 0.5), 0, 11);
    SpeciesLook s = fragmentSpecies[index];
    vec3 p = worldPos;
    vec3 n = normalize(worldNormal);
    vec3 view = normalize(EYE - p);
    if (dot(n, view) < 0.0) n = -n;
    vec3 albedo;
    float alpha = 1.0;
    float sheen = s.colorA.w;
    if (local.w < 0.5) {
        float t = local.x, c = local.y;
        albedo = bodyPattern(s, index, t, c, local.z, fishInfo.y);
        // An eye on each side behind the snout.
        float eye = length(vec2((t - 0.86) * 3.2, c - 0.25) * vec2(1.0, 0.9));
        float sideAmount = abs(local.z);
        albedo = mix(albedo, vec3(0.9, 0.85, 0.6), (1.0 - smoothstep(0.075, 0.09, eye)) * sideAmount);
        albedo = mix(albedo, vec3(0.01), (1.0 - smoothstep(0.045, 0.06, eye)) * sideAmount);
        // Gill line.
        albedo *= 1.0 - 0.25 * (1.0 - smoothstep(0.0, 0.012, abs(t - 0.76 - c * 0.03)));
    } else {
        float fu = local.x, fv = local.y;
        int fin = int(local.z + 0.5);
        vec3 base = index == 4 || index == 8 ? s.colorA.rgb : mix(s.colorA.rgb, s.colorC.rgb, s.colorC.w);
        // Fin rays, and a darker or paler edge.
        float rays = 0.85 + 0.15 * sin(fu * 60.0);
        albedo = base * rays;
        if (index == 4) albedo = mix(albedo, s.colorC.rgb, smoothstep(0.75, 0.95, fv));
        if (index == 2 && fin == 1) albedo = s.colorA.rgb;
        if (index == 3 && fin == 1) albedo = s.colorC.rgb;
        if (index == 10 && fin == 1) albedo = s.colorB.rgb;
        alpha = s.fins.z * (1.0 - 0.55 * smoothstep(0.6, 1.0, fv)) + 0.15;
        // A pectoral is a rounded paddle, not the square it is drawn on.
        if (fin == 4 || fin == 5) alpha *= 1.0 - smoothstep(0.7, 1.0, length(vec2(fu * 2.0 - 1.0, fv * 0.9)));
        sheen *= 0.3;
        // Fins are thin and let the light through: both faces are lit as the one facing up.
        n.y = abs(n.y);
    }
    // The body shades itself: lit along the back, in its own shadow toward the belly, so a fish
    // reads as a rounded body rather than a flat cut-out.
    vec3 c = lit(albedo, n, p, mix(0.45, 1.0, smoothstep(-0.6, 0.5, n.y)));
    c *= mix(0.62, 1.0, smoothstep(-0.8, 0.3, n.y));
    // Scales catch the light: a soft specular that follows the sun.
    vec3 h = normalize(view - u.light.xyz);
    c += sunInWater() * pow(max(dot(n, h), 0.0), 28.0) * sheen * 0.6 * exp(-max(SURFACE_Y - p.y, 0.0) * 0.04);
    // The body turns away from the eye toward its outline and darkens there, so it reads as
    // round; only along the back does the water's light from above catch its edge.
    float facingEye = max(dot(n, view), 0.0);
    float body = 1.0 - local.w;
    c *= mix(1.0, mix(0.6, 1.0, sqrt(facingEye)), body);
    float rim = pow(1.0 - facingEye, 3.0) * body * smoothstep(0.0, 0.6, n.y);
    c += (u.ambientTopRays.rgb * 0.35 + u.surface.rgb * 0.1) * rim;
    // Far fish lose their colour and sink into the water's own blue well before the reef
    // behind them does, so the near ones stand out and the crowd thins with distance.
    float dist = length(EYE - p);
    float recede = smoothstep(5.0, 28.0, dist);
    c = mix(c, vec3(dot(c, vec3(0.2126, 0.7152, 0.0722))), 0.5 * recede);
    c = mix(c, waterColor(-view) * (1.0 - 0.5 * u.ambientBottomGlow.w), 0.7 * recede);
    // By night a fish keeps its own colours, dimmed and cooled by the moonlit water: paler along
    // the back where the moon through the surface reaches it, darker toward the belly, with a
    // faint cold glow along its outline and the edges of its fins where it brushes the plankton,
    // so its shape and kind still read. A few kinds carry glowing markings. Far fish fade into
    // the water, but never so far that they turn into see-through ghosts of themselves.
    float night = u.ambientBottomGlow.w;
    // By day none of it shows: a loop run once by night and not at all by day.
    for (int once = 0; once < (night > 0.0 ? 1 : 0); ++once) {
        vec3 water = waterColor(-view);
        float level = dot(water, vec3(0.2126, 0.7152, 0.0722));
        vec3 hue = mix(vec3(dot(albedo, vec3(0.2126, 0.7152, 0.0722))), albedo, 0.75);
        vec3 moonlit = hue * level * mix(1.1, 3.4, smoothstep(-0.6, 0.8, n.y)) * mix(0.8, 1.15, facingEye) * vec3(0.8, 0.95, 1.1)
                     + water * 0.3;
        float breathe = 0.75 + 0.25 * sin(TIME * 0.9 + fishInfo.y * 6.2831);
        float finEdge = local.w * smoothstep(0.55, 1.0, local.y);
        float outline = pow(1.0 - facingEye, 2.0) * body + finEdge * 0.8;
        vec3 edgeTint = mix(vec3(0.12, 0.75, 0.85), s.colorA.rgb, 0.35);
        moonlit += edgeTint * outline * breathe * level * 2.2;
        if (local.w < 0.5) {
            float t = local.x, cc = local.y;
            float marks = 0.0;
            if (index == 0) marks = 1.0 - smoothstep(0.0, 0.09, abs(cc - 0.15));
            if (index == 1 || index == 7 || index == 10)
                marks = 1.0 - smoothstep(0.2, 0.42, length(vec2(fract(t * 11.0) - 0.5, (cc - 0.05) * 3.5)));
            if (index == 3) marks = smoothstep(0.16, 0.08, t);
            moonlit += mix(s.colorB.rgb, vec3(0.2, 0.9, 1.0), 0.5) * marks * breathe * level * 2.5 * step(0.3, t) * step(t, 0.95) +
                       (index == 3 ? s.colorC.rgb * marks * level * 2.0 : vec3(0.0));
        }
        moonlit = mix(moonlit, water, smoothstep(6.0, 28.0, dist) * 0.6);
        c = mix(c, moonlit, night);
        // Fins stay solid enough at night to keep the fish's outline.
        alpha = mix(alpha, max(alpha, mix(0.55, 0.8, smoothstep(0.0, 0.5, local.y))), night * local.w);
    }
    c += albedo * reefGlowLight(colonyAt(p), p, n) * 1.5 * exp(-max(p.y - (EYE.y - 2.5), 0.0) * 0.9) * (1.0 - 0.4 * local.w);
    vec4 outColor = surfaceColor(c, p, scattered);
    color = vec4(outColor.rgb, clamp(alpha, 0.0, 1.0));
}
#endif

// ---- Background: the open water wherever nothing was drawn ------------------------------------

#if defined(VERTEX_backgroundVertex)
layout(location = 0) out vec2 uv;
// One triangle over the whole target at the far plane; uv from the top-left corner.
void backgroundVertex() {
    vec2 p = vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2);
    uv = vec2(p.x, 1.0 - p.y);
    gl_Position = vec4(p * 2.0 - 1.0, 1.0, 1.0);
}
#endif

#if defined(FRAGMENT_backgroundFragment)
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;
void backgroundFragment() {
    vec3 dir = cameraUvRay(camera(), uv);
    vec3 c = waterColor(dir);
    // The rippling surface overhead: bright cells of sunlight seen from below.
    if (dir.y > 0.02) {
        float k = (SURFACE_Y - EYE.y) / dir.y;
        vec3 s = EYE + dir * k;
        float ripple = texture(sampler2D(causticMap, repeatSampler), s.xz / 16.0 + vec2(0.01, 0.02) * TIME).r;
        c += u.surface.rgb * ripple * 0.35 * smoothstep(0.02, 0.5, dir.y) * exp(-k * 0.02);
    }
    c += inscatter(dir, 70.0, shaftSteps) + sunbeams(dir, 1.0);
    // Plankton at night: tiny specks that glow and fade.
    float night = u.ambientBottomGlow.w;
    if (night > 0.01) {
        // One speck at most per cell of a few pixels, round and soft, at a place of its own in
        // the cell; a few are violet or green instead of the common blue-green.
        float cellSize = 5.0 * u.misc.z;
        vec2 cell = floor(gl_FragCoord.xy / cellSize);
        float h = hash21(cell);
        vec2 at = (cell + 0.25 + 0.5 * hash22(cell + 3.1)) * cellSize;
        float r = length(gl_FragCoord.xy - at) / (u.misc.z * (0.7 + 0.9 * fract(h * 91.0)));
        float speck = step(0.996, h) * exp(-r * r * 1.5);
        float twinkle = 0.45 + 0.55 * sin(TIME * (0.5 + h * 2.0) + h * 40.0);
        vec3 tint = fract(h * 317.0) < 0.75 ? vec3(0.15, 0.85, 0.9) : fract(h * 317.0) < 0.9 ? vec3(0.55, 0.3, 1.0) : vec3(0.4, 1.0, 0.35);
        c += tint * speck * twinkle * night * 0.35;
    }
    color = finish(c);
}
#endif

// ---- Marine snow: tiny flakes drifting through a box around the camera ----------------------

#if defined(VERTEX_snowVertex)
layout(binding = BIND_VERTEX_TEXTURE_1) uniform texture2D snowShafts;
layout(binding = BIND_VERTEX_SAMPLER_0) uniform sampler snowSampler;
layout(location = 0) out vec2 corner;
layout(location = 1) out vec3 flakeColor;
// Six vertices per flake: two triangles of a small square facing the camera.
void snowVertex() {
    int flake = gl_VertexIndex / 6;
    int k = gl_VertexIndex % 6;
    const vec2 corners[6] = vec2[6](vec2(-1, -1), vec2(1, -1), vec2(1, 1), vec2(-1, -1), vec2(1, 1), vec2(-1, 1));
    corner = corners[k];
    if (feature(u, FEATURE_NO_SNOW) || float(flake) >= u.misc.y) {
        gl_Position = vec4(0.0, 0.0, 2.0, 1.0);  // outside the clip volume
        flakeColor = vec3(0.0);
        return;
    }
    vec3 h = hash31(float(flake) * 1.37 + 0.5);
    const float box = 26.0;
    vec3 centre = EYE + u.forward.xyz * (box * 0.45);
    vec3 drift = vec3(0.08, -0.12, 0.03) * TIME + vec3(sin(TIME * 0.3 + h.x * 6.0), 0.0, cos(TIME * 0.2 + h.y * 6.0)) * 0.3;
    vec3 p = h * box + drift;
    p = centre + (fract((p - centre) / box + 0.5) - 0.5) * box;
    vec3 toFlake = p - EYE;
    float dist = max(dot(toFlake, u.forward.xyz), 0.2);
    float size = 0.012 + 0.02 * fract(h.z * 17.0);
    float apparent = max(size / dist, u.misc.x);
    vec4 clip = u.viewProjection * vec4(p, 1.0);
    clip.xy += corner * vec2(apparent / u.right.w, apparent / u.up.w) * clip.w;
    gl_Position = clip;
    // Flakes in a shaft light up; distant ones fade into the water.
    vec3 l = u.light.xyz;
    vec2 s = (p.xz - l.xz * (SURFACE_Y - p.y) / max(-l.y, 0.2)) / 40.0 + vec2(0.002, 0.001) * TIME;
    float shaft = textureLod(sampler2D(snowShafts, snowSampler), fract(s), 1.0).r;
    float fade = exp(-dist * 0.06) * smoothstep(0.3, 1.5, dist);
    vec3 light = u.sunCaustics.rgb * (0.25 + shaft * u.ambientTopRays.w) + u.ambientTopRays.rgb * 0.5;
    vec3 glowing = vec3(0.2, 0.9, 0.8) * u.ambientBottomGlow.w * step(0.85, h.y) * 0.6;
    // A flake drawn larger than it is (to stay visible) is dimmed by as much.
    float coverage = (size / dist) / apparent;
    flakeColor = (light * 0.3 + glowing) * fade * u.deepExposure.w * max(coverage * coverage, 0.2);
}
#endif

#if defined(FRAGMENT_snowFragment)
layout(location = 0) in vec2 corner;
layout(location = 1) in vec3 flakeColor;
layout(location = 0) out vec4 color;
void snowFragment() {
    float r = dot(corner, corner);
    float a = exp(-r * 3.0) * (1.0 - smoothstep(0.8, 1.0, r));
    color = vec4(flakeColor * a * 0.5, 0.0);
}
#endif

// ---- A plain fill of deep water, for a view whose reef picture could not be made ------------

#if defined(FRAGMENT_fillFragment)
layout(std430, binding = BIND_FRAGMENT_BUFFER_0) readonly buffer Fill { vec4 deepExposure; };
layout(location = 0) out vec4 color;
void fillFragment() { color = exposed(deepExposure.rgb, deepExposure.w); }
#endif

// ---- The depth of the multisampled reef pass, resolved to its nearest sample ----------------

#if defined(FRAGMENT_depthResolveFragment)
layout(binding = BIND_FRAGMENT_TEXTURE_0) uniform texture2DMS msaaDepth;
void depthResolveFragment() {
    ivec2 texel = ivec2(gl_FragCoord.xy);
    float d = texelFetch(msaaDepth, texel, 0).r;
    for (int i = 1; i < 4; ++i) d = min(d, texelFetch(msaaDepth, texel, i).r);
    gl_FragDepth = d;
}
#endif

// ---- Depth of field: the finished reef picture, blurred away from the focus distance ---------

#if defined(FRAGMENT_dofFragment)
struct ReefFocusParams {
    vec4 focus;     // focus distance, blur radius in pixels, near, far
    vec4 viewport;  // width, height, 1 / width, 1 / height
};
layout(std430, binding = BIND_FRAGMENT_BUFFER_0) readonly buffer Focus { ReefFocusParams f; };
layout(binding = BIND_FRAGMENT_TEXTURE_0) uniform texture2D reefColor;
layout(binding = BIND_FRAGMENT_TEXTURE_1) uniform texture2D reefDepth;
layout(binding = BIND_FRAGMENT_SAMPLER_0) uniform sampler dofSampler;
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;

float linearDepth(float z) {
    float n = f.focus.z, fr = f.focus.w;
    return n * fr / max(fr - z * (fr - n), 1e-6);
}

// How blurred a point at distance d is, 0 ... 1.
float confusion(float d) {
    float focus = f.focus.x;
    float behind = clamp((d - focus) / (focus * 2.5), 0.0, 1.0);
    float before = clamp((focus - d) / (focus * 0.8), 0.0, 1.0);
    return max(behind, before);
}

void dofFragment() {
    ivec2 size = textureSize(reefColor, 0);
    ivec2 texel = clamp(ivec2(gl_FragCoord.xy), ivec2(0), size - 1);
    vec4 centre = texelFetch(reefColor, texel, 0);
    float radius = f.focus.y;
    if (radius <= 0.0) {
        color = vec4(centre.rgb, 1.0);
        return;
    }
    float coc = confusion(linearDepth(texelFetch(reefDepth, texel, 0).r));
    if (coc * radius < 0.5) {
        color = vec4(centre.rgb, 1.0);
        return;
    }
    // A disc of taps on concentric rings at most 1.5 pixels apart, six more on each ring than on
    // the one inside it, so that they cover the disc evenly and bilinear filtering fills the gaps:
    // a smooth blur, with no pattern of its own. A tap sharper than the centre and in front of it
    // weighs less, so sharp foreground edges do not bleed into the blur behind them.
    float spread = coc * radius;
    int rings = clamp(int(ceil(spread / 1.5)), 1, 5);
    vec3 sum = centre.rgb;
    float weight = 1.0;
    for (int k = 1; k <= rings; ++k) {
        float r = spread * float(k) / float(rings);
        int n = 6 * k;
        float turn = 6.2831853 / float(n);
        float start = float(k & 1) * 0.5 * turn;  // neighbouring rings' taps do not line up
        for (int i = 0; i < n; ++i) {
            float a = start + float(i) * turn;
            vec2 offset = vec2(cos(a), sin(a)) * r;
            vec2 at = (gl_FragCoord.xy + offset) * f.viewport.zw;
            ivec2 tapTexel = clamp(ivec2(gl_FragCoord.xy + offset), ivec2(0), size - 1);
            float tapCoc = confusion(linearDepth(texelFetch(reefDepth, tapTexel, 0).r));
            float w = clamp(tapCoc * radius / max(r, 1.0), 0.0, 1.0) * 0.8 + 0.2;
            sum += texture(sampler2D(reefColor, dofSampler), at).rgb * w;
            weight += w;
        }
    }
    color = vec4(sum / weight, 1.0);
}
#endif

// ---- Light maps --------------------------------------------------------------------------------

#if defined(STAGE_KERNEL)
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
#endif

#if defined(KERNEL_causticMapKernel) || defined(KERNEL_shaftMapKernel)
layout(std430, binding = BIND_KERNEL_BUFFER_1) readonly buffer KernelUniforms { ReefUniforms u; };
layout(binding = BIND_KERNEL_TEXTURE_0, r16f) uniform writeonly image2D target;
#endif

#if defined(KERNEL_causticMapKernel)
// Caustics: the bright network where focused sunlight crosses, from the edges of a wrapping
// cellular pattern whose points circle slowly. Two layers, the second finer, are multiplied so
// that the lines break up and shimmer.
float cellEdges(vec2 p, float cells, float time, float seed) {
    vec2 q = p * cells;
    vec2 cell = floor(q), f = fract(q);
    float f1 = 8.0, f2 = 8.0;
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            vec2 c = cell + vec2(i, j);
            vec2 wrapped = mod(c, cells);
            vec2 h = hash22(wrapped + seed);
            vec2 o = 0.5 + 0.38 * sin(time * (0.6 + h.yx * 0.5) + h * 6.2831);
            float d = length(vec2(i, j) + o - f);
            if (d < f1) { f2 = f1; f1 = d; } else if (d < f2) { f2 = d; }
        }
    }
    return f2 - f1;
}

void causticMapKernel() {
    uvec2 id = gl_GlobalInvocationID.xy;
    if (any(greaterThanEqual(gl_GlobalInvocationID, quillGridSize.xyz))) return;
    vec2 p = (vec2(id) + 0.5) / vec2(quillGridSize.xy);
    float t = TIME;
    float a = cellEdges(p, 8.0, t * 0.9, 1.0);
    float b = cellEdges(p + 0.37, 13.0, t * 1.2, 7.0);
    float lineA = pow(1.0 - smoothstep(0.0, 0.22, a), 2.2);
    float lineB = pow(1.0 - smoothstep(0.0, 0.28, b), 1.8);
    float value = lineA * 1.2 + lineB * 0.7 + lineA * lineB * 1.4;
    imageStore(target, ivec2(id), vec4(value * 0.8, 0.0, 0.0, 0.0));
}
#endif

#if defined(KERNEL_shaftMapKernel)
// Light shafts: where the rippled surface lets more sunlight through. A wrapping pattern of broad
// soft bands and patches that changes slowly.
float wrapNoise(vec2 p, float period) {
    vec2 i = floor(p), f = fract(p);
    vec2 w = f * f * (3.0 - 2.0 * f);
    float a = hash21(mod(i, period)), b = hash21(mod(i + vec2(1, 0), period));
    float c = hash21(mod(i + vec2(0, 1), period)), d = hash21(mod(i + vec2(1, 1), period));
    return mix(mix(a, b, w.x), mix(c, d, w.x), w.y);
}

void shaftMapKernel() {
    uvec2 id = gl_GlobalInvocationID.xy;
    if (any(greaterThanEqual(gl_GlobalInvocationID, quillGridSize.xyz))) return;
    vec2 p = (vec2(id) + 0.5) / vec2(quillGridSize.xy);
    float t = TIME;
    float v = 0.0;
    v += wrapNoise(p * 10.0 + vec2(t * 0.05, 0.0), 10.0) * 0.55;
    v += wrapNoise(p * 20.0 + vec2(0.0, t * 0.08), 20.0) * 0.3;
    v += wrapNoise(p * 40.0 - vec2(t * 0.11, t * 0.07), 40.0) * 0.15;
    v = smoothstep(0.5, 0.8, v);
    imageStore(target, ivec2(id), vec4(v, 0.0, 0.0, 0.0));
}
#endif

#if defined(KERNEL_downsampleKernel)
layout(binding = BIND_KERNEL_TEXTURE_0, r16f) uniform readonly image2D source;
layout(binding = BIND_KERNEL_TEXTURE_1, r16f) uniform writeonly image2D destination;
// One mip level from the one above it: the mean of each 2 x 2 block.
void downsampleKernel() {
    if (any(greaterThanEqual(gl_GlobalInvocationID, quillGridSize.xyz))) return;
    ivec2 id = ivec2(gl_GlobalInvocationID.xy);
    ivec2 last = imageSize(source) - 1;
    float sum = imageLoad(source, min(id * 2, last)).r + imageLoad(source, min(id * 2 + ivec2(1, 0), last)).r +
                imageLoad(source, min(id * 2 + ivec2(0, 1), last)).r + imageLoad(source, min(id * 2 + ivec2(1, 1), last)).r;
    imageStore(destination, id, vec4(sum * 0.25, 0.0, 0.0, 0.0));
}
#endif
