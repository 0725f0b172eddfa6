// Helpers shared by the shader scenes, Rainy Window and the grove: hashes, noise, colour and the
// sky's light. No entry points and no bindings here; a library joins this source first, so every
// later source may use these names (and must not declare them again).
//
// Colours are linear until a fragment's last step, `finishColor`, which applies exposure, a soft
// shoulder, the display's gamma and a dither of less than one step of 8 bits, so slow gradients
// (skies, fog, water) never show bands.

#ifndef QUILL_COMMON_GLSL
#define QUILL_COMMON_GLSL

#define PI 3.14159265
#define TAU 6.28318531

float saturate(float x) { return clamp(x, 0.0, 1.0); }
vec3 saturate(vec3 x) { return clamp(x, 0.0, 1.0); }
float linearstep(float a, float b, float x) { return saturate((x - a) / (b - a)); }
float remap(float x, float a, float b, float c, float d) { return c + (d - c) * (x - a) / (b - a); }
mat2 rotate2(float a) {
    float c = cos(a), s = sin(a);
    return mat2(c, s, -s, c);
}

// ---- Hashes (no sine: stable on every GPU) ------------------------------------------------------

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

float hash31(vec3 p3) {
    p3 = fract(p3 * 0.1031);
    p3 += dot(p3, p3.zyx + 31.32);
    return fract((p3.x + p3.y) * p3.z);
}

vec2 hash22(vec2 p) {
    vec3 p3 = fract(vec3(p.xyx) * vec3(0.1031, 0.1030, 0.0973));
    p3 += dot(p3, p3.yzx + 33.33);
    return fract((p3.xx + p3.yz) * p3.zy);
}

vec3 hash13(float p) {
    vec3 p3 = fract(vec3(p) * vec3(0.1031, 0.1030, 0.0973));
    p3 += dot(p3, p3.yzx + 33.33);
    return fract((p3.xxy + p3.yzz) * p3.zyx);
}

vec3 hash33(vec3 p3) {
    p3 = fract(p3 * vec3(0.1031, 0.1030, 0.0973));
    p3 += dot(p3, p3.yxz + 33.33);
    return fract((p3.xxy + p3.yxx) * p3.zyx);
}

// ---- Value noise and fractal sums (0...1) -------------------------------------------------------

float valueNoise(vec2 p) {
    vec2 i = floor(p), f = fract(p);
    vec2 w = f * f * (3.0 - 2.0 * f);
    return mix(mix(hash21(i), hash21(i + vec2(1, 0)), w.x), mix(hash21(i + vec2(0, 1)), hash21(i + vec2(1, 1)), w.x), w.y);
}

float valueNoise(vec3 p) {
    vec3 i = floor(p), f = fract(p);
    vec3 w = f * f * (3.0 - 2.0 * f);
    float a = mix(mix(hash31(i), hash31(i + vec3(1, 0, 0)), w.x), mix(hash31(i + vec3(0, 1, 0)), hash31(i + vec3(1, 1, 0)), w.x), w.y);
    float b = mix(mix(hash31(i + vec3(0, 0, 1)), hash31(i + vec3(1, 0, 1)), w.x),
                  mix(hash31(i + vec3(0, 1, 1)), hash31(i + vec3(1, 1, 1)), w.x), w.y);
    return mix(a, b, w.z);
}

// Value noise whose lattice repeats every `period` cells along x (and not along y): for patterns
// that move along x by an offset sent reduced by that period.
float noiseRepeatingX(vec2 p, float period) {
    vec2 i = floor(p), f = p - i;
    vec2 w = f * f * (3.0 - 2.0 * f);
    float x0 = mod(i.x, period), x1 = mod(i.x + 1.0, period);
    float a = hash21(vec2(x0, i.y)), b = hash21(vec2(x1, i.y));
    float c = hash21(vec2(x0, i.y + 1.0)), d = hash21(vec2(x1, i.y + 1.0));
    return mix(mix(a, b, w.x), mix(c, d, w.x), w.y);
}

// `octaves` layers, each at twice the frequency and half the weight of the last (rotated so the
// lattice never lines up); normalised back to 0...1.
float fbm(vec2 p, int octaves) {
    float sum = 0.0, weight = 0.5, total = 0.0;
    const mat2 turn = mat2(0.8, 0.6, -0.6, 0.8);
    for (int i = 0; i < octaves; ++i) {
        sum += weight * valueNoise(p);
        total += weight;
        p = turn * p * 2.03 + 17.1;
        weight *= 0.5;
    }
    return sum / total;
}

