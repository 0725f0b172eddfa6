// Earth from Orbit: the Earth below a slowly orbiting camera (or the whole globe from further out),
// lit by the real sun: the day image on the lit side with crisp coasts and fine relief, a glinting
// ocean, a twilight line reddened by the air, city lights and moonlit clouds on the night side,
// two procedural cloud maps blended over 40 s (storms, fronts and frayed edges), a thin atmosphere
// seen edge-on, the airglow above the night limb and the sun's glow behind the limb.
//
// Earth frame: unit sphere, +z the north pole, +x latitude 0 / longitude 0, +y longitude 90 east.
//   fragment texture 1  day image (sRGB, mipmapped), equirectangular, longitude -180 at the left
//   fragment texture 2  night image (city lights), same mapping
//   fragment textures 3, 4  cloud maps 0 (older) and 1 (newer), same mapping, 2048 x 1024
//   sceneParameters[0]  camera position, cloud blend 0...1 (map 0 -> map 1)
//   sceneParameters[1]  camera forward, (clock / 3600) mod 1
//   sceneParameters[2]  camera right, 1 for the whole-globe view
//   sceneParameters[3]  camera up
//   extraData[0]        direction to the sun (Earth frame)

#define EARTH_CLOUD_MAP_SIZE vec2(2048.0, 1024.0)

// The map coordinates of a point on the unit sphere: u from longitude -180, v from the north pole.
vec2 earthMapUV(vec3 n) {
    float lon = atan(n.y, n.x);
    float lat = asin(clamp(n.z, -1.0, 1.0));
    return vec2(lon / TAU + 0.5, 0.5 - lat / PI);
}

// Value noise summed over octaves whose lattices are turned against each other, so no octave's
// grid lines up with another's and no axis-aligned steps show (0...1).
float earthFbm(vec3 p, int octaves) {
    const mat3 turn = mat3(0.00, 0.80, 0.60, -0.80, 0.36, -0.48, -0.60, -0.48, 0.64);
    float sum = 0.0, weight = 0.5, total = 0.0;
    for (int i = 0; i < octaves; ++i) {
        sum += weight * valueNoise(p);
        total += weight;
        p = turn * p * 2.03 + vec3(1.7, 9.2, 5.3);
        weight *= 0.5;
    }
    return sum / total;
}

// Three frames turned against the Earth's axes and each other. The noise lattices of the cloud
// tops' detail are read in different ones, so no two lattices share their planes: lined up, their
// flat creases would add into a grid of faint straight lines across every deck.
const mat3 earthFrameA = mat3(0.00, 0.80, 0.60, -0.80, 0.36, -0.48, -0.60, -0.48, 0.64);
const mat3 earthFrameB = mat3(0.788, 0.497, -0.363, -0.335, 0.828, 0.449, 0.524, -0.262, 0.810);
const mat3 earthFrameC = mat3(0.788, -0.335, 0.524, 0.497, 0.828, -0.262, -0.363, 0.449, 0.810);

// `v` turned by `angle` radians about the unit axis `k`.
vec3 turnAbout(vec3 v, vec3 k, float angle) {
    float c = cos(angle), s = sin(angle);
    return v * c + cross(k, v) * s + k * dot(k, v) * (1.0 - c);
}

// Noise finer than the maps' texels for a pixel covering `footprint` radians of the sphere: octaves
// from `base` cycles per radian up, each faded out before it is finer than the pixel (so it never
// sparkles), -0.5...0.5 at most.
float filteredDetail(vec3 n, float base, float footprint, int octaves) {
    const mat3 turn = mat3(0.00, 0.80, 0.60, -0.80, 0.36, -0.48, -0.60, -0.48, 0.64);
    vec3 p = n * base;
    float sum = 0.0, weight = 0.5, frequency = base;
    for (int i = 0; i < octaves; ++i) {
        sum += weight * (valueNoise(p) - 0.5) * (1.0 - smoothstep(0.2, 0.5, frequency * footprint));
        p = turn * p * 2.03 + vec3(1.7, 9.2, 5.3);
        frequency *= 2.03;
        weight *= 0.55;
    }
    return sum;
}

#if defined(FRAGMENT_cloudMapFragment)
// One cloud map, drawn into an r8Unorm 2048 x 1024 target. Bytes 0: (seed x 0.37, few, 0, 0).
// The noise is taken on the sphere, so the map has no seam at the date line and no pinch at the
// poles. Storms in the middle latitudes twist the space round their eyes (anticlockwise in the
// north, clockwise in the south), so their clouds wind into spirals with trailing fronts; the
// space is squeezed north-south there, so weather lies in streaks along the latitudes; latitude
// bands give a wet equator, dry subtropics and stormy middle latitudes. The map holds the cloud's
// thickness with edges a few texels soft: the main pass adds the finer detail.
layout(std430, binding = BIND_FRAGMENT_BUFFER_0) readonly buffer CloudPass { vec4 cloudPass; };
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 outColor;

void cloudMapFragment() {
    float lon = (uv.x - 0.5) * TAU;
    float lat = (0.5 - uv.y) * PI;
    vec3 n = vec3(cos(lat) * cos(lon), cos(lat) * sin(lon), sin(lat));
    vec3 offset = hash13(cloudPass.x + 0.5) * 37.0;

    // Storms: each twists the space round its eye, most at the eye, and gathers cloud round it.
    vec3 w = n;
    float storms = 0.0;
    for (int k = 0; k < 8; ++k) {
        vec3 h = hash13(cloudPass.x * 11.3 + float(k) * 4.17 + 2.0);
        float hemisphere = (k & 1) == 0 ? 1.0 : -1.0;
        float eyeLat = hemisphere * radians(32.0 + 30.0 * h.x);
        float eyeLon = h.y * TAU;
        vec3 eye = vec3(cos(eyeLat) * cos(eyeLon), cos(eyeLat) * sin(eyeLon), sin(eyeLat));
        float radius = 0.09 + 0.09 * h.z;
        float d2 = dot(w - eye, w - eye) / (radius * radius);
        w = normalize(turnAbout(w, eye, hemisphere * 2.4 * exp(-d2 * 0.6)));
        storms += exp(-d2 * 0.35) * (0.5 + 0.5 * h.z);
    }

    float a = abs(lat) * 180.0 / PI;
    // Wind shear: the middle latitudes' weather is drawn out east-west more than the tropics'.
    float squeeze = 1.3 + 1.1 * smoothstep(15.0, 45.0, a);
    vec3 p = w * vec3(2.8, 2.8, 2.8 * squeeze) + offset;
    vec3 warp = vec3(earthFbm(p * 0.7, 3), earthFbm(p * 0.7 + 5.2, 3), earthFbm(p * 0.7 + 9.1, 3)) - 0.5;
    vec3 q = p + warp * 1.6;
    // The weather (where the cloud systems are) at the scale of continents, and the clouds' own
    // shapes inside it at the scale of countries.
    float weather = saturate((earthFbm(q * 0.9, 4) - 0.5) * 2.4 + 0.5);
    float shapes = saturate((earthFbm(q * 3.4 + warp * 2.5, 5) - 0.5) * 2.2 + 0.5);
    float body = mix(weather, shapes, 0.55);
    float band = 0.42 + 0.24 * exp(-(a - 4.0) * (a - 4.0) / 60.0) - 0.24 * exp(-(a - 24.0) * (a - 24.0) / 110.0) +
                 0.14 * exp(-(a - 55.0) * (a - 55.0) / 220.0) - 0.2 * smoothstep(66.0, 86.0, a);
    float coverage = (band + 0.22 * saturate(storms)) * (cloudPass.y > 0.5 ? 0.45 : 1.0);
    // Finer noise frays the edges more than it eats into the thick cores.
    float fine = earthFbm(q * 9.0 + warp * 3.0, 4);
    float d = body - (1.0 - coverage) + (fine - 0.5) * 0.35;
    // Thin veils at the edges, thick decks inside, each edge a few texels wide.
    float c = 0.35 * smoothstep(-0.06, 0.08, d) + 0.65 * smoothstep(0.0, 0.45, d);
    // Small cumulus in the clear tropics, broken by the fine noise.
    float cumulus = smoothstep(0.6, 0.78, fine) * smoothstep(30.0, 10.0, a) * 0.45 * (cloudPass.y > 0.5 ? 0.5 : 1.0);
    outColor = vec4(saturate(max(c, cumulus)), 0.0, 0.0, 1.0);
}
#endif

