// Nebula Flythrough: a slow drift through glowing gas and dark dust past young stars.
//
// The gas lives in a 128^3 rg8 volume filled once ("nebulaVolume"): r the gas density, g what the
// gas is (0 the palette's first colour, 1 its second, hot gas near the young stars), both
// repeating in every direction. Young stars sit at fixed places in each tile of the volume; the
// kernel blows a bubble of hot, glowing gas round each, and the main pass draws the stars there,
// so they shine from inside their own glow. The half-size layer marches the volume along each ray
// ("layerFragment": rgb the light of the gas, a what it lets through); the main pass smooths it,
// lays the stars behind it and the young stars in it ("sceneFragment").
//
//   fragment texture 0  main pass: the layer
//   fragment texture 1  the volume (repeat: one tile spans NEBULA_TILE units)
//   sceneParameters[0]  camera position, palette (0 rose and teal, 1 ember and gold, 2 ice and violet)
//   sceneParameters[1..3]  camera forward, right, up

#define NEBULA_TILE 40.0
#define NEBULA_ZOOM 0.62
#define NEBULA_STARS 26

// The path the camera flies: the same wavy line as the program's (it repeats every 160 units).
vec2 nebulaAxis(float z) {
    const float k = 0.039269908169872414;
    return vec2(14.0 * sin(k * z) + 5.0 * sin(2.0 * k * z + 1.3), 9.0 * cos(k * z + 0.7) + 3.0 * sin(3.0 * k * z));
}

// Young star `k` of every tile: its place in the tile (0...1 each way), xyz, and w its kind
// (below 0.45 a hot blue star, else a golden one). The bubble round it is 0.03...0.06 tiles wide.
vec4 nebulaStar(int k) {
    vec3 h = hash13(float(k) * 17.13 + 3.1);
    return vec4(h, hash11(float(k) * 5.71 + 0.3));
}
float nebulaBubble(int k) { return 0.03 + 0.03 * hash11(float(k) * 9.37 + 1.9); }

#if defined(KERNEL_nebulaVolume)
layout(local_size_x = 8, local_size_y = 8, local_size_z = 4) in;
layout(binding = BIND_KERNEL_TEXTURE_0, rg8) uniform writeonly image3D volume;

void nebulaVolume() {
    if (any(greaterThanEqual(gl_GlobalInvocationID, quillGridSize.xyz))) return;
    vec3 p = (vec3(gl_GlobalInvocationID) + 0.5) / 128.0;  // 0...1, one period
    const float period = 4.0;
    vec3 q = p * period;
    vec3 warp = vec3(periodicFbm(q + 1.7, period, 3), periodicFbm(q + 9.2, period, 3), periodicFbm(q + 4.4, period, 3));
    float base = periodicFbm(q + warp * 1.6, period, 5);
    // Billows with sharper ridges: gas gathers in sheets and filaments, with empty space between.
    float ridge = 1.0 - abs(periodicFbm(q * 2.0 + 3.3, period * 2.0, 4) * 2.0 - 1.0);
    float density = saturate((base - 0.46) * 3.2) * (0.45 + 0.55 * ridge * ridge);
    // Which of the palette's two colours the gas glows in: broad regions of each, a short blend
    // between, so the colours stay clean instead of mixing to grey.
    float kind = smoothstep(0.46, 0.64, periodicFbm(q * 0.5 + warp * 0.8, period * 0.5, 3));
    // The young stars: each has blown a bubble in the gas, with a dense, hot shell round it.
    for (int k = 0; k < NEBULA_STARS; ++k) {
        vec3 d = p - nebulaStar(k).xyz;
        d -= floor(d + 0.5);  // to the nearest copy of the star
        float r = length(d);
        float bubble = nebulaBubble(k);
        density = density * smoothstep(bubble * 0.5, bubble, r) + 0.35 * exp(-pow((r - bubble) / (bubble * 0.35), 2.0)) * (0.3 + density);
        kind = max(kind, exp(-r * r / (bubble * bubble * 5.0)));
    }
    imageStore(volume, ivec3(gl_GlobalInvocationID), vec4(saturate(density), kind, 0.0, 0.0));
}
#endif

