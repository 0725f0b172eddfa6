// Fairytale Castle: a lantern-lit castle on a hill behind a misty lake at night. The sky follows
// the sky factor (deep night to a lingering twilight), the moon hangs over the hills, lanterns
// flicker along the road and the jetty, the lake mirrors it all, and fireworks rise from the
// water, burst, light the scene and leave smoke.
//
// Joined after Common.glsl. Records (every field a vec4, laid out as in
// scenes/castle/CastleRecords.h):
//   CastleUniforms  352 bytes: vertex and fragment bytes 1
//   MeshVertex       48 bytes: vertex buffer 0 (position, normal, colour)
//   CastleTreeGPU    32 bytes, ShellGPU 96 bytes: vertex buffer 2
//   the shell count (uint): vertex bytes 3
//   lanterns         16 bytes each: vertex and fragment buffer 4
//   lantern cells    CastleLanternCells.h: fragment buffer 5
// The water reads the view's reflection at fragment texture 0 with fragment sampler 0.
//
// The mirror pass draws the world reflected in the water plane y = 0 into a linear colour target
// (misc.x = 1, the eye's height negated): positions are reflected for the rasteriser, shading
// stays in the real world, and whatever lies under the water is dropped. The main pass finishes
// every colour for the display. Every animation period divides an hour, the wrap of the clock.

// ---- Shared by every stage ---------------------------------------------------------------------

#include "Camera.glsl"

struct CastleUniforms {
    mat4 viewProjection;
    vec4 eyeTime;          // eye (y negated in the mirror pass), clock modulo 3600
    vec4 moon;             // direction toward the moon, phase
    vec4 moonlight;        // moonlight colour, sky factor
    vec4 zenith;           // sky overhead, star visibility
    vec4 horizon;          // sky at the horizon, mist strength
    vec4 glowDirection;    // horizontal direction of the twilight glow
    vec4 fog;              // toward the sun, fog density at the water
    vec4 burstPosition[3]; // burst lights, brightest first
    vec4 burstColor[3];
    vec4 viewport;         // width, height, 1 / width, 1 / height
    vec4 right;            // camera right, aspect * tan(fovY / 2)
    vec4 up;               // camera up, tan(fovY / 2)
    vec4 forward;          // camera forward, exposure
    vec4 misc;             // mirror pass, ripple strength, pixel scale, lantern count
};

#define TIME (cameraClock(camera()))
#define EYE (cameraEye(camera()))
#define SKY_FACTOR (u.moonlight.w)
#define EXPOSURE (u.forward.w)
// Which pass: the renderer compiles a library for each (CASTLE_MIRROR_PASS 0 for the main pass,
// 1 for the reflection), so that each pass's shaders carry none of the other's branches and the
// main pass's surfaces no discard. Without the definition the block's flag decides.
#if defined(CASTLE_MIRROR_PASS)
#define MIRROR (CASTLE_MIRROR_PASS != 0)
#else
#define MIRROR (u.misc.x > 0.5)
#endif
#define LANTERN_COUNT (int(u.misc.w))
#define FOG_HEIGHT 14.0
const vec3 lanternColor = vec3(1.0, 0.62, 0.28);

// What the terrain and tree stages pass on: world position, normal and colour.
#define SURFACE_VARYINGS(direction)                        \
    layout(location = 0) direction vec3 worldPos;          \
    layout(location = 1) direction vec3 worldNormal;       \
    layout(location = 2) direction vec4 tint;

// sin of the clock at a period in seconds (every period used divides 3600).
#define WAVE(period, phase) sin(TIME * (TAU / (period)) + (phase))

#if defined(STAGE_VERTEX)
layout(std430, binding = BIND_VERTEX_BUFFER_1) readonly buffer VertexUniforms { CastleUniforms u; };
layout(std430, binding = BIND_VERTEX_BUFFER_4) readonly buffer VertexLanterns { vec4 lanterns[]; };
#endif
#if defined(STAGE_FRAGMENT)
layout(std430, binding = BIND_FRAGMENT_BUFFER_1) readonly buffer FragmentUniforms { CastleUniforms u; };
layout(std430, binding = BIND_FRAGMENT_BUFFER_4) readonly buffer FragmentLanterns { vec4 lanterns[]; };
#endif

#if defined(STAGE_VERTEX) || defined(STAGE_FRAGMENT)

// The camera rows of the block, for the helpers of Camera.glsl.
CameraBlock camera() { return CameraBlock(u.viewProjection, u.eyeTime, u.viewport, u.right, u.up, u.forward); }

// A lantern's flame: a slow breath and a quick flutter from its phase.
float flicker(float phase) {
    return 0.86 + 0.08 * WAVE(1.2, phase) + 0.06 * WAVE(0.4, phase * 2.3) * WAVE(3.0, phase * 0.7);
}

// The eye the shading sees: in the mirror pass the reflected eye, lifted back above the water for
// the mist (the reflected ray runs through the same air as the direct one).
vec3 mistEye() { return vec3(EYE.x, abs(EYE.y), EYE.z); }

// The direction of a view ray through a point of the target (uv from the top-left corner), in the
// world the pass shows (reflected in the mirror pass).
vec3 viewRay(vec2 uv) {
    vec3 d = cameraUvRay(camera(), uv);
    if (MIRROR) d.y = -d.y;
    return d;
}

// The sun: rising on the left of the view, at its height behind the castle at noon, setting on
// the right.
#define SUN (u.fog.xyz)

// How much of the day shows: none from sunset down, and never more than a touch, so that the
// castle stays a night scene under a sky that only pales a little while the sun is up.
float daylight() { return 0.2 * smoothstep(-0.02, 0.34, SUN.y); }

// A sun low over the hills, just up or just down: the hour of golden light and coloured skies.
float lowSun() { return smoothstep(-0.28, -0.06, SUN.y) * (1.0 - smoothstep(0.1, 0.32, SUN.y)); }

// The sun's light: deep gold on the walls turned to it while it is low over the hills, gone once
// it is down or high (the castle keeps its night).
vec3 sunlight() { return vec3(1.0, 0.48, 0.2) * lowSun() * smoothstep(-0.03, 0.05, SUN.y) * 0.6; }

// The sky's colours, the twilight's a deeper violet over a navy zenith so that even the
// lingering evening reads as night over the castle; by day a clear blue over a pale horizon.
vec3 horizonSky() {
    vec3 dusk = u.horizon.rgb * mix(vec3(1.0), vec3(0.72, 0.58, 0.86), SKY_FACTOR);
    return mix(dusk, vec3(0.1, 0.15, 0.25), daylight());
}
vec3 zenithSky() {
    vec3 dusk = u.zenith.rgb * mix(vec3(1.0), vec3(0.5, 0.5, 0.7), SKY_FACTOR);
    return mix(dusk, vec3(0.018, 0.065, 0.26), daylight());
}

