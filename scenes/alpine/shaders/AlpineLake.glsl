// Alpine Lake: the terrain bake (heights and normals of the analytic terrain), the sky panorama,
// the sun's shadow map, and the world drawn from the camera and, for the lake's reflection,
// mirrored in the water plane y = 0; then the lake itself and the rain or snow.
//
// Joined after Common. Every colour is linear until `finishColor`; the reflection target holds
// finished colours, which the lake mixes with its own. Animation periods divide an hour: the
// clock slot wraps every 3600 seconds.
#extension GL_EXT_samplerless_texture_functions : require

// ---- The uniform block ---------------------------------------------------------------------------

#include "Camera.glsl"

#if (defined(STAGE_VERTEX) || defined(STAGE_FRAGMENT)) && !defined(FRAGMENT_heightFragment)
struct AlpineUniforms {
    mat4 viewProjection;
    vec4 eyeTime;    // camera position (y negated in the mirror pass), clock modulo 3600
    vec4 sunDir;     // toward the sun; how much of its disc is up
    vec4 sunColor;   // sun light; day 0...1
    vec4 moonDir;    // toward the moon; illumination
    vec4 moonColor;  // moon light; phase
    vec4 ambient;    // ambient light; exposure
    vec4 clouds;     // cover, darkness, rain, snow
    vec4 weather;    // fog, wind, snow line, wetness
    vec4 wind;       // direction x, z; flash squared; star visibility
    vec4 target;     // width, height, 1 / width, 1 / height
    vec4 right;      // camera right; aspect x tan(fovY / 2)
    vec4 up;         // camera up; tan(fovY / 2)
    vec4 forward;    // camera forward; cloud offset across the wind (metres)
    vec4 flags;      // mirror, pixel scale, shadow valid, cloud offset along the wind (metres, reduced)
    vec4 nearMap;    // origin x, origin z, size, texels
    vec4 farMap;
};
#if defined(STAGE_VERTEX)
layout(std430, binding = BIND_VERTEX_BUFFER_1) readonly buffer UniformBlock { AlpineUniforms u; };
#else
layout(std430, binding = BIND_FRAGMENT_BUFFER_1) readonly buffer UniformBlock { AlpineUniforms u; };
#endif

// The camera rows of the block, for the helpers of Camera.glsl.
CameraBlock camera() { return CameraBlock(u.viewProjection, u.eyeTime, u.target, u.right, u.up, u.forward); }
// The scene compiles each pass's shaders with ALPINE_FIXED_PASS (0 main, 1 reflection), so that
// the pass is a constant the compiler folds; without it the uniform's flag tells.
#if defined(ALPINE_FIXED_PASS)
bool mirrorPass() { return ALPINE_FIXED_PASS == 1; }
#else
bool mirrorPass() { return u.flags.x > 0.5; }
#endif
float clockTime() { return cameraClock(camera()); }
// The camera position of the pass (the mirrored eye in the mirror pass).
vec3 eyePosition() { return cameraEye(camera()); }
// A world position as the pass draws it: mirrored in the water plane for the reflection.
vec3 passPosition(vec3 world) { return mirrorPass() ? vec3(world.x, -world.y, world.z) : world; }
#endif

#if defined(STAGE_VERTEX) && !defined(VERTEX_screenVertex) && !defined(VERTEX_skyVertex)
// The mirror pass cuts away what lies under the water (the lake bed); clipping, not a discard,
// keeps the early depth test of both passes.
void clipUnderWater(vec3 world) { gl_ClipDistance[0] = mirrorPass() ? world.y : 1.0; }

// The ground: the main pass draws no lake bed deeper than a metre either. The opaque water covers
// all of it (where a visible ray reaches ground that deep it crossed the surface over the lake,
// never over land, whose lowest boulders dip 0.7 m), and the software rasteriser would shade every
// bed fragment it rasterises, hidden or not: nearly half the picture. Clipped, not discarded, so
// no fragment is made at all; the shallows along the shore are drawn as before.
void clipLakeBed(vec3 world) { gl_ClipDistance[0] = world.y + (mirrorPass() ? 0.0 : 1.0); }
#endif

// ---- The terrain (the same functions, hash and order as the CPU's) ------------------------------

#if defined(FRAGMENT_heightFragment) || defined(FRAGMENT_terrainFragment)
float smoothCurve(float t) { return t * t * (3.0 - 2.0 * t); }

float corner(int i, int j) {
    uint v = (uint(i) * 0x8DA6B343u) ^ (uint(j) * 0xD8163841u);
    v ^= v >> 15;
    v *= 0x2C1B3C6Du;
    v ^= v >> 12;
    v *= 0x297A2D39u;
    v ^= v >> 15;
    return float(v & 0xFFFFFFu) / 16777216.0;
}

float terrainNoise(float x, float y) {
    float flx = floor(x), fly = floor(y);
    int i = int(flx), j = int(fly);
    float sx = smoothCurve(x - flx), sy = smoothCurve(y - fly);
    float a = corner(i, j), b = corner(i + 1, j), c = corner(i, j + 1), d = corner(i + 1, j + 1);
    float top = a + (b - a) * sx, bottom = c + (d - c) * sx;
    return top + (bottom - top) * sy;
}

float signedNoise(float x, float y) { return 2.0 * terrainNoise(x, y) - 1.0; }

float terrainFbm(float x, float y) {
    float sum = 0.0, amplitude = 0.5, frequency = 1.0;
    for (int k = 0; k < 4; ++k) {
        float fk = float(k);
        sum += amplitude * signedNoise(x * frequency + 31.7 * fk, y * frequency + 11.3 * fk);
        amplitude *= 0.5;
        frequency *= 2.03;
    }
    return sum;
}

float terrainRidged(float x, float y) {
    float sum = 0.0, amplitude = 0.5, frequency = 1.0, weight = 1.0;
    for (int k = 0; k < 5; ++k) {
        float fk = float(k);
        float ridge = 1.0 - abs(signedNoise(x * frequency + 17.3 * fk, y * frequency - 9.1 * fk));
        float q = ridge * ridge;
        sum += weight * amplitude * q;
        weight = q;
        amplitude *= 0.5;
        frequency *= 2.1;
    }
    return sum;
}

#endif

#if defined(FRAGMENT_heightFragment)
float ellipse(float x, float z, vec2 centre, vec2 axes) {
    return length(vec2((x - centre.x) / axes.x, (z - centre.y) / axes.y));
}

float shoreDistance(float x, float z) {
    return 520.0 * (ellipse(x, z, vec2(-60.0, -1000.0), vec2(500.0, 980.0)) - 1.0 + 0.09 * signedNoise(x / 260.0, z / 260.0) +
                    0.04 * signedNoise(x / 90.0 + 7.0, z / 90.0));
}

float terrainHeight(float x, float z) {
    float s = shoreDistance(x, z);
    if (s < 0.0) return -0.6 - 16.0 * smoothCurve(saturate(-s / 260.0));
    float wx = x + 520.0 * terrainFbm(x / 3100.0, z / 3100.0);
    float wz = z + 520.0 * terrainFbm(x / 3100.0 + 5.2, z / 3100.0 - 1.3);
    float r1 = terrainRidged(wx / 3300.0, wz / 3300.0);
    float r2 = terrainRidged(wx / 1150.0 + 5.0, wz / 1150.0 - 3.0);
    float base = 4.0 * smoothCurve(saturate(s / 70.0)) +
                 (560.0 * smoothCurve(saturate(s / 1000.0)) + 1250.0 * smoothCurve(saturate((s - 600.0) / 3600.0))) *
                     (0.8 * r1 + 0.25 + 0.35 * r2);
    float m1 = 2650.0 * pow(max(1.0 - ellipse(x, z, vec2(1100.0, -5500.0), vec2(2100.0, 1800.0)), 0.0), 1.75) *
               (0.2 * r1 + 0.42 * r2 + 0.68);
    float m2 = 1750.0 * pow(max(1.0 - ellipse(x, z, vec2(-1900.0, -3700.0), vec2(1500.0, 1300.0)), 0.0), 1.6) *
               (0.45 * r2 + 0.7);
    float hills = 38.0 * terrainFbm(x / 320.0, z / 320.0) * smoothCurve(saturate((s - 60.0) / 440.0));
    float boulders = 1.4 * (terrainNoise(x / 7.0, z / 7.0) - 0.5) * smoothCurve(saturate((s - 4.0) / 36.0));
    return base + max(m1 - 0.55 * base, 0.0) + max(m2 - 0.6 * base, 0.0) + hills + boulders;
}

layout(std430, binding = BIND_FRAGMENT_BUFFER_0) readonly buffer Bake { vec4 region; };  // origin x, z, size, texels
layout(location = 0) out float heightOut;
layout(location = 1) out vec4 normalOut;  // unit normal; shore distance

// Texel (i, j) holds the ground at the centre of its cell; its normal by central differences one
// texel apart, and the shore distance for the shading.
void heightFragment() {
    vec2 texel = floor(gl_FragCoord.xy);
    float spacing = region.z / region.w;
    float x = region.x + (texel.x + 0.5) * region.z / region.w;
    float z = region.y + (texel.y + 0.5) * region.z / region.w;
    heightOut = terrainHeight(x, z);
    vec3 n = normalize(vec3(terrainHeight(x - spacing, z) - terrainHeight(x + spacing, z), 2.0 * spacing,
                            terrainHeight(x, z - spacing) - terrainHeight(x, z + spacing)));
    normalOut = vec4(n, shoreDistance(x, z));
}
#endif