#if defined(STAGE_FRAGMENT)
layout(binding = BIND_FRAGMENT_TEXTURE_1) uniform texture3D nebulaVolumeTexture;
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 outColor;

vec3 nebulaRay(vec2 uv) {
    vec2 p = sceneCoord(uv);
    return normalize(u.sceneParameters[1].xyz + (p.x * u.sceneParameters[2].xyz + p.y * u.sceneParameters[3].xyz) * NEBULA_ZOOM);
}

// The palette's colours: the gas's two colours, the deep glow of the far gas and the dust's rim.
void nebulaPalette(out vec3 first, out vec3 second, out vec3 deep, out vec3 rim) {
    int palette = int(u.sceneParameters[0].w + 0.5);
    if (palette == 1) {  // ember and gold
        first = vec3(1.0, 0.20, 0.04); second = vec3(1.0, 0.62, 0.16); deep = vec3(0.30, 0.05, 0.02); rim = vec3(1.0, 0.45, 0.12);
    } else if (palette == 2) {  // ice and violet
        first = vec3(0.16, 0.45, 1.0); second = vec3(0.62, 0.22, 1.0); deep = vec3(0.06, 0.06, 0.30); rim = vec3(0.45, 0.65, 1.0);
    } else {  // rose and teal
        first = vec3(1.0, 0.26, 0.52); second = vec3(0.05, 0.80, 0.72); deep = vec3(0.20, 0.05, 0.18); rim = vec3(1.0, 0.45, 0.6);
    }
}
#endif

#if defined(FRAGMENT_layerFragment)
// Gas density and kind at a point of path space: the volume at two scales, cleared around the path
// (wider near the eye) so that the camera flies through a winding cave of gas rather than into it.
vec3 nebulaGas(vec3 p, float nearEye) {
    vec2 big = texture(sampler3D(nebulaVolumeTexture, linearRepeat), p / NEBULA_TILE).rg;
    float detail = texture(sampler3D(nebulaVolumeTexture, linearRepeat), p / (NEBULA_TILE * 0.25) + 0.31).r;
    float fromPath = length(p.xy - nebulaAxis(p.z));
    float clearing = smoothstep(3.0, 10.0, fromPath) * nearEye;
    float density = saturate(big.r * 1.25 - 0.12 + (detail - 0.5) * 0.7 * big.r) * clearing;
    // Filaments: where the fine gas runs in ridges the glow is brightest.
    float filament = 1.0 - abs(detail * 2.0 - 1.0);
    return vec3(density, big.g, filament * filament);
}

void layerFragment() {
    vec3 origin = u.sceneParameters[0].xyz;
    vec3 dir = nebulaRay(uv);
    vec3 first, second, deep, rim;
    nebulaPalette(first, second, deep, rim);

    const int steps = 52;
    // The four pixels of each 2 x 2 block start a quarter step apart, so the main pass's smoothing
    // over two texels averages every block to an even march: no bands and no grain.
    ivec2 pixel = ivec2(scenePixel(uv));
    float jitter = (float(((pixel.x & 1) * 2 + (pixel.y & 1) * 3) & 3) + 0.5) * 0.25;
    vec3 light = vec3(0.0);
    float through = 1.0;
    float t = 0.5 * jitter;
    for (int i = 0; i < steps && through > 0.02; ++i) {
        float stepLength = 0.5 + t * 0.03;  // longer steps far off, where detail is lost anyway
        vec3 p = origin + dir * t;
        vec3 gas = nebulaGas(p, smoothstep(2.0, 9.0, t));
        if (gas.x > 0.002) {
            // Far gas dims and sinks toward the palette's deep colour.
            float far = 1.0 - exp(-t * 0.018);
            vec3 glow = mix(first, second, gas.y);
            glow = mix(glow, deep, far * 0.7) * (1.0 - far * 0.55);
            // Thin gas glows; the thick, cool cores are dust that hides what lies behind.
            float dust = smoothstep(0.45, 0.85, gas.x) * (1.0 - gas.y);
            float emit = gas.x * (0.8 + 0.9 * gas.y * gas.y) * (0.35 + 1.3 * gas.z) * (1.0 - 0.85 * dust);
            float absorb = gas.x * stepLength * (0.6 + 3.0 * dust);
            light += through * glow * emit * stepLength * 0.12;
            // The dust's edges catch the light of the gas round them.
            light += through * rim * dust * (1.0 - dust) * stepLength * 0.05 * (1.0 - far);
            through *= exp(-absorb);
        }
        t += stepLength;
    }
    outColor = vec4(light, through);
}
#endif

