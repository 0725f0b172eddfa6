// Above the Clouds: a flight low over a sea of clouds toward far snowy peaks in the south, under
// the sky's own light: golden mornings and evenings, blue days, moonlit nights.
//
// The clouds' density is a 128^3 rg8 volume with four mip levels ("cloudVolume": r billows, g finer
// detail), repeating every CLOUD_TILE units across and along the flight, so the flight's distance
// (which wraps at 96 = 4 tiles) never shows a jump. The half-size layer ("layerFragment") marches
// the cloud sea (rgb the light it sends, a what it lets through) and, when it may read its last
// drawing (pass kind 2), blends with it to smooth the march's dither; the main pass
// ("sceneFragment") draws the sky, the sun or moon, the far cloud sea beyond the march and the
// peaks rising out of it (a height field marched at full size, far enough off that the flight
// never nears them), and lays the near clouds over them.
//
// The sun and moon are drawn where the picture can hold them: a high sun is folded down under a
// ceiling (it would stand above the frame) and lights the billows from there, so that noon keeps
// their relief; a moon that has just set still stands a little above the cloud horizon.
//
//   fragment texture 0  main pass: the layer; fragment texture 8: the previous layer (kind 2)
//   fragment texture 1  the cloud volume
//   sceneParameters[0]  distance flown (0...96), the display's sideways offset, parallax x, y
//   sceneParameters[1]  march quality (9, or 7 in low power), distance of the last step, exposure

#define CLOUD_TILE 24.0
#define CLOUD_TOP 0.5
#define CLOUD_BOTTOM -2.0
#define CLOUD_EYE 2.2
#define CLOUD_FAR 90.0
#define CLOUD_ZOOM 0.55
// The peaks stand between PEAK_NEAR and PEAK_FAR ahead, no higher than PEAK_TOP.
#define PEAK_NEAR 100.0
#define PEAK_FAR 520.0
#define PEAK_TOP 95.0

#if defined(KERNEL_cloudVolume)
layout(local_size_x = 8, local_size_y = 8, local_size_z = 4) in;
layout(binding = BIND_KERNEL_TEXTURE_0, rg8) uniform writeonly image3D volume;

void cloudVolume() {
    if (any(greaterThanEqual(gl_GlobalInvocationID, quillGridSize.xyz))) return;
    vec3 p = (vec3(gl_GlobalInvocationID) + 0.5) / 128.0;
    // Billows: low-frequency noise shaped by rounded cells, so the tops heap up in cauliflowers.
    float noise = periodicFbm(p * 4.0, 4.0, 4);
    float cells = periodicCells(p * 6.0, 6.0) * 0.6 + periodicCells(p * 12.0, 12.0) * 0.4;
    // Rounded cells dominate, so each heap has a firm crown the side light can model.
    float billows = saturate(noise * 0.4 + cells * 0.78 - 0.17);
    float detail = periodicCells(p * 24.0, 24.0) * 0.6 + periodicFbm(p * 16.0, 16.0, 2) * 0.4;
    imageStore(volume, ivec3(gl_GlobalInvocationID), vec4(billows, detail, 0.0, 0.0));
}
#endif

#if defined(STAGE_FRAGMENT)
layout(binding = BIND_FRAGMENT_TEXTURE_1) uniform texture3D cloudVolumeTexture;
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 outColor;

vec3 cloudEye() {
    return vec3(u.sceneParameters[0].y + u.sceneParameters[0].z * 0.4, CLOUD_EYE + u.sceneParameters[0].w * 0.15,
                -u.sceneParameters[0].x);
}

vec3 cloudRay(vec2 uv) {
    vec2 p = sceneCoord(uv) * CLOUD_ZOOM;
    float pitch = -0.06;
    return normalize(vec3(p.x, p.y + pitch, -1.0));
}

// A direction toward a body at `elevation` (radians) along the horizontal bearing of `body`.
vec3 cloudBearing(vec3 body, float elevation) {
    vec2 across = body.xz;
    across = dot(across, across) > 1e-8 ? normalize(across) : vec2(0.0, -1.0);
    return vec3(across.x * cos(elevation), sin(elevation), across.y * cos(elevation));
}

// A body's elevation as the picture shows it: above the horizon folded under a ceiling of about 15
// degrees (the frame's top is at 26).
float cloudFolded(float elevation) {
    const float ceiling = 0.27;
    return elevation > 0.0 ? ceiling * (1.0 - exp(-elevation / ceiling)) : elevation;
}

vec3 cloudSunShown() { return cloudBearing(u.sunDirection.xyz, cloudFolded(asin(clamp(u.sunDirection.y, -1.0, 1.0)))); }