float fbm(vec3 p, int octaves) {
    float sum = 0.0, weight = 0.5, total = 0.0;
    for (int i = 0; i < octaves; ++i) {
        sum += weight * valueNoise(p);
        total += weight;
        p = p * 2.02 + vec3(17.1, 31.7, 5.3);
        weight *= 0.5;
    }
    return sum / total;
}

// Cellular distance to the nearest of one random point per cell (0 at a point).
float cellDistance(vec2 p) {
    vec2 i = floor(p), f = fract(p);
    float best = 8.0;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x) {
            vec2 cell = vec2(x, y);
            vec2 d = cell + hash22(i + cell) - f;
            best = min(best, dot(d, d));
        }
    return sqrt(best);
}

// ---- Colour ---------------------------------------------------------------------------------------

float luminance(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }

vec3 srgbToLinear(vec3 c) {
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}

vec3 linearToSrgb(vec3 c) {
    c = max(c, 0.0);
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}

// A colour temperature in kelvin as a linear tint (1000 K ... 12000 K), for lamps and stars.
vec3 blackbody(float kelvin) {
    float t = clamp(kelvin, 1000.0, 12000.0) / 100.0;
    vec3 c;
    c.r = t <= 66.0 ? 1.0 : saturate(1.292936 * pow(t - 60.0, -0.1332048));
    c.g = t <= 66.0 ? saturate(0.3900816 * log(t) - 0.6318414) : saturate(1.1298909 * pow(t - 60.0, -0.0755148));
    c.b = t >= 66.0 ? 1.0 : (t <= 19.0 ? 0.0 : saturate(0.5432068 * log(t - 10.0) - 1.1962541));
    return srgbToLinear(c);
}

// Less than one 8-bit step of triangular noise per pixel, the same every frame for a pixel.
float ditherNoise(vec2 pixel) {
    return (hash21(pixel) + hash21(pixel + 71.3) - 1.0) / 255.0;
}

// Exposure, a filmic shoulder (the usual fitted curve), gamma and the dither: what a fragment
// writes to an 8-bit display target.
vec3 finishColor(vec3 linear, float exposure, vec2 pixel) {
    vec3 c = max(linear * exposure, 0.0);
    c = saturate((c * (2.51 * c + 0.03)) / (c * (2.43 * c + 0.59) + 0.14));
    return saturate(linearToSrgb(c) + ditherNoise(pixel));
}

// ---- The sky's light ------------------------------------------------------------------------------

// 0 at night to 1 in full day, from the sun's elevation in degrees (twilight between -10 and 8).
float daylightFor(float sunElevation) {
    float t = saturate((sunElevation + 10.0) / 18.0);
    return t * t * (3.0 - 2.0 * t);
}

// A clear sky's colour in direction `dir` (y up) lit by a sun in direction `sun`: Rayleigh blue
// by day, a warm band near the horizon as the sun sets, deep blue twilight and a dark night.
vec3 clearSky(vec3 dir, vec3 sun, float daylight) {
    float up = max(dir.y, 0.0);
    float sunHeight = sun.y;
    float toward = max(dot(normalize(dir), sun), 0.0);
    vec3 zenith = mix(vec3(0.004, 0.006, 0.014), vec3(0.10, 0.25, 0.62), daylight);
    vec3 horizon = mix(vec3(0.012, 0.016, 0.030), vec3(0.55, 0.68, 0.85), daylight);
    float low = 1.0 - saturate(abs(sunHeight) * 4.0);                  // the sun near the horizon
    vec3 glow = vec3(1.0, 0.42, 0.14) * low * pow(toward, 3.0) * (0.3 + 0.7 * daylight + 0.4 * low);
    vec3 sky = mix(horizon, zenith, pow(up, 0.45));
    sky += glow * (1.0 - up) * 1.2;
    sky += vec3(1.0, 0.85, 0.6) * pow(toward, 64.0) * 0.6 * daylight;  // the halo round the sun
    return sky;
}

// The sun's disc: 1 inside `radius` (radians), soft at its edge.
float sunDisc(vec3 dir, vec3 sun, float radius) {
    float a = acos(clamp(dot(normalize(dir), sun), -1.0, 1.0));
    return 1.0 - smoothstep(radius * 0.85, radius, a);
}