// The sky in direction d (without the moon's disc and the stars).
vec3 skyColor(vec3 d) {
    float up = max(d.y, 0.0);
    vec3 c = mix(horizonSky(), zenithSky(), pow(up, 0.55));
    // The last light of the day, low in the south-west, or the first and last over the hills
    // under the sun itself while it is near them.
    vec3 flat_ = normalize(vec3(d.x, 0.0, d.z) + vec3(1e-5, 0.0, 0.0));
    vec3 sunFlat = normalize(vec3(SUN.x, 0.0, SUN.z) + vec3(1e-5, 0.0, 0.0));
    vec3 glowAt = normalize(mix(u.glowDirection.xyz, sunFlat, smoothstep(-0.3, -0.12, SUN.y)) + vec3(1e-5, 0.0, 0.0));
    float toward = max(dot(flat_, glowAt), 0.0);
    c += vec3(0.20, 0.075, 0.045) * SKY_FACTOR * pow(toward, 3.0) * exp(-up * 7.0) * (1.0 - daylight());
    // Rose and cool at dawn on the left, orange at dusk on the right.
    vec3 glow = mix(vec3(1.0, 0.42, 0.12), vec3(0.8, 0.36, 0.42), smoothstep(0.15, -0.15, SUN.x));
    c += glow * lowSun() * pow(toward, 4.0) * exp(-up * 4.0);
    // The sun's disc and the bright air round it.
    float s = max(dot(d, SUN), 0.0);
    c += sunlight() * (6.0 * sunDisc(d, SUN, 0.02) + 0.25 * pow(s, 40.0) + 0.08 * pow(s, 6.0));
    // The moon's halo, small and close round the disc, lost in a day sky.
    float m = max(dot(d, u.moon.xyz), 0.0);
    c += u.moonlight.rgb * (0.004 * pow(m, 40.0) + 0.16 * pow(m, 2500.0)) * (1.0 - 0.8 * daylight());
    // The bursts light up the haze close round them only: the rest of the sky keeps its night.
    for (int i = 0; i < 3; ++i) {
        vec3 toBurst = u.burstPosition[i].xyz - EYE;
        float a = max(dot(d, normalize(toBurst)), 0.0);
        c += u.burstColor[i].rgb * (0.004 * pow(a, 60.0) + 0.05 * pow(a, 400.0));
    }
    return c;
}

// The colour of the mist in direction d: the horizon's, brightened by the moon and the bursts.
vec3 mistColor(vec3 d) {
    vec3 c = horizonSky() * 1.05 + u.moonlight.rgb * 0.05 * (1.0 + pow(max(dot(d, u.moon.xyz), 0.0), 8.0));
    // Mist toward a low sun glows with it.
    c += sunlight() * 0.12 * pow(max(dot(d, SUN), 0.0), 4.0);
    for (int i = 0; i < 3; ++i) c += u.burstColor[i].rgb * 0.003;
    return c;
}

// How much mist lies between the eye and p: dense over the water, thinning with height.
float mistAmount(vec3 p) {
    vec3 eye = mistEye();
    vec3 ray = p - eye;
    float dist = length(ray);
    float b = 1.0 / FOG_HEIGHT;
    // Clear air by day: the mist is a thing of the evening and the night.
    float a = u.fog.w * (0.25 + 0.5 * u.horizon.w) * (1.0 - 0.8 * daylight());
    float dy = ray.y / max(dist, 1e-3);
    float integral = abs(dy) < 1e-4 ? exp(-eye.y * b) * dist
                                    : exp(-eye.y * b) * (1.0 - exp(-dist * dy * b)) / (dy * b);
    // A thin haze everywhere, so that the far hills fade into the sky.
    float haze = dist * 0.00016;
    return 1.0 - exp(-(a * integral + haze));
}

// A low bank of mist lying on the lake and round the foot of the hill, in drifts that wander
// slowly to and fro, and in layers: thin sheets at different heights, each thicker in some places
// than others, with clearer air between them. Paler than the air above it where the moon lights
// its top. The drifts and sheets (three noises) are worked out only where the bank at its
// thickest would show at all: high on the hill, or with no mist in the air, the loop takes no turn
// (lavapipe would run both sides of a branch).
float lowMist(vec3 p) {
    float dist = length(p - mistEye());
    float height = exp(-max(p.y, 0.0) / 5.5);
    // drift is at most 1.3 and sheets at most 1: the most the bank can be at p.
    float most = (1.0 - exp(-u.horizon.w * 0.0091 * dist)) * height;
    float amount = 0.0;
    for (int turns = most > 1.0 / 1024.0 ? 1 : 0; turns > 0; --turns) {
        vec2 wander = vec2(WAVE(600.0, 0.0), WAVE(900.0, 1.3)) * vec2(6.0, 3.0);
        vec2 q = p.xz + wander;
        float drift = 0.4 + 0.6 * valueNoise(q * 0.018 + 3.0) + 0.3 * valueNoise(q * 0.07 - wander * 0.05);
        float sheets = 0.45 + 0.55 * smoothstep(-0.3, 0.9, sin(p.y * 1.1 + 3.0 * valueNoise(q * 0.012 + 7.0)));
        amount = (1.0 - exp(-u.horizon.w * 0.007 * dist * drift * sheets)) * height * (1.0 - 0.45 * daylight());
    }
    return amount;
}

// Both mists over a colour at p: x the air's (mistAmount), y the low bank's (lowMist).
vec3 mistOver(vec3 c, vec3 p, vec2 amount) {
    vec3 d = normalize(p - mistEye());
    c = mix(c, mistColor(d), amount.x);
    return mix(c, mistColor(d) * 1.5 + u.moonlight.rgb * 0.12, amount.y * 0.8);
}

vec3 applyMist(vec3 c, vec3 p) { return mistOver(c, p, vec2(mistAmount(p), lowMist(p))); }

#endif

// ---- Fragment helpers: light, output ------------------------------------------------------------

#if defined(STAGE_FRAGMENT)

// What a fragment writes: linear colour in the mirror pass, the finished colour in the main pass.
vec4 finished(vec3 c) {
    if (MIRROR) return vec4(c, 1.0);
    return vec4(finishColor(c, EXPOSURE, gl_FragCoord.xy), 1.0);
}

// Additive light (glows, sparks) over the finished picture: exposed and softly limited.
vec4 finishedGlow(vec3 c) {
    if (MIRROR) return vec4(c, 0.0);
    return vec4(1.0 - exp(-c * EXPOSURE * 1.6), 0.0);
}

bool underWater(vec3 p) { return MIRROR && p.y < 0.0; }

// Drops a reflected surface's fragment that lies under the water; the main pass keeps every one,
// and its library has no discard at all.
#if defined(CASTLE_MIRROR_PASS) && CASTLE_MIRROR_PASS == 0
#define DROP_UNDER_WATER(p)
#else
#define DROP_UNDER_WATER(p) if (underWater(p)) discard
#endif