// The moon is lifted by up to 8 degrees near the horizon: it sets behind the clouds 8 degrees late.
vec3 cloudMoonShown() {
    float e = asin(clamp(u.moonDirection.y, -1.0, 1.0));
    float lift = radians(8.0) * (1.0 - smoothstep(radians(-8.0), radians(20.0), e));
    return cloudBearing(u.moonDirection.xyz, cloudFolded(e + lift));
}

// How much of the sun's light is left: 1 by day and in early twilight, 0 once it is 14 degrees down.
float cloudTwilight() { return smoothstep(-14.0, -6.0, u.light.z); }
float cloudMoonUp() { return smoothstep(-0.01, 0.06, cloudMoonShown().y) * (1.0 - cloudTwilight()); }
// 1 while the sun stands low (dawn, the golden hours), 0 by day and at night.
float cloudLowSun() { return smoothstep(-15.0, -7.0, u.light.z) * (1.0 - smoothstep(6.0, 20.0, u.light.z)); }

// The light that shapes the clouds and the peaks: the shown sun by day; in twilight the glow where
// it has set (its direction lifted just above the horizon); at night the moon, or the starlit sky
// from high up when the moon is down.
vec3 cloudLightDir() {
    vec3 sun = cloudSunShown();
    vec3 lifted = normalize(vec3(sun.x, max(sun.y, 0.06), sun.z));
    vec3 night = mix(normalize(vec3(0.25, 0.9, -0.35)), cloudMoonShown(), cloudMoonUp() / max(1.0 - cloudTwilight(), 1e-3));
    vec3 light = mix(night, lifted, cloudTwilight());
    return normalize(light);
}

// The light's direction swung across the view, at least `across` to its side and `toward` the
// viewer: the shading of the billows and faces reads from the side even when the light stands
// straight ahead (it would leave every slope toward us in shade).
vec3 cloudAcross(vec3 light, float across, float toward) {
    float side = light.x >= 0.0 ? 1.0 : -1.0;
    return normalize(vec3(side * max(abs(light.x), across), max(light.y, 0.12), max(light.z, toward)));
}

vec3 cloudLightColor() {
    float elevation = u.light.z;
    vec3 low = vec3(1.0, 0.52, 0.17), high = vec3(1.0, 0.93, 0.84);
    vec3 sun = mix(low, high, smoothstep(1.0, 22.0, elevation)) * 2.2 * smoothstep(-4.0, 1.0, elevation);
    vec3 glow = vec3(1.0, 0.5, 0.2) * 0.5 * cloudTwilight() * (1.0 - smoothstep(-3.0, 3.0, elevation));
    vec3 moon = vec3(0.62, 0.72, 1.0) * 0.2 * (0.35 + 0.65 * u.light.w) * cloudMoonUp();
    vec3 stars = vec3(0.3, 0.38, 0.6) * 0.02 * (1.0 - cloudTwilight()) * (1.0 - cloudMoonUp());
    return sun + glow + moon + stars;
}

// The sky's colour in a direction, with the sun's warm glow near the horizon and at night a faint
// blue airglow and the moon's halo.
vec3 cloudSky(vec3 dir) {
    // The frame reaches only 26 degrees up: the sky's gradient is drawn steeper, so that its upper
    // part has the zenith's deeper blue.
    vec3 steep = normalize(vec3(dir.x, max(dir.y, 0.0) * 2.5, dir.z));
    vec3 sky = clearSky(steep, cloudSunShown(), SCENE_DAYLIGHT);
    float night = 1.0 - SCENE_DAYLIGHT;
    sky += vec3(0.006, 0.01, 0.022) * night * (1.0 - 0.6 * saturate(dir.y * 2.0));
    // A low sun gilds the lower sky: gold rather than the pink and lilac of the bare sky model.
    float low = smoothstep(-5.0, 2.0, u.light.z) * (1.0 - smoothstep(6.0, 20.0, u.light.z));
    // The lower the sun, the deeper and higher the gold reaches.
    float golden = low * (1.0 - smoothstep(1.0, 9.0, u.light.z) * 0.45);
    sky = mix(sky, luminance(sky) * vec3(1.6, 0.98, 0.42), golden * 0.8 * (1.0 - saturate(dir.y * 1.8)));
    float toMoon = max(dot(dir, cloudMoonShown()), 0.0);
    sky += vec3(0.5, 0.6, 0.85) * (0.025 * pow(toMoon, 12.0) + 0.015 * pow(toMoon, 120.0)) * u.light.w * cloudMoonUp();
    return sky;
}