// The moon's lit part seen in direction `dir`: 0 off the disc; `phase` 0 new, 0.5 full, 1 new
// again (waxing lights the right-hand side as seen from the north).
float moonDisc(vec3 dir, vec3 moon, float radius, float phase) {
    vec3 d = normalize(dir);
    vec3 right = normalize(cross(moon, vec3(0.0, 1.0, 0.0)) + vec3(1e-5, 0.0, 0.0));
    vec3 up = cross(right, moon);
    vec2 q = vec2(dot(d - moon, right), dot(d - moon, up)) / radius;
    float r2 = dot(q, q);
    if (r2 > 1.0 || dot(d, moon) < 0.0) return 0.0;
    float z = sqrt(1.0 - r2);
    float angle = phase * TAU;                                         // sun's angle round the moon
    vec3 lightDir = vec3(-sin(angle), 0.0, -cos(angle));
    float lit = smoothstep(-0.08, 0.08, dot(vec3(q, z), lightDir));
    float edge = 1.0 - smoothstep(0.92, 1.0, sqrt(r2));
    float maria = 0.85 + 0.15 * valueNoise(q * 3.0 + 7.0);
    return lit * edge * maria;
}

// Where direction `dir` falls on the face of the moon at `moon` (radius in radians), in moon radii
// along the face's right and up as seen from below; `right`, `up` return those axes, `d` the
// normalised direction.
vec2 moonFaceCoord(vec3 dir, vec3 moon, float radius, out vec3 d, out vec3 right, out vec3 up) {
    d = normalize(dir);
    right = normalize(cross(moon, vec3(0.0, 1.0, 0.0)) + vec3(1e-5, 0.0, 0.0));
    up = cross(right, moon);
    return vec2(dot(d - moon, right), dot(d - moon, up)) / radius;
}

// The moon as a ball in direction `dir` (radius and pixel size in radians): lit toward the sun's
// side of the sky by `phase` (0 new, 0.5 full) alone, so one night keeps one shape of moon whatever
// the hour; the terminator is ragged with the highlands and falls off gradually, the seas are dark
// and the limb a little dimmer. x its light, y how much of the sky behind it the whole disc hides
// (stars never show through its dark part), soft over about a pixel.
vec2 moonBall(vec3 dir, vec3 moon, vec3 sun, float radius, float pixelAngle, float phase) {
    vec3 d, right, up;
    vec2 q = moonFaceCoord(dir, moon, radius, d, right, up);
    float r = length(q);
    float soft = max(pixelAngle / radius, 0.02);
    float edge = 1.0 - smoothstep(1.0 - soft, 1.0 + soft, r);
    if (edge <= 0.0 || dot(d, moon) < 0.0) return vec2(0.0);
    vec2 toSun = vec2(dot(sun, right), dot(sun, up));
    toSun = dot(toSun, toSun) > 1e-6 ? normalize(toSun) : vec2(1.0, 0.0);
    float elongation = PI * (1.0 - abs(1.0 - 2.0 * fract(phase)));
    vec3 light = vec3(toSun * sin(elongation), cos(elongation));
    vec3 normal = vec3(q, sqrt(max(1.0 - r * r, 0.0)));
    float seas = smoothstep(0.42, 0.68, fbm(q * 2.2 + vec2(3.1, 1.7), 3));
    float craters = valueNoise(q * 11.0 + 5.0);
    float highlands = fbm(q * 5.0 + 11.0, 3);
    float facing = dot(normal, light) + 0.2 * (highlands - 0.5) + 0.08 * (craters - 0.5) - 0.06 * seas;
    float lit = smoothstep(-0.03, 0.08, facing) * (0.2 + 0.8 * pow(saturate(facing * 1.3), 0.6));
    float albedo = (1.0 - 0.4 * seas) * (0.88 + 0.12 * craters) * (1.0 - 0.22 * r * r);
    // Earthshine: a faint ashen glow on the dark part of a thin crescent only.
    float earthshine = 0.03 * pow(1.0 - elongation / PI, 3.0);
    return vec2(edge * albedo * (lit + earthshine), edge);
}

// The star of the cell that `dir` falls in, for the star fields below: x its brightness (0 for
// none), y how near `dir` lies to its centre (a soft point), zw the cell's hash.
vec4 starCell(vec3 dir, float density) {
    vec3 d = normalize(dir);
    vec2 p = vec2(atan(d.x, -d.z), asin(clamp(d.y, -1.0, 1.0))) * 160.0;
    vec2 cell = floor(p);
    vec2 h = hash22(cell);
    if (hash21(cell + 3.7) > density) return vec4(0.0, 0.0, h);
    vec2 centre = cell + 0.2 + 0.6 * h;
    float dist = length(p - centre);
    float size = mix(0.6, 1.4, hash21(cell + 9.1));
    float bright = pow(hash21(cell + 1.3), 6.0) * 2.5 + 0.12;
    return vec4(bright, exp(-dist * dist / (0.08 * size)), h);
}