// How strongly the fireworks show: faint against a day sky, and only a dim broken gleam in the
// lake, so that a burst mirrored near the shore never reads as a flower floating on the water.
float fireworkShow() { return mix(1.0, 0.05, daylight()) * (MIRROR ? 0.03 : 1.0); }

// The lanterns that can reach each patch of ground (CastleLanternCells.h): a grid of cells over
// the ground, each listing its lanterns in their own order.
layout(std430, binding = BIND_FRAGMENT_BUFFER_5) readonly buffer LanternCells {
    vec4 lanternArea;     // smallest x, smallest z, 1 / cell size, 0
    uvec4 lanternShape;   // columns, rows
    uint lanternWords[];  // per cell (first, count) into these words, then the lists
};

// The light of every lantern on a surface at p with normal n (a zero normal: lit from all sides).
// Only the lanterns listed for the cell under p can reach it; they are summed in the lanterns'
// order, as a walk over all of them would.
vec3 lanternLight(vec3 p, vec3 n) {
    vec3 sum = vec3(0.0);
    vec2 cell = floor((p.xz - lanternArea.xy) * lanternArea.z);
    uint first = 0u, count = 0u;
    if (cell.x >= 0.0 && cell.y >= 0.0 && cell.x < float(lanternShape.x) && cell.y < float(lanternShape.y)) {
        uint at = (uint(cell.y) * lanternShape.x + uint(cell.x)) * 2u;
        first = lanternWords[at];
        count = lanternWords[at + 1u];
    }
    for (uint k = first; k < first + count; ++k) {
        int i = int(lanternWords[k]);
        vec3 d = lanterns[i].xyz - p;
        float d2 = dot(d, d);
        if (d2 > 1600.0) continue;
        float facing = dot(n, n) > 0.0 ? max(dot(n, d * inversesqrt(d2 + 1e-4)), 0.0) * 0.85 + 0.15 : 1.0;
        float reach = 1.0 - smoothstep(400.0, 1600.0, d2);
        // A bright spot close under the flame and a wide, faint pool round it.
        sum += flicker(lanterns[i].w) * facing * reach * (9.0 / (d2 + 3.0) + 0.2 * exp(-d2 * 0.02));
    }
    // By day the lanterns' light is lost in the sun's.
    return sum * lanternColor * (1.0 - 0.9 * daylight());
}

// The light of the bursts on a surface at p with normal n.
vec3 burstLight(vec3 p, vec3 n) {
    vec3 sum = vec3(0.0);
    for (int i = 0; i < 3; ++i) {
        vec3 d = u.burstPosition[i].xyz - p;
        float d2 = dot(d, d);
        float facing = max(dot(n, d * inversesqrt(d2 + 1e-4)), 0.0) * 0.8 + 0.2;
        sum += u.burstColor[i].rgb * facing * 900.0 / (d2 + 2500.0);
    }
    return sum;
}

// Moonlight, the sky's light from above, the lanterns and the bursts on an albedo.
vec3 shade(vec3 albedo, vec3 p, vec3 n) {
    float moon = max(dot(n, u.moon.xyz), 0.0);
    float sky = 0.5 + 0.5 * n.y;
    vec3 ambient = mix(horizonSky() * 1.1, zenithSky() * 1.8 + horizonSky() * 0.7, sky) + vec3(0.004, 0.005, 0.009);
    // The sun lights the sides turned to it: the east walls at dawn, the west at dusk.
    vec3 sun = sunlight() * max(dot(n, SUN), 0.0);
    vec3 light = u.moonlight.rgb * moon * 0.9 * (1.0 - daylight()) + ambient + sun + lanternLight(p, n) + burstLight(p, n);
    return albedo * light;
}

// A lit, misted surface point with its albedo, finished for this pass.
vec4 litSurface(vec3 albedo, vec3 p, vec3 n) { return finished(applyMist(shade(albedo, p, n), p)); }

#endif

// ---- Vertex helpers ------------------------------------------------------------------------------

#if defined(STAGE_VERTEX)

// A world point as the rasteriser sees it in this pass.
vec4 clipOf(vec3 p) {
    if (MIRROR) p.y = -p.y;
    return u.viewProjection * vec4(p, 1.0);
}

// The corner of a triangle-strip quad: (-1, -1), (1, -1), (-1, 1), (1, 1).
vec2 quadCorner() { return vec2(float(gl_VertexIndex & 1), float((gl_VertexIndex >> 1) & 1)) * 2.0 - 1.0; }

// A square of world radius r around p facing the camera, at least minPixels across.
vec4 billboard(vec3 p, vec2 corner, float r, float minPixels) {
    vec4 c = clipOf(p);
    float w = max(c.w, 1e-3);
    float pixels = max(r / cameraPixelSize(camera(), w), minPixels * u.misc.z);
    c.xy += corner * pixels * 2.0 * u.viewport.zw * w;
    return c;
}

// The mesh's vertex lanes.
layout(std430, binding = BIND_VERTEX_BUFFER_0) readonly buffer Vertices { vec4 vertexData[]; };
vec4 meshPosition() { return vertexData[gl_VertexIndex * 3]; }
vec4 meshNormal() { return vertexData[gl_VertexIndex * 3 + 1]; }
vec4 meshColor() { return vertexData[gl_VertexIndex * 3 + 2]; }

#endif

// ---- Sky: every pixel nothing else covers ------------------------------------------------------

#if defined(VERTEX_skyVertex)
layout(location = 0) out vec2 uv;
void skyVertex() {
    vec2 p = vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2);
    uv = vec2(p.x, 1.0 - p.y);
    gl_Position = vec4(p * 2.0 - 1.0, 1.0, 1.0);
}
#endif

#if defined(FRAGMENT_skyFragment)
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;