#if defined(FRAGMENT_sceneFragment)
layout(binding = BIND_FRAGMENT_TEXTURE_1) uniform texture2D dayImage;
layout(binding = BIND_FRAGMENT_TEXTURE_2) uniform texture2D nightImage;
layout(binding = BIND_FRAGMENT_TEXTURE_3) uniform texture2D cloudMap0;
layout(binding = BIND_FRAGMENT_TEXTURE_4) uniform texture2D cloudMap1;
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 outColor;

// The air: a thin shell whose density falls off with this scale height (Earth radii, a few times
// the real one so the rim reads at wallpaper sizes). Per vertical column: the blue sky's
// scattering (the veil over the ground and the rim), the haze's grey share, and what the sunlight
// loses on its way through (scattering and haze together, so a low sun turns orange and red).
#define AIR_SCALE_HEIGHT 0.0045
const vec3 airUp = vec3(0.02, 0.05, 0.13);
const float hazeUp = 0.01;
const vec3 sunExtinction = vec3(0.04, 0.09, 0.2);
// The cloud tops' height for their light (exaggerated like the air): they keep the sun a little
// past the ground's terminator.
#define CLOUD_TOP 0.003

// The cloud maps, blended, with a cubic B-spline over 4 x 4 cells of `spread` texels (four
// bilinear taps each): the blend is smooth across texel edges, so neither the edges nor the relief
// taken from it step, and where a pixel covers many texels (toward the limb) the wider cells
// average them, so a thin streak of cloud seen edge-on does not shrink to a bright scratch.
// A cubic B-spline over a grid of `cell` cells per map as four bilinear taps: the taps' places
// (c0 and c1 make the four corners) and their weights, in the order (c0, c0), (c1, c0), (c0, c1), (c1, c1).
vec4 splineTaps(vec2 mapUV, vec2 cell, out vec2 c0, out vec2 c1) {
    vec2 st = mapUV * cell - 0.5;
    vec2 i = floor(st), f = st - i;
    vec2 f2 = f * f, f3 = f2 * f;
    vec2 w0 = (1.0 - 3.0 * f + 3.0 * f2 - f3) / 6.0;
    vec2 w1 = (4.0 - 6.0 * f2 + 3.0 * f3) / 6.0;
    vec2 w2 = (1.0 + 3.0 * f + 3.0 * f2 - 3.0 * f3) / 6.0;
    vec2 w3 = f3 / 6.0;
    vec2 s0 = w0 + w1, s1 = w2 + w3;
    c0 = (i - 0.5 + w1 / s0) / cell;
    c1 = (i + 1.5 + w3 / s1) / cell;
    return vec4(s0.x * s0.y, s1.x * s0.y, s0.x * s1.y, s1.x * s1.y);
}

float cloudMapsOnGrid(vec2 mapUV, float cellTexels) {
    vec2 c0, c1;
    vec4 weights = splineTaps(mapUV, EARTH_CLOUD_MAP_SIZE / cellTexels, c0, c1);
    float blend = u.sceneParameters[0].w;
    vec4 a = vec4(texture(sampler2D(cloudMap0, linearRepeat), c0).r, texture(sampler2D(cloudMap0, linearRepeat), vec2(c1.x, c0.y)).r,
                  texture(sampler2D(cloudMap0, linearRepeat), vec2(c0.x, c1.y)).r, texture(sampler2D(cloudMap0, linearRepeat), c1).r);
    vec4 b = vec4(texture(sampler2D(cloudMap1, linearRepeat), c0).r, texture(sampler2D(cloudMap1, linearRepeat), vec2(c1.x, c0.y)).r,
                  texture(sampler2D(cloudMap1, linearRepeat), vec2(c0.x, c1.y)).r, texture(sampler2D(cloudMap1, linearRepeat), c1).r);
    vec4 m = mix(a, b, blend);
    return dot(m, weights);
}

// The maps over cells of about `spread` texels. The cells come in whole powers of two of the
// texels, blended between the two nearest, so the grid under the pixels stays put while the
// footprint changes across the picture: a grid that shifted from pixel to pixel would beat against
// the map's small clouds into rows of dots.
float cloudMaps(vec2 mapUV, float spread) {
    float level = log2(max(spread, 1.0));
    float coarse = floor(level);
    float fine = cloudMapsOnGrid(mapUV, exp2(coarse));
    return mix(fine, cloudMapsOnGrid(mapUV, exp2(coarse + 1.0)), level - coarse);
}

// The clouds at `n` with this detail: the maps (drifting a little round the hour), frayed and
// textured by the detail most at their edges. Returns the cover: a soft veil round a body whose
// edge is as crisp as the pixel allows. `thickness` is 0 for a veil and 1 for a deep deck.
float cloudsAt(vec3 n, float detail, float spread, out float thickness) {
    float wobble = u.sceneParameters[1].w * TAU;
    vec2 mapUV = earthMapUV(n) + vec2(0.0012 * sin(wobble), 0.0008 * cos(wobble));
    float c = cloudMaps(mapUV, spread);
    float edge = c * (1.0 - c) * 4.0;
    float e = c + detail * (0.3 + 0.7 * edge);
    thickness = saturate((e - 0.3) * 1.6);
    float w = min(fwidth(e), 0.2);
    // Where a pixel spans several of the map's texels its edge is as soft as the texels it
    // averages: a hard threshold there would break a thin wisp into a line of dots.
    w = max(w, 0.03 * (spread - 1.0));
    // (The body's edge fades over a little width of its own: a cloud thins out at its rim rather
    // than stopping like a cut-out.)
    return 0.3 * smoothstep(0.1, 0.3, e) + 0.7 * smoothstep(0.22 - w, 0.4 + w, e);
}