// The cloud sea beyond the march, seen where `dir` meets the tops: billows drawn long along the
// view (so that far off they read as rounded heaps, not flat streaks), their contrast fading as a
// pixel spans more of them, and the air's haze growing with distance until the sea runs into the
// horizon's sky. The billows drift with the flight; the flight's distance wraps every four tiles,
// so the pattern is blended between its two copies a wrap apart and never jumps.
// The far clouds' sunlit crowns and shaded hollows seen along `dir` (brighter toward the light).
void cloudFarTones(vec3 dir, out vec3 tops, out vec3 hollows) {
    vec3 toLight = cloudLightDir();
    float toward = pow(max(dot(normalize(vec3(dir.x, 0.0, dir.z)), normalize(vec3(toLight.x, 0.0, toLight.z))), 0.0), 4.0);
    tops = cloudLightColor() * (0.25 + 0.3 * toward) + cloudSky(vec3(0.0, 1.0, 0.0)) * 0.45;
    // Under a low sun the hollows take the cool light of the open sky, not the sun's gold.
    hollows = mix(tops * vec3(0.62, 0.66, 0.74), luminance(tops) * vec3(0.5, 0.6, 0.8), cloudLowSun());
}

vec3 cloudFarSea(vec3 dir) {
    // The haze over the sea by night takes less of the horizon's glow than the open sky does, so
    // the far sea never stands out above the near one as a pale strip.
    vec3 horizon = cloudSky(normalize(vec3(dir.x, 0.015, dir.z))) * (1.0 - 0.4 * (1.0 - SCENE_DAYLIGHT));
    vec3 tops, hollows;
    cloudFarTones(dir, tops, hollows);

    float down = max(-dir.y, 0.0015);
    float t = (CLOUD_EYE - CLOUD_TOP) / down;
    vec2 at = vec2(dir.x, dir.z) * t;
    float flown = u.sceneParameters[0].x;
    vec2 scale = vec2(0.09, 0.022);
    float first = fbm((at + vec2(u.sceneParameters[0].y, -flown)) * scale, 3);
    float second = fbm((at + vec2(u.sceneParameters[0].y, 96.0 - flown)) * scale, 3);
    float billow = mix(first, second, flown / 96.0);
    float footprint = t * t * 2.0 * CLOUD_ZOOM * u.viewSize.w / (CLOUD_EYE - CLOUD_TOP);
    float contrast = exp(-footprint / 30.0);
    // Farther off, where single billows are finer than the pixel, the broad swells they gather
    // into still show, so the far sea is rolling cloud right up to the banks and not a flat strip.
    float swell = fbm((at + vec2(u.sceneParameters[0].y, -flown)) * scale * 0.15, 3);
    float broad = exp(-footprint / 1500.0) * (1.0 - contrast);
    vec3 sea = mix(hollows, tops * 1.08, mix(0.6, smoothstep(0.3, 0.7, billow), contrast) + (swell - 0.5) * 1.4 * broad);
    // Far off the billows merge into the sea's own even tone, lifted only partly toward the
    // horizon's sky: the sea runs on to the banks without a pale strip between.
    vec3 even = mix(mix(hollows, tops * 1.08, 0.42), horizon, 0.12);
    return mix(sea, even, 1.0 - exp(-t * 0.0035));
}

// Cloud density at a point of the flight's space, from the billows alone (the look toward the light).
float cloudDensity(vec3 p, float lod) {
    vec3 q = vec3(p.x, (p.y - CLOUD_BOTTOM) * 2.0, p.z) / CLOUD_TILE;
    vec2 v = textureLod(sampler3D(cloudVolumeTexture, mipmappedRepeat), q, lod).rg;
    float h = saturate((p.y - CLOUD_BOTTOM) / (CLOUD_TOP - CLOUD_BOTTOM));
    // Rounded tops, a soft floor: the billows thin out toward the top of the layer.
    float shape = smoothstep(0.0, 0.25, h) * (1.0 - smoothstep(0.35, 1.0, h));
    float d = v.r * 1.25 - (1.0 - shape) * 0.9 - 0.18;
    d -= (1.0 - v.g) * 0.18;
    return saturate(d * 4.0);
}