// A field of stars in direction `dir`: sharp points, a few bright, twinkling slowly with `time`
// (seconds; every period divides an hour). `density` 0...1.
float starField(vec3 dir, float density, float time) {
    vec4 star = starCell(dir, density);
    float twinkle = 0.75 + 0.25 * sin(time * TAU / 6.0 * (0.5 + star.z) + star.w * TAU);
    return star.x * twinkle * star.y;
}

// Stars like `starField` whose twinkles each run a whole number of times an hour, so that a clock
// taken modulo an hour never shows a jump.
float hourlyStarField(vec3 dir, float density, float time) {
    vec4 star = starCell(dir, density);
    float cycles = 400.0 + floor(star.z * 500.0);  // a twinkle every 4 to 9 seconds
    float twinkle = 0.75 + 0.25 * sin(TAU * (cycles * time / 3600.0 + star.w));
    return star.x * twinkle * star.y;
}

// ---- Terrain ------------------------------------------------------------------------------------

// Value noise (x, 0...1) with its slope (yz) in the two directions.
vec3 valueNoiseSlope(vec2 p) {
    vec2 i = floor(p), f = fract(p);
    vec2 w = f * f * (3.0 - 2.0 * f), dw = 6.0 * f * (1.0 - f);
    float a = hash21(i), b = hash21(i + vec2(1, 0)), c = hash21(i + vec2(0, 1)), d = hash21(i + vec2(1, 1));
    float k = a - b - c + d;
    return vec3(a + (b - a) * w.x + (c - a) * w.y + k * w.x * w.y, dw * (vec2(b - a, c - a) + k * w.yx));
}

// Fractal noise for mountains: each octave is damped where the octaves before it are steep, so
// ridges stay sharp and the flanks fall in long eroded spurs (0...about 1).
float erodedFbm(vec2 p, int octaves) {
    float sum = 0.0, weight = 0.5;
    vec2 slope = vec2(0.0);
    const mat2 turn = mat2(0.8, -0.6, 0.6, 0.8);
    for (int i = 0; i < octaves; ++i) {
        vec3 n = valueNoiseSlope(p);
        slope += n.yz;
        sum += weight * n.x / (1.0 + dot(slope, slope));
        weight *= 0.5;
        p = turn * p * 2.0;
    }
    return sum;
}

// A mountain range of up to eight massifs, each a cone with concave flanks stretched along a
// ridge and carved by `erodedFbm`:
//   massifs  centre (x, z), summit height, length along the ridge (a zero height for none)
//   ridges   the ridge's direction (a unit vector) and its width as a share of its length
//   carve    the noise's scale, the flanks' power, and the cone's share (x + y * noise)
//   relief   height added by the noise (x * (noise - 0.5)), a height added to all, the noise's offset
struct MountainRange {
    vec4 massifs[8];
    vec3 ridges[8];
    vec4 carve;
    vec4 relief;
};

float rangeHeight(MountainRange range, vec2 p, int octaves) {
    float cone = 0.0;
    for (int i = 0; i < 8; ++i) {
        vec4 m = range.massifs[i];
        vec3 ridge = range.ridges[i];
        vec2 d = p - m.xy;
        d = vec2(dot(d, vec2(ridge.x, -ridge.y)), dot(d, ridge.yx));
        float r = length(d / vec2(1.0, ridge.z)) / m.w;
        cone = max(cone, m.z * pow(max(1.0 - r, 0.0), range.carve.y));
    }
    float sum = erodedFbm(p / range.carve.x + range.relief.zw, octaves);
    return cone * (range.carve.z + range.carve.w * sum) + range.relief.x * (sum - 0.5) + range.relief.y;
}

// The range's normal from differences `footprint` apart (a pixel's, with as many octaves as it
// can show: finer ones would only flicker).
vec3 rangeNormal(MountainRange range, vec2 p, float footprint, int octaves) {
    float h = rangeHeight(range, p, octaves);
    return normalize(vec3(h - rangeHeight(range, p + vec2(footprint, 0.0), octaves), footprint,
                          h - rangeHeight(range, p + vec2(0.0, footprint), octaves)));
}

