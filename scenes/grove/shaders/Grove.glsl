// The grove scenes: Autumn Forest Stream, Cherry Blossom Garden, Desert Night Sky and Snowy
// Mountain Railway. Joined after Common and ShaderScene (and followed by DesertNight for the
// desert).
//
// Bindings of the world passes (the reflection and the main pass):
//   vertex buffer 0      MeshVertex records (position, normal, colour; colour w the material) or
//                        GroveLeaf records (position + size, normal + phase, colour + open); a
//                        record's card or blade is drawn from a triangle list whose vertex index
//                        is record x (its strip's vertex count) + its corner
//   vertex/fragment buffer 1   GroveUniforms (496 bytes)
//   vertex buffer 2      the draw's parameter vector: solids (0, 0, 0, 0), the mover (offset, 1),
//                        leaf cards (size scale, kind 0 tree / 1 fallen / 2 floating, 0, 0), the
//                        water (far z, near z, half width, 0); grass reads none
//   vertex/fragment texture 0  the sun-shadow map (Depth32Float, read with texelFetch)
//   fragment texture 1   the view's reflection (water only), fragment texture 2 the sky map (a
//                        class's sky only)
//   fragment sampler 0   linear, clamp to edge
// The shadow pass binds buffers 0 and 1 only.
//
// Colours stay linear until the last step; the reflection pass writes linear colour into its
// 16-bit target and the water applies the exposure. `g.eyeClock.w` wraps every hour, so every
// period of motion in it divides 3600 s.

#include "Camera.glsl"

struct GroveUniforms {
    mat4 viewProjection;
    mat4 shadowMatrix;
    vec4 eyeClock;        // eye, clock mod 3600
    vec4 right;           // camera right, aspect x tan(fov / 2)
    vec4 up;              // camera up, tan(fov / 2)
    vec4 forward;         // camera forward, scene kind
    vec4 target;          // width, height, 1 / width, 1 / height
    vec4 lightDirection;  // toward the light, 1 when lit
    vec4 lightColor;      // light colour, night
    vec4 ambientLow;      // ambient from below, day
    vec4 ambientHigh;     // ambient from above, fog density
    vec4 sun;             // toward the sun, moon phase
    vec4 moon;            // toward the moon, moon illumination
    vec4 frame;           // wind, mirror flag, falling count, exposure
    vec4 lampPositions[4];
    vec4 lampColors[4];
    vec4 scene[3];        // the scene's own vectors; scene[1].w the slow clock
};

#define GROVE_TIME (cameraClock(camera()))
#define GROVE_EYE (cameraEye(camera()))
// The scene's kind: 0 the garden, 1 the wood, 2 the snowfield, 3 the desert. A scene's kind never
// changes, so its library is compiled with GROVE_FIXED_KIND set to it, and the compiler drops the
// shading of the other three; the record's forward.w carries the same value for any other reader.
#if defined(GROVE_FIXED_KIND)
#define GROVE_KIND (GROVE_FIXED_KIND)
#else
#define GROVE_KIND (g.forward.w)
#endif
#define GROVE_DAY (g.ambientLow.w)
#define GROVE_NIGHT (g.lightColor.w)
#define GROVE_WIND (g.frame.x)
// The snowfield by day is trimmed a little below the others, more under a low sun: snow is bright
// enough as it is.
#define GROVE_EXPOSURE (g.frame.w * (abs(GROVE_KIND - 2.0) < 0.5 ? 1.0 - 0.12 * GROVE_DAY - 0.1 * GROVE_DAY * (1.0 - smoothstep(0.05, 0.3, normalize(g.sun.xyz).y)) : 1.0))

// A wave of `period` seconds (every period used divides an hour).
#define GROVE_WAVE(period, phase) sin(TAU * GROVE_TIME / (period) + (phase))

#define GROVE_WORLD_OUTPUTS                  \
    layout(location = 0) out vec3 vWorld;    \
    layout(location = 1) out vec3 vNormal;   \
    layout(location = 2) out vec4 vColor;    \
    layout(location = 3) out vec4 vExtra;
#define GROVE_WORLD_INPUTS                   \
    layout(location = 0) in vec3 vWorld;     \
    layout(location = 1) in vec3 vNormal;    \
    layout(location = 2) in vec4 vColor;     \
    layout(location = 3) in vec4 vExtra;     \
    layout(location = 0) out vec4 fragColor;

#define MATERIAL_BARK 0.0
#define MATERIAL_STONE 1.0
#define MATERIAL_WOOD 2.0
#define MATERIAL_GLOW 3.0
#define MATERIAL_GROUND 4.0

// ---- Bindings --------------------------------------------------------------------------------------

#if defined(STAGE_VERTEX)
#extension GL_EXT_samplerless_texture_functions : require
layout(std430, binding = BIND_VERTEX_BUFFER_0) readonly buffer GroveRecords { vec4 records[]; };
layout(std430, binding = BIND_VERTEX_BUFFER_1) readonly buffer GroveVertexBlock { GroveUniforms g; };
layout(std430, binding = BIND_VERTEX_BUFFER_2) readonly buffer GroveParameter { vec4 parameter; };
layout(binding = BIND_VERTEX_TEXTURE_0) uniform texture2D shadowMap;
#endif

#if defined(STAGE_FRAGMENT)
layout(std430, binding = BIND_FRAGMENT_BUFFER_1) readonly buffer GroveFragmentBlock { GroveUniforms g; };
layout(binding = BIND_FRAGMENT_TEXTURE_0) uniform texture2D shadowMap;
layout(binding = BIND_FRAGMENT_TEXTURE_1) uniform texture2D reflectionMap;
layout(binding = BIND_FRAGMENT_TEXTURE_2) uniform texture2D skyMap;
#endif

#if defined(STAGE_VERTEX) || defined(STAGE_FRAGMENT)

// ---- Shared helpers ------------------------------------------------------------------------------

// The camera rows of the record, for the helpers of Camera.glsl.
CameraBlock camera() { return CameraBlock(g.viewProjection, g.eyeClock, g.target, g.right, g.up, g.forward); }

// How much of the sun reaches `p`: 1 outside the shadow box, a bilinear blend of four depth
// comparisons inside it.
float groveShadow(vec3 p) {
    if (g.lightDirection.w < 0.5) return 0.0;
    vec4 s = g.shadowMatrix * vec4(p, 1.0);
    vec2 uv = vec2(s.x * 0.5 + 0.5, 0.5 - s.y * 0.5);
    if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0))) || s.z >= 1.0) return 1.0;
    ivec2 size = textureSize(shadowMap, 0);
    vec2 texel = uv * vec2(size) - 0.5;
    ivec2 base = ivec2(floor(texel));
    vec2 f = fract(texel);
    float depth = s.z - 0.0008;
    float lit[4];
    for (int i = 0; i < 4; ++i) {
        ivec2 at = clamp(base + ivec2(i & 1, i >> 1), ivec2(0), size - 1);
        lit[i] = depth <= texelFetch(shadowMap, at, 0).r ? 1.0 : 0.0;
    }
    return mix(mix(lit[0], lit[1], f.x), mix(lit[2], lit[3], f.x), f.y);
}

// How much of the moon's disc (of `radius`) the frame may show: none while the disc would be
// cut by an edge of the picture, so a wide or tall screen never shows a bright half-disc pressed
// against its border; the moon rises into view whole as it moves in from the edge.
float groveMoonInFrame(vec3 moonDir, float radius) {
    if (GROVE_KIND > 2.5) return 1.0;
    float ahead = dot(moonDir, g.forward.xyz);
    if (ahead <= 0.05) return 0.0;
    vec2 ndc = vec2(dot(moonDir, g.right.xyz) / g.right.w, dot(moonDir, g.up.xyz) / g.up.w) / ahead;
    vec2 r = radius / (ahead * vec2(g.right.w, g.up.w));
    vec2 room = (1.0 - abs(ndc)) / r;
    return smoothstep(1.2, 2.5, room.x) * smoothstep(1.2, 2.5, ndc.y > 0.0 ? room.y : 3.0);
}

// The sky seen in direction `dir` (y up) without its stars, before exposure: the gradient of the
// hour, the sun and the moon.
vec3 groveDaySky(vec3 d) {
    vec3 sunDir = normalize(g.sun.xyz);
    vec3 moonDir = normalize(g.moon.xyz);
    vec3 sky = clearSky(vec3(d.x, max(d.y, 0.0), d.z), sunDir, GROVE_DAY);
    // Below the horizon the haze thickens toward the ground's light.
    sky = mix(sky, g.ambientLow.rgb * 0.5, saturate(-d.y * 4.0));
    sky += vec3(1.0, 0.9, 0.75) * 12.0 * sunDisc(d, sunDir, 0.012) * saturate(sunDir.y * 8.0 + 0.6);
    sky += vec3(0.75, 0.78, 0.85) * moonDisc(d, moonDir, 0.02, g.sun.w) * (0.4 + 1.2 * GROVE_NIGHT) * groveMoonInFrame(moonDir, 0.02);
    return sky;
}

// Stars of a sky direction `d` (in whatever frame they turn with), faded toward the horizon.
vec3 groveStars(vec3 starDir, vec3 d, float density) {
    return vec3(0.9, 0.93, 1.0) * starField(starDir, density, GROVE_TIME) * 0.3 * GROVE_NIGHT * saturate(d.y * 5.0 - 0.1);
}

// How warm the garden's light is: a low sun, or any morning sun still in the east (far to the
// left of the view) before it climbs high, is golden.
float gardenWarmth() {
    vec3 s = normalize(g.sun.xyz);
    float low = 1.0 - smoothstep(0.1, 0.38, s.y);
    float morning = smoothstep(-0.55, -0.8, s.x) * (1.0 - smoothstep(0.45, 0.6, s.y));
    return GROVE_DAY * max(low, morning);
}

// The wood's colour grade: golden while the sun hangs low over the horizon, and a deeper sky
// after dark; in the garden, the warmth of a low sun. Identity in the other scenes.
vec3 groveAutumnGrade(vec3 c, float skyShare) {
    if (GROVE_KIND < 0.5) {
        return c * mix(vec3(1.0), vec3(1.2, 0.95, 0.72), gardenWarmth() * (1.0 - 0.4 * skyShare));
    }
    if (abs(GROVE_KIND - 1.0) > 0.5) return c;
    float sunY = normalize(g.sun.xyz).y;
    float golden = GROVE_DAY * (1.0 - smoothstep(0.2, 0.38, sunY)) * smoothstep(-0.06, 0.04, sunY);
    c *= mix(vec3(1.0), vec3(1.18, 0.93, 0.62), golden * 0.75);
    // Dawn and dusk each keep a light of their own. The wood looks south-west, so the sun rises
    // on the left of the view and sets on its right: the morning's wood is cool and clear under
    // a pale sky, the evening's glows amber and rose.
    float twilight = (1.0 - smoothstep(0.12, 0.3, sunY)) * smoothstep(-0.4, -0.08, sunY);
    float evening = smoothstep(-0.15, 0.15, g.sun.x);
    vec3 tint = mix(vec3(0.72, 0.95, 1.4), vec3(1.65, 0.82, 0.42), evening);
    // The sky takes the tint whole; the wood keeps the hue of its leaves under it, so autumn's
    // colours stay orange and red in the half light rather than turning olive.
    vec3 tinted = mix(c * 0.85, vec3(luminance(c)) * 1.15, skyShare) * tint;
    c = mix(c, tinted, twilight * mix(0.4, 0.75, skyShare));
    return c * mix(1.0, 0.5, GROVE_NIGHT * skyShare);
}