// ---- Full-screen passes ---------------------------------------------------------------------------

#if defined(VERTEX_screenVertex)
layout(location = 0) out vec2 uv;
// One triangle over the whole target; uv from its top-left corner.
void screenVertex() {
    vec2 p = vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2);
    uv = vec2(p.x, p.y);
    gl_Position = vec4(p.x * 2.0 - 1.0, 1.0 - p.y * 2.0, 0.0, 1.0);
}
#endif

// ---- Shared fragment helpers ------------------------------------------------------------------------

#if defined(STAGE_FRAGMENT) && !defined(FRAGMENT_heightFragment)
layout(binding = BIND_FRAGMENT_SAMPLER_0) uniform sampler linearClamp;

// The panorama covers every bearing and elevations from -0.2 rad to the zenith, finer near the
// horizon.
const float panoramaLow = -0.2;
vec2 panoramaUV(vec3 dir) {
    vec3 d = normalize(dir);
    float bearing = atan(d.x, -d.z);
    float elevation = asin(clamp(d.y, -1.0, 1.0));
    float t = saturate((elevation - panoramaLow) / (0.5 * PI - panoramaLow));
    return vec2(bearing / TAU + 0.5, 1.0 - sqrt(t));
}
vec3 panoramaDirection(vec2 uv) {
    float t = (1.0 - uv.y) * (1.0 - uv.y);
    float elevation = panoramaLow + t * (0.5 * PI - panoramaLow);
    float bearing = (uv.x - 0.5) * TAU;
    return vec3(sin(bearing) * cos(elevation), sin(elevation), -cos(bearing) * cos(elevation));
}

float smooth01(float x) { return x * x * (3.0 - 2.0 * x); }

// The cloud layer seen in direction `dir`: density 0...1 and the distance to it. Its pattern
// moves with the wind and repeats every 38400 m along it (32 cells of 1200 m), the period the
// drift is reduced by; it turns with the wind about a point ahead of the view (the offsets).
const float cloudCell = 1200.0;
const float cloudCells = 32.0;
vec2 cloudLayer(vec3 dir) {
    float up = dir.y;
    if (up <= 0.004) return vec2(0.0, 1e9);
    float distance = 2400.0 / up;
    vec2 p = dir.xz * distance;
    vec2 w = normalize(u.wind.xy);
    vec2 q = vec2(dot(p, w) - u.flags.w, dot(p, vec2(-w.y, w.x)) - u.forward.w) / cloudCell;
    float sum = 0.0, amplitude = 0.5, period = cloudCells;
    for (int k = 0; k < 5; ++k) {
        sum += amplitude * noiseRepeatingX(q + vec2(0.0, 7.3 * float(k)), period);
        q *= 2.0;
        period *= 2.0;
        amplitude *= 0.5;
    }
    sum /= 0.96875;
    float cover = u.clouds.x;
    // Fair-weather cloud comes in masses with firm edges and blue sky between; more cover lowers
    // the threshold until the masses join.
    float edge = 0.74 - 0.62 * cover;
    float density = smoothstep(edge, edge + 0.1 + 0.15 * cover, sum);
    // Overcast: a closed deck that still shows its rolls, thicker and thinner by the same pattern.
    density = max(density, smoothstep(0.85, 1.0, cover));
    density *= mix(1.0, 0.55 + 0.45 * smoothstep(0.35, 0.85, sum), smoothstep(0.5, 0.85, cover));
    // The layer thins into the haze toward the horizon.
    density *= smoothstep(0.004, 0.06, up);
    return vec2(density, distance);
}

// The haze and fog colour toward `dir`: the panorama just above the horizon.
// Under a low sun the horizon turns rose and lilac, but the air in front of the slopes is taken
// nearer a neutral grey, so the valley is not washed in one lilac cast.
vec3 hazeColor(texture2D panorama, vec3 dir) {
    vec3 level = normalize(vec3(dir.x, 0.03, dir.z));
    vec3 haze = texture(sampler2D(panorama, linearClamp), panoramaUV(level)).rgb;
    return mix(haze, vec3(luminance(haze)) * vec3(0.9, 0.97, 1.1), 0.6 * (1.0 - smoothstep(0.08, 0.4, u.sunDir.y)));
}

// Fog lies in the valley: densest at the water and thinning upward by a scale height, so the
// view through it is the density summed along the ray from the eye's height to the point's.
float fogScale() { return 110.0 + 450.0 * (1.0 - u.weather.x); }
float fogDensityAtEye() {
    float fog = u.weather.x;
    return fog * fog * 0.001 * exp(-abs(eyePosition().y) / fogScale());
}
float fogDepth(float distance, float height) {
    float x = (height - abs(eyePosition().y)) / fogScale();
    float spread = abs(x) < 1e-3 ? 1.0 : (1.0 - exp(-x)) / x;
    return fogDensityAtEye() * distance * spread;
}

// How much of the view from the eye to a point `distance` away is lost in haze and fog.
float fogAmount(float distance, float height) {
    float haze = 1.0 - exp(-distance * 0.000028);
    float thick = 1.0 - exp(-fogDepth(distance, height));
    // Rain and falling snow veil the far slopes far more than the near shore; flakes fall slower
    // and sparser than drops, so the peaks still show through a snowfall.
    float rain = 1.0 - exp(-distance * (0.0002 * u.clouds.z + 0.00011 * u.clouds.w));
    // Above the valley's fog bank the air is still damp: the peaks stand soft in it, never crisp.
    float damp = 1.0 - exp(-distance * 0.00016 * u.weather.x);
    return saturate(1.0 - (1.0 - haze) * (1.0 - thick) * (1.0 - rain) * (1.0 - damp));
}

// The fog's own colour toward `dir`: the haze of the horizon, and in thick fog the droplets lit
// by the sky and brightest toward the moon or the sun, which they scatter forward.
vec3 fogColor(texture2D panorama, vec3 dir) {
    vec3 haze = hazeColor(panorama, dir);
    // By night thick fog is a dark grey veil: it has only the sky's faint glow and what moon
    // there is to scatter, and never outshines the slopes it hides.
    float dark = 1.0 - u.sunColor.w;
    vec3 sky = u.ambient.rgb * 1.6 + vec3(0.10, 0.13, 0.22) * dark * dark * 0.3;
    float toMoon = max(dot(dir, u.moonDir.xyz), 0.0), toSun = max(dot(dir, u.sunDir.xyz), 0.0);
    vec3 lit = sky + u.moonColor.rgb * (0.5 + 3.0 * pow(toMoon, 8.0)) + u.sunColor.rgb * (0.25 + 0.8 * pow(toSun, 8.0));
    float thick = smoothstep(0.3, 0.9, u.weather.x);
    // Rain's veil is as dark as the deck it falls from, so the mountains never outshine the sky.
    return mix(haze, lit * 0.8, 0.6 * thick) * (1.0 - 0.55 * thick * dark * dark) * (1.0 - 0.4 * u.clouds.z);
}

// The light on a surface: sun (shadowed), sky, moon and lightning.
vec3 lightOn(vec3 n, float shadow, float occlusion) {
    float sun = max(dot(n, u.sunDir.xyz), 0.0) * shadow;
    float moon = max(dot(n, u.moonDir.xyz), 0.0);
    // The sky's light, with more starlight and sky glow at night than the light model's fill, so
    // that the slopes, the shore and the forest still read on a moonless night; the moon gets a
    // soft wrap so that its light rounds the slopes instead of cutting them off.
    float dark = 1.0 - u.sunColor.w;
    vec3 night = vec3(0.10, 0.13, 0.22) * dark * dark;
    // The twilight sky's light is taken as a cool grey-blue whatever the panorama's hue, so dawn
    // and dusk do not wash the valley in one purple cast.
    // The same holds for the low afternoon sun: the shade of the valley is a clear cool blue
    // under a sky whose lower part has turned lilac.
    float lowSun = 1.0 - smoothstep(0.08, 0.4, u.sunDir.y);
    vec3 ambient = mix(u.ambient.rgb, vec3(luminance(u.ambient.rgb)) * vec3(0.82, 0.95, 1.18), 0.7 * max(1.0 - u.sunColor.w, lowSun));
    // Around sunset the valley's shade deepens into a clear blue under the glowing peaks.
    float dusk = lowSun * smoothstep(-0.1, -0.01, u.sunDir.y);
    ambient *= mix(vec3(1.0), vec3(0.62, 0.72, 0.95), dusk);
    vec3 sky = (ambient + night) * (0.55 + 0.45 * n.y) * occlusion;
    vec3 flash = vec3(0.75, 0.8, 1.0) * u.wind.z * 0.9 * (0.6 + 0.4 * n.y);
    float moonWrap = saturate((dot(n, u.moonDir.xyz) + 0.3) / 1.3);
    // A low sun lights the slopes it reaches in gold rather than in a pink that the blue shade
    // beside it would turn lilac.
    vec3 sunLight = mix(u.sunColor.rgb, vec3(luminance(u.sunColor.rgb)) * vec3(1.25, 0.95, 0.6), 0.6 * lowSun);
    return sunLight * sun + sky + u.moonColor.rgb * mix(moon, moonWrap, 0.5) * 2.6 + flash;
}