// The moon as a ball in direction `dir` (radius and pixel size in radians), lit from the sun's
// side of the sky by `phase` (0 new, 0.5 full): a clean round limb and a smooth terminator, both
// softened over about a pixel; the seas and craters only darken the lit face, they never bite
// into its edge. The light comes a little from the side the sun is on, so a half moon reads as a
// ball lit from low to one side rather than a bowl. x its light, y how much of the sky behind it
// the disc hides.
vec2 moonDisc(vec3 dir, vec3 moon, vec3 sun, float radius, float pixelAngle, float phase) {
    vec3 d, right, up;
    vec2 q = moonFaceCoord(dir, moon, radius, d, right, up);
    float r = length(q);
    float soft = max(pixelAngle / radius, 0.015);
    float edge = 1.0 - smoothstep(1.0 - 1.2 * soft, 1.0 + 0.8 * soft, r);
    if (edge <= 0.0 || dot(d, moon) < 0.0) return vec2(0.0);
    vec2 toSun = vec2(dot(sun, right), dot(sun, up));
    toSun = dot(toSun, toSun) > 1e-6 ? normalize(toSun) : vec2(1.0, 0.0);
    toSun = normalize(toSun + vec2(toSun.x < 0.0 ? -0.8 : 0.8, 0.0));
    float elongation = PI * (1.0 - abs(1.0 - 2.0 * fract(phase)));
    vec3 light = vec3(toSun * sin(elongation), cos(elongation));
    vec3 normal = vec3(q, sqrt(max(1.0 - r * r, 0.0)));
    float facing = dot(normal, light);
    // The terminator is a smooth ellipse on the disc: soft over a few pixels, with the ground
    // beside it a little dimmer, as the low light there casts long shadows.
    float band = 0.05 + 2.0 * soft;
    float lit = smoothstep(-band, band, facing) * (0.6 + 0.4 * sqrt(saturate(facing * 1.6)));
    float seas = smoothstep(0.42, 0.68, fbm(q * 2.2 + vec2(3.1, 1.7), 3));
    float craters = valueNoise(q * 11.0 + 5.0);
    float albedo = (1.0 - 0.32 * seas) * (0.9 + 0.1 * craters) * (1.0 - 0.12 * r * r);
    float earthshine = 0.03 * pow(1.0 - elongation / PI, 3.0);
    return vec2(edge * albedo * (lit + earthshine), edge);
}

// Stars as sharp points about a pixel across whatever the screen: most faint, a few bright and
// a little larger, thicker in some parts of the sky than others, each twinkling a whole number
// of times an hour.
float skyStars(vec3 d, float pixelAngle) {
    vec2 p = vec2(atan(d.x, -d.z), asin(clamp(d.y, -1.0, 1.0))) * 160.0;
    vec2 cell = floor(p);
    float density = 0.08 + 0.16 * smoothstep(0.3, 0.8, valueNoise(p * 0.02 + 4.0));
    if (hash21(cell + 3.7) > density) return 0.0;
    vec2 h = hash22(cell);
    float pixels = length(p - (cell + 0.2 + 0.6 * h)) / max(pixelAngle * 160.0, 1e-4);
    float b = hash21(cell + 1.3);
    float bright = 0.08 + 0.5 * b * b + 2.6 * pow(b, 10.0);
    float size = 0.5 + 0.45 * b * b;
    float cycles = 400.0 + floor(h.x * 500.0);
    float twinkle = 0.7 + 0.3 * sin(TAU * (cycles * TIME / 3600.0 + h.y));
    return bright * twinkle * exp(-pixels * pixels / (size * size));
}

void skyFragment() {
    vec3 d = viewRay(uv);
    vec3 c = skyColor(d);
    if (d.y > 0.0) {
        float above = smoothstep(0.0, 0.12, d.y);
        // Stars only in the direct view: rippled water would not show them.
        float pixelAngle = cameraPixelSize(camera(), 1.0);
        if (!MIRROR) c += vec3(0.85, 0.9, 1.0) * skyStars(d, pixelAngle) * u.zenith.w * above * 0.12 * (1.0 - daylight());
        // The moon: its lit part, the dark part faint in earthshine, a soft glow right round it.
        vec2 ball = moonDisc(d, u.moon.xyz, SUN, 0.022, pixelAngle, u.moon.w);
        float disc = ball.y;
        vec3 moon = vec3(1.0, 0.95, 0.82) * 1.05 * ball.x + u.moonlight.rgb * 0.02 * disc;
        // By day the moon is a pale ghost, most of it lost in the blue.
        float day = 1.0 - 0.75 * daylight();
        c = mix(c, c * 0.6, disc * day) + moon * (0.35 + 0.65 * above) * day;
    }
    // Mist along the horizon.
    c = mix(c, mistColor(d), u.horizon.w * 0.45 * exp(-abs(d.y) * 18.0));
    color = finished(c);
}
#endif

// ---- Terrain --------------------------------------------------------------------------------------

#if defined(VERTEX_terrainVertex)
SURFACE_VARYINGS(out)
void terrainVertex() {
    worldPos = meshPosition().xyz;
    worldNormal = meshNormal().xyz;
    tint = meshColor();
    gl_Position = clipOf(worldPos);
}
#endif

#if defined(FRAGMENT_terrainFragment)
SURFACE_VARYINGS(in)
layout(location = 0) out vec4 color;
void terrainFragment() {
    DROP_UNDER_WATER(worldPos);
    vec3 n = normalize(worldNormal);
    // Grass and rock broken up a little, the shore darker where it is wet.
    float grain = fbm(worldPos.xz * 0.08, 3);
    vec3 albedo = tint.rgb * (0.75 + 0.5 * grain);
    albedo *= mix(1.0, 0.55, 1.0 - smoothstep(0.0, 1.2, worldPos.y));
    // Steep faces are bare rock broken into blocks along its joints: each block a shade of its
    // own, lit along the ledge on its top and shaded under the overhang of the one above, dark
    // cracks between them, so the face reads as a crag instead of a slab. A loop of one turn on
    // rock and none on grass rather than a branch, so that the grass skips the rock's work.
    float steep = 1.0 - smoothstep(0.5, 0.82, n.y);
    for (int rockTurns = steep > 0.0 ? 1 : 0; rockTurns > 0; --rockTurns) {
        vec3 q = worldPos;
        vec2 b = vec2((q.x - q.z) * 0.09, q.y * 0.17);
        b += vec2(0.6, 0.45) * (vec2(valueNoise(b * vec2(0.7, 2.1) + 5.0), valueNoise(b * vec2(2.3, 0.6))) - 0.5);
        b.y += 0.8 * hash11(floor(b.x));
        vec2 cell = floor(b), f = fract(b);
        float tone = 0.68 + 0.5 * hash21(cell);
        float crack = 1.0 - smoothstep(0.0, 0.06, min(min(f.x, 1.0 - f.x) * 0.5, min(f.y, 1.0 - f.y)));
        vec3 rock = vec3(0.47, 0.42, 0.36) * tone * (0.8 + 0.4 * grain) * (0.8 + 0.4 * valueNoise(q.xy * 0.6));
        rock *= mix(0.62, 1.12, smoothstep(0.1, 0.9, f.y)) * (1.0 - 0.6 * crack);
        albedo = mix(albedo, rock, steep * 0.85);
    }
    color = litSurface(albedo, worldPos, n);
}
#endif

// ---- The castle, the lanterns and the jetty ---------------------------------------------------