// The glow of a sun just under or at the horizon: a warm band toward it and rose above it, so
// that dawn and dusk in the garden and the wood have a light of their own, not night's.
vec3 groveTwilight(vec3 d) {
    vec3 s = normalize(g.sun.xyz);
    float low = smoothstep(-0.5, -0.04, s.y) * (1.0 - smoothstep(0.08, 0.32, s.y));
    float facing = dot(normalize(d.xz + vec2(1e-5)), normalize(s.xz + vec2(1e-5))) * 0.5 + 0.5;
    float up = max(d.y, 0.0);
    vec3 band = mix(vec3(0.42, 0.16, 0.10), vec3(1.0, 0.46, 0.16), facing * facing) * exp(-up * 2.6) * (0.3 + 0.7 * facing * facing);
    vec3 rose = vec3(0.26, 0.13, 0.24) * exp(-up * 1.2);
    return (band + rose * 0.7) * low * 0.22;
}

// The snowfield under a low sun: clear, cold air, blue overhead and in the distance, with the
// warmth kept golden round the sun itself, instead of a rose wash over the whole valley.
vec3 snowWinterAir(vec3 c, vec3 d) {
    if (abs(GROVE_KIND - 2.0) > 0.5) return c;
    vec3 s = normalize(g.sun.xyz);
    float low = smoothstep(-0.08, 0.04, s.y) * (1.0 - smoothstep(0.15, 0.45, s.y));
    float toward = pow(saturate(dot(normalize(d), s)), 24.0);
    vec3 cool = mix(vec3(0.8, 0.92, 1.12), vec3(0.55, 0.75, 1.3), saturate(d.y * 2.5));
    return mix(c, luminance(c) * mix(cool, vec3(1.18, 1.0, 0.72), toward), low * 0.9);
}

// The light of the sun (or moon): over the snowfield a low sun is golden, not rose.
vec3 groveSunColor() {
    // In the garden a low sun is warm: gold on the blossom from the side, not noon's white.
    if (GROVE_KIND < 0.5) return g.lightColor.rgb * mix(vec3(1.0), vec3(1.3, 0.92, 0.6), gardenWarmth());
    if (abs(GROVE_KIND - 2.0) > 0.5) return g.lightColor.rgb;
    float low = GROVE_DAY * (1.0 - smoothstep(0.15, 0.45, normalize(g.sun.xyz).y));
    return g.lightColor.rgb * mix(vec3(1.0), vec3(1.0, 1.08, 0.82), low);
}

// How heavy the snowfield's snowfall is: 0 for a light fall to 1 for a heavy one, by the number
// of flakes falling.
float snowHeavyFall() { return smoothstep(800.0, 2200.0, g.frame.z); }

vec3 groveSky(vec3 dir) {
    vec3 d = normalize(dir);
    if (GROVE_KIND < 1.5) {
        // Garden and wood: a twilight at dawn and dusk, and fewer stars, thick in some reaches of
        // the sky and sparse in others, rather than an even sprinkle.
        float patches = valueNoise(d * 3.2 + 5.0);
        float stars = mix(0.5, 2.2, patches * patches) * (1.0 - saturate(luminance(groveTwilight(d)) * 40.0));
        vec3 sky = groveDaySky(d) + groveTwilight(d);
        // The garden's day sky is a clear spring blue overhead, not a milky veil.
        if (GROVE_KIND < 0.5) sky = mix(sky, sky * vec3(0.72, 0.86, 1.12), GROVE_DAY * saturate(d.y * 2.5));
        return groveAutumnGrade(sky, 1.0) + groveStars(d, d, 0.04) * stars;
    }
    // Under a heavy snowfall the sky is a low grey lid and few stars show through it.
    vec3 sky = snowWinterAir(groveDaySky(d), d);
    float snowfall = snowHeavyFall();
    sky = mix(sky, vec3(luminance(sky)) * vec3(0.95, 0.98, 1.04), snowfall * (0.35 + 0.35 * (1.0 - saturate(d.y * 3.0))));
    return sky + groveStars(d, d, 0.05) * (1.0 - 0.8 * snowfall);
}

// The world point a pixel of this pass shows: the reflection pass sees the world mirrored in the
// water plane y = 0.
vec3 groveSeenPoint(vec3 p) { return g.frame.y > 0.5 ? vec3(p.x, -p.y, p.z) : p; }

// Both faces of a surface are seen: the normal facing the eye.
vec3 groveFacing(vec3 n, vec3 p) {
    vec3 toEye = GROVE_EYE - groveSeenPoint(p);
    vec3 m = normalize(n);
    if (g.frame.y > 0.5) m.y = -m.y;
    return dot(m, toEye) < 0.0 ? -normalize(n) : normalize(n);
}

// The lamps seen through the night air between the eye and `p`: a small bright core and a soft
// halo round each lamp standing in front of what the pixel shows, so the garden's lights are seen
// and not only what they light. A halo reaches 3 units from its lamp's line of sight; a view ray
// passing wider of every lamp, or a garden by day, or another scene skips the sum altogether.
vec3 groveLampGlow(vec3 p) {
    const float reach = 3.0;
    vec3 eye = GROVE_EYE;
    vec3 path = p - eye;
    float len = length(path);
    vec3 dir = path / max(len, 1e-4);
    vec3 flip = g.frame.y > 0.5 ? vec3(1.0, -1.0, 1.0) : vec3(1.0);
    bool lit = GROVE_KIND < 0.5 && GROVE_NIGHT > 0.0;
    bool near = false;
    for (int i = 0; i < (lit ? 4 : 0); ++i) {
        vec3 to = g.lampPositions[i].xyz * flip - eye;
        near = near || dot(to, dir) > sqrt(max(dot(to, to) - reach * reach, 0.0));
    }
    vec3 sum = vec3(0.0);
    for (int i = 0; i < (near ? 4 : 0); ++i) {
        vec3 to = g.lampPositions[i].xyz * flip - eye;
        float along = dot(to, dir);
        float miss = length(to - dir * along);
        float before = smoothstep(-0.4, 0.2, len - along) * step(0.0, along);
        // Only the stone lantern (the deepest amber) shows a flame; the garden's other lights sit
        // low among the stones and grass, so they show as a soft glow in the air, never a ball.
        bool lantern = g.lampColors[i].b < 0.3;
        float glow = lantern ? 0.003 / (miss * miss + 0.003) + 0.07 * exp(-miss * 1.8) : 0.05 * exp(-miss * 1.1);
        sum += g.lampColors[i].rgb * vec3(1.0, 0.9, 0.75) * (glow * before * (1.0 - smoothstep(0.65 * reach, reach, miss)));
    }
    return sum * 0.5 * GROVE_NIGHT;
}

// The fog colour of the distance seen in direction `dir`.
vec3 groveHaze(vec3 dir) {
    vec3 d = normalize(vec3(dir.x, max(dir.y, 0.0) * 0.25 + 0.03, dir.z));
    return snowWinterAir(groveAutumnGrade(clearSky(d, normalize(g.sun.xyz), GROVE_DAY) * 0.9 + g.ambientHigh.rgb * 0.05, 0.8), d);
}

// Sunbeams under the wood's canopy along a view path of `distance` in direction `dir`: the air
// between the trunks is lit in shafts parallel to the sun, read where the path crosses them (a
// few units out, and again further), brightest looking toward the sun. Only by day in the wood.
vec3 autumnShafts(vec3 dir, float distance) {
    if (abs(GROVE_KIND - 1.0) > 0.5) return vec3(0.0);
    vec3 s = normalize(g.sun.xyz);
    vec3 across = normalize(cross(s, vec3(0.0, 0.0, 1.0)));
    vec3 along = cross(s, across);
    vec3 d = normalize(dir);
    float beams = 0.0;
    for (int i = 0; i < 2; ++i) {
        float reach = min(distance, i == 0 ? 7.0 : 18.0);
        vec3 q = g.eyeClock.xyz + d * reach;
        float stripe = valueNoise(vec2(dot(q, across) * 0.7 + float(i) * 13.0, dot(q, along) * 0.06));
        beams += smoothstep(0.58, 0.85, stripe) * (1.0 - exp(-reach * 0.09)) * (1.0 - smoothstep(6.0, 12.0, q.y));
    }
    // Toward a low sun the shafts gather, but never into a veil over the whole view.
    float toward = 0.35 + 0.8 * pow(saturate(dot(d, s)), 3.0);
    // Shafts are seen in the air between the trunks, not painted on the floor looked down at.
    beams *= smoothstep(-0.14, 0.04, d.y);
    return g.lightColor.rgb * vec3(1.0, 0.82, 0.52) * beams * toward * 0.1 * GROVE_DAY * g.lightDirection.w;
}

// The fog over a path of `distance` seen in direction `dir`.
vec3 groveFog(vec3 color, vec3 dir, float distance) {
    float f = 1.0 - exp(-distance * g.ambientHigh.w);
    // A low sun over the snowfield: thinner air, so the valley keeps its contrast.
    if (abs(GROVE_KIND - 2.0) < 0.5) f *= 1.0 - 0.6 * GROVE_DAY * (1.0 - smoothstep(0.05, 0.3, normalize(g.sun.xyz).y));
    vec3 haze = groveHaze(dir);
    if (abs(GROVE_KIND - 1.0) < 0.5) {
        // The wood by day: clearer air under the canopy, and what haze there is golden with the
        // light through the leaves rather than a pale blue veil.
        f *= 1.0 - 0.65 * GROVE_DAY - 0.2 * GROVE_DAY * (1.0 - smoothstep(0.2, 0.45, normalize(g.sun.xyz).y));
        haze = mix(haze, luminance(haze) * vec3(1.15, 0.98, 0.72), 0.6 * GROVE_DAY);
        return mix(color, haze, f) + autumnShafts(dir, distance);
    }
    if (abs(GROVE_KIND - 2.0) < 0.5) {
        // A heavy snowfall thickens the air: the far side of the valley greys into the falling
        // snow and even the viaduct loses some of its contrast.
        float snowfall = snowHeavyFall();
        f = mix(f, max(f, 1.0 - exp(-distance * 0.011)), snowfall);
        haze = mix(haze, vec3(luminance(haze)) * vec3(0.95, 0.98, 1.04), snowfall * 0.5);
        return mix(mix(color, haze, f), haze, 0.05 * snowfall);
    }
    // The garden by day: clear spring air, so the far trees keep their pink instead of going
    // milky under an afternoon sun.
    if (GROVE_KIND < 0.5) f *= 1.0 - 0.55 * GROVE_DAY;
    return mix(color, haze, f);
}

// Light from the lamps reaching `p` with normal `n` (w of a lamp's position: its reach).
vec3 groveLamps(vec3 p, vec3 n) {
    bool snow = abs(GROVE_KIND - 2.0) < 0.5;
    vec3 sum = vec3(0.0);
    for (int i = 0; i < 4; ++i) {
        vec4 lamp = g.lampPositions[i];
        vec3 to = lamp.xyz - p;
        float d = length(to);
        float reach = max(lamp.w, 0.1);
        float fall = saturate(1.0 - d / reach);
        float facing = 0.35 + 0.65 * max(dot(n, to / max(d, 1e-4)), 0.0);
        sum += g.lampColors[i].rgb * (fall * fall * facing * 1.6) * (snow && i >= 2 ? 0.0 : 1.0);
    }
    if (snow) {
        // The snowfield's last two lamps ride with the train, 8 behind and 12 ahead of its middle:
        // its lit windows light the track and the parapet evenly along its whole length instead.
        vec3 a = g.lampPositions[2].xyz, b = g.lampPositions[3].xyz;
        float middle = 0.6 * a.x + 0.4 * b.x;
        vec3 to = vec3(clamp(p.x, middle - 19.0, middle + 19.0), 11.4, a.z + 1.2) - p;
        float d = length(to);
        // Below the windows only: the cars themselves are lit from inside (snowTrain).
        float fall = saturate(1.0 - d / 3.2) * (1.0 - smoothstep(9.9, 10.2, p.y));
        float facing = 0.35 + 0.65 * max(dot(n, to / max(d, 1e-4)), 0.0);
        sum += (g.lampColors[2].rgb + g.lampColors[3].rgb) * (fall * fall * facing * 0.45);
    }
    return sum;
}