#if defined(FRAGMENT_sceneFragment)
// The young stars near the eye: for each star of the tile, its copy in the 40-unit cube centred
// 20 units ahead, faded in at the cube's far side and out as it nears the eye or the cube's sides,
// so none pops. Each is a sharp core in a wide halo, blue-white or golden.
vec3 youngStars(vec3 origin, vec3 dir, vec3 forward, float pixelAngle) {
    vec3 centre = origin + forward * (NEBULA_TILE * 0.5);
    vec3 sum = vec3(0.0);
    for (int k = 0; k < NEBULA_STARS; ++k) {
        vec4 s = nebulaStar(k);
        vec3 star = s.xyz * NEBULA_TILE;
        star += NEBULA_TILE * floor((centre - star) / NEBULA_TILE + 0.5);
        vec3 fromCentre = abs(star - centre) / (NEBULA_TILE * 0.5);
        float inCube = 1.0 - smoothstep(0.7, 1.0, max(fromCentre.x, max(fromCentre.y, fromCentre.z)));
        vec3 toStar = star - origin;
        float along = dot(toStar, dir);
        float distance = length(toStar);
        float off = length(toStar - dir * along) / max(along, 0.1);  // angle from the ray, radians
        bool blue = s.w < 0.45;
        vec3 tint = blue ? vec3(0.55, 0.72, 1.0) : vec3(1.0, 0.74, 0.36);
        float power = (blue ? 1.6 : 1.0) * (0.6 + 0.8 * hash11(float(k) * 3.3 + 0.7));
        // The core never shrinks below about a pixel, so it neither vanishes nor sparkles.
        float size = max(0.04 / distance, pixelAngle * 0.7);
        float core = exp(-off * off / (size * size)) * (0.04 / distance) / size * 8.0;
        float halo = 0.0004 / (off * off + 0.0004) * 0.5 + exp(-off * 9.0) * 0.12;
        float near = smoothstep(1.0, 5.0, distance) * step(0.0, along);
        sum += tint * power * (core + halo) * inCube * near * exp(-distance * 0.02);
    }
    return sum;
}

void sceneFragment() {
    vec3 origin = u.sceneParameters[0].xyz;
    vec3 forward = u.sceneParameters[1].xyz;
    vec3 dir = nebulaRay(uv);
    // The layer through a tent two of its texels wide (four bilinear taps), which evens out the
    // march's 2 x 2 pattern of starting offsets.
    vec2 texel = 1.0 / vec2(textureSize(sceneLayer, 0));
    vec4 gas = texture(sampler2D(sceneLayer, linearClamp), uv + vec2(0.5, 0.5) * texel);
    gas += texture(sampler2D(sceneLayer, linearClamp), uv + vec2(-0.5, 0.5) * texel);
    gas += texture(sampler2D(sceneLayer, linearClamp), uv + vec2(0.5, -0.5) * texel);
    gas += texture(sampler2D(sceneLayer, linearClamp), uv + vec2(-0.5, -0.5) * texel);
    gas *= 0.25;
    vec3 background = vec3(0.9, 0.92, 1.0) * starField(dir, 0.07, 0.0) * 0.5 + vec3(0.002, 0.002, 0.004);
    float pixelAngle = 2.0 * NEBULA_ZOOM * u.viewSize.w;
    vec3 stars = youngStars(origin, dir, forward, pixelAngle);
    vec3 color = background * gas.a + gas.rgb + stars * (0.4 + 0.6 * gas.a);
    // Keep the palette's colours clean through the tone curve's shoulder.
    color = max(mix(vec3(luminance(color)), color, 1.15), 0.0);
    outColor = vec4(finishColor(color, 1.0, scenePixel(uv)), 1.0);
}
#endif