#if defined(VERTEX_castleVertex)
layout(location = 0) out vec3 worldPos;
layout(location = 1) out vec4 worldNormal;  // normal, surface coordinate u
layout(location = 2) out vec4 material;     // colour, material code
void castleVertex() {
    vec4 p = meshPosition();
    vec4 n = meshNormal();
    vec4 c = meshColor();
    vec3 q = p.xyz;
    // Banner cloth ripples in the wind, more toward its free end.
    if (c.w > 3.5 && c.w < 5.0) q.z += sin(TIME * (TAU / 2.4) + n.w + p.w * 5.0) * 0.35 * p.w;
    worldPos = q;
    worldNormal = n;
    material = c;
    gl_Position = clipOf(q);
}
#endif

#if defined(FRAGMENT_castleFragment)
layout(location = 0) in vec3 worldPos;
layout(location = 1) in vec4 worldNormal;
layout(location = 2) in vec4 material;
layout(location = 0) out vec4 color;

// Windows of the wall at surface coordinate s and height y: warm light behind most of them.
// rgb the window's colour, a how much of the pixel it covers (soft over a pixel); `glow` the
// warm light a lit window throws on the stone round it. In the lake a window is drawn taller
// and softer, so that its reflection runs down the water as a streak.
vec4 windows(float s, float y, vec3 n, out vec3 glow) {
    glow = vec3(0.0);
    if (abs(n.y) > 0.3 || y < 37.0) return vec4(0.0);
    vec2 g = vec2(s / 2.8, (y - 34.0) / 4.6);
    vec2 cell = floor(g), f = fract(g);
    float h = hash21(cell + floor(n.xz * 3.0) * 17.0);
    vec3 glass = vec3(0.01, 0.012, 0.018) + zenithSky() * 0.5 * daylight();
    bool lit = h < 0.58;
    // Rooms lit as the day fades; by daylight only the glass, the sky in it.
    vec3 room = vec3(1.0, 0.48, 0.16) * (1.3 + 1.6 * h) * flicker(h * 40.0);
    vec3 light = lit ? mix(room, glass, daylight() * 0.9) : glass;
    vec2 px = max(fwidth(g), vec2(1e-4));
    vec2 half_ = MIRROR ? vec2(0.14, 0.32) : vec2(0.17, 0.21);
    vec2 centre = vec2(0.5, 0.5);
    // An arched top: the distance to a round-headed opening.
    vec2 a = (f - centre) / half_;
    float top = 1.0 - 0.4 * (MIRROR ? 0.0 : 1.0);
    vec2 e = vec2(abs(a.x), max(a.y - top, 0.0) * half_.y / half_.x);
    float dist = a.y > top ? length(e) - 1.0 : max(abs(a.x), abs(a.y)) - 1.0;
    float cover = 1.0 - smoothstep(-1.0, 1.0, dist * min(half_.x / px.x, half_.y / px.y) * (MIRROR ? 0.35 : 1.0));
    if (lit) {
        vec2 m = (f - centre) * vec2(2.8, 4.6);
        glow = vec3(1.0, 0.55, 0.22) * (exp(-dot(m, m) * 1.2) * 0.3 + exp(-m.x * m.x * 0.8 - max(-m.y, 0.0) * 1.0) * 0.06) *
               (1.0 - 0.9 * daylight());
    }
    return vec4(light, cover);
}

// Lamps hung on the walls a little above the foot of the castle: each throws a pool of warm
// light on the stone round it, strongest below the lamp and fading up and to the sides.
vec3 wallLamps(float s, float y, vec3 n) {
    if (abs(n.y) > 0.5) return vec3(0.0);
    float k = floor(s / 7.0);
    float dx = s - (k + 0.5) * 7.0;
    float dy = y - 36.2;
    float own = hash11(k * 3.1 + 0.7);
    float pool = exp(-dx * dx * 0.22 - dy * dy * (dy > 0.0 ? 0.12 : 0.3));
    return vec3(1.0, 0.58, 0.26) * pool * (0.4 + 0.8 * own) * step(0.3, own) * flicker(own * 50.0) * (1.0 - 0.9 * daylight());
}

void castleFragment() {
    DROP_UNDER_WATER(worldPos);
    vec3 n = normalize(worldNormal.xyz);
    int code = int(material.w + 0.5);
    vec3 albedo = material.rgb;
    vec3 c;
    if (code == 6) {
        // The gateway glows from the courtyard.
        c = material.rgb * 1.6 * (1.0 - 0.75 * daylight());
    } else if (code == 7) {
        // Lamp glass: the nearest lantern's flame.
        float best = 1e9, phase = 0.0;
        for (int i = 0; i < LANTERN_COUNT; ++i) {
            vec3 d = lanterns[i].xyz - worldPos;
            float d2 = dot(d, d);
            if (d2 < best) { best = d2; phase = lanterns[i].w; }
        }
        c = material.rgb * 6.0 * flicker(phase) * (1.0 - 0.8 * daylight());
    } else {
        if (code == 0 || code == 1) {
            // Masonry: courses of stone, a little uneven.
            float course = fract(worldPos.y / 0.7);
            float block = hash21(vec2(floor(worldNormal.w / 1.3 + floor(worldPos.y / 0.7) * 0.5), floor(worldPos.y / 0.7)));
            albedo *= 0.82 + 0.3 * block;
            albedo *= mix(0.7, 1.0, smoothstep(0.0, 0.08, course));
        }
        vec3 windowGlow = vec3(0.0);
        vec4 w = code == 0 ? windows(worldNormal.w, worldPos.y, n, windowGlow) : vec4(0.0);
        c = shade(albedo, worldPos, n);
        if (code == 0 || code == 1) c += albedo * (windowGlow + wallLamps(worldNormal.w, worldPos.y, n)) * 1.4;
        if (code == 3) {
            // Gold catches the moon and the lanterns.
            vec3 v = normalize(EYE - worldPos);
            vec3 r = reflect(-v, n);
            c += material.rgb * (u.moonlight.rgb * pow(max(dot(r, u.moon.xyz), 0.0), 16.0) * 2.0 +
                                 lanternLight(worldPos, n) * 0.6);
        }
        // In the lake a lit window is a soft gleam on the mirrored wall rather than a hard
        // square of light.
        c = mix(c, w.rgb, w.a * (MIRROR ? 0.4 : 1.0));
    }
    color = finished(applyMist(c, worldPos));
}
#endif

// ---- Trees ------------------------------------------------------------------------------------