// The snowfield's light without a high moon: snow under a night sky is never only navy, it takes
// a pale cold light from the sky's brightest quarter, high ahead and to the left of the view;
// with the sun low, shaded sides turn cool so the lit ones stand out warm. Nothing elsewhere.
vec3 snowNightFill(vec3 n) {
    if (abs(GROVE_KIND - 2.0) > 0.5) return vec3(0.0);
    vec3 ahead = normalize(vec3(g.forward.x, 0.0, g.forward.z));
    vec3 left = vec3(ahead.z, 0.0, -ahead.x);
    vec3 from = normalize(ahead * 0.55 + left * 0.45 + vec3(0.0, 0.7, 0.0));
    float moonUp = smoothstep(0.15, 0.55, normalize(g.moon.xyz).y) * g.moon.w;
    float night = GROVE_NIGHT * (1.0 - moonUp);
    float low = GROVE_DAY * (1.0 - smoothstep(0.05, 0.3, normalize(g.sun.xyz).y));
    vec3 cold = vec3(0.05, 0.062, 0.09) * night + vec3(0.05, 0.08, 0.14) * low * saturate(n.y * 0.5 + 0.5);
    return cold * (0.25 + 0.75 * max(dot(n, from), 0.0));
}

// Sun or moon light, sky light and lamps on a surface of colour `albedo`.
vec3 groveShade(vec3 p, vec3 n, vec3 albedo, float shadow, float ambientShare) {
    vec3 l = g.lightDirection.xyz;
    float diffuse = max(dot(n, l), 0.0) * shadow;
    vec3 ambient = snowWinterAir(mix(g.ambientLow.rgb, g.ambientHigh.rgb, n.y * 0.5 + 0.5), vec3(0.0, 1.0, 0.0)) * ambientShare;
    // Out of the sun the snowfield takes only the blue sky's light: its shadows turn blue.
    if (abs(GROVE_KIND - 2.0) < 0.5) ambient *= mix(vec3(1.0), mix(vec3(0.8, 0.92, 1.3), vec3(1.0), shadow), GROVE_DAY * saturate(n.y * 0.7 + 0.3));
    return albedo * (groveSunColor() * diffuse + ambient + groveLamps(p, n) + snowNightFill(n));
}

// How deep the wood's floor lies in fallen leaves, 0 for a light fall to 1 for a heavy one, by
// the number of leaves falling.
float autumnLitter() { return saturate((g.frame.z - 69.0) / (230.0 - 69.0)); }

// The brook of the autumn wood: its centre line and half width along z.
float groveBrookCenter(float z) { return 1.5 * sin(0.2 * z + 0.4) + 0.2 + 0.5 * sin(0.47 * z) - 0.06 * z; }
float groveBrookWidth(float z) { return 0.05 * max(z, -12.0) + 0.28 * sin(0.6 * z) + 1.15; }

// Broken white water carried down the brook toward the eye at `p` (0...1): streaks drawn out
// along the current, `scale` times finer across it. Each layer moves a whole number of its
// lattice's repeats in an hour, so the water is the same when the clock's hour wraps.
float groveBrookFoam(vec3 p, float scale) {
    float across = (p.x - groveBrookCenter(p.z)) * scale;
    float a = noiseRepeatingX(vec2(GROVE_TIME * 1620.0 / 3600.0 - p.z * 1.1, across * 5.0), 1620.0);
    float b = noiseRepeatingX(vec2(GROVE_TIME * 2880.0 / 3600.0 - p.z * 2.3, across * 11.0 + 7.0), 2880.0);
    return saturate(a * 0.6 + b * 0.4);
}

#if defined(FRAGMENT_groveWaterFragment)
// What the brook shows under its surface at `p`: a bed of rounded stones, each of its own tone
// with dark gaps between them, seen through tannin-stained water that is deepest in the middle
// (`bank` 0) and shallow at the edges (1), and shifted a little by the ripples above it.
vec3 autumnBrookBody(vec3 p, vec2 ripple, float bank, float sunlit) {
    float depth = 0.06 + 0.55 * (1.0 - bank * bank);
    vec2 b = (p.xz + ripple * 0.3) * vec2(3.6, 2.6);
    b += vec2(valueNoise(p.xz * 1.3), valueNoise(p.xz * 1.3 + 5.0)) * 1.4;
    // The nearest two of the four jittered stone centres about the point.
    vec2 corner = floor(b - 0.5);
    float f1 = 9.0, f2 = 9.0, tone = 0.5;
    for (int k = 0; k < 4; ++k) {
        vec2 o = corner + vec2(k & 1, k >> 1);
        vec2 h = hash22(o + 31.0);
        float d = length(b - (o + 0.5 + (h - 0.5) * 0.5));
        if (d < f1) {
            f2 = f1;
            f1 = d;
            tone = h.x;
        } else {
            f2 = min(f2, d);
        }
    }
    // Stones shrink toward a pixel in the distance: there the bed is its average tone.
    float seen = 1.0 - smoothstep(0.25, 0.7, length(fwidth(b)));
    float gap = 1.0 - smoothstep(0.0, 0.3, f2 - f1);
    vec3 stone = mix(vec3(0.11, 0.09, 0.065), vec3(0.22, 0.18, 0.13), tone * tone) * (1.0 - 0.4 * f1);
    stone = mix(stone, vec3(0.06, 0.075, 0.035), 0.5 * smoothstep(0.55, 0.9, hash21(floor(b * 0.5) + tone)));
    vec3 bed = mix(vec3(0.1, 0.08, 0.06), mix(stone, vec3(0.03, 0.025, 0.02), gap * 0.6), seen);
    vec3 lit = groveShade(p, vec3(0.0, 1.0, 0.0), bed, 0.3 + 0.7 * sunlit, 1.0);
    // Tannin takes the blue first: the deep middle glows amber-brown, the edges show the stones.
    vec3 through = exp(-depth * vec3(1.6, 3.0, 6.0));
    vec3 stain = (g.ambientHigh.rgb * 0.22 + g.lightColor.rgb * 0.05 * sunlit) * vec3(0.5, 0.32, 0.13);
    return lit * through + stain * (1.0 - through.g);
}
#endif

// Fog over the path from the eye to what the pixel shows.
vec3 groveFogAt(vec3 color, vec3 p) {
    vec3 path = groveSeenPoint(p) - GROVE_EYE;
    vec3 c = groveFog(groveAutumnGrade(color, 0.0), path, length(path));
    if (GROVE_KIND < 0.5) c += groveLampGlow(groveSeenPoint(p));
    return c;
}

#endif

// ---- The sky ---------------------------------------------------------------------------------------

#if defined(VERTEX_groveSkyVertex)
layout(location = 0) out vec2 vNdc;

// One triangle over the target at depth 1: it fills every pixel nothing else covered.
void groveSkyVertex() {
    vec2 p = vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2) * 2.0 - 1.0;
    vNdc = p;
    gl_Position = vec4(p, 1.0, 1.0);
}
#endif

#if defined(STAGE_FRAGMENT)
// The view ray through a point of the target in normalised device coordinates (y up).
vec3 groveViewRay(vec2 ndc) {
    return cameraRay(camera(), ndc);
}
#endif

// The desert's moon. Under the fixed best night it hangs where every screen shape sees it, a
// little right of the view and well up; under the real sky it is the moon of the place and time.
vec3 groveDesertMoon() {
    if (g.scene[2].w > 0.5) return normalize(g.moon.xyz);
    vec3 ahead = normalize(vec3(g.forward.x, 0.0, g.forward.z));
    vec3 side = vec3(-ahead.z, 0.0, ahead.x);
    const float azimuth = 0.24, elevation = 0.5;
    return normalize((ahead * cos(azimuth) + side * sin(azimuth)) * cos(elevation) + vec3(0.0, sin(elevation), 0.0));
}

#if defined(STAGE_VERTEX) || defined(STAGE_FRAGMENT)
// The light of the desert's sky alone from direction `n` (what reaches a shaded face); brighter
// starlight by `moonless` 1 when no moon is up.
vec3 groveDesertShade(vec3 n, float moonless) {
    vec3 sky = mix(vec3(0.008, 0.014, 0.040), vec3(0.004, 0.006, 0.014), saturate(-n.y)) * GROVE_NIGHT * (1.0 + 1.6 * moonless);
    return mix(g.ambientLow.rgb, g.ambientHigh.rgb, n.y * 0.5 + 0.5) + sky;
}

// The light falling on the desert from direction `n`: the moon from groveDesertMoon (the sun by
// day under the real sky) and the blue glow of the night sky, which keeps the shaded faces of the
// dunes readable.
vec3 groveDesertLight(vec3 n, float shadow) {
    bool framed = g.scene[2].w < 0.5;
    vec3 l = framed ? groveDesertMoon() : g.lightDirection.xyz;
    // A narrow wrap, so that a dune's face toward the moon and its lee part along the crest.
    float wrap = pow(saturate((dot(n, l) + 0.03) / 1.03), 1.3);
    vec3 moon = vec3(0.80, 0.86, 1.0) * GROVE_NIGHT * (framed ? 1.0 : step(0.0, l.y));
    vec3 direct = mix(moon * 0.12, g.lightColor.rgb, GROVE_DAY) * wrap * (framed ? 1.0 : shadow);
    // Starlight: a little more of it when no moon is up to light the sand.
    float moonless = framed ? 0.0 : 1.0 - smoothstep(-0.05, 0.1, normalize(g.moon.xyz).y);
    return direct + groveDesertShade(n, moonless);
}
#endif

#if defined(FRAGMENT_groveSkyFragment)
layout(location = 0) in vec2 vNdc;
layout(location = 0) out vec4 fragColor;

void groveSkyFragment() {
    vec3 ray = groveViewRay(vNdc);
    vec3 sky = groveSky(ray);
    if (GROVE_KIND < 0.5) sky += groveLampGlow(GROVE_EYE + ray * 300.0);
    fragColor = vec4(finishColor(sky, GROVE_EXPOSURE, gl_FragCoord.xy), 1.0);
}
#endif

#if defined(FRAGMENT_groveSkyMirror)
layout(location = 0) in vec2 vNdc;
layout(location = 0) out vec4 fragColor;

// The sky the water reflects: the view ray turned up at the water plane.
void groveSkyMirror() {
    vec3 d = groveViewRay(vNdc);
    vec3 sky = groveSky(vec3(d.x, -d.y, d.z));
    if (GROVE_KIND < 0.5) sky += groveLampGlow(GROVE_EYE + d * 300.0);
    fragColor = vec4(sky, 1.0);
}
#endif

// ---- Solids, ground and the mover ----------------------------------------------------------------

#if defined(VERTEX_groveSolidVertex)
GROVE_WORLD_OUTPUTS

void groveSolidVertex() {
    int i = gl_VertexIndex * 3;
    vec3 p = records[i].xyz + parameter.xyz * parameter.w;
    vWorld = p;
    vNormal = records[i + 1].xyz;
    vColor = records[i + 2];
    vExtra = vec4(records[i].xyz, parameter.w);  // the mesh's own frame, and 1 on the mover
    gl_Position = g.viewProjection * vec4(p, 1.0);
}
#endif