// The same with the cauliflower heads on the billows: the volume read again at under half its size
// eats into the cloud's rim (and not its core), so the tops break into heaped, knobbly crowns with
// gaps between them rather than smooth swells.
float cloudDensityFine(vec3 p, float lod) {
    vec3 q = vec3(p.x, (p.y - CLOUD_BOTTOM) * 2.0, p.z) / CLOUD_TILE;
    vec2 v = textureLod(sampler3D(cloudVolumeTexture, mipmappedRepeat), q, lod).rg;
    // Read at an uneven 2.3 times and a mip finer than the billows would ask for: the finest cells
    // at three times would come down to a voxel or two each and show as a woven grid of dots.
    vec2 w = textureLod(sampler3D(cloudVolumeTexture, mipmappedRepeat), q * vec3(2.3, 2.1, 2.3) + vec3(0.37, 0.21, 0.53), lod + 0.8).rg;
    float h = saturate((p.y - CLOUD_BOTTOM) / (CLOUD_TOP - CLOUD_BOTTOM));
    float shape = smoothstep(0.0, 0.25, h) * (1.0 - smoothstep(0.35, 1.0, h));
    float d = v.r * 1.25 - (1.0 - shape) * 0.9 - 0.18;
    d -= (1.0 - v.g) * 0.18;
    float rim = 1.0 - saturate(d * 2.5);
    d -= (1.0 - w.r) * 0.22 * rim;
    return saturate(d * 5.0);
}
#endif

#if defined(FRAGMENT_layerFragment)
void layerFragment() {
    vec3 eye = cloudEye();
    vec3 dir = cloudRay(uv);
    vec3 toLight = cloudLightDir();
    // A low sun: bright warm crowns over hollows lit by the cool sky overhead, never a dull brown.
    float low = cloudLowSun();
    // The moon lights the near tops a little more than its share, so the sea before the eye is
    // silvered rather than lost in the dark.
    vec3 lightColor = cloudLightColor() * (1.0 + 0.7 * low + 0.8 * cloudMoonUp());
    vec3 ambientTop = cloudSky(normalize(vec3(0.0, 1.0, -0.3))) * 0.4 + vec3(0.002, 0.003, 0.006);
    ambientTop = mix(ambientTop, luminance(ambientTop) * vec3(0.5, 0.72, 1.45), low);
    // The hollows between the billows see little of the sky: a deep, cool blue-grey, so the
    // relief reads even under a high sun.
    // Light scattered deep inside the billows has lost the low sun's gold to the sky's blue.
    vec3 deepColor = mix(lightColor, luminance(lightColor) * vec3(0.45, 0.62, 1.1), saturate(low * 1.6));
    ambientTop *= 1.0 + 0.35 * low;
    vec3 ambientBottom = ambientTop * mix(vec3(0.08, 0.1, 0.14), vec3(0.14, 0.22, 0.4), low);
    vec3 far = cloudFarSea(dir);

    vec4 result = vec4(0.0, 0.0, 0.0, 1.0);
    if (dir.y < 0.0) {
        float tTop = (CLOUD_TOP - eye.y) / dir.y;
        float tBottom = min((CLOUD_BOTTOM - eye.y) / dir.y, CLOUD_FAR);
        int steps = int(u.sceneParameters[1].x * 6.0);
        float span = tBottom - tTop;
        float frame = PASS_KIND > 1.5 ? fract(SCENE_TIME * 7.31) : 0.0;
        // Every 2x2 window of the layer, wherever it starts, holds the four quarters of a step as its
        // pixels' starts (the main pass's filter weighs such windows alike, so it sees the march at
        // four times its steps). The quarters alone do it: shifting whole blocks by a screen noise
        // as well leaves the noise's own lattice on the tops, a fine woven stipple of dots.
        vec2 pixel = floor(gl_FragCoord.xy), block = mod(pixel, 2.0);
        float jitter = fract((block.x * 2.0 + abs(block.x - block.y) + 0.5) * 0.25 + frame);
        // Forward scattering toward the light (the silver edges) over a softer all-round part.
        float cosine = dot(dir, toLight);
        // A high sun lights the billows from above: sunlit crowns over shaded valleys.
        vec3 shading = normalize(mix(cloudAcross(toLight, 0.6, -0.2), vec3(0.35, 1.0, 0.25), smoothstep(12.0, 40.0, u.light.z)));
        float phase = 0.5 + 0.8 * pow(max(cosine, 0.0), 8.0) + 0.2 * cosine;
        vec3 light = vec3(0.0);
        float through = 1.0;
        for (int i = 0; i < steps && through > 0.03; ++i) {
            float f = (float(i) + jitter) / float(steps);
            float t0 = tTop + span * f * f;
            float stepLength = span * (2.0 * f + 1.0 / float(steps)) / float(steps);
            vec3 p = eye + dir * t0;
            float lod = clamp(log2(1.0 + t0 * 0.06), 0.0, 3.0);
            float d = cloudDensityFine(p, lod);
            if (d < 0.003) continue;
            // Light reaching the point: two looks toward the light through the coarser volume.
            float toward = (cloudDensity(p + shading * 0.18, lod + 0.5) + cloudDensity(p + shading * 0.7, lod + 1.2)) * 1.1;
            float sunlit = exp(-toward * 5.5) * 1.1;
            float deep = 0.1 * exp(-toward * 0.8);
            // Dark edges where the cloud is thin and deep in shadow, lighter where light gathers.
            float powder = 1.0 - 0.5 * exp(-d * 6.0);
            float h = saturate((p.y - CLOUD_BOTTOM) / (CLOUD_TOP - CLOUD_BOTTOM));
            vec3 scattered = (lightColor * sunlit + deepColor * deep) * phase * powder + mix(ambientBottom, ambientTop, h * h);
            float fog = max(1.0 - exp(-t0 * 0.009), smoothstep(45.0, CLOUD_FAR, t0));
            scattered = mix(scattered, far, fog);
            float absorb = d * 2.4 * stepLength;
            float a = 1.0 - exp(-absorb);
            light += through * a * scattered;
            through *= 1.0 - a;
        }
        // A gap through the billows looks down into the shaded deck below, not out at the sky.
        if (tBottom < CLOUD_FAR) {
            // Shaded by the billows all round it: a dark gap, not a pale pool.
            vec3 below = mix(ambientBottom, ambientTop, 0.3) + deepColor * 0.06;
            light += through * mix(below, far, max(1.0 - exp(-tBottom * 0.009), smoothstep(45.0, CLOUD_FAR, tBottom)));
            through = 0.0;
        }
        result = vec4(light, through);
    }
    if (PASS_KIND > 1.5) {
        // Blend with the last drawing (of an unknown age, so only lightly): the dither averages out.
        vec4 previous = texture(sampler2D(previousLayer, linearClamp), uv);
        result = mix(result, previous, 0.45);
    }
    outColor = result;
}
#endif