// The air between a point `height` above the ground and the sun at cosine `mu` to the point's
// zenith, in vertical columns (an exponential shell: about 19 columns along the horizon). Below
// the point's horizon the sunlight grazes lower air on its way; `lit` is the share of the sun's
// disc the Earth leaves uncovered.
float sunAirMass(float height, float mu, out float lit) {
    float g = sqrt(2.0 * AIR_SCALE_HEIGHT / PI);
    float upward = exp(-height / AIR_SCALE_HEIGHT) / sqrt(mu * mu + g * g);
    float lowest = (1.0 + height) * sqrt(max(1.0 - mu * mu, 0.0)) - 1.0;
    float around = 2.0 * exp(-max(lowest, 0.0) / AIR_SCALE_HEIGHT) / g - upward;
    lit = mu >= 0.0 ? 1.0 : smoothstep(-0.0015, 0.0015, lowest);
    return mu >= 0.0 ? upward : around;
}

// The sunlight that reaches a point `height` above the ground with the sun at cosine `mu`: white
// with the sun high, yellow, orange and red as it sinks, none once the Earth covers it.
vec3 sunThroughAir(float height, float mu) {
    float lit;
    float mass = sunAirMass(height, mu, lit);
    return exp(-sunExtinction * clamp(mass - 1.0, 0.0, 60.0)) * lit;
}

// Lambert's cosine with its edge rounded over `w`, so the light fades out instead of stopping.
float softCosine(float mu, float w) {
    float x = clamp(mu + w, 0.0, 2.0 * w);
    return mu > w ? mu : x * x / (4.0 * w);
}

// The light of the sky on the ground: blue by day, and after sunset the glow of the still lit air
// overhead, rosy near the terminator, deepening to blue as the Earth's shadow climbs.
vec3 skyOnGround(float mu) {
    vec3 day = vec3(0.25, 0.45, 1.0) * 0.06 * smoothstep(-0.02, 0.3, mu);
    float dusk = exp(min(mu, 0.0) / 0.08) * (1.0 - smoothstep(0.0, 0.15, mu));
    vec3 twilight = mix(vec3(0.02, 0.035, 0.13), vec3(0.10, 0.055, 0.05), exp(min(mu, 0.0) / 0.035));
    return day + twilight * dusk;
}

// The glow of the air itself after sunset, lit from the sunlit air beyond the terminator: violet
// and deep blue, fading as the Earth's shadow deepens (the blue hour seen from above).
vec3 twilightAir(float mu) {
    return mix(vec3(0.05, 0.06, 0.22), vec3(0.30, 0.16, 0.30), exp(min(mu, 0.0) / 0.04)) * 0.3 * exp(min(mu, 0.0) / 0.1) *
           (1.0 - smoothstep(-0.02, 0.1, mu));
}

// The moon's light for the Earth: the moon stands the phase's angle east of the sun.
vec3 moonDirection(vec3 sun) {
    return turnAbout(sun, vec3(0.0, 0.0, 1.0), u.sunDirection.w * TAU);
}

// A Henyey-Greenstein phase, for the haze's glow round the sun.
float forwardPhase(float cosAngle, float g) {
    float g2 = g * g;
    return (1.0 - g2) / (4.0 * PI * pow(1.0 + g2 - 2.0 * g * cosAngle, 1.5));
}

// The light the air between the eye and space (or the ground) sends toward the eye, and what of
// the light behind it comes through: `column` is the path's air in vertical columns, `height` and
// `mu` the height and the sun's cosine where the path is deepest (low air is reddened first, so
// the rim is layered at sunset), `cosView` the cosine between the ray and the sun, `night` the
// moonlit and glowing air's share.
vec3 airLight(float column, float mu, float height, float cosView, vec3 night, out vec3 through) {
    vec3 tau = (airUp + hazeUp) * column;
    through = exp(-tau);
    vec3 scattered = 1.0 - through;
    // The light reaching the path's low air and the air above it: a low sun reddens the first and
    // still whitens the second, so the air over a sunset glows rose rather than brown. The haze
    // lies low.
    vec3 low = sunThroughAir(height, mu);
    vec3 sunlight = (low + sunThroughAir(height + AIR_SCALE_HEIGHT * 2.0, mu)) * 0.55;
    float rayleigh = 0.75 * (1.0 + cosView * cosView);
    vec3 share = airUp / (airUp + hazeUp);
    vec3 sky = scattered * share * rayleigh * sunlight;
    vec3 haze = scattered * (1.0 - share) * low * (forwardPhase(cosView, 0.6) * 0.35 + 0.2);
    return sky + haze + scattered * night;
}

// The glint of a light in direction `light` on a sea roughened by the wind, seen along `view`
// (a Beckmann lobe about the half-way direction).
float seaGlint(vec3 n, vec3 view, vec3 light) {
    const float rough = 0.035;
    float nh = max(dot(n, normalize(view + light)), 0.0);
    return exp((nh * nh - 1.0) / (rough * nh * nh + 1e-5)) / (PI * rough * pow(nh, 4.0) + 1e-5);
}

// How much a colour of the day image looks like water (above 0) or land (below): blue well over
// red, and over green too except in the turquoise shallows. Green fields, deserts and snow fall
// below.
float wetness(vec3 c) { return min(c.b - c.r * 1.2, c.b - c.g * 0.8); }

// City lights at `mapUV`: the night image through a smooth cubic B-spline (so its texels never
// show as squares, however close the view) at a level matching the pixel's footprint, which is
// a little finer than the pixel (the lines of lights along roads and coasts stay lines), with a
// faint glow of the wider area round it. About 1 in a city.
float cityLights(vec2 mapUV, float lod) {
    float level = max(lod, 0.0);
    vec2 c0, c1;
    vec4 weights = splineTaps(mapUV, vec2(textureSize(nightImage, 0)) / exp2(floor(level)), c0, c1);
    vec4 taps = vec4(luminance(textureLod(sampler2D(nightImage, mipmappedRepeat), c0, level).rgb),
                     luminance(textureLod(sampler2D(nightImage, mipmappedRepeat), vec2(c1.x, c0.y), level).rgb),
                     luminance(textureLod(sampler2D(nightImage, mipmappedRepeat), vec2(c0.x, c1.y), level).rgb),
                     luminance(textureLod(sampler2D(nightImage, mipmappedRepeat), c1, level).rgb));
    float spline = dot(taps, weights);
    // Sharpened against the area round it, so a lit region draws as its bright cores and the
    // lines of lights between them rather than as a round blur.
    float glow = luminance(textureLod(sampler2D(nightImage, mipmappedRepeat), mapUV, level + 1.5).rgb);
    float sharp = max(spline * 2.0 - glow, 0.0);
    // Lit towns stand out of the faint rural glow: a gentle curve that darkens the dim texels more.
    float lit = max(sharp - 0.04, 0.0);
    lit = lit * lit / (lit + 0.2) * 2.2;
    return lit * 1.3 + glow * glow * 0.1;
}