#if defined(STAGE_FRAGMENT)
bool groveIsAutumn() { return abs(GROVE_KIND - 1.0) < 0.5; }
bool groveIsSnow() { return abs(GROVE_KIND - 2.0) < 0.5; }
// The solids' own fragment shaders never see the terrain's material.
bool groveIsGround(float material) {
#if defined(FRAGMENT_groveSolidFragment) || defined(FRAGMENT_groveSolidMirror)
    return false;
#else
    return abs(material - MATERIAL_GROUND) < 0.5;
#endif
}

// The autumn wood's own materials: warm bark (birches pale with dark marks), brook stones each of
// their own hue with moss on top and wet low down, the banks dark and wet toward the water.
vec3 autumnAlbedo(vec3 p, vec3 n, vec3 albedo, float material) {
    if (abs(material - MATERIAL_BARK) < 0.5) {
        float pale = smoothstep(0.3, 0.5, luminance(albedo));
        float furrows = valueNoise(vec2(atan(n.z, n.x) * 6.0, p.y * 1.5));
        vec3 brown = vec3(0.2, 0.115, 0.06) * (0.7 + 0.6 * furrows);
        float marks = smoothstep(0.66, 0.72, valueNoise(vec2(atan(n.z, n.x) * 1.5, p.y * 16.0)));
        // Pale bark is the brightest thing in the wood only while the sun is up: under the moon
        // it is grey, not chalk.
        vec3 birch = vec3(0.78, 0.75, 0.68) * (1.0 - 0.85 * marks) * mix(1.0, 0.45, GROVE_NIGHT);
        return mix(brown, birch, pale);
    }
    if (abs(material - MATERIAL_STONE) < 0.5) {
        float kind = fract(albedo.r * 97.0 + valueNoise(p.xz * 0.9 + 3.0));
        vec3 rock = mix(vec3(0.17, 0.13, 0.095), vec3(0.13, 0.135, 0.12), smoothstep(0.3, 0.7, kind));
        rock = mix(rock, vec3(0.21, 0.16, 0.10), smoothstep(0.75, 0.95, kind));
        rock *= 0.72 + 0.4 * valueNoise(p * 6.0) + 0.18 * valueNoise(p * 19.0);
        // Undersides and the foot of each stone darken toward the ground it sits on.
        rock *= 0.5 + 0.5 * saturate(n.y * 0.6 + 0.65);
        float moss = smoothstep(0.55, 0.85, n.y) * smoothstep(0.35, 0.65, valueNoise(p.xz * 4.0 + 11.0));
        rock = mix(rock, vec3(0.085, 0.10, 0.035), moss * 0.55);
        return rock * mix(0.55, 1.0, smoothstep(0.02, 0.18, p.y));
    }
    if (groveIsGround(material)) {
        float wet = 1.0 - smoothstep(0.0, 0.4, p.y);
        // Small wet pebbles, dark as the mud round them: pale ones read as water on the bank.
        float pebbles = smoothstep(0.62, 0.78, valueNoise(p * 19.0)) * wet * (1.0 - smoothstep(0.1, 0.3, length(fwidth(p * 19.0))));
        vec3 mud = vec3(0.085, 0.06, 0.04) * (0.8 + 0.4 * valueNoise(p * 3.0));
        // The floor between the fallen leaves: bare dark earth and moss under a light fall, a
        // russet carpet under a heavy one.
        float cover = valueNoise(p.xz * 0.7 + 4.0) * 0.6 + valueNoise(p.xz * 2.3) * 0.4;
        float covered = smoothstep(0.82 - 0.7 * autumnLitter(), 1.08 - 0.6 * autumnLitter(), cover + 0.25);
        vec3 bare = mix(vec3(0.075, 0.055, 0.035), vec3(0.07, 0.08, 0.035), smoothstep(0.4, 0.7, valueNoise(p.xz * 1.7 + 9.0)));
        vec3 floorColor = mix(bare, albedo * mix(vec3(1.0), vec3(1.15, 0.85, 0.6), autumnLitter()), covered);
        return mix(mix(floorColor, mud, wet * 0.85), vec3(0.12, 0.095, 0.07), pebbles * 0.6);
    }
    return albedo;
}

// The viaduct's masonry: dressed stones of uneven length and height, each a shade of its own,
// mortar between them with a rime of snow along the top of each stone, grime run down the face
// and damp low down, and snow lying on every ledge.
vec3 snowStone(vec3 p, vec3 n, vec3 albedo) {
    vec3 a = abs(n);
    vec2 face = a.x > a.z ? p.zy : p.xy;
    if (n.y > 0.7) return mix(albedo, vec3(0.86, 0.89, 0.95), 0.85);
    if (a.y > 0.7) return albedo * (0.8 + 0.3 * valueNoise(p.xz * 4.0));
    // Courses of uneven height, and stones of uneven length along each course: every joint is
    // moved off its lattice line by less than a third of a cell, so a point is never within
    // reach of any joint but the two lines of its own cell either way.
    vec2 q = face / vec2(0.9, 0.42);
    float base = floor(q.y);
    float low = base + 0.6 * (hash11(base * 7.31 + 1.7) - 0.5);
    float high = base + 1.0 + 0.6 * (hash11(base * 7.31 + 9.01) - 0.5);
    float course = base - step(q.y, low) + step(high, q.y);
    float x = q.x * (0.8 + 0.4 * hash11(course * 3.7 + 0.3)) + course * 0.37;
    float column = floor(x);
    float left = column + 0.62 * (hash21(vec2(column, course)) - 0.5);
    float right = column + 1.0 + 0.62 * (hash21(vec2(column + 1.0, course)) - 0.5);
    vec2 id = vec2(column - step(x, left) + step(right, x), course);
    float line = abs(q.y - low) < abs(q.y - high) ? low : high;
    float side = min(abs(x - left), abs(x - right)) * 0.9;
    float gap = min(side, abs(q.y - line) * 0.42);
    float blur = length(fwidth(face));
    float sharp = 1.0 - smoothstep(0.25, 0.6, length(fwidth(q)));
    float joint = (1.0 - smoothstep(0.004, 0.016 + blur, gap)) * sharp;
    float block = hash21(id);
    vec3 tone = albedo * vec3(1.06, 1.0, 0.92) * (0.74 + 0.52 * block) * mix(vec3(1.0), vec3(1.1, 1.0, 0.85), hash21(id + 7.0));
    tone *= 0.85 + 0.25 * valueNoise(face * 5.0);
    // Dressed faces round off toward their edges.
    tone *= 1.0 - 0.22 * (1.0 - smoothstep(0.0, 0.09, gap)) * sharp;
    float grime = smoothstep(0.45, 0.85, valueNoise(vec2(face.x * 2.2, face.y * 0.18)));
    tone *= (1.0 - 0.35 * grime) * mix(0.72, 1.0, smoothstep(0.0, 3.5, p.y));
    // Broad weathering over the wall, so no two stretches of it repeat: warm ochre patches of
    // another quarry's stone, cold damp ones, and pale lime washed out of the joints in streaks.
    float patchy = valueNoise(face * 0.28 + 17.0);
    tone *= mix(vec3(0.9, 0.94, 1.0), vec3(1.14, 1.02, 0.84), smoothstep(0.35, 0.75, patchy));
    float mid = valueNoise(face * 0.9 + vec2(3.0, 7.0));
    tone *= 0.82 + 0.36 * mid;
    tone = mix(tone, albedo * vec3(1.35, 1.36, 1.38), 0.35 * smoothstep(0.7, 0.9, valueNoise(vec2(face.x * 3.3, face.y * 0.12 + 5.0))) * smoothstep(4.0, 8.5, p.y));
    vec3 c = mix(tone, albedo * 0.45, joint * mix(0.45, 0.75, mid));
    // Snow caught along the tops of some stones, where the course line above is the nearest joint.
    float rim = (1.0 - smoothstep(0.01, 0.04 + blur, (line - q.y) * 0.42)) * step(q.y, line) * step(abs(q.y - line) * 0.42, side) * sharp;
    c = mix(c, vec3(0.8, 0.83, 0.9), rim * smoothstep(0.25, 0.6, hash21(id + 3.1)) * 0.9);
    // The barrel of an arch (its darker stone): dim toward the middle of its depth, out of the sky.
    if (albedo.r < 0.23) return c * (0.55 + 0.45 * smoothstep(0.3, 1.5, abs(p.z + 10.0)));
    if (a.z < 0.7) return c;
    // The spandrel walls: shade under the deck's overhang, and round each arch a ring of wedge
    // stones (voussoirs) standing radially, paler and dressed, their joints toward the centre.
    c *= 1.0 - 0.3 * smoothstep(8.3, 9.05, p.y);
    float centre = 9.0 * (floor((p.x + 40.5) / 9.0) + 0.5) - 40.5;
    vec2 fromCentre = vec2(p.x - centre, p.y - 4.6);
    float r = length(fromCentre);
    float turn = atan(fromCentre.y, max(abs(fromCentre.x), 1e-4) * sign(fromCentre.x + 1e-6)) / (PI / 17.0);
    float radial = min(fract(turn), 1.0 - fract(turn)) * r * PI / 17.0;
    float gapV = min(radial, abs(4.2 - r));
    float jointV = (1.0 - smoothstep(0.004, 0.018 + blur, gapV)) * sharp;
    vec3 wedge = albedo * vec3(1.1, 1.04, 0.96) * (0.88 + 0.3 * hash21(vec2(floor(turn), centre)));
    wedge *= (0.85 + 0.25 * valueNoise(face * 5.0)) * (0.8 + 0.2 * smoothstep(3.5, 3.8, r));
    float ring = (1.0 - smoothstep(4.2, 4.2 + blur + 0.01, r)) * step(4.6, p.y);
    return mix(c, mix(wedge, albedo * 0.4, jointV * 0.75), ring);
}

// Glints of the snow's crystals: a few facets in a cell here and there catch the sun (or the
// moon) toward the eye. Faded out wherever a cell shrinks toward a pixel, so they never turn to
// grain in the distance.
vec3 snowSparkle(vec3 p, vec3 n, float shadow) {
    vec2 q = p.xz * 5.0;
    vec2 cell = floor(q);
    vec3 h = vec3(hash21(cell), hash21(cell + 3.1), hash21(cell + 7.7));
    // A glint is a point of light: about a pixel and a half across however near it lies.
    vec2 pixel = max(fwidth(q), vec2(0.01));
    float dotShape = 1.0 - smoothstep(0.35, 0.9, length((fract(q) - 0.5 - (h.yz - 0.5) * 0.6) / pixel));
    vec3 facet = normalize(n + (vec3(h.y, 0.5, h.z) - 0.5) * 0.9);
    vec3 v = normalize(g.eyeClock.xyz - groveSeenPoint(p));
    float glint = pow(max(dot(reflect(-g.lightDirection.xyz, facet), v), 0.0), 24.0);
    float seen = 1.0 - smoothstep(0.35, 0.7, max(pixel.x, pixel.y));
    // In the shade the brightest facets still catch the sky.
    vec3 sky = g.ambientHigh.rgb * vec3(0.9, 1.0, 1.2) * (1.0 - shadow) * step(0.92, h.x) * 2.5;
    return (groveSunColor() * glint * step(0.9, h.x) * shadow * 6.0 * g.lightDirection.w + sky) * dotShape * seen * saturate(n.y);
}

