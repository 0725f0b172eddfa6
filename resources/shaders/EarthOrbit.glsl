// Earth from Orbit: the Earth below a slowly orbiting camera (or the whole globe from further out),
// lit by the real sun: the day image on the lit side, a warm twilight line, city lights on the
// night side, two procedural cloud maps blended over 40 s (thinned over land, shaded in relief),
// a thin blue atmosphere and the stars.
//
// Earth frame: unit sphere, +z the north pole, +x latitude 0 / longitude 0, +y longitude 90 east.
//   fragment texture 1  day image (sRGB, mipmapped), equirectangular, longitude -180 at the left
//   fragment texture 2  night image (city lights), same mapping
//   fragment textures 3, 4  cloud maps 0 (older) and 1 (newer), same mapping
//   sceneParameters[0]  camera position, cloud blend 0...1 (map 0 -> map 1)
//   sceneParameters[1]  camera forward, (clock / 3600) mod 1
//   sceneParameters[2]  camera right, 1 for the whole-globe view
//   sceneParameters[3]  camera up
//   extraData[0]        direction to the sun (Earth frame)

#define EARTH_ATMOSPHERE 1.028

// The map coordinates of a point on the unit sphere: u from longitude -180, v from the north pole.
vec2 earthMapUV(vec3 n) {
    float lon = atan(n.y, n.x);
    float lat = asin(clamp(n.z, -1.0, 1.0));
    return vec2(lon / TAU + 0.5, 0.5 - lat / PI);
}

#if defined(FRAGMENT_cloudMapFragment)
// One cloud map, drawn into an r8Unorm 2048 x 1024 target. Bytes 0: (seed x 0.37, few, 0, 0).
// The noise is taken on the sphere, so the map has no seam at the date line and no pinch at the
// poles. Its space is squeezed north-south, so weather lies in streaks along the latitudes, and
// warped twice by noise of its own (a swirl at the scale of storm systems, then a finer curl), so
// fronts hook and eddy; latitude bands give a wet equator, dry subtropics and stormy middle
// latitudes, and finer noise frays the edges of every cloud into thin veils.
layout(std430, binding = BIND_FRAGMENT_BUFFER_0) readonly buffer CloudPass { vec4 cloudPass; };
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 outColor;

// Three independent noise values round zero at `p` (for warping).
vec3 cloudWarp(vec3 p, int octaves) {
    return vec3(fbm(p, octaves), fbm(p + vec3(5.2, 1.3, 7.9), octaves), fbm(p + vec3(9.1, 4.7, 2.6), octaves)) - 0.5;
}

void cloudMapFragment() {
    float lon = (uv.x - 0.5) * TAU;
    float lat = (0.5 - uv.y) * PI;
    vec3 n = vec3(cos(lat) * cos(lon), cos(lat) * sin(lon), sin(lat));
    vec3 offset = hash13(cloudPass.x + 0.5) * 37.0;
    float a = abs(lat) * 180.0 / PI;
    // Wind shear: the middle latitudes' weather is drawn out east-west more than the tropics'.
    float squeeze = 1.4 + 1.0 * smoothstep(15.0, 45.0, a);
    vec3 p = n * vec3(3.0, 3.0, 3.0 * squeeze) + offset;
    vec3 swirl = cloudWarp(p * 0.6, 3);
    vec3 q = p + swirl * 2.4;
    vec3 curl = cloudWarp(q * 2.0 + 11.0, 3);
    float body = fbm(q * 1.7 + curl * 1.4, 6);
    // Value noise sums crowd round 0.5: spread them back out before choosing the cover.
    body = saturate((body - 0.5) * 2.4 + 0.5);
    float band = 0.45 + 0.22 * exp(-a * a / 70.0) - 0.26 * exp(-(a - 24.0) * (a - 24.0) / 110.0) +
                 0.18 * exp(-(a - 55.0) * (a - 55.0) / 200.0) - 0.10 * smoothstep(70.0, 88.0, a);
    float coverage = band * (cloudPass.y > 0.5 ? 0.55 : 1.0);
    // Fine noise eats into the thin edges more than into the thick cores.
    float fine = fbm(q * 6.5 + curl * 3.0, 4);
    float d = body - (1.0 - coverage) + (fine - 0.5) * 0.45;
    // Thick decks where the large-scale weather is, thin veils round them.
    float c = 0.55 * smoothstep(-0.05, 0.2, d) + 0.45 * smoothstep(0.12, 0.4, d);
    // Fields of small clouds in the clear patches near the weather, broken up by the fine noise.
    float field = smoothstep(0.58, 0.75, fine) * smoothstep(-0.35, -0.05, d) * 0.5;
    c = max(c * (0.7 + 0.3 * fine), field);
    outColor = vec4(saturate(c), 0.0, 0.0, 1.0);
}
#endif