// By night the eye loses colour: what the moon and the sky light reads in one cool silver-blue
// rather than olive meadows under blue snow.
vec3 nightTone(vec3 linear) {
    float dark = 1.0 - u.sunColor.w;
    return mix(linear, vec3(luminance(linear)) * vec3(0.78, 0.88, 1.12), 0.8 * dark * dark);
}

vec4 finishPass(vec3 linear) { return vec4(finishColor(linear, u.ambient.w, gl_FragCoord.xy), 1.0); }

// The real eye, in either pass: what depends on where the viewer stands (the cloud shadows' line
// of sight) must not move with the mirrored eye, or the lake would show another valley.
vec3 viewerEye() {
    vec3 eye = eyePosition();
    return mirrorPass() ? vec3(eye.x, -eye.y, eye.z) : eye;
}

// The angle one pixel of the main picture spans. The mirror pass draws at half the main size;
// every term that fades or softens with the pixel's size takes the main picture's, so the
// reflection shows the same snow, rock and forest as the slopes above it.
float mainPixelAngle() { return 2.0 * u.up.w * u.target.w * (mirrorPass() ? 0.5 : 1.0); }
#endif

// ---- Sky panorama and shadow map ----------------------------------------------------------------

#if defined(FRAGMENT_panoramaFragment)
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;

// The sky without clouds or stars: the clear sky by the sun's height, greyed and darkened by the
// cloud cover, the twilight glow and the moon's halo.
void panoramaFragment() {
    vec3 dir = panoramaDirection(uv);
    vec3 sun = u.sunDir.xyz;
    float day = u.sunColor.w;
    vec3 sky = clearSky(vec3(dir.x, max(dir.y, 0.0), dir.z), sun, day);
    // The sun's own colour tints its side of the sky (red at sunset).
    vec3 sunTint = u.sunColor.rgb / max(max(u.sunColor.r, max(u.sunColor.g, u.sunColor.b)), 1e-4);
    float toward = max(dot(dir, sun), 0.0);
    sky = mix(sky, sky * mix(vec3(1.0), sunTint, 0.5), pow(toward, 4.0) * (1.0 - day * 0.6));
    // Cloud cover: a grey sky that darker clouds darken.
    float cover = u.clouds.x;
    float grey = luminance(sky) * (1.0 - 0.6 * u.clouds.y) * 1.1;
    sky = mix(sky, vec3(grey) * vec3(0.95, 0.98, 1.04), cover * 0.85);
    // Rain hangs from a low, heavy deck: a darker sky than mere overcast.
    sky *= 1.0 - 0.55 * u.clouds.z;
    // The moon's halo, and a broad glow of moonlit air that brightens its whole side of the sky,
    // most along the horizon, even when the moon itself stands out of view.
    float toMoon = max(dot(dir, u.moonDir.xyz), 0.0);
    sky += u.moonColor.rgb * (0.5 * pow(toMoon, 24.0) + 0.1 * pow(toMoon, 4.0) * (0.4 + 0.6 * exp(-max(dir.y, 0.0) * 4.0)));
    // Before sunrise and after sunset the sky brightens toward the hidden sun: deep blue overhead,
    // paling to rose and amber along the horizon on its side.
    float twilight = smoothstep(-0.42, -0.08, sun.y) * (1.0 - smoothstep(-0.02, 0.08, sun.y));
    vec2 bearing = normalize(sun.xz + vec2(1e-5, 0.0));
    float facing = dot(normalize(dir.xz + vec2(1e-5, 0.0)), bearing);
    float side = max(facing, 0.0);
    float low = exp(-max(dir.y, 0.0) * 5.0);
    // Deep blue overhead, paling toward the horizon: the glow is a gradient, not a flat wash.
    vec3 glow = vec3(0.05, 0.075, 0.16) * (0.35 + 0.65 * side) * (0.3 + 0.7 * low) +
                vec3(0.20, 0.09, 0.06) * pow(side, 3.0) * low * low;
    // The glow spreads round the whole horizon, rose and amber fading to a cool grey-blue away
    // from the sun (a violet there would tint the whole valley through the haze).
    glow += mix(vec3(0.11, 0.12, 0.17), vec3(0.45, 0.22, 0.10), side * side) * low * low * low;
    sky += glow * twilight * (0.4 + 0.6 * low) * (1.0 - 0.7 * cover);
    // Opposite the sun, while it is a few degrees below the horizon, the Earth's shadow rises as a
    // blue-grey band with a rose belt above it: what dawn and dusk show in the sky facing away.
    float belt = smoothstep(-0.24, -0.06, sun.y) * (1.0 - smoothstep(0.0, 0.1, sun.y)) * pow(max(-facing, 0.0), 1.5) * (1.0 - 0.8 * cover);
    float e = max(dir.y, 0.0);
    sky += vec3(0.26, 0.13, 0.11) * belt * exp(-pow((e - 0.2) / 0.14, 2.0));
    sky *= 1.0 - 0.3 * belt * exp(-e / 0.07);
    // Long after sunset a dim red afterglow still lies low on the horizon where the sun went down.
    float afterglow = smoothstep(-0.48, -0.28, sun.y) * (1.0 - smoothstep(-0.2, -0.08, sun.y)) * (1.0 - 0.8 * cover);
    float lowBand = exp(-e * 3.0);
    sky += (vec3(0.17, 0.08, 0.02) * side * side * lowBand * lowBand + vec3(0.006, 0.012, 0.024) * side * lowBand) * afterglow;
    color = vec4(sky, 1.0);
}
#endif

#if defined(FRAGMENT_shadowFragment)
layout(binding = BIND_FRAGMENT_TEXTURE_1) uniform texture2D farHeights;
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;

float farHeight(vec2 xz) {
    ivec2 texel = ivec2(floor((xz - u.farMap.xy) / u.farMap.z * u.farMap.w));
    return texelFetch(farHeights, clamp(texel, ivec2(0), ivec2(int(u.farMap.w) - 1)), 0).r;
}

// Sunlight over the far map: 1 lit, 0 behind a ridge, soft in between. Rays step toward the sun
// over the height map, in steps that grow with the distance.
void shadowFragment() {
    vec2 xz = u.farMap.xy + uv * u.farMap.z;
    float ground = farHeight(xz) + 2.0;
    vec3 sun = u.sunDir.xyz;
    float flatLength = max(length(sun.xz), 1e-4);
    vec2 toward = sun.xz / flatLength;
    float rise = max(sun.y, 0.0) / flatLength;
    float light = 1.0;
    float t = 30.0;
    for (int i = 0; i < 48 && t < 14000.0; ++i) {
        float ray = ground + t * rise;
        float above = ray - farHeight(xz + toward * t);
        light = min(light, saturate(above / (t * 0.025) + 0.5));
        t *= 1.14;
    }
    color = vec4(light, 0.0, 0.0, 1.0);
}
#endif

// ---- Sky --------------------------------------------------------------------------------------------

#if defined(VERTEX_skyVertex)
// A full-screen triangle at the far plane, behind everything, cut off a little below the horizon
// of the sky it shows: further down the ground and the lake cover the main picture, and the lake
// never shows that part of its reflection, yet on the software rasteriser every fragment of the
// triangle would be shaded, hidden or not. The cut follows the view ray's height, which is linear
// across the screen (before it is normalised), so the clip distance interpolates it exactly; about
// six degrees below the horizon leaves room for the ripples' shift and the reflection's filter.
void skyVertex() {
    vec2 p = vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2);
    vec2 ndc = p * 2.0 - 1.0;
    gl_Position = vec4(ndc, 1.0, 1.0);
    float rayHeight = u.forward.y + ndc.x * u.right.w * u.right.y + ndc.y * u.up.w * u.up.y;
    gl_ClipDistance[0] = (mirrorPass() ? -rayHeight : rayHeight) + 0.1;
}
#endif

#if defined(FRAGMENT_skyFragment)
layout(binding = BIND_FRAGMENT_TEXTURE_5) uniform texture2D panorama;
layout(location = 0) out vec4 color;