// Ridged relief at `p` (noise cells): two octaves of sharp crests with rounded valleys between,
// the finer one faded as its cells (`cellPixels` of a pixel's size the coarse cell) near the pixel
// (0...1).
float ridges(vec3 p, float cellPixels) {
    float a = 1.0 - abs(2.0 * valueNoise(p) - 1.0);
    float b = 1.0 - abs(2.0 * valueNoise(p * 2.07 + vec3(3.1, 7.7, 1.3)) - 1.0);
    float fine = 1.0 - smoothstep(0.15, 0.3, cellPixels * 2.07);
    return a * a * 0.7 + mix(0.15, b * b * 0.3, fine) * a;
}

// Billows at `p` (noise cells): rounded heads with sharp creases between them, the finer octave
// faded as its cells (`cellPixels` of a pixel's size the coarse cell) near the pixel (0...1).
float billows(vec3 p, float cellPixels) {
    float a = abs(2.0 * valueNoise(p) - 1.0);
    float b = abs(2.0 * valueNoise(p * 2.11 + vec3(5.3, 1.9, 8.2)) - 1.0);
    float fine = 1.0 - smoothstep(0.15, 0.3, cellPixels * 2.11);
    return a * 0.65 + mix(0.18, b * 0.35, fine);
}

// Lights as points: one place in each cell of the sphere (`cellsPerRadian` cells a radian), lit
// with the chance `density`, most faint and a few bright, each a small round point, blurred to the
// pixel's `footprint` (radians) when smaller, and faded to its mean once the cells shrink toward
// a pixel, so the scatter never sparkles.
float lightPoints(vec3 n, float cellsPerRadian, float density, float footprint, float seed) {
    vec3 q = n * cellsPerRadian + seed;
    vec3 cell = floor(q);
    vec3 h = hash33(cell);
    vec3 d = q - (cell + 0.25 + 0.5 * h);
    d -= n * dot(d, n);  // across the ground, so a point is round wherever the sphere cuts its cell
    float size = 0.05 + 0.05 * h.x;
    float blur = footprint * cellsPerRadian * 0.5;
    float r2 = size * size + blur * blur;
    float spot = exp(-dot(d, d) / r2) * size * size / r2;
    float bright = 0.35 + 3.0 * pow(hash31(cell + 3.3), 5.0);
    float lit = step(hash31(cell + 7.1), density) * bright * spot;
    float mean = density * 0.85 * PI * 0.0144;
    return mix(lit, mean, smoothstep(0.3, 0.6, footprint * cellsPerRadian));
}