#if defined(FRAGMENT_sceneFragment)
// The massifs that rise out of the cloud sea (x across, z ahead, in the clouds' units, fixed to
// the view so that they stay far off), at varied distances; the middle of the view stays open,
// where the low sun of the golden hours sets.
const MountainRange peaks = MountainRange(
    vec4[8](vec4(-72.0, -200.0, 42.0, 95.0), vec4(-270.0, -300.0, 36.0, 120.0), vec4(118.0, -235.0, 27.0, 80.0),
            vec4(285.0, -260.0, 31.0, 100.0), vec4(-150.0, -470.0, 40.0, 160.0), vec4(-46.0, -140.0, 11.0, 45.0),
            vec4(330.0, -430.0, 42.0, 150.0), vec4(-430.0, -250.0, 24.0, 90.0)),
    vec3[8](vec3(0.921, 0.389, 0.6), vec3(0.955, -0.296, 0.55), vec3(0.622, 0.783, 0.5), vec3(0.825, -0.565, 0.65),
            vec3(0.995, 0.100, 0.45), vec3(0.362, 0.932, 0.7), vec3(0.980, -0.199, 0.5), vec3(0.765, 0.644, 0.6)),
    vec4(38.0, 1.4, 0.7, 1.8), vec4(14.0, -8.0, 1.3, 4.1));

// Light let through by the peaks themselves, toward the light from p (soft).
float peakShadow(vec3 p, vec3 toLight) {
    float lit = 1.0, t = 1.0;
    for (int i = 0; i < 14; ++i) {
        vec3 q = p + toLight * t;
        float h = q.y - rangeHeight(peaks, q.xz, 3);
        lit = min(lit, 8.0 * h / t);
        t += clamp(h * 0.6, 1.0, 16.0);
        if (lit < 0.0 || q.y > PEAK_TOP) break;
    }
    return smoothstep(0.0, 1.0, lit);
}