void skyFragment() {
    vec3 dir = cameraPixelRay(camera(), gl_FragCoord.xy);
    if (mirrorPass()) dir.y = -dir.y;
    if (dir.y < 0.0) {
        // Below the horizon only the haze over the far ground can show. In the reflection these
        // are rays the lake never shows; the far shore's dark keeps its edge free of a bright seam.
        color = finishPass(hazeColor(panorama, dir) * (mirrorPass() ? 0.35 : 1.0));
        return;
    }
    vec3 sky = texture(sampler2D(panorama, linearClamp), panoramaUV(dir)).rgb;
    vec3 glow = sky;

    vec2 cloud = cloudLayer(dir);
    float clear = 1.0 - cloud.x;
    // Stars and the bodies behind the clouds.
    // Sparse stars, most faint and a few bright, white with a rare pale gold or blue one, fading
    // out as twilight brightens; where the sky glows brighter than overhead (the twilight band, the
    // horizon's haze) they drown in it.
    vec4 star = starCell(dir, 0.1);
    float hue = hash21(star.zw * 53.1);
    vec3 starTint = hue < 0.08 ? vec3(1.0, 0.9, 0.78) : hue > 0.82 ? vec3(0.8, 0.88, 1.0) : vec3(0.95, 0.96, 1.0);
    float twinkle = 0.75 + 0.25 * sin(TAU * (floor(400.0 + star.z * 500.0) * clockTime() / 3600.0 + star.w));
    float starDark = (1.0 - 0.85 * smoothstep(-0.34, -0.1, u.sunDir.y)) * (1.0 - smoothstep(0.15, 0.5, u.weather.x));
    float zenith = luminance(texture(sampler2D(panorama, linearClamp), vec2(0.5, 0.0)).rgb);
    float drown = 1.0 - smoothstep(1.3, 3.0, luminance(glow) / max(zenith, 1e-5));
    sky += starTint * star.x * star.x * star.y * twinkle * 0.08 * u.wind.w * starDark * drown * clear;
    float moonLit = moonDisc(dir, u.moonDir.xyz, 0.0125, u.moonColor.w);
    sky += vec3(1.0, 0.96, 0.88) * moonLit * (0.15 + 0.6 * u.moonDir.w) * clear;
    float sunUp = u.sunDir.w;
    sky += u.sunColor.rgb * sunDisc(dir, u.sunDir.xyz, 0.011) * 30.0 * (0.15 + 0.85 * clear) * step(0.0, sunUp - 0.001);

    // Clouds lit by the sun from above, the sky from below, and lightning from within.
    float sunSide = pow(max(dot(dir, u.sunDir.xyz), 0.0), 6.0);
    vec3 base = u.ambient.rgb * (1.9 - 1.2 * u.clouds.y) + u.sunColor.rgb * (0.12 + 0.35 * sunSide) * (1.0 - 0.7 * u.clouds.y);
    base += u.moonColor.rgb * 0.35;
    // By night nothing lights the clouds but the moon: without it they are dark shapes that hide
    // the sky's glow and the stars behind them; the moon silvers them, most of all near it.
    float dark = 1.0 - u.sunColor.w;
    float toMoon = max(dot(dir, u.moonDir.xyz), 0.0);
    vec3 moonLitCloud = u.moonColor.rgb * (0.6 + 2.0 * pow(toMoon, 6.0));
    vec3 night = glow * 0.55 + moonLitCloud + vec3(0.004, 0.005, 0.008);
    base = mix(base, vec3(luminance(base)) * vec3(0.85, 0.92, 1.08), 0.7 * dark);
    base = mix(base, night, dark * dark);
    // Fair-weather masses stay white to their cores; a heavy deck darkens where it is thick.
    float heavy = smoothstep(0.3, 0.8, u.clouds.x);
    base *= mix(1.3 + 0.5 * (1.0 - heavy) * u.sunColor.w, mix(1.15, 0.62, heavy), smoothstep(0.6, 1.0, cloud.x)) * (1.0 - 0.5 * u.clouds.z);
    // Under a low sun, and for a while after it has set, the clouds' thin edges and undersides
    // catch its light in rose and gold, most of all on the side toward it.
    float lowSun = smoothstep(-0.12, -0.02, u.sunDir.y) * (1.0 - smoothstep(0.06, 0.22, u.sunDir.y));
    float rim = 1.0 - smoothstep(0.3, 0.95, cloud.x);
    float sunward = 0.5 + 0.5 * dot(normalize(dir.xz + 1e-5), normalize(u.sunDir.xz + 1e-5));
    base += vec3(1.0, 0.5, 0.28) * lowSun * (0.2 + 0.8 * sunward * sunward) * (0.45 + 0.55 * rim) * (1.0 - 0.8 * u.clouds.y) *
            (1.0 - heavy) * 0.35;
    base += vec3(0.8, 0.85, 1.0) * u.wind.z * 2.5;
    float far = saturate(cloud.y / 90000.0);
    vec3 cloudColor = mix(base, hazeColor(panorama, dir), far);
    sky = mix(sky, cloudColor, cloud.x);
    // The valley's fog hides the low sky: the whole layer above the eye, seen slantwise.
    sky = mix(sky, fogColor(panorama, dir), 1.0 - exp(-fogDensityAtEye() * fogScale() / max(dir.y, 0.02)));
    color = finishPass(sky);
}
#endif

// ---- Terrain --------------------------------------------------------------------------------------

#if defined(VERTEX_terrainVertex)
layout(std430, binding = BIND_VERTEX_BUFFER_0) readonly buffer Grid { vec2 grid[]; };
layout(binding = BIND_VERTEX_TEXTURE_0) uniform texture2D nearHeights;
layout(binding = BIND_VERTEX_TEXTURE_1) uniform texture2D farHeights;
layout(location = 0) out vec3 worldPosition;

// Bilinear between the four texels around (x, z), indices clamped to the map: the ground the
// forest was placed on.
#define MAP_HEIGHT(name, map)                                                                   \
    float name(vec2 xz, vec4 region) {                                                          \
        int n = int(region.w);                                                                  \
        vec2 uv = (xz - region.xy) / region.z * region.w - 0.5;                                 \
        vec2 f = floor(clamp(uv, vec2(-1.0), vec2(region.w)));                                  \
        vec2 w = clamp(uv - f, 0.0, 1.0);                                                            \
        ivec2 i = ivec2(f);                                                                     \
        float a = texelFetch(map, clamp(i, ivec2(0), ivec2(n - 1)), 0).r;                       \
        float b = texelFetch(map, clamp(i + ivec2(1, 0), ivec2(0), ivec2(n - 1)), 0).r;         \
        float c = texelFetch(map, clamp(i + ivec2(0, 1), ivec2(0), ivec2(n - 1)), 0).r;         \
        float d = texelFetch(map, clamp(i + ivec2(1, 1), ivec2(0), ivec2(n - 1)), 0).r;         \
        float top = a + (b - a) * w.x, bottom = c + (d - c) * w.x;                              \
        return top + (bottom - top) * w.y;                                                      \
    }
MAP_HEIGHT(nearHeight, nearHeights)
MAP_HEIGHT(farHeight, farHeights)

void terrainVertex() {
    vec2 xz = grid[gl_VertexIndex];
    vec4 m = u.nearMap;
    bool near = xz.x >= m.x && xz.x <= m.x + m.z && xz.y >= m.y && xz.y <= m.y + m.z;
    float h = near ? nearHeight(xz, u.nearMap) : farHeight(xz, u.farMap);
    worldPosition = vec3(xz.x, h, xz.y);
    gl_Position = u.viewProjection * vec4(passPosition(worldPosition), 1.0);
    clipLakeBed(worldPosition);
}
#endif

#if defined(FRAGMENT_terrainFragment) || defined(FRAGMENT_treeFragment) || defined(FRAGMENT_waterFragment)
layout(binding = BIND_FRAGMENT_TEXTURE_4) uniform texture2D sunShadows;
layout(binding = BIND_FRAGMENT_TEXTURE_5) uniform texture2D panorama;

float shadowAt(vec3 world) {
    if (u.flags.z < 0.5) return 1.0;
    vec2 uv = (world.xz - u.farMap.xy) / u.farMap.z;
    return texture(sampler2D(sunShadows, linearClamp), uv).r;
}

// How much sun the cloud layer lets through to a ground point: the layer's density where the ray
// from the point toward the sun meets it, so broken cloud drifts over the valley in patches.
float cloudShadow(vec3 world) {
    vec3 sun = u.sunDir.xyz;
    if (u.clouds.x < 0.02 || sun.y < 0.02) return 1.0;
    vec3 eye = viewerEye();
    vec3 toLayer = world - eye + sun * max(2400.0 - (world.y - eye.y), 0.0) / sun.y;
    return 1.0 - 0.75 * cloudLayer(normalize(toLayer)).x;
}

// Haze and fog between the eye and a world position, in the pass's geometry.
vec3 withFog(vec3 linear, vec3 world) {
    vec3 drawn = passPosition(world);
    vec3 toPoint = drawn - eyePosition();
    vec3 dir = normalize(toPoint);
    if (mirrorPass()) dir.y = -dir.y;
    float distance = length(toPoint);
    // Air perspective: far ridges step back into a cool blue veil, each range paler than the
    // one before it, before the horizon's own haze takes them. Toward a low sun the veil gives
    // way, so backlit ridges keep their dark silhouettes against the glow.
    float backlit = pow(saturate(dot(dir, u.sunDir.xyz) * 1.4), 2.0) * smoothstep(0.35, 0.05, u.sunDir.y);
    // Around sunset the air clears: the veil would grey the valley's shade under the lit peaks.
    float dusk = smoothstep(-0.1, -0.01, u.sunDir.y) * (1.0 - smoothstep(0.08, 0.3, u.sunDir.y));
    float aerial = (1.0 - exp(-distance * 0.00006)) * 0.4 * (1.0 - u.weather.x) * (1.0 - 0.85 * backlit) * (1.0 - 0.5 * dusk);
    // While the sun is low the valley's air lies in the mountains' shadow and scatters far less
    // than the bright band of sky along the horizon: taken at full strength it would wash the
    // forest, the slopes and the water into one slate mass. Toward the sun it still glows.
    float lowLight = smoothstep(-0.3, -0.05, u.sunDir.y) * (1.0 - smoothstep(0.12, 0.35, u.sunDir.y));
    float airLight = mix(1.0, 0.45 + 0.55 * backlit, lowLight * (1.0 - u.weather.x));
    linear = mix(linear, hazeColor(panorama, dir) * vec3(0.72, 0.86, 1.12) * airLight, aerial);
    return mix(linear, fogColor(panorama, dir) * airLight, fogAmount(distance, world.y));
}
#endif