// How far the snowfield's ground at `p` is the dark wet margin along the river: the snow stops a
// little above the water on a ragged line of its own, so the bank never shows the ground's
// facets where they meet the water. Most of the valley lies well above the water: a loop that
// stops early spares it the noise.
float snowWaterline(vec3 p) {
    float wet = 0.0;
    for (int i = 0; i < (p.y < 0.42 ? 1 : 0); ++i) {
        float edge = 0.16 + 0.14 * valueNoise(p.xz * 1.6) + 0.06 * valueNoise(p.xz * 5.0);
        wet = 0.85 * (1.0 - smoothstep(edge - 0.05, edge + 0.04, p.y));
    }
    return wet;
}

// A river stone of the snowfield: dark wet rock under a cap of snow that drapes over its top.
vec3 snowRiverStone(vec3 p, vec3 n, vec3 albedo) {
    vec3 rock = albedo * (0.8 + 0.5 * valueNoise(p * 4.0)) * vec3(1.1, 1.05, 1.0) * 1.6;
    float cap = smoothstep(0.25, 0.55, n.y + 0.25 * (valueNoise(p.xz * 5.0) - 0.5));
    // Where it stands in the river the stone is bare and wet up to a ragged line above the
    // water, so its outline against the water is dark on dark.
    float wet = snowWaterline(p);
    return mix(mix(rock, vec3(0.82, 0.85, 0.91), cap * (1.0 - wet)), rock * 0.45, wet);
}

// The snow on a cottage's roof, as a shade over its white: each roof slope falls from a crisp
// ridge to a rounded lip of snow at the eave, rippled by the wind along its length, and its
// gable ends overhang a little darker. The valley's three cottages (centre x, z, turn, scale as
// the valley places them) give the ridge line; the eave strip under the lip is in shade.
vec3 snowRoof(vec3 p, vec3 n) {
    const vec4 houses[3] = vec4[3](vec4(-14.6, -0.5, 0.5, 0.92), vec4(-20.5, -4.0, 0.35, 0.85), vec4(17.0, -3.4, -0.55, 0.85));
    vec4 h = houses[p.x > 0.0 ? 2 : (p.x > -17.5 ? 0 : 1)];
    vec2 d = p.xz - h.xy;
    float c = cos(h.z), s = sin(h.z);
    float along = (d.x * c - d.y * s) / h.w;
    float down = saturate(abs(d.x * s + d.y * c) / h.w / 1.78);  // 0 at the ridge, 1 at the eave
    if (n.y < 0.55) return vec3(0.62, 0.68, 0.8) * (0.85 + 0.15 * smoothstep(0.2, 0.8, sin(along * 40.0) * 0.5 + 0.5));
    float drift = valueNoise(vec2(along * 1.3, down * 7.0)) * 0.5 + valueNoise(vec2(along * 3.1, down * 15.0)) * 0.5;
    float shade = mix(1.1, 0.74, pow(down, 0.8)) * (0.9 + 0.16 * drift);
    // The rounded crest: its top turns from the sky along a thin shaded line at the ridge.
    shade *= 1.0 - 0.3 * (1.0 - smoothstep(0.012, 0.035, down)) + 0.1 * smoothstep(0.03, 0.05, down) * (1.0 - smoothstep(0.05, 0.12, down));
    shade *= 1.0 - 0.22 * smoothstep(0.8, 0.97, down) + 0.15 * smoothstep(0.97, 1.0, down);
    shade *= 1.0 - 0.18 * smoothstep(2.15, 2.4, abs(along));
    return vec3(shade) * mix(vec3(1.0), vec3(0.92, 0.96, 1.06), down);
}

// The surface colour of a solid by its material: ground and stone mottled, glowing windows and
// lanterns lit from inside.
vec3 groveSolidColor(vec3 p, vec3 n, vec4 color, float shadow) {
    float material = color.w;
    vec3 albedo = color.rgb;
    if (groveIsAutumn() && abs(material - MATERIAL_GLOW) > 0.5 && abs(material - MATERIAL_WOOD) > 0.5) {
        albedo = autumnAlbedo(p, n, albedo, material);
        // Light bounced off the leaf-covered floor warms whatever faces sideways or down.
        vec3 bounce = vec3(0.30, 0.17, 0.07) * (GROVE_DAY * 0.5 + 0.05) * (0.6 - 0.4 * n.y);
        bool stone = abs(material - MATERIAL_STONE) < 0.5;
        vec3 c = groveShade(p, n, albedo, shadow, stone ? 0.75 : 1.0) + albedo * bounce;
        if (abs(material - MATERIAL_BARK) < 0.5) {
            // A high sun barely touches an upright trunk: the side turned toward it is lit
            // warm and the far side falls into shade, so every trunk reads round.
            vec3 l = g.lightDirection.xyz;
            float side = dot(n, normalize(vec3(l.x, 0.0, l.z) + vec3(1e-4, 0.0, 0.0)));
            c *= mix(1.0, 0.62 + 0.75 * smoothstep(-0.3, 0.8, side) * (0.35 + 0.65 * shadow), max(GROVE_DAY, 0.8 * GROVE_NIGHT) * g.lightDirection.w);
        }
        if (stone) {
            // Wet stone low down takes a gloss of the sky above it.
            vec3 h = normalize(g.lightDirection.xyz + normalize(g.eyeClock.xyz - groveSeenPoint(p)));
            float wet = 1.0 - smoothstep(0.05, 0.3, p.y);
            c = c * (1.0 - 0.3 * wet) + (g.lightColor.rgb * pow(max(dot(n, h), 0.0), 90.0) * shadow + g.ambientHigh.rgb * 0.03 * saturate(n.y)) * wet;
            // White water breaks round the stones where they stand in the current: a ragged
            // collar at the waterline, higher on some stones than on others.
            float rim = (1.0 - smoothstep(0.0, 0.05, p.y - 0.04 * valueNoise(p.xz * 7.0))) * smoothstep(-0.08, -0.02, p.y);
            float foam = rim * smoothstep(0.35, 0.75, groveBrookFoam(p, 3.0) + 0.2 * rim) * 0.6;
            vec3 white = vec3(0.85, 0.88, 0.9) * (g.lightColor.rgb * shadow * 0.6 + g.ambientHigh.rgb + g.ambientLow.rgb);
            c = mix(c, white, foam * mix(0.25, 1.0, GROVE_DAY));
        }
        return c;
    }
    if (groveIsSnow() && abs(material - MATERIAL_STONE) < 0.5 && color.r < 0.36)
        albedo = color.r > 0.2 ? snowStone(p, n, albedo) : snowRiverStone(p, n, albedo);
    else if (groveIsGround(material)) {
        float mottle = valueNoise(p.xz * 1.3) * 0.6 + valueNoise(p.xz * 5.1) * 0.4;
        albedo *= 0.82 + 0.36 * mottle;
    } else if (abs(material - MATERIAL_STONE) < 0.5) {
        albedo *= groveIsSnow() && color.r > 0.75 ? snowRoof(p, n) : vec3(0.85 + 0.3 * valueNoise(p * 3.0));
    } else if (abs(material - MATERIAL_BARK) < 0.5) {
        albedo *= 0.85 + 0.3 * valueNoise(vec2(p.y * 9.0, atan(n.z, n.x) * 3.0));
    }
    vec3 lit = groveShade(p, n, albedo, shadow, 1.0);
    if (groveIsSnow() && groveIsGround(material)) {
        lit += snowSparkle(p, n, shadow);
        lit *= mix(vec3(1.0), vec3(0.34, 0.38, 0.45), snowWaterline(p));
        // The snow round the foot of a pier lies in its shelter: a soft blue-grey shadow hugs the
        // stone, so the pier stands in the snow instead of stopping on it.
        float pier = 9.0 * floor((p.x + 40.5) / 9.0 + 0.5) - 40.5;
        vec2 beyond = max(abs(vec2(p.x - pier, p.z + 10.0)) - vec2(1.18, 1.736), vec2(0.0));
        lit *= mix(vec3(1.0), vec3(0.42, 0.5, 0.7), exp(-length(beyond) * 1.5) * step(p.y, 4.6));
    }
    if (abs(material - MATERIAL_GLOW) < 0.5) {
        // The cottages' windows (the deepest amber) glow warm, never blown white like a lamp.
        bool window = groveIsSnow() && color.b < 0.25;
        lit += color.rgb * (window ? 0.3 + 1.2 * GROVE_NIGHT : 0.35 + 2.6 * GROVE_NIGHT);
    }
    return lit;
}

// The snowfield's train in its own frame `local` (cars 9.7 apart along x, floor at y 0): car
// bodies shaded from the roof down with a dark belt line and car ends; windows a warm room
// (a ceiling light, seat backs and heads, a frame) rather than flat light, glass by day.
vec3 snowTrain(vec3 p, vec3 local, vec3 n, vec4 color, vec3 lit) {
    float car = floor(local.x / 9.7 + 2.0);
    float cx = 9.7 * (car - 1.5);
    // The parapet's lamp posts stand just in front of the cars: each lays a soft shadow on the
    // side going by behind it (and after dark a pool of its lamp's light), so it reads as a post
    // in front, not a rod through the car.
    float post = 9.0 * clamp(floor(p.x / 9.0 + 0.5), -3.0, 3.0);
    vec3 l = g.lightDirection.xyz;
    float shadowX = post - l.x / max(l.z, 0.25) * 0.52;
    float postShade = (1.0 - smoothstep(0.05, 0.2, abs(p.x - shadowX))) * step(0.5, n.z) * step(0.75, local.y) * smoothstep(0.0, 0.2, l.z) * g.lightDirection.w * GROVE_DAY * 0.45;
    vec3 postLight = vec3(1.0, 0.66, 0.3) * 0.5 * GROVE_NIGHT * step(0.5, n.z) * exp(-length(vec2(p.x - post, local.y - 2.3)) * 1.8);
    if (abs(color.w - MATERIAL_GLOW) < 0.5) {
        if (local.y < 1.7 || local.y > 2.6) return lit;  // the lamps at the ends
        float slot = floor((local.x - cx + 3.65) / (2.0 * (4.6 - 0.95) / 6.0) + 0.5);
        vec2 uv = vec2((local.x - (cx - 3.65 + slot * 2.0 * (4.6 - 0.95) / 6.0)) / 0.44, (local.y - 2.16) / 0.33);
        float seed = hash21(vec2(slot, car + sign(local.z) * 7.0));
        float ceiling = 0.45 + 0.55 * smoothstep(-0.6, 0.9, uv.y);
        float seats = 1.0 - 0.55 * smoothstep(-0.25, -0.4, uv.y) * (0.7 + 0.3 * sin(uv.x * 6.0));
        float head = seed < 0.45 ? 1.0 - 0.6 * (1.0 - smoothstep(0.22, 0.3, length((uv - vec2(seed * 2.0 - 0.45, -0.1)) * vec2(1.0, 0.8)))) : 1.0;
        float frame = 1.0 - 0.7 * smoothstep(0.78, 0.92, max(abs(uv.x), abs(uv.y)));
        vec3 room = color.rgb * vec3(1.0, 0.86, 0.7) * (0.7 + 0.4 * seed) * ceiling * seats * head * frame;
        vec3 glass = mix(g.ambientLow.rgb, g.ambientHigh.rgb, 0.6) * 0.35 * frame;
        return (glass + room * (0.12 + 1.25 * GROVE_NIGHT)) * (1.0 - postShade);
    }
    if (abs(color.w - MATERIAL_WOOD) < 0.5 && local.y < 1.02) {
        // The running gear seen over the parapet: a dark skirt with the tops of the wheels of
        // each bogie under it, their rims catching a little light, and a steel glint of the rail.
        // Each bogie: two wheels with a bright tyre and hub, joined by a side frame with its axle
        // boxes, under a skirt whose lower edge catches the light.
        float dx = abs(local.x - cx);
        float wheel = min(abs(dx - 2.2), abs(dx - 3.2));
        float r = length(vec2(wheel, local.y - 0.42));
        float disc = 1.0 - smoothstep(0.36, 0.4, r);
        float rim = smoothstep(0.045, 0.0, abs(r - 0.36)) * step(local.y, 0.86);
        float hub = 1.0 - smoothstep(0.05, 0.08, r);
        float frame = step(abs(dx - 2.7), 0.75) * (1.0 - smoothstep(0.0, 0.03, abs(local.y - 0.5) - 0.07));
        float skirt = smoothstep(0.72, 0.76, local.y);
        vec3 iron = lit * vec3(0.25, 0.25, 0.28) * (0.7 + 0.3 * smoothstep(0.6, 1.0, local.y));
        vec3 sky = mix(g.ambientLow.rgb, g.ambientHigh.rgb, 0.6);
        vec3 under = mix(iron * (1.0 - 0.6 * disc), sky * 0.12 + iron, max(frame, hub) * (1.0 - skirt));
        vec3 edge = sky * 0.2 * (1.0 - smoothstep(0.0, 0.04, abs(local.y - 0.76)));
        vec3 rail = sky * 0.45 * (1.0 - smoothstep(0.0, 0.05, local.y - 0.02));
        return under + sky * 0.3 * rim * (1.0 - skirt) + edge + rail;
    }
    if (abs(color.w - MATERIAL_WOOD) < 0.5 && local.y > 0.75) {
        float shade = 0.5 + 0.62 * smoothstep(0.75, 2.7, local.y);
        float belt = 1.0 - 0.55 * (1.0 - smoothstep(0.015, 0.045, abs(local.y - 1.79)));
        float ends = 1.0 - 0.35 * smoothstep(4.25, 4.55, abs(local.x - cx));
        // The train's two outer ends round off into a cab: the side turns away toward the nose.
        ends *= 1.0 - 0.4 * smoothstep(18.2, 19.15, abs(local.x)) * step(0.5, abs(n.z));
        // The cab's nose: a pale band under its window, as a driving car carries.
        if (abs(n.x) > 0.7 && abs(local.x) > 19.0) ends *= 1.0 + 1.6 * (1.0 - smoothstep(0.02, 0.06, abs(local.y - 1.55) - 0.12));
        float sheen = 0.14 * smoothstep(0.3, 1.0, abs(n.z)) * smoothstep(1.2, 1.7, local.y) * (1.0 - step(1.79, local.y));
        // The windows' light spills on the panels just under and over them after dark.
        float spill = GROVE_NIGHT * 0.025 * (1.0 - smoothstep(0.0, 0.6, abs(local.y - 2.0))) * step(0.5, abs(n.z));
        return (lit * shade * belt * ends + mix(g.ambientLow.rgb, g.ambientHigh.rgb, 0.8) * sheen + color.rgb * vec3(1.0, 0.7, 0.4) * spill) * (1.0 - postShade) + color.rgb * postLight;
    }
    return lit;
}