// A peak's face at p (seen along dir from t away): rock and the snow lying on its gentler slopes,
// lit by the light with its shadows, the sky and the cloud sea below; mist gathers at its foot and
// the air lays the far haze over it.
vec3 peakFace(vec3 p, vec3 dir, float t, float footprint) {
    int octaves = clamp(int(log2(19.0 / footprint)) + 2, 4, 9);
    vec3 n = rangeNormal(peaks, p.xz, footprint, octaves);
    // Snow follows the broader form: the normal of a few octaves less, over four pixels.
    vec3 form = rangeNormal(peaks, p.xz, 4.0 * footprint, octaves - 2);
    // The light from the side it comes from, swung across the view (a light straight ahead would
    // leave every face toward us in shade).
    vec3 toLight = cloudAcross(cloudLightDir(), 0.8, 0.35);
    float grain = fbm(p.xz * 0.35, 3);
    vec3 rock = mix(vec3(0.045, 0.04, 0.037), vec3(0.12, 0.105, 0.09), grain);
    // Snow holds where the face is gentle enough (more of it higher up), on ledges and in the
    // hollows the finer relief makes; the rock shows on the steep faces and the crests.
    float hold = form.y + 0.004 * (p.y - 12.0) + 0.07 * (grain - 0.5) + 0.35 * (n.y - form.y);
    float snow = smoothstep(0.58, 0.72, hold);
    vec3 albedo = mix(rock, vec3(0.86, 0.9, 0.96), snow);
    n = cragged(n, p, 0.7, 6.0 * (1.0 - snow));

    float direct = max(dot(n, toLight), 0.0) * peakShadow(p + n * 0.1, toLight);
    vec3 skyLight = cloudSky(vec3(0.0, 1.0, 0.0)) * 0.8;
    vec3 seaLight = cloudFarSea(vec3(dir.x, -0.1, dir.z)) * 0.6;
    vec3 face = albedo * (cloudLightColor() * direct + skyLight * (0.55 + 0.45 * n.y) + seaLight * (0.5 - 0.5 * n.y));

    // Air: the farther, the more the horizon's haze lies over the face.
    vec3 haze = cloudSky(normalize(vec3(dir.x, 0.02, dir.z)));
    face = mix(face, haze, 1.0 - exp(-t * 0.0012));
    // Mist at the foot, thickest where the cloud sea laps at the rock, in uneven banks.
    float bank = fbm(vec2(p.x * 0.05, p.z * 0.05), 3);
    float mist = exp(-max(p.y - CLOUD_TOP, 0.0) / (4.0 + 13.0 * bank));
    return mix(face, cloudFarSea(vec3(dir.x, -0.0015, dir.z)), saturate(mist * 1.1));
}

// The top of the cloud banks heaped along the horizon, as an elevation slope at bearing x: wide
// swells, a few of them rising into tall masses.
float cloudBankTop(float x) {
    const float width = 0.28;
    float cell = floor(x / width);
    float top = -0.004;
    for (int k = -1; k <= 1; ++k) {
        float c = cell + float(k);
        vec2 h = hash22(vec2(c, 5.7));
        float centre = (c + 0.25 + 0.5 * h.x) * width, span = width * (0.55 + 0.35 * h.y);
        float rise = 0.005 + 0.085 * h.y * h.y * h.y;
        top = max(top, -0.004 + rise * sqrt(max(1.0 - (x - centre) * (x - centre) / (span * span), 0.0)));
    }
    return top;
}