#if defined(FRAGMENT_terrainFragment)
layout(binding = BIND_FRAGMENT_TEXTURE_2) uniform texture2D nearNormals;
layout(binding = BIND_FRAGMENT_TEXTURE_3) uniform texture2D farNormals;
layout(location = 0) in vec3 worldPosition;
layout(location = 0) out vec4 color;

// The reflection shows the ground half-size, rippled and read through a soft filter, which melts
// every pattern only a few metres across: there such a term takes its mean value, not worked out.
#if defined(ALPINE_FIXED_PASS) && ALPINE_FIXED_PASS == 1
#define FINE(value, mean) (mean)
#else
#define FINE(value, mean) (value)
#endif

// The couloirs of the steep faces: runnels down the fall line, wandering as they descend and of
// varied width, with rock ribs between. They run across the bearing from the valley's centre,
// which the grid, laid out in rings about it, places exactly however far away a face is; so they
// are measured in angle (`across` is the bearing times 5 km), as is the pixel. Each scale fades
// out where it would be narrower than a few pixels. Gives how deep in a gully the point lies (0
// on a rib, 1 down the middle), its change per metre of bearing at 5 km, and the rock's own
// stains and streaks, which run down the faces too (0...1).
vec3 couloirs(vec3 p, float pixelAngle) {
    float across = atan(p.x, -p.z) * 5000.0, down = p.y, pixel = pixelAngle * 5000.0;
    across += 110.0 * valueNoise(vec2(down / 380.0, across / 500.0)) + 35.0 * valueNoise(vec2(down / 120.0 + 2.1, across / 160.0));
    vec3 wide = valueNoiseSlope(vec2(across / 85.0, down / 700.0));
    vec3 fine = valueNoiseSlope(vec2(across / 34.0 + 3.3, down / 380.0 - 1.9));
    float keepWide = 1.0 - smoothstep(0.22, 0.45, pixel / 85.0);
    float keepFine = 1.0 - smoothstep(0.22, 0.45, pixel / 34.0);
    float g = 0.5 + keepWide * (wide.x - 0.5 + keepFine * 0.38 * (fine.x - wide.x));
    float slope = keepWide * (wide.y / 85.0 + keepFine * 0.38 * (fine.y / 34.0 - wide.y / 85.0));
    // A couloir runs some hundreds of metres and ends at a ledge or fans out: broken along the fall
    // line, so the faces are not combed from summit to foot.
    float runs = smoothstep(0.3, 0.65, valueNoise(vec2(across / 140.0 + 4.2, down / 260.0)));
    g = 0.5 + (g - 0.5) * runs;
    slope *= runs;
    float t = saturate((g - 0.3) / 0.45);
    float stain = mix(0.5, FINE(valueNoise(vec2(across / 26.0 - 7.1, down / 110.0)), 0.5),
                      1.0 - smoothstep(0.2, 0.45, pixel / 26.0));
    return vec3(t * t * (3.0 - 2.0 * t), slope * 6.0 * t * (1.0 - t) / 0.45, stain);
}

