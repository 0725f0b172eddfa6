// Nebula Flythrough: a slow drift through glowing gas and dark dust past young stars.
//
// The gas lives in a 128^3 rg8 volume filled once ("nebulaVolume"): r the gas density, g what the
// gas is (0 cool, 1 hot), both repeating in every direction. The half-size layer marches the
// volume along each ray ("layerFragment": rgb the light of the gas, a what it lets through); the
// main pass lays the stars behind it and the young stars in it ("sceneFragment").
//
//   fragment texture 0  main pass: the layer
//   fragment texture 1  the volume (repeat: one tile spans NEBULA_TILE units)
//   sceneParameters[0]  camera position, palette (0 rose and teal, 1 ember and gold, 2 ice and violet)
//   sceneParameters[1..3]  camera forward, right, up

#define NEBULA_TILE 40.0
#define NEBULA_ZOOM 0.62

// The path the camera flies: the same wavy line as the program's (it repeats every 160 units).
vec2 nebulaAxis(float z) {
    const float k = 0.039269908169872414;
    return vec2(14.0 * sin(k * z) + 5.0 * sin(2.0 * k * z + 1.3), 9.0 * cos(k * z + 0.7) + 3.0 * sin(3.0 * k * z));
}

#if defined(KERNEL_nebulaVolume)
layout(local_size_x = 8, local_size_y = 8, local_size_z = 4) in;
layout(binding = BIND_KERNEL_TEXTURE_0, rg8) uniform writeonly image3D volume;

void nebulaVolume() {
    if (any(greaterThanEqual(gl_GlobalInvocationID, quillGridSize.xyz))) return;
    vec3 p = (vec3(gl_GlobalInvocationID) + 0.5) / 128.0;  // 0...1, one period
    const float period = 4.0;
    vec3 q = p * period;
    vec3 warp = vec3(periodicFbm(q + 1.7, period, 3), periodicFbm(q + 9.2, period, 3), periodicFbm(q + 4.4, period, 3));
    float base = periodicFbm(q + warp * 1.5, period, 5);
    // Billows with sharper ridges: gas gathers in sheets and filaments.
    float ridge = 1.0 - abs(periodicFbm(q * 2.0 + 3.3, period * 2.0, 4) * 2.0 - 1.0);
    float density = saturate((base - 0.42) * 2.6) * (0.55 + 0.45 * ridge * ridge);
    float heat = periodicFbm(q * 0.5 + warp, period * 0.5, 3);
    imageStore(volume, ivec3(gl_GlobalInvocationID), vec4(density, saturate((heat - 0.3) * 2.5), 0.0, 0.0));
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

// The palette's three colours: the cool gas, the hot gas and the dust's edge light.
void nebulaPalette(out vec3 cool, out vec3 hot, out vec3 dust) {
    int palette = int(u.sceneParameters[0].w + 0.5);
    if (palette == 1) {
        cool = vec3(0.85, 0.18, 0.05); hot = vec3(1.0, 0.72, 0.25); dust = vec3(0.25, 0.08, 0.02);
    } else if (palette == 2) {
        cool = vec3(0.22, 0.45, 1.0); hot = vec3(0.62, 0.32, 1.0); dust = vec3(0.05, 0.08, 0.2);
    } else {
        cool = vec3(0.1, 0.65, 0.7); hot = vec3(1.0, 0.3, 0.55); dust = vec3(0.12, 0.05, 0.1);
    }
}

// Gas density and heat at a point of path space: the volume at two scales, cleared around the path
// so that the camera flies through a winding cave of gas rather than into it.
vec2 nebulaGas(vec3 p) {
    vec2 big = texture(sampler3D(nebulaVolumeTexture, linearRepeat), p / NEBULA_TILE).rg;
    float detail = texture(sampler3D(nebulaVolumeTexture, linearRepeat), p / (NEBULA_TILE * 0.25) + 0.31).r;
    float fromPath = length(p.xy - nebulaAxis(p.z));
    float clearing = smoothstep(2.5, 9.0, fromPath);
    float density = saturate(big.r * 1.3 - 0.15 + (detail - 0.5) * 0.45) * clearing;
    return vec2(density, big.g);
}
#endif

#if defined(FRAGMENT_layerFragment)
void layerFragment() {
    vec3 origin = u.sceneParameters[0].xyz;
    vec3 dir = nebulaRay(uv);
    vec3 cool, hot, dust;
    nebulaPalette(cool, hot, dust);

    const int steps = 56;
    float jitter = hash21(scenePixel(uv));
    vec3 light = vec3(0.0);
    float through = 1.0;
    float t = 0.6 * jitter;
    for (int i = 0; i < steps && through > 0.02; ++i) {
        float stepLength = 0.45 + t * 0.028;  // longer steps far off, where detail is lost anyway
        vec3 p = origin + dir * t;
        vec2 gas = nebulaGas(p);
        if (gas.x > 0.001) {
            float fade = exp(-t * 0.012);
            vec3 emission = mix(cool, hot, gas.y) * (0.35 + 1.6 * gas.x * gas.y);
            float absorb = gas.x * 0.55 * stepLength;
            light += through * emission * gas.x * stepLength * 0.3 * fade;
            // Dark dust lanes: dense, cool gas takes light away more than it gives.
            through *= exp(-absorb * (1.0 + 1.8 * (1.0 - gas.y)));
            light += through * dust * absorb * 0.2;
        }
        t += stepLength;
    }
    outColor = vec4(light, through);
}
#endif

#if defined(FRAGMENT_sceneFragment)
// Young stars beside the path: twenty per 160-unit tile, each a point with a soft halo, blue-white
// or golden; they come out of the distance and slide past the camera.
vec3 youngStars(vec3 origin, vec3 dir) {
    vec3 sum = vec3(0.0);
    for (int j = 0; j < 20; ++j) {
        vec3 h = hash13(float(j) * 7.31 + 0.5);
        float z = -(float(j) * 8.0 + 6.0 * h.x);
        z = origin.z - mod(origin.z - z, 160.0);  // the copy of the star ahead of the camera
        float angle = h.y * TAU;
        vec3 star = vec3(nebulaAxis(z) + vec2(cos(angle), sin(angle)) * (4.0 + 9.0 * h.z), z);
        vec3 toStar = star - origin;
        float along = dot(toStar, dir);
        if (along < 0.3) continue;
        float off = length(toStar - dir * along) / along;  // angle from the ray, radians
        vec3 tint = h.y < 0.45 ? vec3(0.6, 0.78, 1.0) : vec3(1.0, 0.78, 0.42);
        float size = 0.0018 + 0.0025 * h.z;
        float core = exp(-off * off / (size * size)) * 5.0;
        float halo = 0.04 * size * size / (off * off + size * size * 4.0);
        sum += tint * (core + halo * 60.0) * exp(-along * 0.015) * smoothstep(160.0, 120.0, along);
    }
    return sum;
}

void sceneFragment() {
    vec3 origin = u.sceneParameters[0].xyz;
    vec3 dir = nebulaRay(uv);
    vec4 gas = texture(sampler2D(sceneLayer, linearClamp), uv);
    vec3 starDir = vec3(dir.x, dir.y, dir.z);
    vec3 background = vec3(0.9, 0.92, 1.0) * starField(starDir, 0.07, SCENE_TIME) * 0.5 + vec3(0.002, 0.002, 0.004);
    vec3 color = background * gas.a + gas.rgb + youngStars(origin, dir) * (0.35 + 0.65 * gas.a);
    outColor = vec4(finishColor(color, 1.0, scenePixel(uv)), 1.0);
}
#endif