#if defined(FRAGMENT_sceneFragment)
layout(binding = BIND_FRAGMENT_TEXTURE_1) uniform texture2D dayImage;
layout(binding = BIND_FRAGMENT_TEXTURE_2) uniform texture2D nightImage;
layout(binding = BIND_FRAGMENT_TEXTURE_3) uniform texture2D cloudMap0;
layout(binding = BIND_FRAGMENT_TEXTURE_4) uniform texture2D cloudMap1;
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 outColor;

// The distances along the ray to the sphere of `radius` (none when x > y).
vec2 sphereHits(vec3 origin, vec3 dir, float radius) {
    float b = dot(origin, dir);
    float c = dot(origin, origin) - radius * radius;
    float h = b * b - c;
    if (h < 0.0) return vec2(1e9, -1e9);
    h = sqrt(h);
    return vec2(-b - h, -b + h);
}

// The maps are sampled at a level of detail worked out from the pixel's footprint on the sphere,
// not from screen derivatives, which jump where longitude wraps and at the limb.
float cloudAt(vec2 mapUV) {
    float wobble = u.sceneParameters[1].w * TAU;
    vec2 q = mapUV + vec2(0.0015 * sin(wobble), 0.001 * cos(wobble));
    float a = texture(sampler2D(cloudMap0, linearRepeat), q).r;
    float b = texture(sampler2D(cloudMap1, linearRepeat), q).r;
    return mix(a, b, u.sceneParameters[0].w);
}

// The colour of sunlight that reaches a point where the sun stands at cosine `mu` above its
// horizon: white by day, orange and red through the twilight band.
vec3 sunlightAt(float mu) {
    return mix(vec3(1.0, 0.38, 0.12), vec3(1.0, 0.97, 0.92), smoothstep(-0.02, 0.25, mu));
}