void terrainFragment() {
    vec3 p = worldPosition;
    vec4 m = u.nearMap;
    bool near = p.x >= m.x && p.x <= m.x + m.z && p.z >= m.y && p.z <= m.y + m.z;
    vec4 nm = near ? texture(sampler2D(nearNormals, linearClamp), (p.xz - u.nearMap.xy) / u.nearMap.z)
                   : texture(sampler2D(farNormals, linearClamp), (p.xz - u.farMap.xy) / u.farMap.z);
    vec3 n = normalize(nm.xyz);
    vec3 broad = n;
    float shore = nm.w;
    // Metres a pixel spans here, in the main picture (see mainPixelAngle). Far out the grid's facets are long and thin along the view, so
    // derivatives of the drawn position jump from one facet to the next and would comb the faces
    // into stripes; whatever fades or softens with the pixel's size takes it from the distance.
    float distance = length(p - viewerEye());
    float pixel = distance * mainPixelAngle();
    // Small-scale relief the meshes are too coarse for: gullies, boulders and tussocks, fading
    // out with distance before they would shimmer.
    float detail = exp(-distance / 2500.0);
    vec3 bumps = FINE(valueNoiseSlope(p.xz / 14.0) + 0.5 * valueNoiseSlope(p.xz / 5.0 + 3.1), vec3(0.75, 0.0, 0.0));
    n = normalize(n - vec3(bumps.y, 0.0, bumps.z) * 0.35 * detail);
    // High up, frost and wind have cut the massifs into aretes and gullies sharper than the
    // height maps hold: a ridged relief whose slope flips across every crest, so ridgelines and
    // couloirs read crisply in light, shade and snow.
    float alpine = smoothstep(900.0, 1500.0, p.y);
    vec3 r1 = valueNoiseSlope(p.xz / 160.0 + 9.1), r2 = valueNoiseSlope(p.xz / 60.0 - 4.7);
    // Each relief fades out where its creases would be finer than a few pixels.
    vec2 crests = -sign(r1.x - 0.5) * r1.yz * 0.55 * (1.0 - smoothstep(0.15, 0.35, pixel / 160.0)) -
                  sign(r2.x - 0.5) * r2.yz * 0.3 * (1.0 - smoothstep(0.15, 0.35, pixel / 60.0));
    n = normalize(n - vec3(crests.x, 0.0, crests.y) * alpine);
    // The couloirs are cut into the faces: their walls turn toward and away from the light.
    vec3 gully = couloirs(p, mainPixelAngle());
    float faceSteep = smoothstep(0.85, 0.55, broad.y) * smoothstep(500.0, 1100.0, p.y);
    vec2 acrossDir = normalize(vec2(-p.z, p.x) + 1e-4) * (5000.0 / max(length(p.xz), 1.0));
    n = normalize(n + vec3(acrossDir.x, 0.0, acrossDir.y) * gully.y * 9.0 * faceSteep);

    // Ground: meadow and forest floor low down, bare tundra toward the tree line, rock on steep
    // ground and high up, sand and pebbles at the water, snow above the snow line.
    float mottle = valueNoise(p.xz / 90.0) * 0.5 + valueNoise(p.xz / 17.0) * 0.3 + bumps.x * 0.2 / 1.5;
    vec3 meadow = mix(vec3(0.030, 0.060, 0.018), vec3(0.070, 0.085, 0.030), mottle);
    vec3 tundra = mix(vec3(0.075, 0.068, 0.045), vec3(0.10, 0.09, 0.06), mottle);
    // Rock in strata: beds some thirty metres thick, tilted and warped across the massif, each
    // of its own tone, blending softly into the next. Sharp lines at the beds' edges break into
    // rows of dashes on the coarse faces, so the beds differ only in tone, and fade to their mean
    // where they would be narrower than a couple of pixels.
    float bed = p.y / 55.0 + (p.x * 0.4 + p.z * 0.25) / 260.0 + valueNoise(p.xz / 240.0) * 2.4 + valueNoise(p.xz / 70.0) * 0.8;
    float bedFade = (1.0 - smoothstep(0.1, 0.25, pixel / 55.0)) * 0.5;
    float bedTone = mix(hash21(vec2(floor(bed), 3.7)), hash21(vec2(floor(bed) + 1.0, 3.7)), smoothstep(0.6, 1.0, fract(bed)));
    float strata = mix(0.5, bedTone, bedFade);
    // The rock's grain is projected along the face's own axes: a noise of x and z alone smears
    // into long streaks down a steep face.
    vec3 axes = abs(n) * abs(n);
    float grain = (valueNoise(p.xz / 40.0) * axes.y + valueNoise(vec2(p.x, p.y * 1.3) / 40.0 + 5.3) * axes.z +
                   valueNoise(vec2(p.z, p.y * 1.3) / 40.0 - 3.7) * axes.x) / (axes.x + axes.y + axes.z);
    // A finer grain of blocks and slabs, where it is larger than a few pixels.
    float blocks = FINE((valueNoise(p.xz / 13.0 + 2.2) * axes.y + valueNoise(vec2(p.x, p.y * 1.3) / 13.0 - 1.4) * axes.z +
                         valueNoise(vec2(p.z, p.y * 1.3) / 13.0 + 6.1) * axes.x) / (axes.x + axes.y + axes.z), 0.5);
    grain = mix(grain, grain * 0.6 + blocks * 0.4, 1.0 - smoothstep(0.2, 0.45, pixel / 13.0));
    float tone = grain * 0.7 + strata * 0.3;
    vec3 rock = mix(vec3(0.045, 0.044, 0.043), vec3(0.17, 0.16, 0.14), tone * tone * 1.3);
    // The mountains' faces are dark, weathered gneiss, so the snow on them stands out.
    rock *= 1.0 - 0.45 * smoothstep(300.0, 1100.0, p.y);
    float treeLine = 1250.0 + 160.0 * (valueNoise(p.xz / 700.0) * 2.0 - 1.0);
    vec3 ground = mix(meadow, tundra, smoothstep(treeLine - 250.0, treeLine + 150.0, p.y));
    // Drier, browner grass in patches, and scree fans and outcrops breaking up the meadows.
    float dry = smoothstep(0.45, 0.75, valueNoise(p.xz / 220.0 + 7.7));
    ground = mix(ground, vec3(0.085, 0.075, 0.04), dry * 0.7);
    // Winter, when the snow line has come down: the grass below it dry, dull and straw-brown.
    float winter = smoothstep(1450.0, 950.0, u.weather.z);
    ground = mix(ground, mix(vec3(0.062, 0.058, 0.046), vec3(0.085, 0.074, 0.056), mottle), winter * 0.8);
    // The forest floor: below the tree line, on ground gentle enough for trees and away from the
    // shore, the slopes lie under the dark crowns of the spruce. The stands and clearings follow
    // the same noise the forest was planted by, so the dark ground lies under the trees, and is
    // mottled at the crowns' own scale where they are large enough to see.
    float planted = 0.55 + 0.6 * terrainFbm(p.x / 240.0 + 3.0, p.z / 240.0 - 5.0) -
                    0.6 * smoothstep(treeLine - 250.0, treeLine, p.y);
    float forest = (1.0 - smoothstep(treeLine - 120.0, treeLine + 20.0, p.y)) * smoothstep(0.6, 0.68, nm.y / length(nm.xyz)) *
                   smoothstep(6.0, 14.0, shore + 3.0 * pixel) * smoothstep(0.15, 0.75, planted);
    float crowns = mix(0.5, FINE(valueNoise(p.xz / 7.0 + 1.3), 0.5), exp(-distance / 900.0));
    vec3 canopy = mix(vec3(0.006, 0.014, 0.009), vec3(0.018, 0.032, 0.017), crowns);
    float scree = smoothstep(0.62, 0.78, valueNoise(p.xz / 130.0 + 2.9) * 0.75 + bumps.x * 0.25 / 1.5) * smoothstep(0.97, 0.85, n.y);
    float steep = smoothstep(0.82, 0.62, n.y);
    // The couloirs cut into the faces lie in their own shade; the ribs between stand out.
    rock *= mix(1.0, (0.82 + 0.22 * (1.0 - gully.x)) * (0.9 + 0.2 * gully.z), faceSteep);
    float bare = max(max(steep, scree * 0.85), smoothstep(1900.0, 2300.0, p.y));
    ground = mix(ground, rock, bare);
    // Around sunrise and sunset the open meadows are grey with hoar frost and dew: in the valley's
    // shade they stay a step lighter than the forest and the water, not one slate mass with them.
    float rime = smoothstep(-0.3, -0.05, u.sunDir.y) * (1.0 - smoothstep(0.1, 0.3, u.sunDir.y)) * (1.0 - bare);
    ground = mix(ground, vec3(0.16, 0.165, 0.17) * (0.8 + 0.4 * mottle), rime * 0.6);
    // The spruce hold the ground they stand on, steep or not.
    ground = mix(ground, canopy, forest * 0.9);
    // Shore pebbles, darkened where the lake wets them, so the waterline shows no pale rim. Across
    // the lake the strip is narrower than a pixel: there the forest runs down to the water.
    vec3 sand = mix(vec3(0.085, 0.078, 0.062), vec3(0.06, 0.058, 0.05), mottle) * mix(0.6, 1.0, smoothstep(0.5, 6.0, shore));
    ground = mix(sand, ground, smoothstep(3.0, 12.0, shore + 3.0 * pixel));
    ground *= 1.0 - 0.35 * u.weather.w;  // wet
    // The snow reaches further down the couloirs than over the ribs between them.
    float line = u.weather.z + 90.0 * (mottle - 0.5) * 2.0 - 260.0 * gully.x * faceSteep;
    // Snow settles where the ground is gentle enough to hold it (ledges, shoulders, ridge tops,
    // the floors of couloirs) and slides off the steep faces, which stay bare dark rock. Higher up
    // and colder it clings to steeper ground. Its edge is crisp, about a pixel wide, and only a
    // little wind-drift noise frays it; on the faces the rock's streaks break it into tongues and
    // flecks down the fall line rather than a cut-out outline.
    float aboveLine = smoothstep(line - 40.0, line + 40.0, p.y);
    float drift = valueNoise(p.xz / 35.0 + 4.1) - 0.5;
    // The wind loads the lee of every rib and shoulder and scours the crests: drifts in patches
    // over the ground, whatever its bearing from the eye. On the steep faces what stays lies in
    // the floors of the couloirs.
    float loading = valueNoise(p.xz / 150.0 + 1.7) * 0.65 + valueNoise(p.xz / 45.0 - 2.2) * 0.35 - 0.5;
    float hold = n.y + 0.05 * drift + 0.3 * loading + 0.12 * smoothstep(line, line + 1000.0, p.y) + (0.3 * gully.x - 0.25) * faceSteep;
    // While it snows, fresh snow plasters the steep faces too, so the peaks are no darker than
    // the valley under the same fall.
    float plaster = 0.3 * u.clouds.w;
    // The edge is soft: the snow thins over some metres into a dusting the rock shows through,
    // and the dusting lingers on the steeper ground below.
    float edge = 0.04 + 0.004 * pixel;
    float settle = 0.62 - plaster;
    float snow = aboveLine * max(smoothstep(settle - edge, settle + edge, hold), 0.15 * smoothstep(settle - 0.14, settle - 0.03, hold));
    // Wind-packed snow: faint ripples across the slope and a finer grain, each fading to its mean
    // before it is finer than a few pixels.
    float across = atan(p.x, -p.z) * 5000.0;
    float ripples = mix(0.5, FINE(valueNoise(vec2(across / 90.0, p.y / 9.0) + 2.7), 0.5), 1.0 - smoothstep(0.2, 0.45, pixel / 9.0)) +
                    mix(0.5, FINE(valueNoise(p.xz / 4.0 - 6.1), 0.5), 1.0 - smoothstep(0.2, 0.45, pixel / 4.0)) * 0.5;
    vec3 snowAlbedo = vec3(0.64, 0.67, 0.72) * (0.93 + 0.09 * ripples);
    ground = mix(ground, snowAlbedo, snow);
    // Hoar frost stays all day where the low winter sun never reaches the ground.
    float sunlit = shadowAt(p);
    float frost = winter * (1.0 - sunlit) * smoothstep(0.55, 0.85, n.y) * (0.6 + 0.4 * mottle) * step(0.02, u.sunDir.y);
    ground = mix(ground, vec3(0.42, 0.45, 0.50), frost * 0.55);

    // Snow shows the mountain's form: wind-packed faces turn crisply from sunlit white to blue
    // shade across each ridge, so its light follows a steepened normal; the snow is also firmer
    // on the faces toward the sun than a smooth diffuse falloff would draw it.
    float sunShade = sunlit * cloudShadow(p);
    // The bank along the water lies in the shade of the trees and bushes that line it; across
    // the lake it is a pixel or two high and would otherwise draw a sunlit seam along the water.
    sunShade *= 1.0 - 0.7 * (1.0 - smoothstep(6.0, 24.0, shore - 2.0 * pixel));
    // Along a ridge the grid shows a sliver of the face beyond it, seen edge-on; shaded as the face
    // toward the eye, so the summits carry no dark outline.
    vec3 toViewer = normalize(viewerEye() - p);
    vec3 lit = normalize(n + toViewer * 1.2 * (1.0 - smoothstep(0.0, 0.3, dot(broad, toViewer))));
    vec3 ridged = normalize(vec3(lit.x * 2.4, lit.y, lit.z * 2.4));
    // The floors of the couloirs and the hollows under the ridges see less of the sky and take
    // less of the low sun past their walls: a soft occlusion that models the snow inside.
    float hollow = gully.x * faceSteep;
    float snowOcclusion = 0.8 * (1.0 - 0.45 * hollow) * (0.85 + 0.15 * ripples);
    // By night snow shows only what light there is: the sky's faint glow, unless the moon is up.
    float dark = 1.0 - u.sunColor.w;
    snowOcclusion *= 1.0 - 0.55 * dark * dark;
    float snowSun = sunShade * (1.0 - 0.35 * hollow);
    // Snow out of the sun takes the blue of the open sky.
    vec3 snowSky = lightOn(ridged, 0.0, snowOcclusion);
    vec3 snowLight = lightOn(ridged, snowSun, snowOcclusion) + snowSky * vec3(-0.1, -0.02, 0.14);
    vec3 light = mix(lightOn(lit, sunShade, 1.0), snowLight, snow);
    // Alpenglow: while the sun is low or just set, the high snow and rock facing it keep a rose
    // light after the valley has gone into shade.
    // Before sunrise the peaks take a first faint rose from the brightening sky.
    float low = smoothstep(-0.09, -0.01, u.sunDir.y) * (1.0 - smoothstep(0.05, 0.22, u.sunDir.y)) +
                0.2 * smoothstep(-0.2, -0.09, u.sunDir.y) * (1.0 - smoothstep(-0.09, -0.01, u.sunDir.y));
    vec3 toward = normalize(vec3(u.sunDir.x, 0.2, u.sunDir.z));
    float high = smoothstep(600.0, 1700.0, p.y) * mix(1.0, sunlit, smoothstep(0.06, 0.12, u.sunDir.y));
    light += vec3(1.0, 0.45, 0.24) * low * high * (0.45 + 0.55 * saturate(dot(lit, toward) + 0.3)) * (1.0 - 0.5 * u.clouds.x) * 2.2;

    vec3 linear = nightTone(ground * light);
    color = finishPass(withFog(linear, p));
}
#endif