// The first crossing of the ray (eye, dir) with the range (three octaves) between `near` and
// `far`, below `top`: (t, cover). A ray that passes the range within a pixel (`pixelSlope` a
// pixel's angle) gets part cover at its closest pass, so silhouettes are smooth; the last step
// is halved until the crossing is found to well under a pixel (a coarse one shows as contour
// lines on the faces).
vec2 rangeMarch(MountainRange range, vec3 eye, vec3 dir, float near, float far, float top, float pixelSlope) {
    float t = near, best = 1e9, tBest = near, tBefore = near;
    bool hit = false;
    for (int i = 0; i < 90; ++i) {
        vec3 p = eye + dir * t;
        float h = p.y - rangeHeight(range, p.xz, 3);
        float clearance = h / (t * pixelSlope);
        if (clearance < best) {
            best = clearance;
            tBest = t;
        }
        if (h < 0.0) {
            hit = true;
            break;
        }
        if (p.y > top || t > far) break;
        tBefore = t;
        t += max(0.45 * h, 0.004 * t);
    }
    if (!hit) return vec2(tBest, 1.0 - smoothstep(0.0, 1.0, best));
    float below = t;
    for (int i = 0; i < 6; ++i) {
        float mid = 0.5 * (tBefore + below);
        vec3 p = eye + dir * mid;
        if (p.y < rangeHeight(range, p.xz, 3)) below = mid;
        else tBefore = mid;
    }
    return vec2(0.5 * (tBefore + below), 1.0);
}

// A rock face's normal `n` at p broken into crags finer than the height field (`scale` their
// frequency, `amount` how far they turn it).
vec3 cragged(vec3 n, vec3 p, float scale, float amount) {
    vec3 c = p * scale;
    float b0 = fbm(c, 3);
    vec3 crag = vec3(fbm(c + vec3(0.2, 0.0, 0.0), 3), fbm(c + vec3(0.0, 0.2, 0.0), 3), fbm(c + vec3(0.0, 0.0, 0.2), 3)) - b0;
    return normalize(n - (crag - n * dot(crag, n)) * amount);
}

// ---- Tiling noise, for volumes that repeat (the nebula's gas, the cloud sea) --------------------

// Value noise whose lattice repeats every `period` cells in each direction (0...1).
float periodicNoise(vec3 p, float period) {
    vec3 i = floor(p), f = fract(p);
    vec3 w = f * f * (3.0 - 2.0 * f);
    float v[8];
    for (int k = 0; k < 8; ++k) v[k] = hash31(mod(i + vec3(k & 1, (k >> 1) & 1, (k >> 2) & 1), period) + 0.37);
    return mix(mix(mix(v[0], v[1], w.x), mix(v[2], v[3], w.x), w.y), mix(mix(v[4], v[5], w.x), mix(v[6], v[7], w.x), w.y), w.z);
}

// `octaves` of periodicNoise, each at twice the frequency (and period) and half the weight (0...1).
float periodicFbm(vec3 p, float period, int octaves) {
    float sum = 0.0, weight = 0.5, total = 0.0;
    for (int i = 0; i < octaves; ++i) {
        sum += weight * periodicNoise(p, period);
        total += weight;
        p *= 2.0;
        period *= 2.0;
        weight *= 0.5;
    }
    return sum / total;
}

// 1 - the distance to the nearest of one random point per cell, cells repeating every `period`.
float periodicCells(vec3 p, float period) {
    vec3 i = floor(p), f = fract(p);
    float best = 8.0;
    for (int z = -1; z <= 1; ++z)
        for (int y = -1; y <= 1; ++y)
            for (int x = -1; x <= 1; ++x) {
                vec3 o = vec3(x, y, z);
                vec3 point = o + hash33(mod(i + o, period) + 0.71);
                best = min(best, dot(point - f, point - f));
            }
    return 1.0 - saturate(sqrt(best));
}

// ---- Planar reflections --------------------------------------------------------------------------

// A view's planar reflection (drawn at half the view's size) at `uv`, filtered so that its texels
// never show as steps: four bilinear taps about a reflection texel apart, spread further where the
// water is rough (`rough` 0 calm ... 1 rough), a little across and more downwards, as rough water
// stretches what it mirrors toward the viewer. No tap lies above `uv`: there the mirrored world
// ends at the far shore.
vec3 reflectionLookup(texture2D map, sampler linearSampler, vec2 uv, float rough) {
    vec2 texel = 1.0 / vec2(textureSize(sampler2D(map, linearSampler), 0));
    vec2 spread = texel * vec2(0.8 + 1.2 * rough, 0.8 + 3.0 * rough);
    const vec2 taps[4] = vec2[4](vec2(-0.25, 0.0), vec2(0.75, 0.3), vec2(-0.75, 0.6), vec2(0.25, 0.9));
    vec2 lo = 0.5 * texel, hi = 1.0 - 0.5 * texel;
    vec3 sum = vec3(0.0);
    for (int i = 0; i < 4; ++i)
        sum += texture(sampler2D(map, linearSampler), clamp(uv + taps[i] * spread, lo, hi)).rgb;
    return sum * 0.25;
}

#endif