#if defined(VERTEX_treeVertex)
struct Tree { vec4 position; vec4 params; };  // foot, height; width, kind, tint, sway phase
layout(std430, binding = BIND_VERTEX_BUFFER_2) readonly buffer Trees { Tree trees[]; };
SURFACE_VARYINGS(out)
layout(location = 3) out vec2 mist;
void treeVertex() {
    Tree t = trees[gl_InstanceIndex];
    vec4 p = meshPosition();
    vec4 n = meshNormal();
    vec3 scale = vec3(t.params.x, t.position.w, t.params.x);
    vec3 q = p.xyz * scale + t.position.xyz;
    // The crown sways a little in the breeze.
    float sway = p.w * t.position.w * 0.012;
    q.x += sway * (WAVE(6.0, t.params.w) + 0.4 * WAVE(2.4, t.params.w * 1.7));
    q.z += sway * 0.5 * WAVE(7.5, t.params.w * 0.6);
    worldPos = q;
    worldNormal = n.xyz / scale;
    vec4 c = meshColor();
    // Each tree its own shade of green; round trees lighter and warmer.
    vec3 leaf = c.rgb * mix(0.75, 1.3, t.params.z);
    if (t.params.y > 0.5) leaf = mix(leaf, leaf * vec3(1.35, 1.25, 0.8), t.params.z);
    tint = vec4(mix(leaf, c.rgb, c.w), c.w);
    // How much mist lies in front of the tree, worked out at its corners: a tree is a few pixels
    // to a few dozen across, and both mists change little over one.
    mist = vec2(mistAmount(q), lowMist(q));
    gl_Position = clipOf(q);
}
#endif

#if defined(FRAGMENT_treeFragment)
SURFACE_VARYINGS(in)
layout(location = 3) in vec2 mist;
layout(location = 0) out vec4 color;
void treeFragment() {
    DROP_UNDER_WATER(worldPos);
    color = finished(mistOver(shade(tint.rgb, worldPos, normalize(worldNormal)), worldPos, mist));
}
#endif

// ---- The lake: the reflection, rippled, darkened and misted -------------------------------------

#if defined(VERTEX_waterVertex)
layout(location = 0) out vec3 worldPos;
void waterVertex() {
    vec2 corner = vec2(float(gl_VertexIndex & 1), float((gl_VertexIndex >> 1) & 1));
    worldPos = vec3(mix(-4000.0, 4000.0, corner.x), 0.0, mix(-4000.0, 1500.0, corner.y));
    gl_Position = clipOf(worldPos);
}
#endif

#if defined(FRAGMENT_waterFragment)
layout(binding = BIND_FRAGMENT_TEXTURE_0) uniform texture2D reflection;
layout(binding = BIND_FRAGMENT_SAMPLER_0) uniform sampler reflectionSampler;
layout(location = 0) in vec3 worldPos;
layout(location = 0) out vec4 color;

// The slope of the ripples at p: a few long swells and short wind waves.
vec2 ripples(vec2 p) {
    vec2 s = vec2(0.0);
    const vec4 waves[5] = vec4[5](vec4(0.8, 0.6, 0.045, 12.0), vec4(-0.5, 0.85, 0.07, 9.0),
                                  vec4(0.95, -0.3, 0.13, 6.0), vec4(-0.2, -0.98, 0.21, 4.0),
                                  vec4(0.6, 0.8, 0.37, 3.0));
    for (int i = 0; i < 5; ++i) {
        vec2 k = waves[i].xy * waves[i].z;
        float phase = dot(k, p) * TAU - TIME * (TAU / waves[i].w);
        s += k * cos(phase) / (1.0 + float(i));
    }
    return s;
}

void waterFragment() {
    vec3 toEye = EYE - worldPos;
    float dist = length(toEye);
    vec3 v = toEye / dist;
    vec2 slope = ripples(worldPos.xz) * u.misc.y;
    // Far away the ripples merge into a smooth sheen.
    slope *= 1.0 / (1.0 + dist * 0.004);
    vec3 n = normalize(vec3(-slope.x, 1.0, -slope.y));
    vec2 uv = cameraUv(camera(), gl_FragCoord.xy);
    uv += n.xz * vec2(0.06, 0.12) / (1.0 + dist * 0.01);
    // A soft reflection: the castle, the crag and the hills blurred a little by the ripples.
    vec3 mirrored = reflectionLookup(reflection, reflectionSampler, uv, saturate(length(slope) * 4.0 + 0.25));
    float fresnel = 0.04 + 0.96 * pow(1.0 - max(dot(n, v), 0.0), 5.0);
    vec3 deep = vec3(0.004, 0.008, 0.012) + u.horizon.rgb * 0.2 + burstLight(worldPos, n) * 0.03;
    vec3 c = deep + mirrored * mix(0.6, 0.95, fresnel);
    // The reflected world already went through the mist on its way, so the water takes only part
    // of it again: the mirrored castle and hills stay in the lake instead of a grey sheet.
    color = finished(mix(c, applyMist(c, worldPos), 0.3));
}
#endif

// ---- Lantern halos --------------------------------------------------------------------------------

#if defined(VERTEX_lanternGlowVertex)
layout(location = 0) out vec2 corner;
layout(location = 1) out vec3 glow;
void lanternGlowVertex() {
    vec4 lamp = lanterns[gl_InstanceIndex];
    corner = quadCorner();
    vec3 p = lamp.xyz + vec3(0.0, 0.18, 0.0);
    // Lanterns are not all alike: some burn brighter, some are dim, their halos differ.
    float own = hash11(lamp.w * 13.7 + 0.3);
    float size = 1.4 * (0.6 + 0.8 * own);
    // In the lake a halo is drawn tall and narrow: rippled water draws a light out into a long
    // vertical streak, not a round gleam.
    gl_Position = billboard(p, corner * (MIRROR ? vec2(0.8, 5.0) : vec2(1.0)), size, 4.0);
    // A halo drawn larger than it is (to stay visible far away) is dimmed by as much.
    vec4 c = clipOf(p);
    float truePixels = size / cameraPixelSize(camera(), max(c.w, 1e-3));
    float shown = max(truePixels, 4.0 * u.misc.z);
    float coverage = truePixels / shown;
    // Flames differ: some warm white, some deep amber, a few nearly out.
    float hue = hash11(lamp.w * 7.1 + 2.0);
    vec3 flame = lanternColor * mix(vec3(0.85, 0.8, 0.75), vec3(1.2, 1.2, 1.3), hue);
    glow = flame * flicker(lamp.w) * 0.6 * mix(coverage * coverage, 1.0, 0.35) * (0.15 + 1.4 * own * own);
}
#endif

#if defined(FRAGMENT_lanternGlowFragment)
layout(location = 0) in vec2 corner;
layout(location = 1) in vec3 glow;
layout(location = 0) out vec4 color;
void lanternGlowFragment() {
    float r2 = dot(corner, corner);
    float a = exp(-r2 * 5.0) * 0.8 + exp(-r2 * 40.0) * 1.5;
    // The streak in the lake: brightest near the lamp's own height, fading down the water.
    if (MIRROR) a = (exp(-corner.x * corner.x * 6.0) * 0.5 + exp(-corner.x * corner.x * 30.0) * 0.6) * exp(-corner.y * corner.y * 2.5);
    color = finishedGlow(glow * a * (1.0 - smoothstep(0.7, 1.0, r2)));
}
#endif

