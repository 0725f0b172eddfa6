// Above the Clouds: a flight low over a sea of clouds toward far snowy peaks in the south, under
// the sky's own light: golden mornings and evenings, blue days, moonlit nights.
//
// The clouds' density is a 128^3 rg8 volume with four mip levels ("cloudVolume": r billows, g finer
// detail), repeating every CLOUD_TILE units across and along the flight, so the flight's distance
// (which wraps at 96 = 4 tiles) never shows a jump. The half-size layer ("layerFragment") marches
// the cloud sea (rgb the light it sends, a what it lets through) and, when it may read its last
// drawing (pass kind 2), blends with it to smooth the march's dither; the main pass
// ("sceneFragment") draws the sky, the sun or moon and the peaks, and lays the clouds over them.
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

// The light of the sky's bright body: the sun by day and at twilight, the moon at night.
vec3 cloudLightDir() {
    return u.light.z > -4.0 ? u.sunDirection.xyz : u.moonDirection.xyz;
}

vec3 cloudLightColor() {
    float elevation = u.light.z;
    if (elevation > -4.0) {
        vec3 low = vec3(1.0, 0.42, 0.14), high = vec3(1.0, 0.95, 0.88);
        return mix(low, high, smoothstep(0.0, 22.0, elevation)) * 2.4 * smoothstep(-4.0, 1.0, elevation);
    }
    float moonUp = smoothstep(-2.0, 6.0, degrees(asin(clamp(u.moonDirection.y, -1.0, 1.0))));
    return vec3(0.55, 0.65, 0.9) * 0.22 * u.light.w * moonUp;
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
// The far range's height (as a slope above the horizon) at a sideways slope `x` of the view.
float peaksHeight(float x) {
    float ridge = fbm(vec2(x * 3.2 + 11.0, 0.5), 6);
    float crest = pow(ridge, 2.2) * 0.2 - 0.01;
    float far = fbm(vec2(x * 1.6 + 4.0, 3.5), 4);
    return max(crest, pow(far, 2.0) * 0.11 + 0.005);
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

    // The snowy range far to the south, seen through the air.
    float x = dir.x / -dir.z;
    float slope = dir.y / length(dir.xz);
    float top = peaksHeight(x) - 0.02 + 0.015 * u.sceneParameters[0].z;
    if (slope < top && slope > -0.05 && dir.z < 0.0) {
        float e = 0.03;  // wide enough that the finest wrinkles of the ridge do not streak the shading
        float grad = (peaksHeight(x + e) - peaksHeight(x - e)) / (2.0 * e);
        vec3 normal = normalize(vec3(-grad, 0.6, 0.8));
        vec3 toLight = normalize(cloudLightDir());
        float lit = max(dot(normal, toLight), 0.0);
        // Snow on the upper slopes and ridges, dark rock showing below and on the steep faces.
        float rockiness = smoothstep(0.25, 0.9, abs(grad)) * 0.5 + smoothstep(top - 0.02, top - 0.08, slope) * 0.4;
        rockiness *= 0.5 + 0.8 * fbm(vec2(x * 14.0, slope * 30.0), 3);
        vec3 surface = mix(vec3(0.85, 0.88, 0.94), vec3(0.09, 0.09, 0.1), saturate(rockiness));
        vec3 ambient = cloudSky(normalize(vec3(0.0, 1.0, -0.4))) * 0.9;
        float side = 0.35 * saturate(0.5 + grad * sign(toLight.x) * 0.4);
        vec3 mountain = surface * (cloudLightColor() * (lit * 0.7 + side) + ambient);
        vec3 haze = cloudSky(normalize(vec3(dir.x, 0.01, dir.z)));
        float edge = smoothstep(0.0, 1.5 * CLOUD_ZOOM * 2.0 * u.viewSize.w, top - slope);
        color = mix(color, mix(mountain, haze, 0.3), edge);
    }

    vec4 clouds = texture(sampler2D(sceneLayer, linearClamp), uv);
    color = color * clouds.a + clouds.rgb;
    outColor = vec4(finishColor(color, u.sceneParameters[1].z, pixel), 1.0);
}
#endif