// Banks of cumulus along the horizon in front of the peaks' feet: swells whose tops are heaped with
// puffs (drawn as squat spheres sitting on the swell) in two sizes, lit from the light's side, hazed
// by the distance and sinking into the far sea's mist. `x` and `y` are the pixel's bearing and
// elevation as slopes, `pixel` its size; returns the banks' colour and coverage.
vec4 cloudBanks(vec3 dir, float x, float y, float pixel) {
    // The banks' body reaches down over the far sea's haze to where its billows show again. Along
    // the horizon they come and go: heaped in some stretches, thinning out and breaking up into
    // low ragged billows in others, so the peaks' feet rise out of broken cloud, not a wall.
    float heap = smoothstep(0.3, 0.75, fbm(vec2(x * 2.6 + 3.1, 1.7), 3));
    float inside = min(cloudBankTop(x) - y - (1.0 - heap) * 0.02, y + 0.1);
    // Below the puffs the swell's body faces us, turned a little down.
    vec3 normal = vec3(0.0, -0.2, 0.98);
    float depth = 0.0;
    for (int s = 0; s < 2; ++s) {
        float width = s == 0 ? 0.055 : 0.021;
        float cell = floor(x / width);
        for (int k = -1; k <= 1; ++k) {
            float c = cell + float(k);
            vec2 h = hash22(vec2(c, float(s) * 17.3 + 3.1));
            float radius = width * mix(0.45, 0.95, h.y);
            float cx = (c + 0.2 + 0.6 * h.x) * width;
            vec2 d = vec2(x - cx, (y - cloudBankTop(cx) + radius * (0.1 + 0.4 * fract(h.x * 7.0))) / 0.55);
            float r = length(d);
            inside = max(inside, (radius - r) * 0.55);
            float z = sqrt(max(radius * radius - r * r, 0.0)) / radius;
            if (z > depth) {
                depth = z;
                normal = vec3(d / radius, z);
            }
        }
    }
    // Torn, wind-frayed outlines rather than drawn circles: the edge is eaten into by noise and
    // fades over a few pixels, wider where the puff is small.
    float fray = fbm(vec2(x * 70.0, y * 150.0) + vec2(u.sceneParameters[0].x * 0.02, 0.0), 3) - 0.5;
    inside += fray * mix(0.016, 0.007, heap);
    float cover = smoothstep(-1.0, 1.0, inside / (pixel + 0.0022));
    if (cover <= 0.0) return vec4(0.0);
    vec3 tops, hollows;
    cloudFarTones(dir, tops, hollows);
    vec3 light = cloudLightDir();
    // The light from its side of the view, a little toward us, so the puffs are modelled at noon too.
    vec3 side = normalize(vec3(light.x >= 0.0 ? max(light.x, 0.5) : min(light.x, -0.5), max(light.y, 0.3), 0.4));
    // The puffs' own roundness only tints the light: the billowing comes from noise, brighter toward
    // the heaped tops and shaded toward the feet, so no puff reads as a drawn ball.
    float billow = 0.6 * fbm(vec2(x * 90.0, y * 220.0) + normal.xy * 1.5, 4) + 0.4 * fbm(vec2(x * 22.0, y * 50.0) + 7.3, 2);
    float height = saturate((y + 0.03) / max(cloudBankTop(x) + 0.03, 0.01));
    float lit = saturate(dot(normal, side) * 0.12 + 0.12 + 0.6 * height + 0.9 * (billow - 0.5));
    vec3 bank = mix(hollows, tops * 1.1, lit);
    // Haze: the banks lie far off, and their feet sink into the far sea's mist.
    vec3 horizon = cloudFarSea(vec3(dir.x, -0.0015, dir.z));
    bank = mix(bank, horizon, 0.12 + 0.18 * (1.0 - smoothstep(-0.03, 0.01, y)));
    // Under a low sun the far banks take the colour of the sky behind them (the rose and lilac of
    // the air they stand in) rather than the sea's grey, which the gold of the low light would turn
    // to a muddy olive.
    vec3 skyBehind = cloudSky(normalize(vec3(dir.x, 0.03, dir.z)));
    bank = mix(bank, skyBehind * vec3(0.95, 0.85, 1.05) * (0.55 + 0.45 * lit), 0.55 * cloudLowSun());
    // By night the banks stand back in the dark, no brighter than the moonlit sea before them.
    bank *= 1.0 - 0.35 * (1.0 - SCENE_DAYLIGHT);
    cover *= smoothstep(-0.1, -0.01, y);
    return vec4(bank, cover);
}