// A solid's colour at `p` in a world pass, lit and fogged, before exposure.
vec3 groveSolidLit(vec3 p, vec3 normal, vec4 color, vec4 extra) {
    vec3 n = groveFacing(normal, p);
    vec3 c = groveSolidColor(p, n, color, groveShadow(p));
    if (groveIsSnow() && extra.w > 0.5) c = snowTrain(p, extra.xyz, n, color, c);
    return groveFogAt(c, p);
}
#endif

// The terrain has fragment shaders of its own, which pass its material as a constant: the
// compiler then keeps only the ground's shading in them and leaves it out of the solids' (a
// software rasteriser runs every material's code under masks for every fragment otherwise). For
// the same reason the renderer draws each run of the solids of one material (never the mover)
// with that material's own shaders: bark, stone, wood and glow, in the main pass and the mirror.

#if defined(FRAGMENT_groveSolidFragment)
GROVE_WORLD_INPUTS

void groveSolidFragment() {
    fragColor = vec4(finishColor(groveSolidLit(vWorld, vNormal, vColor, vExtra), GROVE_EXPOSURE, gl_FragCoord.xy), 1.0);
}
#endif

#if defined(FRAGMENT_groveGroundFragment)
GROVE_WORLD_INPUTS

void groveGroundFragment() {
    vec3 c = groveSolidLit(vWorld, vNormal, vec4(vColor.rgb, MATERIAL_GROUND), vec4(0.0));
    fragColor = vec4(finishColor(c, GROVE_EXPOSURE, gl_FragCoord.xy), 1.0);
}
#endif

#if defined(FRAGMENT_groveBarkFragment) || defined(FRAGMENT_groveBarkMirror)
#define GROVE_SOLID_MATERIAL MATERIAL_BARK
#elif defined(FRAGMENT_groveStoneFragment) || defined(FRAGMENT_groveStoneMirror)
#define GROVE_SOLID_MATERIAL MATERIAL_STONE
#elif defined(FRAGMENT_groveWoodFragment) || defined(FRAGMENT_groveWoodMirror)
#define GROVE_SOLID_MATERIAL MATERIAL_WOOD
#elif defined(FRAGMENT_groveGlowFragment) || defined(FRAGMENT_groveGlowMirror)
#define GROVE_SOLID_MATERIAL MATERIAL_GLOW
#endif

#if defined(GROVE_SOLID_MATERIAL)
GROVE_WORLD_INPUTS

vec3 groveMaterialLit() { return groveSolidLit(vWorld, vNormal, vec4(vColor.rgb, GROVE_SOLID_MATERIAL), vec4(0.0)); }

void groveMaterialFragment() { fragColor = vec4(finishColor(groveMaterialLit(), GROVE_EXPOSURE, gl_FragCoord.xy), 1.0); }

void groveMaterialMirror() {
    if (vWorld.y < -0.02) discard;
    fragColor = vec4(groveMaterialLit(), 1.0);
}

void groveBarkFragment() { groveMaterialFragment(); }
void groveStoneFragment() { groveMaterialFragment(); }
void groveWoodFragment() { groveMaterialFragment(); }
void groveGlowFragment() { groveMaterialFragment(); }
void groveBarkMirror() { groveMaterialMirror(); }
void groveStoneMirror() { groveMaterialMirror(); }
void groveWoodMirror() { groveMaterialMirror(); }
void groveGlowMirror() { groveMaterialMirror(); }
#endif

#if defined(FRAGMENT_groveSolidMirror)
GROVE_WORLD_INPUTS

void groveSolidMirror() {
    if (vWorld.y < -0.02) discard;  // under the water: never in its reflection
    fragColor = vec4(groveSolidLit(vWorld, vNormal, vColor, vExtra), 1.0);
}
#endif

#if defined(FRAGMENT_groveGroundMirror)
GROVE_WORLD_INPUTS

void groveGroundMirror() {
    if (vWorld.y < -0.02) discard;
    fragColor = vec4(groveSolidLit(vWorld, vNormal, vec4(vColor.rgb, MATERIAL_GROUND), vec4(0.0)), 1.0);
}
#endif

#if defined(VERTEX_groveSolidShadow)
void groveSolidShadow() {
    gl_Position = g.shadowMatrix * vec4(records[gl_VertexIndex * 3].xyz, 1.0);
}
#endif

// ---- Leaf cards: tree leaves, fallen and floating leaves -----------------------------------------

#if defined(STAGE_VERTEX) || defined(STAGE_FRAGMENT)
// The wide, faint reach of the garden's lamps into the crowns above and round them: each lights
// blossom up to three times its own reach away.
vec3 gardenLampWash(vec3 p) {
    vec3 sum = vec3(0.0);
    for (int i = 0; i < 4; ++i) {
        float fall = saturate(1.0 - length(g.lampPositions[i].xyz - p) / (3.0 * max(g.lampPositions[i].w, 0.1)));
        sum += g.lampColors[i].rgb * (fall * fall);
    }
    return sum * 0.13 * GROVE_NIGHT;
}

// A leaf, petal or blade with its normal `n` turned toward the eye: lit through from behind,
// darker inside its crown ("open" in colour w). `extra.xyz` is where its shadow is looked up: its
// card's centre, or half way up a blade, so that a card is lit or shaded as a whole.
vec3 groveLeafColor(vec3 p, vec3 n, vec4 color, vec4 extra) {
    vec3 l = g.lightDirection.xyz;
    float shadow = groveShadow(extra.xyz);
    float open = color.w;
    float front = max(dot(n, l), 0.0);
    float through = max(-dot(n, l), 0.0) * 0.55;
    vec3 ambient = mix(g.ambientLow.rgb, g.ambientHigh.rgb, n.y * 0.5 + 0.5) * (0.3 + 0.7 * open);
    // Blossom under the blue sky stays pink, not lilac: deep rose inside a crown, pale at its rim.
    if (GROVE_KIND < 0.5) ambient *= mix(vec3(0.95, 0.6, 0.74), vec3(1.06, 0.94, 0.98), open);
    vec3 light = groveSunColor() * (front + through) * shadow * (0.55 + 0.45 * open);
    // The wood's crowns by night take the moon's cold light: dim and silvered, never lit gold.
    // Under the moon the wood's crowns keep their autumn colour, dim and a little silvered: the
    // night's blue light alone would turn the yellows olive and the reds black.
    if (abs(GROVE_KIND - 1.0) < 0.5) ambient = mix(ambient, vec3(luminance(ambient)) * vec3(1.2, 0.95, 0.8) * 0.75, GROVE_NIGHT);
    vec3 lamps = groveLamps(p, n);
    // Blossom lit from below gathers in clumps, bright at the crown's lit rim and dim inside it.
    // The clumps are broad, a few to a crown: card by card they would flicker into speckle.
    if (GROVE_KIND < 0.5) lamps *= (0.3 + 0.7 * open) * (0.7 + 0.6 * valueNoise(extra.xyz * 0.55));
    // The lamps' light carries far up into the blossom of every tree round them, warm and faint,
    // so after dark several trees glow from below instead of one.
    if (GROVE_KIND < 0.5 && extra.w < 0.5) lamps += gardenLampWash(p) * (0.4 + 0.6 * open);
    // Pale blossom keeps a little of the night sky's light, so the trees beyond the lamps stay
    // soft pink shapes rather than black masses; petals lying in the dark grass do not, or they
    // would speckle it like grain.
    float far = smoothstep(7.0, 12.0, length(extra.xyz - GROVE_EYE));
    if (GROVE_KIND < 0.5) ambient += vec3(0.018, 0.012, 0.02) * GROVE_NIGHT * (0.4 + 0.6 * open) * (extra.w > 0.5 ? 1.0 - 0.85 * far : 1.0);
    if (GROVE_KIND < 0.5 && extra.w > 0.5 && extra.w < 1.5) ambient *= 1.0 - 0.6 * GROVE_NIGHT * far;
    return color.rgb * (light + ambient + lamps);
}