// ---- Trees ------------------------------------------------------------------------------------------

#if defined(VERTEX_treeVertex)
layout(std430, binding = BIND_VERTEX_BUFFER_0) readonly buffer Spruce { vec4 spruce[]; };  // position, normal, colour
layout(std430, binding = BIND_VERTEX_BUFFER_2) readonly buffer Trees { vec4 trees[]; };    // position, params
layout(location = 0) out vec3 worldPosition;
layout(location = 1) out vec3 worldNormal;
layout(location = 2) out vec4 surface;  // mesh colour; bark 1, needles 0
layout(location = 3) out float tint;
layout(location = 4) out float tier;

void treeVertex() {
    vec4 position = spruce[gl_VertexIndex * 3];
    vec4 normal = spruce[gl_VertexIndex * 3 + 1];
    vec4 colour = spruce[gl_VertexIndex * 3 + 2];
    vec4 foot = trees[gl_InstanceIndex * 2];
    vec4 params = trees[gl_InstanceIndex * 2 + 1];
    // Each tree turned by its phase; the crown's widest tier is 0.8 across at unit height.
    mat2 turn = rotate2(params.z);
    // Crowns a little fuller than the mesh and of varied girth, so a stand reads as a mass of
    // spruce rather than a row of identical spikes.
    float girth = 1.25 + 0.3 * fract(params.z * 2.713);
    vec2 across = turn * position.xz * (params.x / 0.8) * girth;
    vec2 normalAcross = turn * normal.xz;
    // Lean with the wind and sway around it: a 5-second sway (720 to the hour), stronger in wind.
    float wind = u.weather.y;
    float sway = sin(clockTime() * TAU / 5.0 + params.z) * (0.15 + 0.5 * wind) + 0.4 * wind;
    vec2 bend = u.wind.xy * sway * position.y * position.y * foot.w * 0.025;
    worldPosition = foot.xyz + vec3(across.x + bend.x, position.y * foot.w, across.y + bend.y);
    worldNormal = normalize(vec3(normalAcross.x, normal.y, normalAcross.y));
    surface = vec4(colour.rgb, colour.w);
    tint = params.y;
    // 0 at a tier's rim, 1 at its apex (the apex ring is gathered at the trunk).
    tier = (1.0 - step(1e-4, length(position.xz))) * step(-0.5, normal.y);
    gl_Position = u.viewProjection * vec4(passPosition(worldPosition), 1.0);
    clipUnderWater(worldPosition);
}
#endif

#if defined(FRAGMENT_treeFragment)
layout(location = 0) in vec3 worldPosition;
layout(location = 1) in vec3 worldNormal;
layout(location = 2) in vec4 surface;
layout(location = 3) in float tint;
layout(location = 4) in float tier;
layout(location = 0) out vec4 color;

void treeFragment() {
    vec3 p = worldPosition;
    vec3 n = normalize(worldNormal);
    // Dark spruce green, some crowns bluer and some more olive; bark stays its own brown.
    vec3 needles = mix(vec3(0.006, 0.016, 0.012), vec3(0.016, 0.026, 0.011), tint);
    vec3 albedo = mix(needles, surface.rgb * 2.2, surface.w);
    // Snow rests on the tiers' upper faces above the snow line.
    float line = u.weather.z + 60.0 * (tint - 0.5);
    float snow = (1.0 - surface.w) * smoothstep(line - 30.0, line + 30.0, p.y) * smoothstep(0.4, 0.8, n.y);
    albedo = mix(albedo, vec3(0.75, 0.78, 0.84), snow * 0.35);
    // A crown is dense: the side toward the sun is lit, in a warmer green where the light comes
    // through the needles' tips; the far side and the skirt of each tier under the one above stay
    // in the crown's own deep shade. Needles let a little light through: a soft wrap.
    vec3 wrapped = normalize(n + vec3(0.0, 0.25, 0.0));
    vec2 flatSun = normalize(u.sunDir.xz + 1e-4);
    float sunSide = saturate(dot(normalize(n.xz + 1e-4), flatSun) * 0.5 + 0.5);
    float needle = 1.0 - surface.w;
    float crownShade = mix(1.0, sunSide * sunSide * sunSide, needle);
    float skirt = mix(1.0, 1.0 - 0.6 * smoothstep(0.15, 0.6, tier), needle);
    albedo *= mix(vec3(1.0), vec3(1.25, 1.1, 0.7), sunSide * sunSide * needle);
    float sun = shadowAt(p) * cloudShadow(p) * crownShade * skirt;
    vec3 linear = nightTone(albedo * lightOn(wrapped, sun, 0.5 * skirt));
    color = finishPass(withFog(linear, p));
}
#endif

// ---- The lake -----------------------------------------------------------------------------------

#if defined(VERTEX_waterVertex)
layout(location = 0) out vec3 worldPosition;
// The water plane around the camera, out to 30 km.
void waterVertex() {
    vec2 corner = vec2(gl_VertexIndex & 1, (gl_VertexIndex >> 1) & 1) * 2.0 - 1.0;
    worldPosition = vec3(eyePosition().x + corner.x * 30000.0, 0.0, eyePosition().z + corner.y * 30000.0);
    gl_Position = u.viewProjection * vec4(worldPosition, 1.0);
}
#endif

#if defined(FRAGMENT_waterFragment)
layout(binding = BIND_FRAGMENT_TEXTURE_0) uniform texture2D reflection;
layout(binding = BIND_FRAGMENT_TEXTURE_2) uniform texture2D nearNormals;
layout(location = 0) in vec3 worldPosition;
layout(location = 0) out vec4 color;

// Ripples: two fine wave fields drifting with the wind (each moves a cell of its lattice every 3
// or 3.33 seconds), stronger in wind and rain. Each lattice is turned so that the wind runs along
// its x axis and repeats every hour's drift along it (1200 and 1080 cells), so the water is the
// same when the clock's hour wraps as before it. Each field fades out where the pixel's footprint
// on the water (`footprint`, metres) grows past half its cell, before it aliases into streaks.
vec2 ripple(vec2 xz, float footprint) {
    float t = clockTime();
    vec2 w = normalize(u.wind.xy);
    mat2 alongWind = mat2(w.x, -w.y, w.y, w.x);  // the wind onto +x
    vec2 a = alongWind * xz / 0.9 + vec2(t * 2.0 / 6.0, 0.0);
    vec2 b = alongWind * xz / 0.4 + vec2(t * 3.0 / 10.0, 17.3);
    const float cellsA = 1200.0, cellsB = 1080.0;
    float keepA = 1.0 - smoothstep(0.2, 0.5, footprint / 0.9);
    float keepB = 1.0 - smoothstep(0.2, 0.5, footprint / 0.4);
    vec2 grad = keepA * vec2(noiseRepeatingX(a + vec2(0.5, 0.0), cellsA) - noiseRepeatingX(a - vec2(0.5, 0.0), cellsA),
                             noiseRepeatingX(a + vec2(0.0, 0.5), cellsA) - noiseRepeatingX(a - vec2(0.0, 0.5), cellsA));
    grad += keepB * 0.6 * vec2(noiseRepeatingX(b + vec2(0.5, 0.0), cellsB) - noiseRepeatingX(b - vec2(0.5, 0.0), cellsB),
                       noiseRepeatingX(b + vec2(0.0, 0.5), cellsB) - noiseRepeatingX(b - vec2(0.0, 0.5), cellsB));
    return transpose(alongWind) * grad * (0.04 + 0.3 * u.weather.y + 0.06 * u.clouds.z);
}

// Raindrops striking the lake: in each cell of half a metre one drop every 1.2 seconds (3000 to
// the hour) sends out a ring that widens and dies away. Only near the shore the rings are larger
// than a pixel; further out they fade and the rain only dulls the mirror.
vec2 rainRings(vec2 xz, float footprint) {
    const float cell = 0.5;
    vec2 q = xz / cell;
    vec2 id = floor(q);
    vec2 h = hash22(id);
    vec2 d = fract(q) - 0.5 - (h - 0.5) * 0.3;
    float r = length(d);
    float age = fract(clockTime() / 1.2 + h.x * 7.0 + h.y * 3.0);
    float front = (r - age * 0.33) / 0.035;
    float ring = front * exp(-front * front) * (1.0 - age) * (1.0 - age);
    float keep = 1.0 - smoothstep(0.06, 0.2, footprint / cell);
    return d / max(r, 1e-3) * ring * keep * u.clouds.z * 0.5;
}