void sceneFragment() {
    vec3 dir = cloudRay(uv);
    vec2 pixel = scenePixel(uv);
    float daylight = SCENE_DAYLIGHT;
    float night = 1.0 - daylight;
    vec3 sun = cloudSunShown();
    vec3 moon = cloudMoonShown();

    vec3 color;
    if (dir.y >= 0.0) {
        color = cloudSky(dir);
        // The moon is lit from the sun's side of the sky rather than from below (the sun lies far
        // under the horizon at night, and a moon lit from beneath reads as a bowl); its dark part
        // keeps the sky's own colour, with no ashen disc round the lit part.
        vec3 sunSide = normalize(u.sunDirection.xyz * vec3(1.0, 0.25, 1.0) + vec3(1e-4, 0.0, 0.0));
        vec2 ball = moonBall(dir, moon, sunSide, 0.03, 2.0 * CLOUD_ZOOM * u.viewSize.w, u.sunDirection.w);
        float elongation = 1.0 - abs(1.0 - 2.0 * fract(u.sunDirection.w));
        ball.x = max(ball.x - ball.y * 0.03 * pow(1.0 - elongation, 3.0), 0.0);
        // Stars only once the sun is well down, small and sparse, and none through the moon.
        float dark = smoothstep(-6.0, -12.0, u.light.z);
        color += vec3(0.85, 0.9, 1.0) * hourlyStarField(dir, 0.025, SCENE_TIME) * dark * 0.09 * smoothstep(0.0, 0.1, dir.y) * (1.0 - ball.y);
        color += vec3(1.0, 0.9, 0.7) * sunDisc(dir, sun, 0.02) * 30.0 * smoothstep(-1.0, 1.0, u.light.z);
        // The night sky deepens upward, away from the horizon's glow.
        color *= 1.0 - 0.5 * night * smoothstep(0.0, 0.35, dir.y);
        // By day the moon is drawn where the picture folds it, not where it stands: it stays all
        // but hidden in the blue rather than showing as a smudge beside the peaks.
        float shown = mix(0.025 * smoothstep(0.02, 0.1, u.moonDirection.y), 0.95, night * night);
        color = color * (1.0 - min(ball.x * 4.0, 1.0) * 0.85 * night * night) + vec3(0.9, 0.92, 1.0) * ball.x * shown * 0.62;
    } else {
        color = cloudFarSea(dir);
    }
    // Above the horizon, the far sea's haze rises a little into the sky.
    color = mix(color, cloudFarSea(vec3(dir.x, -0.0015, dir.z)), exp(-max(dir.y, 0.0) / 0.025) * step(0.0, dir.y) * 0.8);

    // The peaks, marched from where the near cloud sea ends.
    // A narrow screen sees the range from a little to the left, with the great massif in view.
    float aspect = u.viewSize.x * u.viewSize.w;
    float across = u.sceneParameters[0].y + 0.02 * u.sceneParameters[0].z * PEAK_NEAR - 60.0 * (1.0 - smoothstep(0.6, 1.4, aspect));
    vec3 eye = vec3(across, CLOUD_EYE, 0.0);
    float pixelSlope = 2.0 * CLOUD_ZOOM * u.viewSize.w;
    if (dir.y > -(CLOUD_EYE - CLOUD_TOP) / PEAK_NEAR && eye.y + dir.y * PEAK_NEAR < PEAK_TOP) {
        vec2 hit = rangeMarch(peaks, eye, dir, PEAK_NEAR, PEAK_FAR, PEAK_TOP, pixelSlope);
        if (hit.y > 0.0) color = mix(color, peakFace(eye + dir * hit.x, dir, hit.x, hit.x * pixelSlope), hit.y);
    }
    if (abs(dir.y) < 0.12) {
        float level = length(dir.xz);
        vec4 bank = cloudBanks(dir, dir.x / max(-dir.z, 0.2) + across / 160.0, dir.y / level, pixelSlope);
        color = mix(color, bank.rgb, bank.a);
    }

    // The layer through a tent filter whose taps all lie on the corners between its texels: each tap
    // weighs a whole 2x2 block alike, so the block's four dither phases cancel exactly and the
    // march's steps leave no lines.
    vec2 layerSize = vec2(textureSize(sceneLayer, 0));
    vec2 corner = floor(uv * layerSize), weight = uv * layerSize - corner;
    vec4 clouds = mix(mix(texture(sampler2D(sceneLayer, linearClamp), corner / layerSize),
                          texture(sampler2D(sceneLayer, linearClamp), (corner + vec2(1.0, 0.0)) / layerSize), weight.x),
                      mix(texture(sampler2D(sceneLayer, linearClamp), (corner + vec2(0.0, 1.0)) / layerSize),
                          texture(sampler2D(sceneLayer, linearClamp), (corner + vec2(1.0, 1.0)) / layerSize), weight.x),
                      weight.y);
    // The march ends at CLOUD_FAR: well before that its clouds hand over to the far sea, over a wide
    // band, so the two never meet on a line.
    float tTop = (CLOUD_EYE - CLOUD_TOP) / max(-dir.y, 1e-4);
    float handOver = smoothstep(22.0, 70.0, tTop);
    color = mix(color * clouds.a + clouds.rgb, color, handOver);
    // A low sun gilds the whole sea: its light comes through the same golden air as the sky's.
    // The nearer the sun is to setting, the deeper the gold.
    float gilt = cloudLowSun() * smoothstep(-7.0, 1.0, u.light.z) * (1.0 - 0.55 * smoothstep(3.0, 10.0, u.light.z));
    color *= mix(vec3(1.0), vec3(1.3, 0.96, 0.6), gilt * (1.0 - smoothstep(-0.02, 0.1, dir.y)));
    // The sun's glare: a bright bloom round the disc and a wide soft glow that lies over the sky
    // and the clouds alike, with a glittering path on the tops beneath it.
    float toSun = max(dot(dir, sun), 0.0);
    float sunUp = smoothstep(-1.0, 3.0, u.light.z);
    vec3 glareColor = mix(vec3(1.0, 0.62, 0.3), vec3(1.0, 0.96, 0.88), smoothstep(2.0, 25.0, u.light.z));
    float glare = 0.9 * pow(toSun, 900.0) + 0.22 * pow(toSun, 60.0) + 0.08 * pow(toSun, 8.0);
    float path = pow(max(dot(normalize(vec3(dir.x, 0.0, dir.z)), normalize(vec3(sun.x, 0.0, sun.z))), 0.0), 300.0);
    glare += 0.2 * path * (1.0 - smoothstep(-0.02, 0.0, dir.y)) * exp(dir.y * 6.0);
    color += glareColor * glare * sunUp;
    outColor = vec4(finishColor(color, u.sceneParameters[1].z, pixel), 1.0);
}
#endif