void sceneFragment() {
    vec3 camera = u.sceneParameters[0].xyz;
    vec3 forward = u.sceneParameters[1].xyz;
    vec3 right = u.sceneParameters[2].xyz;
    vec3 up = u.sceneParameters[3].xyz;
    bool globe = u.sceneParameters[2].w > 0.5;
    vec3 sun = normalize(extraData[0].xyz);
    vec2 pixel = scenePixel(uv);

    vec2 p = sceneCoord(uv);
    float zoom = globe ? 0.44 : 0.62;
    vec3 dir = normalize(forward + (p.x * right + p.y * up) * zoom);

    vec3 color = vec3(0.0);
    // Space: stars (faint beside the bright Earth) and the sun's disc.
    vec3 starDir = vec3(dot(dir, vec3(1, 0, 0)), dot(dir, vec3(0, 0, 1)), dot(dir, vec3(0, 1, 0)));
    color += vec3(0.8, 0.85, 1.0) * starField(starDir, 0.05, SCENE_TIME) * 0.35;
    color += vec3(1.0, 0.95, 0.85) * sunDisc(dir, sun, 0.012) * 40.0;

    vec2 ground = sphereHits(camera, dir, 1.0);
    vec2 air = sphereHits(camera, dir, EARTH_ATMOSPHERE);

    if (ground.x < ground.y && ground.y > 0.0) {
        vec3 n = normalize(camera + dir * ground.x);
        vec2 mapUV = earthMapUV(n);
        float mu = dot(n, sun);
        // Map texels (1024 over pi radians) under one pixel, stretched where the ground is seen slanting.
        float footprint = 2.0 * zoom * u.viewSize.w * ground.x / max(dot(n, -dir), 0.15) * (1024.0 / PI);
        float lod = log2(max(footprint, 1.0));
        vec3 day = textureLod(sampler2D(dayImage, mipmappedRepeat), mapUV, lod).rgb;
        vec3 night = textureLod(sampler2D(nightImage, mipmappedRepeat), mapUV, lod).rgb;
        // Water: dark blue pixels of the day image; it gets the sun's glint. Clouds gather over the
        // oceans and thin out over land, most over the deserts (sandy pixels of the day image).
        float water = smoothstep(0.06, 0.02, day.g) * step(day.g, day.b * 1.1);
        float desert = smoothstep(0.08, 0.3, day.r - day.b);
        float gather = (1.0 - 0.2 * (1.0 - water)) * (1.0 - 0.45 * desert);
        float cloud = cloudAt(mapUV) * gather;
        // Shadows of the clouds fall a little toward the night side.
        float shadow = cloudAt(earthMapUV(normalize(n - sun * 0.006))) * gather;

        float lit = smoothstep(-0.08, 0.12, mu);
        vec3 sunlight = sunlightAt(mu) * lit;
        vec3 view = -dir;
        vec3 h = normalize(view + sun);
        float glint = pow(max(dot(n, h), 0.0), 60.0) * water * 0.45 * lit;
        vec3 surface = day * (0.15 + 1.15 * max(mu, 0.0) + 0.08 * lit) * sunlight * (1.0 - 0.55 * shadow);
        surface += sunlight * glint * (1.0 - cloud);
        // City lights on the night side, warm sodium light, dimmed under the clouds.
        float lights = luminance(night);
        lights = lights * lights * 1.6;
        surface += vec3(1.0, 0.72, 0.38) * lights * (1.0 - smoothstep(-0.12, 0.04, mu)) * (1.0 - 0.8 * cloud);
        // Clouds: white by day, warm at the terminator, a faint grey on the night side.
        // Relief: where the cloud toward the sun is thicker, this one lies in its shade.
        float sunward = cloudAt(earthMapUV(normalize(n + sun * 0.004))) * gather;
        float relief = 1.0 - 0.5 * saturate((sunward - cloud) * 3.0) + 0.12 * saturate((cloud - sunward) * 3.0);
        vec3 cloudColor = vec3(1.0) * (0.08 + 1.05 * max(mu + 0.05, 0.0)) * relief * sunlightAt(mu) * lit + vec3(0.003, 0.004, 0.007);
        surface = mix(surface, cloudColor, cloud);
        // Haze: the air between the camera and the ground, bluer and brighter toward the limb.
        float slant = 1.0 - max(dot(n, view), 0.0);
        float haze = 0.08 + 0.6 * pow(slant, 4.0);
        vec3 airColor = vec3(0.25, 0.5, 1.0) * smoothstep(-0.1, 0.3, mu) + vec3(1.0, 0.45, 0.2) * exp(-mu * mu / 0.004) * 0.5;
        surface = mix(surface, airColor * 0.6, haze * 0.45);
        color = surface;
    }
    if (air.x < air.y && air.y > 0.0) {
        // The atmosphere's rim: the glow of the air seen edge-on, lit where the sun reaches it.
        float along = dot(camera, dir);
        float closest = sqrt(max(dot(camera, camera) - along * along, 0.0));
        float height = saturate((closest - 1.0) / (EARTH_ATMOSPHERE - 1.0));
        vec3 mid = normalize(camera + dir * max(dot(-camera, dir), 0.0));
        float mu = dot(mid, sun);
        float glow = exp(-height * 4.0) * (1.0 - height);
        // Over the ground the haze above stands for it.
        bool overGround = ground.x < ground.y && ground.y > 0.0;
        vec3 rim = mix(vec3(1.0, 0.45, 0.2), vec3(0.3, 0.55, 1.0), smoothstep(-0.05, 0.3, mu));
        if (!overGround) color += rim * glow * smoothstep(-0.25, 0.1, mu) * 1.4;
    }
    outColor = vec4(finishColor(color, 1.0, pixel), 1.0);
}
#endif