// ---- Fireworks ----------------------------------------------------------------------------------
//
// The stars and the rising shells follow the fireworks model exactly: the same hash with
// wrapping 32-bit integers, the same star directions, flight under gravity and drag, rise curve
// and brightness, in 32-bit floats with 2 pi as 2 * 3.1415925.

#if defined(STAGE_VERTEX) || defined(STAGE_KERNEL)
#define FIREWORK_TWO_PI (2.0 * 3.1415925)
#define FIREWORK_GRAVITY 9.8

float fireworkHash(uint x) {
    uint h = x ^ (x >> 16);
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    return float((h ^ (h >> 16)) & 0xFFFFFFu) / 16777216.0;
}

// Star i of n of a shell of `kind` with seed s: its direction and the factor on the shell's speed.
vec4 starDirection(int kind, uint i, int count, uint s) {
    float fi = float(i);
    float n = float(max(count, 1));
    float phi0 = FIREWORK_TWO_PI * fireworkHash(s);
    float t0 = fireworkHash(s + 747796405u * i);
    float t1 = fireworkHash(s ^ (2891336453u * i));
    if (kind == 4) {
        // Palm: fronds rising and arching out.
        float a = FIREWORK_TWO_PI * fi / n + phi0 + (t1 - 0.5) * 0.4;
        float y = 0.2 + 0.45 * t0;
        float r = sqrt(max(1.0 - y * y, 0.0));
        return vec4(normalize(vec3(cos(a) * r, y, sin(a) * r)), 0.9 + 0.2 * t1);
    }
    if (kind == 3) {
        // Ring: a tilted circle, rolled about z.
        float theta = FIREWORK_TWO_PI * fi / n + phi0;
        float tau = 0.5 + 0.9 * fireworkHash(s + 11u);
        float rho = (fireworkHash(s + 23u) - 0.5) * 0.8;
        float ct = cos(theta), st = sin(theta), cr = cos(rho), sr = sin(rho), ctau = cos(tau), stau = sin(tau);
        return vec4(normalize(vec3(ct * cr - sr * st * ctau, ct * sr + cr * st * ctau, st * stau)), 0.97 + 0.06 * t0);
    }
    // Every other kind: a jittered Fibonacci sphere.
    float y = 1.0 - 2.0 * (fi + 0.5) / n;
    float r = sqrt(max(1.0 - y * y, 0.0));
    float theta = 2.399963 * fi + phi0;
    float b = fireworkHash(s + 1181783497u * i + 7u);
    return vec4(normalize(vec3(r * cos(theta) + 0.16 * (t0 - 0.5), y + 0.16 * (t1 - 0.5), r * sin(theta) + 0.16 * (b - 0.5))),
                0.86 + 0.28 * b);
}

// A star t seconds after leaving p0 with velocity v0 under gravity and linear drag k.
vec3 starPosition(vec3 p0, vec3 v0, float k, float t) {
    vec3 g = vec3(0.0, -FIREWORK_GRAVITY, 0.0);
    return p0 + (g / k) * t + (v0 - g / k) * (1.0 - exp(-k * t)) / k;
}

// A shell rising from origin to burst at this fraction of its rise.
vec3 risePosition(vec3 origin, vec3 burst, float fraction) {
    float v = 1.0 - clamp(fraction, 0.0, 1.0);
    return origin + (burst - origin) * (1.0 - v * v);
}

float starBrightness(float life, float age) {
    if (!(age >= 0.0 && age < life)) return 0.0;
    float x = clamp((age - 0.55 * life) / (0.45 * life), 0.0, 1.0);
    float fade = x * x * (3.0 - 2.0 * x);
    return (1.0 + 1.4 * exp(-age / 0.12)) * (1.0 - fade);
}
#endif

#if defined(STAGE_VERTEX)
struct Shell {
    vec4 burst;   // burst point, seconds since the burst
    vec4 origin;  // launch point, rise duration
    vec4 colorA;  // colour, kind
    vec4 colorB;  // colour, the hash seed's bits
    vec4 motion;  // speed, drag, life, trail
    vec4 info;    // star count, first star, 1, 0
};

// One vertex of a ribbon through p, heading from `behind` toward p on screen, half a width of
// `halfWidth` metres but at least `minPixels` across; `side` -1 or 1.
vec4 ribbonVertex(vec3 p, vec3 behind, float halfWidth, float minPixels, float side) {
    vec4 a = clipOf(p), b = clipOf(behind);
    if (a.w < 1.0 || b.w < 1.0) return vec4(0.0, 0.0, 2.0, 1.0);  // behind the eye: dropped
    vec2 sa = a.xy / a.w * u.viewport.xy, sb = b.xy / b.w * u.viewport.xy;
    vec2 d = sa - sb;
    d = dot(d, d) > 1e-6 ? normalize(d) : vec2(1.0, 0.0);
    float pixels = max(2.0 * halfWidth / cameraPixelSize(camera(), a.w), minPixels * u.misc.z);
    a.xy += vec2(-d.y, d.x) * side * pixels * u.viewport.zw * a.w;
    return a;
}

const vec4 nowhere = vec4(0.0, 0.0, 2.0, 1.0);  // outside the clip volume

// The light a burst throws, as the model's burst light: its colour times this strength.
float burstStrength(Shell shell) {
    float age = shell.burst.w, life = shell.motion.z;
    if (!(age >= 0.0 && age < life)) return 0.0;
    float x = clamp(age / life, 0.0, 1.0);
    return (2.2 * exp(-age / 0.22) + 0.35 * (1.0 - x * x * (3.0 - 2.0 * x))) * shell.info.x / 140.0;
}
vec3 burstTint(Shell shell) { return (shell.colorA.rgb + shell.colorB.rgb) * 0.5 + 0.15; }
#define RIBBON_PAIRS 13
#endif

#if defined(VERTEX_starVertex) || defined(VERTEX_riseVertex) || defined(VERTEX_flashVertex) || defined(VERTEX_smokeVertex)
layout(std430, binding = BIND_VERTEX_BUFFER_2) readonly buffer Shells { Shell shells[]; };
layout(std430, binding = BIND_VERTEX_BUFFER_3) readonly buffer ShellCount { uint shellCount; };
#endif