void sceneFragment() {
    vec3 camera = u.sceneParameters[0].xyz;
    vec3 forward = u.sceneParameters[1].xyz;
    vec3 right = u.sceneParameters[2].xyz;
    vec3 up = u.sceneParameters[3].xyz;
    bool globe = u.sceneParameters[2].w > 0.5;
    vec3 sun = normalize(extraData[0].xyz);
    vec3 moon = moonDirection(sun);
    float moonLight = 0.2 + 0.8 * u.light.w;  // the moon's lit share, with starlight and airglow
    // The night side's own faint light as a long exposure sees it (the airglow and starlight).
    const vec3 nightGlow = vec3(0.0086, 0.0102, 0.0148);
    vec2 pixel = scenePixel(uv);

    // On a screen taller than wide the field widens with the height, so the globe and the curve
    // of the limb fit across; from orbit the view also tilts down, so the Earth fills the lower
    // three quarters and the limb stays near the top.
    float fit = max(1.0, u.viewSize.y * u.viewSize.z);
    vec2 p = sceneCoord(uv) * fit;
    if (!globe) p.y -= (fit - 1.0) * 0.85;
    float zoom = globe ? 0.44 : 0.68;
    vec3 dir = normalize(forward + (p.x * right + p.y * up) * zoom);
    float pixelAngle = 2.0 * zoom * fit * u.viewSize.w;

    // Where the ray passes closest to the Earth's centre, and how high above the ground that is.
    float along = -dot(camera, dir);
    float closest = sqrt(max(dot(camera, camera) - along * along, 0.0));
    float limbDistance = sqrt(max(dot(camera, camera) - 1.0, 0.0));
    // The share of the pixel that the Earth covers, from the distance to the limb in pixels.
    float limbPixels = (1.0 - closest) / (pixelAngle * limbDistance);
    float coverage = along > 0.0 ? saturate(limbPixels + 0.5) : 0.0;
    float ahead = step(0.0, along);

    // ---- Space: stars, the Milky Way, the sun's disc and glare, the air seen edge-on ----------
    float cosSun = dot(dir, sun);
    float sunAngle = acos(clamp(cosSun, -1.0, 1.0));
    // How much of the sun shows past the Earth (none when it is behind the limb).
    float sunAlong = -dot(camera, sun);
    float sunClosest = sqrt(max(dot(camera, camera) - sunAlong * sunAlong, 0.0));
    float sunShows = sunAlong > 0.0 ? smoothstep(0.995, 1.012, sunClosest) : 1.0;
    // In the Earth's shadow the eye sees the stars and the Milky Way in full; in sunlight (by day,
    // and from orbit at dawn before the ground below sees the sun) they fade.
    float shadowed = 1.0 - sunShows;
    vec3 starDir = vec3(dir.x, dir.z, dir.y);
    vec3 space = vec3(0.75, 0.82, 1.0) * starField(starDir, 0.035, 0.0) * 0.2 * (0.3 + 0.7 * shadowed);
    float galactic = dot(dir, normalize(vec3(-0.55, 0.30, 0.78)));
    float lanes = earthFbm(dir * 4.0 + 2.3, 3);
    float band = exp(-galactic * galactic / 0.05) * (0.3 + 1.4 * smoothstep(0.25, 0.8, lanes)) + exp(-galactic * galactic / 0.2) * 0.16;
    // Dark dust splits the band's bright core; its star clouds are warm at the core, bluer out in
    // the arms, and a faint glow of unresolved stars and scattered light lies over all the sky,
    // so the night's space is deep rather than an empty black.
    float dust = smoothstep(0.45, 0.8, earthFbm(dir * 5.0 + 5.1, 3)) * exp(-galactic * galactic / 0.008);
    float core = pow(max(dot(dir, normalize(vec3(-0.2, 0.85, 0.45))), 0.0), 3.0);
    vec3 starClouds = mix(vec3(0.70, 0.78, 1.0), vec3(1.0, 0.86, 0.70), core);
    space += starClouds * band * (1.0 - 0.6 * dust) * (0.024 + 0.04 * core) * (0.15 + 0.85 * shadowed);
    space += vec3(0.35, 0.45, 0.90) * (0.0036 + 0.0025 * exp(-galactic * galactic / 0.5)) * (0.3 + 0.7 * shadowed);
    space += vec3(1.0, 0.96, 0.88) * (1.0 - smoothstep(0.008, 0.011, sunAngle)) * 40.0 * sunShows;
    space += vec3(1.0, 0.85, 0.65) * exp(-sunAngle * 18.0) * 0.35 * sunShows;

    // The air above the limb: its column along the ray, from the height of the closest point,
    // lit by the sun as it reaches that height (low layers reddened or in the Earth's shadow first).
    float height = max(closest - 1.0, 0.0);
    vec3 tangent = normalize(camera + dir * max(along, 0.0));
    float muTangent = dot(tangent, sun);
    float scale = max(AIR_SCALE_HEIGHT, pixelAngle * limbDistance * 0.9);  // at least about a pixel
    float column = exp(-height / scale) * sqrt(2.0 * PI / scale) * (scale / AIR_SCALE_HEIGHT);
    vec3 nightAir = vec3(0.003, 0.005, 0.010) * moonLight * saturate(dot(tangent, moon) + 0.6) + twilightAir(muTangent);
    vec3 behind;
    // The rim's air is lit as the cloud tops below it are (they keep the sun a little past the
    // ground's terminator), and its lowest pixel as the one above it, so the limb over a lit deck
    // neither darkens to a band nor splits into coloured lines.
    vec3 rim = airLight(column, muTangent + 0.06, max(height, 2.5 * scale), cosSun, nightAir, behind) * ahead;
    // Over ground already in the night the lit air thins out quickly, so a dark cap seen at the limb
    // does not wear a shell of daylit sky.
    rim *= mix(0.15, 1.0, smoothstep(-0.07, 0.04, muTangent));
    // Seen edge-on past the terminator the reddened air is a thin line, not a blot of orange.
    // (Its green as well as its red: the reddened light on the blue scatter mixes to a khaki.)
    float redness = saturate((max(rim.r, rim.g) - rim.b) / max(max(rim.r, rim.g), 1e-4));
    // (A lavender grey: a warm one beside the blue of the rim would read as an olive line.)
    rim = mix(rim, vec3(luminance(rim)) * vec3(0.9, 0.95, 1.25), 0.85 * redness);
    // Over the twilight side the rim is lit only from beyond the terminator, and the reddened
    // light on its blue mixes to a dull teal: it takes the blue hour's blue instead, so the limb
    // shows the same colour on both sides of the Earth (a rim still glowing warm keeps its glow).
    float warmRim = saturate((rim.r - rim.b) / max(rim.r, 1e-4) * 3.0);
    rim = mix(rim, luminance(rim) * vec3(0.55, 0.8, 1.6), 0.7 * smoothstep(-0.4, -0.1, muTangent) * (1.0 - smoothstep(0.05, 0.2, muTangent)) * (1.0 - warmRim));
    behind = mix(vec3(1.0), behind, ahead);
    // The thin upper air, which keeps the sun longest: a faint blue band over the limb that runs on
    // past the terminator, where only it is lit.
    // Past the terminator it fades within a few hundred km, so the dark cap seen at the limb does not
    // wear a lit shell.
    // (It stays blue however low the sun: its own blue times a reddened sun would mix to a khaki
    // line along the limb; only its brightness follows the sunlight.)
    rim += vec3(0.10, 0.24, 0.60) * exp(-height / 0.008) * 0.6 * luminance(sunThroughAir(max(height, 0.004), muTangent)) * smoothstep(-0.08, 0.08, muTangent) * ahead;
    // The night's air glows as faintly as the air over the night side's ground, so the limb
    // neither darkens to a gap over it nor stops at it.
    rim += (1.0 - behind) * vec3(0.006, 0.009, 0.016) * (1.0 - smoothstep(-0.12, 0.02, muTangent)) * ahead;
    // The airglow over the night limb: a thin soft glow hugging the ground, a little brighter than
    // the night side seen through it, fading out within a few pixels above. The limb's last pixels
    // take their light from the rim, so it carries the glow down to the ground without a dark seam.
    rim += nightGlow * 2.0 * exp(-height / (0.004 + scale)) * (1.0 - smoothstep(-0.3, -0.1, muTangent)) * ahead;
    space = space * behind + rim;
    float dark = 1.0 - smoothstep(-0.3, -0.1, muTangent);
    // Above the night limb the moonlit air thins out over a few hundred km.
    space += vec3(0.007, 0.009, 0.014) * exp(-height / 0.045) * (0.5 + 0.5 * moonLight) * dark * ahead;
    // The sun just behind the limb lights the air all round its side of it.
    float hidden = (1.0 - sunShows) * smoothstep(0.9, 0.995, sunClosest) * step(0.0, sunAlong);
    space += vec3(1.0, 0.72, 0.45) * hidden * exp(-height / (scale * 3.0)) * pow(max(cosSun, 0.0), 16.0) * 0.2 * ahead;

    // ---- The ground, the sea and the clouds -------------------------------------------------
    // Worked out for every pixel (both sides of a branch run anyway, and the coast's width needs
    // its neighbours): the pixels off the Earth take none of it.
    {
        // The hit, or (for a pixel on the limb whose centre misses) the limb point itself.
        float h = 1.0 - closest * closest;
        float t = along - sqrt(max(h, 0.0));
        vec3 n = normalize(camera + dir * t);
        float cosIn = max(dot(n, -dir), 0.0);
        // The pixel's footprint on the ground (radians): across and along the view.
        float across = pixelAngle * t;
        float footprint = across / max(cosIn, 0.08);
        vec2 mapUV = earthMapUV(n);
        // (Toward the limb the level follows the pixel's longest reach instead of its mean width:
        // the image has no levels stretched along the view, and one too fine there steps every
        // coast and glint into stairs along the strip.)
        float lod = log2(max(mix(footprint, sqrt(across * footprint), smoothstep(0.12, 0.35, cosIn)) * (1024.0 / PI), 1e-4));

        // Coasts: where the image blends land and water, the line is drawn crisp (with detail
        // finer than a texel), the land's colour taken from a little inland and the water's from
        // a little out to sea. Once the texels are smaller than the pixels the image's own
        // filtered coast is the better one.
        vec2 texel = vec2(1.0 / 2048.0, 1.0 / 1024.0);
        vec3 day = textureLod(sampler2D(dayImage, mipmappedRepeat), mapUV, lod).rgb;
        vec3 dayE = textureLod(sampler2D(dayImage, mipmappedRepeat), mapUV + vec2(texel.x, 0.0), lod).rgb;
        vec3 dayN = textureLod(sampler2D(dayImage, mipmappedRepeat), mapUV - vec2(0.0, texel.y), lod).rgb;
        float wet = wetness(day);
        vec2 wetSlope = vec2(wetness(dayE) - wet, wetness(dayN) - wet);
        float slope = length(wetSlope) + 1e-5;
        vec2 seaward = wetSlope / slope * texel * vec2(1.0, -1.0);
        float texelsToCoast = abs(wet) / slope;
        float crisp = (1.0 - smoothstep(-0.6, 0.4, lod)) * smoothstep(0.15, 0.35, cosIn);
        float coast = (1.0 - smoothstep(2.0, 3.4, texelsToCoast)) * crisp;
        vec3 land = textureLod(sampler2D(dayImage, mipmappedRepeat), mapUV - seaward * 3.0, lod).rgb;
        // A small island is narrower than that: its colour comes from just inside the coast, so
        // it is not filled with the sea on its far side.
        land = wetness(land) < 0.0 ? land : textureLod(sampler2D(dayImage, mipmappedRepeat), mapUV - seaward, lod).rgb;
        vec3 sea = textureLod(sampler2D(dayImage, mipmappedRepeat), mapUV + seaward * 3.0, lod).rgb;
        vec3 around = textureLod(sampler2D(dayImage, mipmappedRepeat), mapUV, lod + 1.5).rgb;
        float fineDetail = filteredDetail(n, 380.0, footprint, 4);
        float wetSharp = wet + fineDetail * slope * 1.6;
        float edgeWidth = max(fwidth(wetSharp), 1e-4);
        float water = mix(smoothstep(-0.03, 0.03, wet), smoothstep(-edgeWidth, edgeWidth, wetSharp), crisp);
        // The land sharpened against its surroundings, away from the coast.
        // Only the brightness is sharpened: sharpening the colour too would ring into cyan and magenta
        // specks wherever a lagoon or a salt pan differs from the land round it.
        float sharpened = max(1.0 + 1.3 * (luminance(day) - luminance(around)) / max(luminance(day), 0.02), 0.3);
        // (Seen obliquely toward the limb the lake districts' many small waters would be outlined
        // by it into a net of dark cells: it gives way there.)
        float sharpening = (1.0 - coast) * smoothstep(0.12, 0.35, cosIn);
        vec3 ground = mix(mix(day * mix(1.0, min(sharpened, 1.8), sharpening), land, coast), mix(day, sea, coast), water);
        // The sea's shallows keep only a hint of their turquoise, greyed, over the deep blue.
        vec3 deep = vec3(0.0, 0.003, 0.032);
        vec3 shallow = max(ground - deep, 0.0);
        ground = mix(ground, deep + mix(vec3(luminance(shallow)), shallow, 0.5) * 0.35, water);
        // Relief finer than the image on land: light and dark patches of hills, fields and rock.
        ground *= 1.0 + fineDetail * 1.5 * (1.0 - water);
        // Hills and mountain ranges finer than the image: sharp ridges and the valleys between,
        // shaded as the low sun shades them (and from the north-west while the sun stands high,
        // so the relief still reads at noon), the crests bare and pale, the valleys darker and
        // greener, with the patchwork of forest and open land between. Each scale fades out
        // before it is finer than the pixel.
        float pixelSpan = sqrt(across * footprint);
        vec3 east = normalize(cross(vec3(0.0, 0.0, 1.0), n) + vec3(1e-5, 0.0, 0.0));
        vec3 north = cross(n, east);
        vec3 sunAcross = sun - n * dot(n, sun);
        vec3 lightAcross = normalize(sunAcross + (north * 0.6 - east * 0.8) * 0.25);
        const float reliefScale = 130.0;
        float steps = 0.25 / reliefScale;
        // Ranges run in long chains: the relief is drawn out along one axis.
        const vec3 chains = vec3(1.0, 0.75, 1.6);
        float heightHere = ridges(n * chains * reliefScale, pixelSpan * reliefScale);
        float heightLit = ridges((n + lightAcross * steps) * chains * reliefScale, pixelSpan * reliefScale);
        // Toward the limb the ranges give way (before their cells grow shorter than a pixel's
        // strip of ground, and as the view grazes): foreshortened, their crests would crowd into a
        // net of worm-like cells.
        float ranges = smoothstep(0.5, 0.8, valueNoise(n * 9.0 + 4.2) * 0.7 + valueNoise(n * 23.0 + 1.7) * 0.3) *
                       (1.0 - smoothstep(0.15, 0.4, footprint * reliefScale)) * smoothstep(0.2, 0.45, cosIn);
        float hillShade = clamp((heightLit - heightHere) * 4.0, -1.0, 1.0) * ranges;
        float crest = smoothstep(0.45, 0.85, heightHere) * ranges;
        float onLand = 1.0 - water;
        vec3 bare = mix(vec3(luminance(ground)), ground, 0.5) * 1.25 + vec3(0.02, 0.018, 0.012);
        ground = mix(ground, bare, crest * 0.35 * onLand);
        ground *= 1.0 + (hillShade * 0.32 - (1.0 - heightHere) * 0.1 * ranges) * onLand;
        float patches = mix(valueNoise(n * 310.0 + 8.1), 0.5, smoothstep(0.3, 0.6, footprint * 310.0));
        ground *= mix(vec3(1.0), mix(vec3(0.8, 0.92, 0.78), vec3(1.12, 1.07, 0.95), patches), onLand * 0.85);
        // Seen from orbit the land is darker and richer than the image's washed colours: deserts
        // stand out from forests and the coasts from the sea.
        vec3 richer = max(mix(vec3(luminance(ground)), ground, 1.35), 0.0);
        // (Less so in the bright deserts, which would otherwise turn a flat saturated yellow; they
        // are toned down instead, to sand and ochre rather than a bleached cream.)
        float desert = smoothstep(0.15, 0.4, luminance(ground)) * (1.0 - water);
        ground = mix(ground, richer * richer / max(luminance(ground) + 0.06, 1e-3) * 0.8,
                     (1.0 - water) * 0.6 * (1.0 - 0.4 * desert));
        ground *= mix(vec3(1.0), vec3(0.68, 0.56, 0.42), desert);

        float mu = dot(n, sun);
        vec3 view = -dir;
        vec3 sunlight = sunThroughAir(0.0, mu) * 2.6;
        // The night's light: the moon where it is up, and the airglow and starlight everywhere,
        // which a long exposure sees as a faint blue.
        float night = 1.0 - smoothstep(-0.1, 0.06, mu);
        vec3 moonlight = vec3(0.62, 0.74, 1.0) * night * (0.06 * moonLight * saturate(dot(n, moon) * 1.5 + 0.25) + 0.09);
        vec3 sky = skyOnGround(mu);
        // At night the eye sees little colour: the ground's own colours fade toward grey, and its
        // brightness too is pressed together, so a pale desert under the moon stays a dark land
        // barely above the forests and the sea and not a lit slab.
        float groundLevel = luminance(ground);
        vec3 nightGround = mix(vec3(groundLevel), ground, 0.12) * (0.05 + 0.1 * groundLevel / (groundLevel + 0.1)) / max(groundLevel, 1e-3);
        vec3 surface = ground * (sunlight * softCosine(mu, 0.04) + sky) + nightGround * moonlight * 0.9;

        // The sea: the sun's glint, rough with the wind, the moon's fainter one, and the sky's
        // sheen toward the limb.
        float fresnel = 0.02 + 0.98 * pow(1.0 - cosIn, 5.0);
        vec3 moonGlint = vec3(0.6, 0.7, 1.0) * seaGlint(n, view, moon) * 0.02 * moonLight * night * step(0.0, dot(n, moon));
        float sheen = pow(max(dot(reflect(dir, n), sun), 0.0), 60.0) * 0.25 + pow(max(dot(reflect(dir, n), sun), 0.0), 6.0) * 0.02;
        // The wind roughens the sea unevenly: calm slicks and rough lanes streak the glint.
        // (Evened out where a pixel's strip of sea spans their lanes: toward the limb they would
        // alias into stepped streaks across the glint.)
        float slicks = mix(1.0, 0.45 + 1.1 * smoothstep(0.3, 0.75, earthFbm(n * vec3(90.0, 90.0, 200.0) + 7.0, 3)),
                           1.0 - smoothstep(0.15, 0.4, footprint * 200.0));
        // Round the glint's bright core the sea shines over a wider patch, where the waves tilt
        // enough to catch the sun, so a glint low toward the limb still reads.
        float wideGlint = exp(-(1.0 - dot(n, normalize(view + sun))) / 0.012) * 0.5;
        // (The sun sets on the glint over at least a pixel or two, its light taken as it is at the
        // horizon meanwhile: toward the limb the terminator crosses the ground in less than a pixel
        // and would cut the glint off in stairs.)
        float sunsetWidth = max(0.04, fwidth(mu) * 2.0);
        vec3 glintSun = sunThroughAir(0.0, max(mu, 0.0)) * 2.6 * smoothstep(-sunsetWidth, sunsetWidth, mu);
        surface += water * (fresnel * glintSun * seaGlint(n, view, sun) * 0.35 * smoothstep(0.1, 0.3, cosIn) * slicks + glintSun * (sheen + wideGlint * (0.3 + 0.7 * fresnel) * slicks));
        surface += water * fresnel * (moonGlint +
                                      vec3(0.3, 0.5, 1.0) * 0.08 * smoothstep(-0.1, 0.3, mu));
        // At night the sea gives back the faint sky: a deep slate blue, darker than the moonlit land
        // so the coasts still read.
        surface += water * vec3(0.45, 0.6, 1.0) * 0.014 * (0.4 + 0.6 * moonLight) * (0.6 + 0.8 * fresnel) * night;

        // City lights: only on land, only in the dark. The night image says where people live;
        // close up that is drawn as towns, fine points strung along the coasts and valleys the
        // image lights, a few big cities with bright cores among many faint villages, and the
        // faint threads of the roads between them.
        // (Read at the pixel's longest reach across the ground toward the limb, where a level for
        // its mean width would draw every town as a dash along the strip.)
        float lightsLod = mix(log2(max(footprint * (1024.0 / PI), 1e-4)) + 1.0, lod - 0.5, smoothstep(0.2, 0.55, cosIn));
        float settled = saturate(cityLights(mapUV, lightsLod) * 0.5) * (1.0 - 0.8 * water);
        float region = saturate(luminance(textureLod(sampler2D(nightImage, mipmappedRepeat), mapUV, max(lod, 0.0) + 3.0).rgb) * 1.5);
        // Towns crowd onto the coasts.
        // and gather into metropolitan clusters with darker country between them.
        float cluster = smoothstep(0.35, 0.8, valueNoise(n * 48.0 + 1.3) * 0.7 + valueNoise(n * 130.0 + 6.1) * 0.3);
        float density = saturate(settled * (3.0 + 2.0 * coast * (1.0 - water)) * (0.4 + 1.8 * cluster));
        float towns = lightPoints(n, 110.0, density, pixelSpan, 0.0) + lightPoints(n, 240.0, saturate(density * 1.4 * (0.4 + cluster)), pixelSpan, 17.0) * (0.3 + 0.7 * cluster);
        // The big cities: where the image is brightest the points crowd together and shine
        // brighter, over a faint glow of their own.
        float cores = smoothstep(0.45, 0.9, settled);
        towns *= 1.0 + 1.5 * cores + 1.2 * cluster * saturate(settled * 3.0);
        // Roads: lines that wander between the towns, lit faintly where the area round them is.
        float roads = 0.0;
        for (int i = 0; i < 2; ++i) {
            float f = i == 0 ? 120.0 : 290.0;
            float level = valueNoise(n * f + 3.7 * float(i)) - 0.5;
            float width = max(footprint * f * 0.35, 0.012);
            roads += (1.0 - smoothstep(0.0, width, abs(level))) * 0.012 / width;
        }
        roads *= smoothstep(0.1, 0.6, region) * (1.0 - water) * (1.0 - smoothstep(0.5, 1.0, 290.0 * footprint));
        // Over every lit region hangs the faint orange glow of its streets, brightest in the clusters.
        // (Faint, so the lights read as points strung on lines and not as glowing embers.)
        // Toward the limb a pixel's strip of ground is long and thin: the towns and roads would
        // streak into dashes along it, so there they give way to the lit regions' glow.
        float grazeFade = smoothstep(0.2, 0.55, cosIn);
        towns *= grazeFade;
        roads *= grazeFade;
        float lights = towns * (1.3 + 3.0 * saturate(region * 2.5)) + cores * 0.1 + roads * 0.45 + settled * (0.03 + 0.05 * cluster) + smoothstep(0.1, 0.5, region) * cluster * cluster * 0.1;
        // Seen from far out, where the towns merge below the pixel, the lit regions glow as the
        // image does.
        lights += settled * (0.3 + 0.8 * cores) * max(smoothstep(0.3, 0.7, pixelSpan * 110.0), 0.7 * (1.0 - grazeFade));
        lights *= 0.65 + 0.35 * grazeFade;
        float lightsOn = 1.0 - smoothstep(-0.12, -0.03, mu);

        // Clouds: sunlit white, warm and then rosy at the terminator (their tops keep the sun a
        // little longer than the ground), moonlit grey at night, in their own shade on the side
        // away from the sun; their shadows fall on the ground away from the sun.
        float thick;
        // Heaped tops: rounded heads parted by sharp seams, a scale finer than the maps, lit on
        // the side toward the sun; they crimp the clouds' edges into lumps as well.
        const float headScale = 95.0;
        float heads = billows(earthFrameA * n * headScale + 2.9, pixelSpan * headScale);
        float headsLit = billows(earthFrameA * (n + lightAcross * (0.2 / headScale)) * headScale + 2.9, pixelSpan * headScale);
        // Seen toward the limb a pixel spans a long strip of cloud: the detail gives way there, so it
        // cannot lift a blurred wisp above the edge into a lone speck.
        // Each scale fades before a pixel's longest reach across the ground spans one of its cells.
        float detail = ((heads - 0.5) * 0.14 * (1.0 - smoothstep(0.25, 0.5, footprint * headScale)) +
                        (earthFbm(earthFrameB * n * 60.0, 2) - 0.5) * 0.35 * (1.0 - smoothstep(0.2, 0.45, footprint * 120.0)) +
                        // (Faded while its cells still span several pixels: a lattice's cells
                        // that near the pixel show through the cloud's edge as square puffs.)
                        filteredDetail(earthFrameC * n + 3.1, 400.0, footprint * 1.6, 3) * 0.45) *
                       mix(0.35, 1.0, smoothstep(0.12, 0.4, cosIn));
        // The maps have no smaller copies: the spline's cells widen to the pixel's longest reach
        // across the ground.
        float spread = clamp(footprint * (1024.0 / PI), 1.0, 64.0);
        float cloud = cloudsAt(n, detail, spread, thick);
        vec3 toSun = normalize(sun - n * mu);
        float shift = 0.005 * clamp(length(sun - n * mu) / max(mu, 0.15), 0.0, 2.5);
        float thickSun;
        float sunward = cloudsAt(normalize(n + toSun * shift), detail, spread, thickSun);
        // A low sun shades a deck's far side and lights the side that faces it: where the cloud
        // thickens toward the sun this point lies in the lee of a thicker part, where it thins
        // toward the sun this is the side the sun lights.
        float lowSun = 1.0 - smoothstep(0.2, 0.7, mu);
        float shade = saturate((thickSun - thick) * 2.5) * (0.6 + 0.4 * lowSun);
        float facing = saturate((thick - thickSun) * 2.5) * (0.4 + 0.6 * lowSun);
        // The clouds' shadows on the ground and the sea beside them, away from the sun.
        surface *= 1.0 - 0.72 * sunward * smoothstep(-0.02, 0.05, mu);
        // The brightest cores roll off rather than clip, so a city is a knot of fine points and not
        // a flat white blot; their hearts whiten a little.
        lights = lights * 1.3 / (1.0 + 0.45 * lights);
        vec3 lamps = mix(vec3(1.0, 0.55, 0.2), vec3(1.0, 0.85, 0.6), saturate(lights - 0.6)) * lights * lightsOn * 1.25;
        // Cloud overhead hides them: even a thin veil dims them to a blurred glow.
        float clearAbove = (1.0 - cloud) * (1.0 - cloud);
        surface += lamps * clearAbove * clearAbove;

        // Bumpy tops: the detail that frays the edges also lights and shades the deck. The decks
        // are not one even white: towering cells stand bright and the flat layers between them
        // greyer, in patches broader than the heads, so a deck reads as heaped and not as cotton.
        float towers = mix(0.5, earthFbm(earthFrameC * n * 32.0 + 4.4 + vec3(heads * 0.6), 3), 1.0 - smoothstep(0.2, 0.45, footprint * 64.0));
        // (The heads' own slope lights them only faintly: across their sharp creases it flips,
        // which would draw every crease as a dark and bright pair of worm-like lines.)
        float tops = (0.8 + 0.45 * detail) * (0.78 + 0.5 * smoothstep(0.3, 0.75, towers) * (0.4 + 0.6 * thick)) *
                     (1.0 + clamp((headsLit - heads) * 1.2, -0.07, 0.07) * (0.3 + 0.7 * thick));
        // A cloud's sides face the sun too, so a deck stays lit (and reddens) well past the
        // ground's terminator, its high tops the longest: the terminator frays with the clouds.
        // (The tops' height follows the deck's broad thickness, not its fine heads: by the last
        // light the edge of the sunlit tops would trace every head into a stepped line.)
        vec3 cloudSun = sunThroughAir(CLOUD_TOP * saturate(0.2 + 1.1 * thick), mu) * 2.6;
        // (Thin cloud and the deck's edges are lit less than its thick heart: the light passes
        // through them rather than scattering back, so a deck reads as a body with depth.)
        vec3 cloudLit = cloudSun * softCosine(mu + 0.06, 0.12) * (1.0 - 0.6 * shade) * (1.0 + 0.35 * facing) * (0.4 + 0.6 * thick * thick * (3.0 - 2.0 * thick)) * tops;
        // The moon's flat light from high up shows the heads only faintly: their creases would
        // net the night's decks with dark lines.
        float topsMoonlit = 0.9 + 0.25 * detail;
        // By moonlight a deck is a faint cold silver over the dark sea, its thick heads a little
        // brighter than the thin veils: not the grey of an overcast day.
        vec3 cloudColor = cloudLit + sky * (1.6 + 1.2 * shade) + moonlight * vec3(0.72, 0.86, 1.15) * 0.7 * (0.1 + 1.2 * thick) * topsMoonlit;
        // The city glow seen through thin cloud.
        cloudColor += lamps * 0.06 * (1.0 - thick);
        // Thin cloud lets the sea and the land show through it: only the thick decks hide them.
        surface = mix(surface, cloudColor, cloud * (0.82 + 0.18 * smoothstep(0.0, 0.6, thick)));

        // The air between the eye and the ground: deeper toward the limb.
        float grazing = sqrt(2.0 * AIR_SCALE_HEIGHT / PI);
        float groundColumn = 1.0 / max(cosIn, grazing);
        vec3 through;
        vec3 nightHaze = vec3(0.002, 0.003, 0.006) * moonLight * saturate(dot(n, moon) + 0.6) + twilightAir(mu);
        vec3 air = airLight(groundColumn, mu, AIR_SCALE_HEIGHT * 0.5, dot(dir, sun), nightHaze, through);
        // Near the terminator the air's blue scatter is lit by reddened sunlight, which mixes to an
        // olive grey: seen from above that air is the blue hour's violet, as bright.
        vec3 reddened = sunThroughAir(AIR_SCALE_HEIGHT, mu);
        float redness = saturate(1.0 - reddened.b / max(reddened.r, 1e-4));
        air = mix(air, luminance(air) * vec3(0.8, 0.88, 1.35), redness * 0.85);
        // The night side as a long exposure sees it: the airglow's faint blue light, brightest
        // toward the limb where the eye looks through the most of the glowing layer.
        air += nightGlow * (1.0 + 0.8 * pow(1.0 - cosIn, 8.0)) * night;
        // The ground seen right at the limb, through the longest air, comes out darker than the
        // air on either side: over the last pixels the rim's own light runs on into the ground.
        vec3 seen = mix(rim, surface * through + air, smoothstep(0.5, 3.0, limbPixels));
        outColor = vec4(finishColor(mix(space, seen, coverage), 1.0, pixel), 1.0);
    }
}
#endif