void waterFragment() {
    vec3 p = worldPosition;
    // Only the lake: ground dipping below its level elsewhere stays dry.
    vec2 onNear = (p.xz - u.nearMap.xy) / u.nearMap.z;
    if (any(lessThan(onNear, vec2(0.0))) || any(greaterThan(onNear, vec2(1.0))) ||
        texture(sampler2D(nearNormals, linearClamp), onNear).w > 2.0)
        discard;
    vec3 toEye = eyePosition() - p;
    float distance = length(toEye);
    vec3 v = toEye / distance;
    // Ripples fade with distance, where they would be finer than a pixel.
    // The footprint is largest along the view, where the grazing water is foreshortened.
    float footprint = max(length(dFdx(p.xz)), length(dFdy(p.xz)));
    // Rain ruffles the whole lake, far out too, where calm water is a mirror.
    float rain = u.clouds.z;
    // Near the shore calm water stays a sharp mirror: its ripples only tremble the image.
    vec2 slope = ripple(p.xz, footprint) * (0.15 + 0.6 * rain + (0.3 + 0.6 * u.weather.y) * exp(-distance / 40.0)) + rainRings(p.xz, footprint);
    vec3 n = normalize(vec3(-slope.x, 1.0, -slope.y));
    // The reflection target holds the mirrored world at this pixel; the ripples shift it.
    vec2 shift = slope * vec2(0.012, 0.02) / (1.0 + distance * 0.05);
    // A texel lower in the half-size reflection, so that the water's first row never blends in
    // what lies above the far shore's mirror image.
    vec2 texel = 1.0 / vec2(textureSize(reflection, 0));
    vec2 uv = cameraUv(camera(), gl_FragCoord.xy) + shift + vec2(0.0, texel.y);
    // Even calm water trembles a little, so a lake's mirror is a touch softer than what it shows,
    // most of all up and down: the reflection is read through a small filter taller than it is
    // wide, which also melts the half-size picture's stair-steps along the mirrored ridges. Rain's
    // rings scatter it further.
    vec3 mirrored = reflectionLookup(reflection, linearClamp, uv, 0.3 + 0.7 * rain);
    // The stars, too fine for the half-size reflection, mirrored where it shows clear sky.
    vec3 r = reflect(-v, n);
    if (r.y > 0.0) {
        vec3 clearSky = finishColor(texture(sampler2D(panorama, linearClamp), panoramaUV(r)).rgb, u.ambient.w, gl_FragCoord.xy);
        float open = 1.0 - smoothstep(0.02, 0.07, length(mirrored - clearSky));
        vec4 star = starCell(r, 0.1);
        float starDark = (1.0 - 0.85 * smoothstep(-0.34, -0.1, u.sunDir.y)) * (1.0 - smoothstep(0.15, 0.5, u.weather.x));
        float zenith = luminance(texture(sampler2D(panorama, linearClamp), vec2(0.5, 0.0)).rgb);
        float glow = luminance(texture(sampler2D(panorama, linearClamp), panoramaUV(r)).rgb);
        float drown = 1.0 - smoothstep(1.3, 3.0, glow / max(zenith, 1e-5));
        mirrored += vec3(0.85, 0.9, 1.0) * saturate(star.x * star.x * star.y * 0.4) * u.wind.w * starDark * drown * open;
    }
    float facing = saturate(dot(n, v));
    float fresnel = 0.02 + 0.98 * pow(1.0 - facing, 5.0);
    // The ripples at the screen's own resolution: each facet tilted toward the eye shows a patch
    // of sky higher or lower than the flat mirror would, as crisp as the pixel.
    vec3 flatR = reflect(-v, vec3(0.0, 1.0, 0.0));
    vec3 skyFlat = texture(sampler2D(panorama, linearClamp), panoramaUV(flatR)).rgb;
    vec3 skyRippled = texture(sampler2D(panorama, linearClamp), panoramaUV(vec3(r.x, max(r.y, 0.0), r.z))).rgb;
    mirrored += (finishColor(skyRippled, u.ambient.w, gl_FragCoord.xy) - finishColor(skyFlat, u.ambient.w, gl_FragCoord.xy)) *
                saturate(0.4 + fresnel);
    float open = shadowAt(p);  // the sun reaches the water here
    vec3 deep = vec3(0.010, 0.022, 0.026) * lightOn(vec3(0.0, 1.0, 0.0), open, 1.0);
    // The sun's glint, only where the sun reaches the water.
    vec3 glint = u.sunColor.rgb * pow(saturate(dot(reflect(-v, n), u.sunDir.xyz)), 600.0) * 8.0 * u.sunDir.w * open;
    vec3 water = mix(deep, fogColor(panorama, -v), fogAmount(distance, 0.0)) + glint;
    vec3 body = finishColor(water, u.ambient.w, gl_FragCoord.xy);
    // Rain's rings break the mirror: less of it, more of the water's own grey.
    vec3 lake = mix(body, mirrored, saturate(0.25 + fresnel * 0.72) * (1.0 - 0.35 * rain));
    // In fog a mist lies on the water itself, so the lake fades into the fog bank under the far
    // shore instead of stopping clear below it.
    float fog = u.weather.x;
    float mist = fog * fog * (0.25 + 0.55 * smoothstep(20.0, 900.0, distance));
    lake = mix(lake, finishColor(fogColor(panorama, -v), u.ambient.w, gl_FragCoord.xy), mist);
    color = vec4(lake, 1.0);
}
#endif

// ---- Rain and snow ------------------------------------------------------------------------------

#if defined(VERTEX_precipVertex) || defined(FRAGMENT_precipFragment)
bool snowing() { return u.clouds.z < u.clouds.w; }
#endif

#if defined(VERTEX_precipVertex)
layout(location = 0) out vec2 local;   // -1...1 across the quad
layout(location = 1) out float fade;

// The drift with the wind, metres in x and z, summed on the CPU and reduced by the box.
layout(std430, binding = BIND_VERTEX_BUFFER_2) readonly buffer PrecipBlock { vec4 precipDrift; };

// Drops and flakes fill a box in front of the camera; each falls through it and starts again at
// the top (rain every 3 s, snow every 20 s), drifting with the wind. Positions wrap in world
// space, so they stay put as the camera sways.
void precipVertex() {
    const vec3 box = vec3(44.0, 24.0, 44.0);
    vec3 h = hash13(float(gl_InstanceIndex) * 1.731 + 0.37);
    bool snow = snowing();
    float t = clockTime();
    float cycle = snow ? 20.0 : 3.0;
    float wind = u.weather.y;
    vec3 drift = vec3(precipDrift.x, 0.0, precipDrift.y);
    if (snow) drift.xz += 0.4 * vec2(sin(t * TAU / 4.0 + h.x * TAU), cos(t * TAU / 5.0 + h.z * TAU));
    vec3 centre = eyePosition() + u.forward.xyz * 18.0;
    vec3 lowCorner = centre - 0.5 * box;
    vec3 p = h * box + drift;
    p.y -= box.y * fract(t / cycle);
    p = lowCorner + mod(p - lowCorner, box);

    vec2 corner = vec2(gl_VertexIndex & 1, (gl_VertexIndex >> 1) & 1) * 2.0 - 1.0;
    vec3 toEye = eyePosition() - p;
    float distance = length(toEye);
    float pixel = cameraPixelSize(camera(), distance);  // metres per pixel at this distance
    vec3 fall = normalize(vec3(u.wind.x * wind * 6.0, snow ? -1.2 : -8.0, u.wind.y * wind * 6.0));
    vec3 side;
    vec3 along;
    if (snow) {
        float size = max(0.022 + 0.018 * h.y, pixel * 1.2);
        side = u.right.xyz * size;
        along = u.up.xyz * size;
    } else {
        side = normalize(cross(fall, toEye)) * max(0.012, pixel * 0.9);
        along = fall * 0.45;
    }
    vec3 world = p + side * corner.x + along * corner.y;
    local = corner;
    // Nothing falls right in front of the lens: a flake there would be a blurred disc of dust.
    fade = smoothstep(snow ? 3.5 : 1.5, snow ? 7.0 : 4.0, distance) * (1.0 - smoothstep(22.0, 30.0, distance)) *
           (snow ? min(0.022 / max(pixel, 1e-4), 1.0) + 0.4 : min(0.012 / max(pixel * 0.9, 1e-4), 1.0));
    gl_Position = u.viewProjection * vec4(world, 1.0);
}
#endif

#if defined(FRAGMENT_precipFragment)
layout(location = 0) in vec2 local;
layout(location = 1) in float fade;
layout(location = 0) out vec4 color;

void precipFragment() {
    bool snow = snowing();
    float shape = snow ? saturate(1.0 - dot(local, local)) : (1.0 - abs(local.x)) * (1.0 - local.y * local.y);
    float strength = max(u.clouds.z, u.clouds.w);
    float alpha = shape * fade * (snow ? 0.85 : 0.6) * saturate(0.4 + strength);
    // Lit as the ground is, by the sky, the night's glow and the moon from every side, then
    // paled: flakes must read lighter than the dark air they fall through, never as dark specks.
    float dark = 1.0 - u.sunColor.w;
    vec3 lit = (u.ambient.rgb + vec3(0.10, 0.13, 0.22) * dark * dark) * (snow ? 2.4 : 1.8) + u.sunColor.rgb * 0.15 +
               u.moonColor.rgb * 2.0 + u.wind.z * vec3(1.0);
    lit = mix(lit, vec3(luminance(lit)), 0.75) * (snow ? vec3(1.0, 1.0, 1.03) : vec3(0.8, 0.85, 0.9));
    vec3 c = finishColor(lit * (snow ? 1.6 : 1.5), u.ambient.w, gl_FragCoord.xy);
    color = vec4(c * alpha, alpha);
}
#endif
