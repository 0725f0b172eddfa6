// Above the Clouds: a flight low over a sea of clouds toward far snowy peaks in the south, under
// the sky's own light: golden mornings and evenings, blue days, moonlit nights.
//
// The clouds' density is a 128^3 rg8 volume with four mip levels ("cloudVolume": r billows, g finer
// detail), repeating every CLOUD_TILE units across and along the flight, so the flight's distance
// (which wraps at 96 = 4 tiles) never shows a jump. The half-size layer ("layerFragment") marches
// the cloud sea (rgb the light it sends, a what it lets through) and, when it may read its last
// drawing (pass kind 2), blends with it to smooth the march's dither; the main pass
// ("sceneFragment") draws the sky, the sun or moon and two ranges of rocky, snow-streaked peaks,
// and lays the clouds over them.
//
//   fragment texture 0  main pass: the layer; fragment texture 8: the previous layer (kind 2)
//   fragment texture 1  the cloud volume
//   sceneParameters[0]  distance flown (0...96), the display's sideways offset, parallax x, y
//   sceneParameters[1]  march quality (9, or 7 in low power), distance of the last step, exposure

#define CLOUD_TILE 24.0
#define CLOUD_TOP 0.5
#define CLOUD_BOTTOM -2.0
#define CLOUD_EYE 1.4
#define CLOUD_FAR 90.0
#define CLOUD_ZOOM 0.55

#if defined(KERNEL_cloudVolume)
layout(local_size_x = 8, local_size_y = 8, local_size_z = 4) in;
layout(binding = BIND_KERNEL_TEXTURE_0, rg8) uniform writeonly image3D volume;