#if defined(VERTEX_starVertex)
layout(location = 0) out vec3 fire;
layout(location = 1) out float across;
// One star per instance: its trail as a ribbon of 13 vertex pairs from its head back in time.
void starVertex() {
    uint star = uint(gl_InstanceIndex);
    int which = -1;
    for (uint k = 0u; k < shellCount; ++k) {
        float first = shells[k].info.y;
        if (float(star) >= first && float(star) < first + shells[k].info.x) { which = int(k); break; }
    }
    across = float(gl_VertexIndex & 1) * 2.0 - 1.0;
    fire = vec3(0.0);
    if (which < 0) { gl_Position = nowhere; return; }
    Shell shell = shells[which];
    float age = shell.burst.w;
    float life = shell.motion.z, trail = shell.motion.w;
    if (age < 0.0 || age >= life + trail) { gl_Position = nowhere; return; }

    uint index = star - uint(shell.info.y);
    int kind = int(shell.colorA.w + 0.5);
    uint seed = floatBitsToUint(shell.colorB.w);
    vec4 launch = starDirection(kind, index, int(shell.info.x), seed);
    vec3 v0 = launch.xyz * launch.w * shell.motion.x;
    float drag = shell.motion.y;

    // Vertex pair k lies s of the way back along the trail.
    int k = gl_VertexIndex >> 1;
    float s = float(k) / float(RIBBON_PAIRS - 1);
    float span = min(trail + 0.12, age);
    float t = max(age - span * s, 0.0);
    vec3 p = starPosition(shell.burst.xyz, v0, drag, t);
    vec3 behind = starPosition(shell.burst.xyz, v0, drag, max(t - 0.05, 0.0));
    if (t < 0.05) behind = shell.burst.xyz - v0 * 0.05;

    float glow = starBrightness(life, t) * (1.0 - s) * (1.0 - s);
    // Crackle stars sparkle as they die.
    if (kind == 5 && t > 0.5 * life) glow *= step(0.45, fireworkHash(index * 7919u + uint(t * 24.0)));
    vec3 tint = (index & 1u) == 0u ? shell.colorA.rgb : shell.colorB.rgb;
    // The head burns hot, nearly white.
    tint = mix(tint, vec3(1.0, 0.95, 0.85), 0.35 * (1.0 - s) * (1.0 - s));
    fire = tint * glow * 3.0;
    gl_Position = ribbonVertex(p, behind, mix(0.55, 0.18, s), mix(1.6, 0.7, s), across);
}
#endif

#if defined(VERTEX_riseVertex)
layout(location = 0) out vec3 fire;
layout(location = 1) out float across;
// The rising shell and its sparkling tail, until it bursts.
void riseVertex() {
    Shell shell = shells[gl_InstanceIndex];
    float age = shell.burst.w;
    float rise = shell.origin.w;
    across = float(gl_VertexIndex & 1) * 2.0 - 1.0;
    fire = vec3(0.0);
    if (age >= 0.0) { gl_Position = nowhere; return; }
    float fraction = (age + rise) / rise;
    int k = gl_VertexIndex >> 1;
    float s = float(k) / float(RIBBON_PAIRS - 1);
    float f = max(fraction - 0.22 * s, 0.0);
    vec3 p = risePosition(shell.origin.xyz, shell.burst.xyz, f);
    vec3 behind = risePosition(shell.origin.xyz, shell.burst.xyz, max(f - 0.02, 0.0)) - vec3(0.0, 0.05, 0.0);
    float sparkle = 0.7 + 0.3 * fireworkHash(uint(gl_InstanceIndex) * 131u + uint(f * 60.0));
    fire = vec3(1.0, 0.68, 0.36) * (1.0 - s) * (1.0 - s) * sparkle * 1.6;
    gl_Position = ribbonVertex(p, behind, mix(0.35, 0.12, s), mix(1.3, 0.6, s), across);
}
#endif

#if defined(FRAGMENT_fireFragment)
layout(location = 0) in vec3 fire;
layout(location = 1) in float across;
layout(location = 0) out vec4 color;
void fireFragment() {
    float core = 1.0 - across * across;
    color = finishedGlow(fire * core * core * fireworkShow());
}
#endif

#if defined(VERTEX_flashVertex)
layout(location = 0) out vec2 corner;
layout(location = 1) out vec3 glow;
// The burst's flash: a bright ball of light that fades in a moment, and the glow of the stars
// in the haze while they burn.
void flashVertex() {
    Shell shell = shells[gl_InstanceIndex];
    float age = shell.burst.w;
    float life = shell.motion.z;
    corner = quadCorner();
    glow = vec3(0.0);
    if (age < 0.0 || age >= life) { gl_Position = nowhere; return; }
    glow = burstTint(shell) * burstStrength(shell) * 0.22;
    float radius = shell.motion.x * 1.3 * (0.35 + 0.65 * min(age * 1.5, 1.0));
    gl_Position = billboard(shell.burst.xyz, corner, radius, 8.0);
}
#endif

#if defined(FRAGMENT_flashFragment)
layout(location = 0) in vec2 corner;
layout(location = 1) in vec3 glow;
layout(location = 0) out vec4 color;
void flashFragment() {
    float r2 = dot(corner, corner);
    float a = exp(-r2 * 4.0) * (1.0 - smoothstep(0.6, 1.0, r2)) + exp(-r2 * 60.0) * 0.6;
    color = finishedGlow(glow * a * fireworkShow());
}
#endif

#if defined(VERTEX_smokeVertex)
layout(location = 0) out vec2 corner;
layout(location = 1) out vec4 smoke;    // lit colour, opacity
layout(location = 2) flat out float seed;
// What the burst leaves: a drifting, spreading puff of smoke, lit by the moon and its own stars.
void smokeVertex() {
    Shell shell = shells[gl_InstanceIndex];
    float age = shell.burst.w;
    float life = shell.motion.z, trail = shell.motion.w;
    float end = life + trail + 0.2;
    corner = quadCorner();
    seed = fireworkHash(floatBitsToUint(shell.colorB.w)) * 100.0;
    smoke = vec4(0.0);
    if (age < 0.0 || age >= end) { gl_Position = nowhere; return; }
    vec3 centre = shell.burst.xyz + vec3(2.5, 0.6, 0.8) * age - vec3(0.0, 1.2, 0.0) * age * age / end;
    float radius = shell.motion.x * (0.55 + 0.25 * age);
    float x = clamp(age / end, 0.0, 1.0);
    float opacity = 0.32 * smoothstep(0.0, 0.8, age) * (1.0 - x * x * (3.0 - 2.0 * x));
    vec3 lit = vec3(0.035, 0.036, 0.04) + u.moonlight.rgb * 0.25 + burstTint(shell) * burstStrength(shell) * 0.06;
    smoke = vec4(lit, opacity);
    gl_Position = billboard(centre, corner, radius, 4.0);
}
#endif

#if defined(FRAGMENT_smokeFragment)
layout(location = 0) in vec2 corner;
layout(location = 1) in vec4 smoke;
layout(location = 2) flat in float seed;
layout(location = 0) out vec4 color;
void smokeFragment() {
    float r2 = dot(corner, corner);
    float puff = fbm(corner * 1.6 + seed, 4);
    float a = smoke.a * saturate((1.0 - r2) * 1.4) * smoothstep(0.3, 0.75, puff);
    if (MIRROR) { color = vec4(smoke.rgb * a, a); return; }
    color = vec4(finishColor(smoke.rgb, EXPOSURE, gl_FragCoord.xy) * a, a);
}
#endif