// The colour a card or blade shows at its corner `p` (linear, fogged, before exposure). Its shadow
// and the face the eye sees are decided once for the whole card, at `extra.xyz`, and every other
// term changes slowly across a card, so the vertex shaders light each corner and the fragments only
// blend: a leaf card is mostly a few pixels or less, and its corners cost far less than the blocks
// of fragments it touches.
vec3 groveLeafShaded(vec3 p, vec3 normal, vec4 color, vec4 extra) {
    vec3 n = groveFacing(normal, extra.xyz);
    vec3 c;
    if (abs(GROVE_KIND - 3.0) < 0.5) {
        // Dry desert grass: straw, paler toward its tips, lit by the desert's moon and sky. The
        // thin blades let the moon through, so their tips catch a silver rim from any side and
        // the tuft never reads as a black cut-out against the sand.
        // Deep in the tuft, near its foot, the blades shade each other.
        float tip = saturate((p.y - extra.y) * 1.5 + 0.5);
        vec3 straw = mix(vec3(0.26, 0.20, 0.13), vec3(0.58, 0.49, 0.34), tip);
        vec3 through = vec3(0.80, 0.86, 1.0) * 0.05 * tip * GROVE_NIGHT;
        c = straw * (groveDesertLight(n, groveShadow(extra.xyz)) + through);
        // A shadow blade: the sand round the tuft's foot, with the direct light mostly taken away.
        if (color.w < 0.0) {
            vec3 sand = mix(vec3(0.78, 0.50, 0.27), vec3(0.70, 0.62, 0.52), GROVE_NIGHT * 0.8);
            c = sand * groveDesertLight(vec3(0.0, 1.0, 0.0), groveShadow(extra.xyz)) * 0.3;
        }
    } else {
        c = groveLeafColor(p, n, color, extra);
    }
    return groveFogAt(c, p);
}
#endif

#if defined(STAGE_VERTEX)
// The corner `v` of a card of `vertices` vertices drawn as a strip: a diamond of four, or a
// rounded petal of six. x across, y along the leaf, both within -1...1.
vec2 groveCardCorner(int v, int vertices) {
    if (vertices == 6) {
        const vec2 petal[6] = vec2[6](vec2(0.0, -1.0), vec2(-0.5, -0.35), vec2(0.5, -0.35), vec2(-0.42, 0.5),
                                      vec2(0.42, 0.5), vec2(0.0, 1.0));
        return petal[v];
    }
    const vec2 diamond[4] = vec2[4](vec2(0.0, -1.0), vec2(-0.55, 0.0), vec2(0.55, 0.0), vec2(0.0, 1.0));
    return diamond[v];
}

int groveCardVertices() { return GROVE_KIND < 0.5 ? 6 : 4; }

// Two unit vectors in the plane of a card with normal `n`, turned by `angle`.
void groveCardFrame(vec3 n, float angle, out vec3 across, out vec3 along) {
    vec3 ref = abs(n.y) < 0.99 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);
    vec3 t = normalize(cross(ref, n));
    vec3 b = cross(n, t);
    across = cos(angle) * t + sin(angle) * b;
    along = -sin(angle) * t + cos(angle) * b;
}

// The centre of leaf record `i` of a leaf kind: tree leaves sway in the wind, fallen leaves stay,
// floating leaves drift down the autumn brook or turn slowly on the pond.
vec3 groveLeafCentre(int i, float kind, out float fade) {
    vec4 position = records[i];
    float phase = records[i + 1].w;
    fade = 1.0;
    if (kind < 0.5) {
        float sway = GROVE_WIND * (0.55 * GROVE_WAVE(2.4, phase) + 0.3 * GROVE_WAVE(1.6, phase * 1.7));
        return position.xyz + vec3(sway, 0.25 * sway * sin(phase), 0.4 * sway * cos(phase)) * 0.12;
    }
    if (kind < 1.5) return position.xyz;
    if (abs(GROVE_KIND - 1.0) < 0.5) {
        // x across the brook (-1...1 of its half width), z a place along it that flows toward the viewer.
        float along = fract(position.z + GROVE_TIME / 240.0);
        float z = mix(-22.0, 8.5, along);
        fade = smoothstep(0.0, 0.08, along) * (1.0 - smoothstep(0.9, 1.0, along));
        return vec3(groveBrookCenter(z) + position.x * groveBrookWidth(z), position.y, z);
    }
    float drift = 0.05 * GROVE_WAVE(40.0, phase);
    return position.xyz + vec3(drift, 0.0, 0.6 * drift);
}
#endif

#if defined(VERTEX_groveLeafVertex)
GROVE_WORLD_OUTPUTS

void groveLeafVertex() {
    int card = gl_VertexIndex / groveCardVertices();
    int i = card * 3;
    float kind = parameter.y;
    float fade;
    vec3 centre = groveLeafCentre(i, kind, fade);
    vec3 n = normalize(records[i + 1].xyz);
    float phase = records[i + 1].w;
    float flutter = kind < 0.5 ? GROVE_WIND * 0.35 * GROVE_WAVE(1.2, phase * 2.3) : 0.0;
    if (kind > 1.5) phase += 0.2 * GROVE_WAVE(30.0, phase);
    vec3 across, along;
    groveCardFrame(normalize(n + flutter * vec3(0.6, 0.0, 0.4)), phase, across, along);
    vec2 corner = groveCardCorner(gl_VertexIndex - card * groveCardVertices(), groveCardVertices());
    float size = records[i].w * parameter.x * fade;
    // The petals lying in the garden and on the pond are as many as those falling: a sparse fall
    // leaves a sparse carpet, a heavy one a thick carpet.
    if (GROVE_KIND < 0.5 && kind > 0.5) size *= pow(clamp(g.frame.z / 200.0, 0.3, 1.7), 0.9);
    // So do the wood's: a heavy fall buries the floor under broad leaves, a light one leaves them
    // small and scattered over the bare earth.
    if (abs(GROVE_KIND - 1.0) < 0.5 && abs(kind - 1.0) < 0.5) size *= mix(0.6, 1.45, autumnLitter());
    vec3 p = centre + (across * corner.x + along * corner.y) * size;
    vWorld = p;
    vNormal = n;
    vExtra = vec4(centre + n * 0.05, kind);
    vColor = vec4(groveLeafShaded(p, n, records[i + 2], vExtra), records[i + 2].w);
    gl_Position = g.viewProjection * vec4(p, 1.0);
}
#endif

#if defined(VERTEX_groveLeafShadow)
void groveLeafShadow() {
    int card = gl_VertexIndex / groveCardVertices();
    int i = card * 3;
    vec3 across, along;
    groveCardFrame(normalize(records[i + 1].xyz), records[i + 1].w, across, along);
    vec2 corner = groveCardCorner(gl_VertexIndex - card * groveCardVertices(), groveCardVertices());
    vec3 p = records[i].xyz + (across * corner.x + along * corner.y) * records[i].w;
    gl_Position = g.shadowMatrix * vec4(p, 1.0);
}
#endif

// ---- Grass -----------------------------------------------------------------------------------------

#if defined(VERTEX_groveBladeVertex)
GROVE_WORLD_OUTPUTS

// A tapered blade of five vertices, standing along its record's normal and bending in the wind.
void groveBladeVertex() {
    int blade = gl_VertexIndex / 5;
    int i = blade * 3;
    vec3 base = records[i].xyz;
    float height = records[i].w;
    vec3 stand = normalize(records[i + 1].xyz);
    float phase = records[i + 1].w;
    const vec2 shape[5] = vec2[5](vec2(-1.0, 0.0), vec2(1.0, 0.0), vec2(-0.6, 0.5), vec2(0.6, 0.5), vec2(0.0, 1.0));
    vec2 s = shape[gl_VertexIndex - blade * 5];
    vec3 toEye = GROVE_EYE - base;
    vec3 side = normalize(cross(stand, toEye) + vec3(1e-4, 0.0, 0.0));
    float bend = GROVE_WIND * (0.7 + 0.3 * GROVE_WAVE(3.0, phase + base.x * 0.4)) * s.y * s.y;
    vec3 p = base + stand * (height * s.y) + side * (s.x * height * 0.07) +
             vec3(0.35, -0.05, 0.15) * (bend * height);
    float open = 1.0;
    if (abs(GROVE_KIND - 3.0) < 0.5 && hash11(phase * 13.7) < 0.3) {
        // About a third of a desert tuft's blades are drawn as the shadows the tuft lays on the
        // sand: each blade cast along the light onto the ground under its foot, widened, so that
        // the shadows gather into a dark pool where the tuft stands ("open" -1 marks them).
        vec3 l = groveDesertMoon();
        if (g.scene[2].w > 0.5) l = normalize(g.lightDirection.xyz);
        l.y = max(l.y, 0.3);
        vec3 along = normalize(vec3(-l.x, 0.0, -l.z) + vec3(1e-4, 0.0, 0.0));
        vec3 across = vec3(-along.z, 0.0, along.x);
        vec3 q = base + stand * (height * s.y) + vec3(0.35, -0.05, 0.15) * (bend * height);
        p = q - l * ((q.y - base.y) / l.y) + across * (s.x * height * (0.2 - 0.1 * s.y)) + vec3(0.0, 0.035, 0.0);
        open = -1.0;
    }
    vWorld = p;
    vNormal = normalize(stand + normalize(toEye) * 0.6);
    vColor = vec4(records[i + 2].rgb * (0.55 + 0.45 * s.y), open);
    vExtra = vec4(base + stand * (height * 0.5), 3.0);
    vColor.rgb = groveLeafShaded(p, vNormal, vColor, vExtra);
    gl_Position = g.viewProjection * vec4(p, 1.0);
}
#endif

#if defined(FRAGMENT_groveLeafFragment)
GROVE_WORLD_INPUTS

void groveLeafFragment() {
    fragColor = vec4(finishColor(vColor.rgb, GROVE_EXPOSURE, gl_FragCoord.xy), 1.0);
}
#endif

#if defined(FRAGMENT_groveLeafMirror)
GROVE_WORLD_INPUTS

void groveLeafMirror() {
    if (vWorld.y < -0.02) discard;
    fragColor = vec4(vColor.rgb, 1.0);
}
#endif

// ---- Water -----------------------------------------------------------------------------------------

#if defined(VERTEX_groveWaterVertex)
GROVE_WORLD_OUTPUTS

// The water plane y = 0 from z = far to z = near, `parameter.z` to either side.
void groveWaterVertex() {
    vec2 corner = vec2(gl_VertexIndex & 1, gl_VertexIndex >> 1);
    vec3 p = vec3(mix(-parameter.z, parameter.z, corner.x), 0.0, mix(parameter.y, parameter.x, corner.y));
    vWorld = p;
    vNormal = vec3(0.0, 1.0, 0.0);
    vColor = vec4(0.0);
    vExtra = vec4(0.0);
    gl_Position = g.viewProjection * vec4(p, 1.0);
}
#endif

#if defined(FRAGMENT_groveWaterFragment)
GROVE_WORLD_INPUTS