void cloudVolume() {
    if (any(greaterThanEqual(gl_GlobalInvocationID, quillGridSize.xyz))) return;
    vec3 p = (vec3(gl_GlobalInvocationID) + 0.5) / 128.0;
    // Billows: low-frequency noise shaped by rounded cells, so the tops heap up in cauliflowers.
    float noise = periodicFbm(p * 4.0, 4.0, 4);
    float cells = periodicCells(p * 6.0, 6.0) * 0.6 + periodicCells(p * 12.0, 12.0) * 0.4;
    float billows = saturate(noise * 0.55 + cells * 0.6 - 0.15);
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

// The light of the sky's bright body: the sun by day; in twilight the glow where it has set (its
// direction lifted just above the horizon), fading into the moon's light as the night deepens.
float cloudTwilight() { return smoothstep(-14.0, -6.0, u.light.z); }

vec3 cloudLightDir() {
    vec3 sun = u.sunDirection.xyz;
    vec3 lifted = normalize(vec3(sun.x, max(sun.y, 0.05), sun.z));
    vec3 light = mix(u.moonDirection.xyz, lifted, cloudTwilight());
    return dot(light, light) > 1e-4 ? normalize(light) : lifted;
}

vec3 cloudLightColor() {
    float elevation = u.light.z;
    vec3 low = vec3(1.0, 0.42, 0.14), high = vec3(1.0, 0.95, 0.88);
    vec3 sun = mix(low, high, smoothstep(0.0, 22.0, elevation)) * 2.4 * smoothstep(-4.0, 1.0, elevation);
    vec3 glow = vec3(1.0, 0.55, 0.42) * 0.3 * cloudTwilight() * (1.0 - smoothstep(-3.0, 3.0, elevation));
    float moonUp = smoothstep(-2.0, 6.0, degrees(asin(clamp(u.moonDirection.y, -1.0, 1.0))));
    vec3 moon = vec3(0.55, 0.65, 0.9) * 0.22 * u.light.w * moonUp * (1.0 - cloudTwilight());
    return sun + glow + moon;
}

// The sky's colour in a direction, with the sun's warm glow near the horizon.
vec3 cloudSky(vec3 dir) {
    vec3 sun = u.sunDirection.xyz;
    vec3 sky = clearSky(dir, sun, SCENE_DAYLIGHT);
    // Twilight's last blue after the sun sets, and a moonlit night's faint blue.
    sky += vec3(0.004, 0.007, 0.016) * (1.0 - SCENE_DAYLIGHT) * u.light.w;
    return sky;
}

// Cloud density at a point of the flight's space.
float cloudDensity(vec3 p, float lod) {
    vec3 q = vec3(p.x, (p.y - CLOUD_BOTTOM) * 2.0, p.z) / CLOUD_TILE;
    vec2 v = textureLod(sampler3D(cloudVolumeTexture, mipmappedRepeat), q, lod).rg;
    float h = saturate((p.y - CLOUD_BOTTOM) / (CLOUD_TOP - CLOUD_BOTTOM));
    // Rounded tops, a soft floor: the billows thin out toward the top of the layer.
    float shape = smoothstep(0.0, 0.25, h) * (1.0 - smoothstep(0.35, 1.0, h));
    float d = v.r * 1.25 - (1.0 - shape) * 0.9 - 0.18;
    d -= (1.0 - v.g) * 0.16;
    return saturate(d * 3.0);
}
#endif

#if defined(FRAGMENT_layerFragment)
void layerFragment() {
    vec3 eye = cloudEye();
    vec3 dir = cloudRay(uv);
    vec3 toLight = normalize(cloudLightDir());
    vec3 lightColor = cloudLightColor();
    vec3 ambientTop = cloudSky(normalize(vec3(0.0, 1.0, -0.3))) * 0.55 + vec3(0.002, 0.003, 0.006);
    vec3 ambientBottom = ambientTop * 0.15;
    vec3 haze = cloudSky(normalize(vec3(dir.x, 0.02, dir.z)));

    vec4 result = vec4(0.0, 0.0, 0.0, 1.0);
    if (dir.y < 0.0) {
        float tTop = (CLOUD_TOP - eye.y) / dir.y;
        float tBottom = min((CLOUD_BOTTOM - eye.y) / dir.y, CLOUD_FAR);
        int steps = int(u.sceneParameters[1].x * 4.0);
        float span = tBottom - tTop;
        float frame = PASS_KIND > 1.5 ? fract(SCENE_TIME * 7.31) : 0.0;
        float jitter = fract(hash21(scenePixel(uv)) + frame);
        float phase = 0.6 + 0.9 * pow(max(dot(dir, toLight), 0.0), 6.0);  // brighter toward the light
        vec3 light = vec3(0.0);
        float through = 1.0;
        for (int i = 0; i < steps && through > 0.03; ++i) {
            float f = (float(i) + jitter) / float(steps);
            float t0 = tTop + span * f * f;
            float stepLength = span * (2.0 * f + 1.0 / float(steps)) / float(steps);
            vec3 p = eye + dir * t0;
            float lod = clamp(log2(1.0 + t0 * 0.06), 0.0, 3.0);
            float d = cloudDensity(p, lod);
            if (d < 0.003) continue;
            // Light reaching the point: two looks toward the light through the coarser volume.
            float toward = cloudDensity(p + toLight * 0.15, lod + 1.0) + cloudDensity(p + toLight * 0.5, lod + 1.5);
            float sunlit = exp(-toward * 4.0) * 0.75 + 0.25 * exp(-toward * 0.5);
            float h = saturate((p.y - CLOUD_BOTTOM) / (CLOUD_TOP - CLOUD_BOTTOM));
            vec3 scattered = lightColor * sunlit * phase + mix(ambientBottom, ambientTop, h);
            float fog = 1.0 - exp(-t0 * 0.014);
            scattered = mix(scattered, haze, fog);
            float absorb = d * 2.4 * stepLength;
            float a = 1.0 - exp(-absorb);
            light += through * a * scattered;
            through *= 1.0 - a;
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
// Ridged noise along a line (0...1): sharp crests where the noise crosses its middle, each octave
// weighted by the crest of the one before, so summits are jagged and valleys smoother.
float ridgedLine(float x, float row, int octaves) {
    float sum = 0.0, weight = 0.5, total = 0.0, previous = 1.0;
    for (int i = 0; i < octaves; ++i) {
        float r = 1.0 - abs(2.0 * valueNoise(vec2(x, row + float(i) * 7.3)) - 1.0);
        r *= r;
        sum += weight * r * previous;
        total += weight;
        previous = saturate(r * 1.6);
        x = x * 2.13 + 0.37;
        weight *= 0.5;
    }
    return sum / total;
}

// The height (as a slope above the horizon) of a mountain range at a sideways slope `x` of the
// view: range 0 the far, low one, range 1 the nearer one with a few big massifs.
float rangeHeight(float x, int range) {
    if (range == 0) return 0.01 + 0.09 * pow(ridgedLine(x * 2.4 + 4.0, 3.5, 5), 1.4);
    float massif = smoothstep(0.3, 0.75, fbm(vec2(x * 0.8 + 2.0, 1.5), 3));
    return -0.02 + (0.05 + 0.2 * massif) * pow(ridgedLine(x * 3.3 + 11.0, 0.5, 5), 1.2);
}

// A mountain face at (x, slope) under the crest `top` of its range: dark rock with snow in the
// hollows and on the gentler slopes, a lit side and a shaded side from the light's direction, and
// the air between (`far` 0 near ... 1 far) laying the sky's haze over it.
vec3 mountainFace(float x, float slope, float top, int range, float far, vec3 dir) {
    // Flanks: the crest's fall, taken over a span that widens with the depth below it (so faces
    // broaden downward into the pyramids of the summits), broken by spurs and gullies.
    float depth = top - slope;
    float e = 0.004 + depth * 0.9;
    float crestFall = (rangeHeight(x + e, range) - rangeHeight(x - e, range)) / (2.0 * e);
    vec2 spur = vec2((x * 18.0 + float(range) * 5.0) + slope * 14.0, slope * 10.0 - x * 6.0);
    float s0 = valueNoise(spur), s1 = valueNoise(spur + vec2(0.35, 0.0));
    float gully = (s1 - s0) / 0.35;
    float fall = crestFall * 1.4 + gully * 0.35 * smoothstep(0.0, 0.05, depth);
    vec3 normal = normalize(vec3(-fall, 0.45, 1.0));
    // The light seen from here: its side kept, lifted a little toward the viewer so that a sun
    // straight ahead still models the faces instead of leaving them flat.
    vec3 light = normalize(cloudLightDir());
    vec3 onFace = normalize(vec3(light.x, max(light.y, 0.05), 0.25 + 0.35 * abs(light.z)));
    float lit = saturate(dot(normal, onFace));
    lit = smoothstep(0.1, 0.7, lit);
    // Snow lies where the face is gentle and high, in streaks down the gullies.
    float streaks = valueNoise(vec2(x * 60.0 + float(range) * 3.0, slope * 8.0));
    float snow = smoothstep(1.1, 0.3, abs(fall)) * 0.6 + 0.3 * smoothstep(0.05, 0.0, depth) + 0.5 * (streaks - 0.5);
    snow = smoothstep(0.45, 0.65, snow - 0.3 * smoothstep(0.03, 0.12, depth));
    vec3 albedo = mix(vec3(0.045, 0.042, 0.045), vec3(0.82, 0.86, 0.93), snow);
    vec3 skyLight = cloudSky(normalize(vec3(0.0, 1.0, -0.4)));
    vec3 face = albedo * (cloudLightColor() * lit * 0.9 + skyLight * (0.55 + 0.25 * normal.y));
    vec3 haze = cloudSky(normalize(vec3(dir.x, 0.01, dir.z)));
    return mix(face, haze, far);
}

void sceneFragment() {
    vec3 dir = cloudRay(uv);
    vec2 pixel = scenePixel(uv);
    vec3 sun = u.sunDirection.xyz;
    vec3 moon = u.moonDirection.xyz;
    float daylight = SCENE_DAYLIGHT;

    vec3 color = cloudSky(dir);
    float night = 1.0 - daylight;
    color += vec3(0.85, 0.9, 1.0) * starField(dir, 0.06, SCENE_TIME) * night * night * 0.25 * smoothstep(0.0, 0.1, dir.y);
    color += vec3(1.0, 0.9, 0.7) * sunDisc(dir, sun, 0.02) * 30.0 * smoothstep(-1.0, 1.0, u.light.z);
    color += vec3(0.9, 0.92, 1.0) * moonDisc(dir, moon, 0.03, u.sunDirection.w) * 2.5 * u.light.w * night;

    // Two snowy ranges far to the south, the farther one paler with the air before it.
    float x = dir.x / -dir.z + 0.02 * u.sceneParameters[0].z;
    float slope = dir.y / length(dir.xz);
    float pixelSlope = 2.0 * CLOUD_ZOOM * u.viewSize.w;
    if (dir.z < 0.0 && slope > -0.05 && slope < 0.3) {
        for (int range = 0; range < 2; ++range) {
            float top = rangeHeight(x, range);
            if (slope >= top) continue;
            float far = range == 0 ? 0.5 : 0.14;
            float edge = smoothstep(0.0, 1.5 * pixelSlope, top - slope);
            color = mix(color, mountainFace(x, slope, top, range, far, dir), edge);
        }
    }

    vec4 clouds = texture(sampler2D(sceneLayer, linearClamp), uv);
    color = color * clouds.a + clouds.rgb;
    outColor = vec4(finishColor(color, u.sceneParameters[1].z, pixel), 1.0);
}
#endif