// The reflection the view's mirror pass drew, rippled, over dark water, with the sun's glint.
void groveWaterFragment() {
    vec3 p = vWorld;
    vec3 toEye = GROVE_EYE - p;
    float distance = length(toEye);
    vec3 v = toEye / distance;
    // Two ripple fields drifting along z, each along its lattice's x axis: an hour moves them a
    // whole number of cells (1130 and 1921), the length their lattices repeat in, so the water is
    // the same when the clock's hour wraps as before it.
    vec2 q = p.zx * vec2(2.4, 1.6);
    vec2 q1 = q + vec2(GROVE_TIME * 1130.0 / 3600.0, 0.0);
    vec2 q2 = q * 1.7 + vec2(9.0 + GROVE_TIME * 1921.0 / 3600.0, 9.0);
    float calm = 1.0 / (1.0 + distance * 0.08);
    float rings = 0.0;
    vec2 ripple = vec2(noiseRepeatingX(q1, 1130.0) - 0.5, noiseRepeatingX(q2, 1921.0) - 0.5) * (0.25 + GROVE_WIND) * calm;
    if (GROVE_KIND < 0.5) {
        // The garden's pond is still: a mirror barely stirred by the breeze, broken only by the
        // rings spreading where a petal has just come down. A ring opens over 6 s, a cell in
        // three has one at a time, so the surface never wobbles as a whole.
        ripple *= 0.08;
        vec2 cellSize = vec2(1.3);
        vec2 cell = floor(p.xz / cellSize);
        vec2 h = hash22(cell + 17.0);
        float age = fract(GROVE_TIME / 6.0 + h.x);
        vec2 from = p.xz - (cell + 0.2 + 0.6 * h.yx) * cellSize;
        float r = length(from);
        float wave = sin((r - age * 0.55) * 30.0) * exp(-pow((r - age * 0.55) / 0.09, 2.0));
        float ring = wave * (1.0 - age) * step(hash21(cell + floor(GROVE_TIME / 6.0 + h.x) * 0.37), 0.33);
        ripple += from / max(r, 1e-3) * ring * 0.35 * calm;
        rings = abs(ring) * calm;
    }
    vec3 n = normalize(vec3(ripple.x, 1.0, ripple.y) + vec3(0.0, 2.0, 0.0));
    vec2 uv = gl_FragCoord.xy * g.target.zw + ripple * vec2(0.025, 0.04);
    vec3 mirrored = reflectionLookup(reflectionMap, linearClamp, uv, saturate(length(ripple) * 2.0));
    float cosine = saturate(dot(n, v));
    float fresnel = 0.04 + 0.96 * pow(1.0 - cosine, 5.0);
    vec3 deep = (g.ambientHigh.rgb * 0.06 + g.lightColor.rgb * 0.015) * vec3(0.55, 0.75, 0.7);
    bool brook = abs(GROVE_KIND - 1.0) < 0.5;
    // The brook is out of the wood's plane only inside its banks: past them the floor dips
    // below the water's level here and there and must not show the water through it.
    float bank = brook ? abs(p.x - groveBrookCenter(p.z)) / groveBrookWidth(p.z) : 0.0;
    if (bank > 1.02) discard;
    float sunlit = groveShadow(p);
    if (brook) deep = autumnBrookBody(p, ripple, bank, sunlit);
    // The brook is clear and shallow: near the eye it is mostly its bed, and only toward the
    // distance does it turn into a mirror, a dim one under the trees (and dimmer still by night).
    vec3 brookMirror = vec3(0.62, 0.6, 0.53) * (1.0 - 0.45 * GROVE_NIGHT);
    // Under the trees the brook mirrors bright sky as a soft sheen, never as white foil.
    if (brook) mirrored = mirrored * brookMirror / (1.0 + 0.9 * luminance(mirrored));
    vec3 c = mix(deep, mirrored, (brook ? 0.06 : 0.45) + (brook ? 0.5 : 0.5) * fresnel);
    vec3 h = normalize(g.lightDirection.xyz + v);
    float glint = pow(max(dot(n, h), 0.0), 240.0) * sunlit;
    // The cherry pond is still: its sun glints are few and small, never a glaring sheet.
    if (GROVE_KIND < 0.5) glint = pow(glint, 8.0) * 0.4;
    c += g.lightColor.rgb * glint * 3.0;
    // A ring's crests catch the sky above the pond.
    c += (g.ambientHigh.rgb * 0.5 + g.lightColor.rgb * 0.1) * rings * 0.35;
    if (brook) {
        // The current: thin streaks of broken white water drawn out along the flow, thickest
        // where the brook shallows toward its edges, fading with distance into a sheen.
        float shallow = smoothstep(0.55, 1.05, bank);
        float foam = groveBrookFoam(p, 1.0 / groveBrookWidth(p.z));
        float white = smoothstep(0.7, 0.9, foam + 0.12 * shallow) * (0.4 + 0.6 * calm);
        vec3 froth = vec3(0.82, 0.86, 0.88) * (g.lightColor.rgb * sunlit * 0.5 + g.ambientHigh.rgb + g.ambientLow.rgb);
        c = mix(c * (0.85 + 0.3 * foam), froth, white * mix(0.2, 0.5, GROVE_DAY));
    }
    c = groveFog(c, -v, distance);
    if (GROVE_KIND < 0.5) c += groveLampGlow(p);
    fragColor = vec4(finishColor(c, GROVE_EXPOSURE, gl_FragCoord.xy), 1.0);
}
#endif

// ---- Falling leaves, petals and snow ---------------------------------------------------------------

#if defined(VERTEX_groveFallVertex)
GROVE_WORLD_OUTPUTS

// Particle `gl_InstanceIndex` of `g.frame.z`: falling through a box before the camera, each on a
// loop whose length divides an hour, drifting and tumbling; a quad facing the camera.
void groveFallVertex() {
    float id = float(gl_InstanceIndex);
    vec3 h = hash13(id * 1.618 + 0.5);
    vec3 h2 = hash13(id * 2.414 + 7.0);
    bool snow = GROVE_KIND > 1.5;
    float periods[6] = float[6](9.0, 10.0, 12.0, 15.0, 18.0, 20.0);
    float period = periods[int(h2.x * 5.999)] * (snow ? 1.0 : 0.8);
    float fall = fract(GROVE_TIME / period + h.y);
    vec3 eye = GROVE_EYE;
    vec3 ahead = normalize(vec3(g.forward.x, 0.0, g.forward.z));
    vec3 side = vec3(-ahead.z, 0.0, ahead.x);
    float depth = snow ? mix(6.0, 60.0, h.z * h.z) : mix(1.5, 9.0, h.z);
    float wide = depth * g.right.w * 1.15 + 1.0;
    float top = snow ? 16.0 : 7.5;
    vec3 centre = eye + ahead * depth + side * ((h.x * 2.0 - 1.0) * wide);
    float ground = snow ? eye.y - 8.0 : 0.0;
    centre.y = mix(eye.y + top * 0.5, ground, fall);
    float drift = (snow ? 0.35 : 0.6) * (1.0 + GROVE_WIND);
    centre += side * drift * sin(TAU * (fall * 2.0 + h2.y)) + ahead * drift * 0.5 * cos(TAU * (fall * 3.0 + h2.z));
    centre += vec3(1.0, 0.0, 0.3) * GROVE_WIND * fall * 2.0;

    vec2 corner = vec2(gl_VertexIndex & 1, gl_VertexIndex >> 1) * 2.0 - 1.0;
    float size;
    vec3 color;
    if (snow) {
        size = (0.03 + 0.03 * h2.z) * (g.frame.z > 1500.0 ? 1.3 : 1.0) * (1.0 + depth * 0.02);
        color = vec3(0.95, 0.97, 1.0);
    } else if (GROVE_KIND > 0.5) {
        // Leaves near the eye are smaller, so none crosses the view as a big flat coin.
        // A heavy fall brings down the broad leaves too, a light one only small ones.
        size = (0.038 + 0.026 * h2.z) * mix(0.55, 1.0, smoothstep(1.5, 4.5, depth)) * mix(0.5, 1.55, autumnLitter());
        const vec3 autumn[4] = vec3[4](vec3(0.75, 0.36, 0.04), vec3(0.66, 0.2, 0.03), vec3(0.45, 0.08, 0.03), vec3(0.78, 0.52, 0.1));
        color = autumn[int(h2.y * 3.999)];
    } else {
        // Petals near the eye are smaller: a big one at the lens reads as a blot, not a petal.
        size = (0.045 + 0.025 * h2.z) * mix(0.5, 1.0, smoothstep(1.5, 4.5, depth));
        color = mix(vec3(0.9, 0.36, 0.52), vec3(0.95, 0.55, 0.7), h2.y);
    }
    float spin = TAU * (fall * (snow ? 0.5 : 3.0) + h.x);
    vec2 turned = mat2(cos(spin), sin(spin), -sin(spin), cos(spin)) * (corner * vec2(1.0, snow ? 1.0 : 0.6));
    float tumble = snow ? 1.0 : abs(cos(TAU * fall * 2.0 + h.z * 6.0)) * 0.8 + 0.2;
    vec3 p = centre + (g.right.xyz * turned.x * tumble + g.up.xyz * turned.y) * size;
    vWorld = p;
    vNormal = -normalize(g.forward.xyz);
    vColor = vec4(color, snow ? 1.0 : 0.0);
    vExtra = vec4(corner, depth, fract(h.z * 7.3 + h2.x * 3.1));
    gl_Position = g.viewProjection * vec4(p, 1.0);
}
#endif

#if defined(FRAGMENT_groveFallFragment)
GROVE_WORLD_INPUTS

// A soft round flake or an oval leaf or petal; its edge through alpha to coverage.
void groveFallFragment() {
    float r = length(vExtra.xy);
    float alpha = 1.0 - smoothstep(vColor.w > 0.5 ? 0.25 : 0.55, 1.0, r);
    vec3 tone = vec3(1.0);
    if (abs(GROVE_KIND - 1.0) < 0.5) {
        // A falling leaf: pointed at stalk and tip, a darker midrib, one half turned to the light.
        // Each has an outline of its own: narrow or broad, smooth, toothed or lobed like a maple's.
        vec2 c = vExtra.xy;
        float seed = vExtra.w;
        float width = mix(0.55, 1.0, fract(seed * 5.7));
        float lobes = smoothstep(0.45, 0.6, seed) * 0.3 * sin(c.y * mix(5.0, 9.0, fract(seed * 3.3)) + seed * 20.0);
        float teeth = 0.07 * sin(c.y * 23.0 + seed * 40.0);
        float edge = (0.95 * width * pow(saturate(1.0 - c.y * c.y), 0.75)) * (1.0 + lobes + teeth) - abs(c.x + 0.12 * c.y * c.y * (seed - 0.5));
        float px = max(fwidth(edge), 1e-3);
        alpha = saturate(edge / px + 0.5);
        tone = vec3(mix(0.72, 1.08, step(0.0, c.x)) * (1.0 - 0.35 * (1.0 - smoothstep(0.0, 0.12, abs(c.x)))));
    }
    if (alpha <= 0.01) discard;
    vec3 ambient = mix(g.ambientLow.rgb, g.ambientHigh.rgb, 0.7);
    vec3 c = vColor.rgb * tone * (ambient * 0.8 + g.lightColor.rgb * 0.3 + groveLamps(vWorld, vNormal) * 1.5);
    // A leaf falling through the night wood is only as bright as the crowns it came from.
    if (abs(GROVE_KIND - 1.0) < 0.5) c *= 1.0 - 0.35 * GROVE_NIGHT;
    if (vColor.w > 0.5) {
        // A flake is white ice lit from every side: at least as bright as the haze it falls
        // through, so none reads as a dark speck against lit snow or a window.
        c = max(c, groveHaze(vWorld - GROVE_EYE) * 1.15 + ambient * 0.6) * 1.25;
        alpha *= 0.8;
    }
    if (GROVE_KIND < 0.5) {
        // Petals are thin and pale: after dark they still glow faintly with the sky's and the
        // lamps' light through them, never dark spots against the stars.
        // Near the lit trees they catch the lamps' warm light as the blossom does.
        vec3 glow = vColor.rgb * vec3(1.0, 0.93, 0.95) * (0.055 + groveLamps(vWorld, vNormal) * 2.4 + gardenLampWash(vWorld) * 3.0);
        c = mix(c, glow, GROVE_NIGHT);
        alpha *= (1.0 - 0.3 * GROVE_NIGHT) * mix(0.55, 1.0, smoothstep(1.5, 3.5, vExtra.z));
    }
    fragColor = vec4(finishColor(groveFogAt(c, vWorld), GROVE_EXPOSURE, gl_FragCoord.xy), alpha);
}
#endif
