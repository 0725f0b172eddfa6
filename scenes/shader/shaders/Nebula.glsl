// Nebula Flythrough: a slow drift through glowing gas and dark dust past young stars.
//
// The gas lives in a 128^3 rg8 volume filled once ("nebulaVolume"): r the gas density, g the light
// of the young stars on it (how strongly it glows), both repeating in every direction. Young stars
// sit at fixed places in each tile of the volume, most of them in a few clusters; each has blown a
// bubble in the gas and lights the bubble's wall brightest, so the gas glows round the stars and
// the gas far from them is dark dust. The half-size layer marches the volume along each ray
// ("layerFragment": rgb the light of the gas, a what it lets through); the main pass smooths it,
// lays the background stars behind it and the young stars in it, and maps the wide range of the
// light to the screen ("sceneFragment").
//
//   fragment texture 0  main pass: the layer
//   fragment texture 1  the volume (repeat: one tile spans NEBULA_TILE units)
//   sceneParameters[0]  camera position, palette (0 rose and teal, 1 ember and gold, 2 ice and violet)
//   sceneParameters[1..3]  camera forward, right, up

#define NEBULA_TILE 40.0
// Where path space's origin falls in the volume's tile: chosen for the view the flight opens on.
#define NEBULA_SHIFT vec3(0.0, 0.0, -0.575)
#define NEBULA_ZOOM 0.62
#define NEBULA_STARS 26

// The path the camera flies: the same wavy line as the program's (it repeats every 160 units).
vec2 nebulaAxis(float z) {
    const float k = 0.039269908169872414;
    return vec2(14.0 * sin(k * z) + 5.0 * sin(2.0 * k * z + 1.3), 9.0 * cos(k * z + 0.7) + 3.0 * sin(3.0 * k * z));
}

// The young stars of every tile: their places in the tile (0...1 each way), xyz, and w their
// power. Most stand five to a cluster round four centres, a few alone; the four giants (power over
// 1, the only ones with spikes) come first, the rest are faint.
#define NEBULA_GIANTS 4
const vec4 nebulaStars[NEBULA_STARS] = vec4[](
    vec4(0.584, 0.771, 0.961, 3.34), vec4(0.439, 0.529, 0.765, 2.89), vec4(0.240, 0.999, 0.208, 1.22),
    vec4(0.629, 0.736, 0.998, 1.10), vec4(0.507, 0.294, 0.377, 0.25), vec4(0.558, 0.314, 0.403, 0.25),
    vec4(0.588, 0.247, 0.356, 0.59), vec4(0.512, 0.274, 0.381, 0.87), vec4(0.529, 0.277, 0.398, 0.26),
    vec4(0.235, 0.043, 0.206, 0.47), vec4(0.201, 0.013, 0.196, 0.75), vec4(0.218, 0.068, 0.228, 0.25),
    vec4(0.258, 0.011, 0.229, 0.54), vec4(0.638, 0.722, 0.018, 0.59), vec4(0.656, 0.745, 0.966, 0.26),
    vec4(0.617, 0.721, 0.964, 0.84), vec4(0.340, 0.002, 0.580, 0.25), vec4(0.550, 0.955, 0.450, 0.31),
    vec4(0.600, 0.041, 0.500, 0.27), vec4(0.500, 0.959, 0.600, 0.25), vec4(0.300, 0.992, 0.490, 0.25),
    vec4(0.134, 0.647, 0.981, 0.32), vec4(0.896, 0.895, 0.565, 0.26), vec4(0.136, 0.662, 0.047, 0.44),
    vec4(0.400, 0.144, 0.430, 0.25), vec4(0.881, 0.275, 0.055, 0.25));
// Whether star `k` is a hot blue one (else golden).
// The two brightest giants are one of each, so both kinds always show.
bool nebulaStarIsBlue(int k) { return k < 2 ? k == 0 : hash11(float(k) * 2.93 + 7.7) < 0.55; }
// The bubble round star `k`, in tiles: wider round the more powerful stars.
float nebulaBubble(int k) { return 0.022 + 0.02 * hash11(float(k) * 9.37 + 1.9) + 0.012 * sqrt(nebulaStars[k].w); }

#if defined(KERNEL_nebulaVolume)
layout(local_size_x = 8, local_size_y = 8, local_size_z = 4) in;
layout(binding = BIND_KERNEL_TEXTURE_0, rg8) uniform writeonly image3D volume;

void nebulaVolume() {
    if (any(greaterThanEqual(gl_GlobalInvocationID, quillGridSize.xyz))) return;
    vec3 p = (vec3(gl_GlobalInvocationID) + 0.5) / 128.0;  // 0...1, one period
    const float period = 4.0;
    vec3 q = p * period;
    vec3 warp = vec3(periodicFbm(q + 1.7, period, 3), periodicFbm(q + 9.2, period, 3), periodicFbm(q + 4.4, period, 3));
    float base = periodicFbm(q + warp * 1.8, period, 5);
    // Billows thicker and thinner: gas gathers in rounded masses with empty space between. (A
    // smooth swell, not the folded crest of an absolute value: a fold seen edge-on through the
    // gas reads as a thin dark crack.)
    float swell = periodicFbm(q * 2.0 + warp + 3.3, period * 2.0, 4);
    float density = saturate((base - 0.5) * 4.0) * (0.3 + 0.7 * smoothstep(0.25, 0.7, swell));
    // The stars' light, dying away within a few bubbles' widths (the gas round them soaks it
    // up), and the hollows their winds have blown. Distances are taken through the warped space
    // the gas was drawn in, so neither the hollows nor the lit gas round them are spheres (which
    // would show as rings).
    float light = 0.0;
    float lumpy = periodicFbm(q * 6.0 + 7.7, period * 6.0, 2);
    vec3 ragged = p + (warp - 0.5) * 0.22;
    for (int k = 0; k < NEBULA_STARS; ++k) {
        vec4 star = nebulaStars[k];
        vec3 d = ragged - star.xyz;
        d -= floor(d + 0.5);  // to the nearest copy of the star
        float bubble = nebulaBubble(k);
        float r = length(d) * (0.65 + 0.9 * lumpy);
        density *= smoothstep(bubble * 0.4, bubble, r);
        light += star.w * exp(-r / (bubble * 1.5));
    }
    // The faint glow every gas has, and the stars' light squeezed into 0...1: half the gas is lit
    // at under a quarter, a tenth at over 0.6.
    light = 0.03 + 0.97 * light / (light + 0.3);
    imageStore(volume, ivec3(gl_GlobalInvocationID), vec4(saturate(density), light, 0.0, 0.0));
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

// Where the far nebula's bright core stands in the view (in the view's units, right and up): a
// third of the way in from the right on any screen's shape; `nebulaCoreScale` shrinks it on a
// screen taller than wide, where it would fill the narrow frame.
vec2 nebulaCore() { return vec2(0.38 * u.viewSize.x * u.viewSize.w * NEBULA_ZOOM, 0.08); }
float nebulaCoreScale() { return clamp(u.viewSize.x * u.viewSize.w, 0.6, 1.0); }

// The palette's colours: the glow of the gas far from the stars, of the gas they light brightly,
// and of the hot gas right round them.
void nebulaPalette(out vec3 cool, out vec3 lit, out vec3 hot) {
    int palette = int(u.sceneParameters[0].w + 0.5);
    if (palette == 1) {  // ember and gold
        cool = vec3(0.90, 0.16, 0.04); lit = vec3(1.0, 0.45, 0.08); hot = vec3(1.0, 0.82, 0.45);
    } else if (palette == 2) {  // ice and violet
        cool = vec3(0.42, 0.22, 1.0); lit = vec3(0.45, 0.85, 1.0); hot = vec3(0.74, 0.90, 1.0);
    } else {  // rose and teal
        cool = vec3(0.86, 0.18, 0.30); lit = vec3(0.12, 0.40, 0.50); hot = vec3(0.92, 0.88, 0.84);
    }
}
#endif

#if defined(FRAGMENT_layerFragment)
// Gas density, light, filaments and the broad density alone at a point of path space: the volume at two scales, cleared
// around the path (wider near the eye) so that the camera flies through a winding cave of gas
// rather than into it.
vec4 nebulaGas(vec3 p, float nearEye, float footprint) {
    vec2 big = texture(sampler3D(nebulaVolumeTexture, linearRepeat), p / NEBULA_TILE + NEBULA_SHIFT).rg;
    float detail = texture(sampler3D(nebulaVolumeTexture, linearRepeat), p / (NEBULA_TILE * 0.25) + NEBULA_SHIFT * 4.0 + 0.31).r;
    float fine = texture(sampler3D(nebulaVolumeTexture, linearRepeat), p / (NEBULA_TILE * 0.07) + 0.63).r;
    // The volume has no smaller copies: where a pixel spans more than a texel of a finer scale,
    // that scale would alias into blocks, so it fades to its middle value there.
    const float texel = NEBULA_TILE / 128.0;
    detail = mix(0.45, detail, 1.0 - smoothstep(0.5, 1.2, footprint / (texel * 0.25)));
    fine = mix(0.4, fine, 1.0 - smoothstep(0.5, 1.2, footprint / (texel * 0.07)));
    float fromPath = length(p.xy - nebulaAxis(p.z));
    float clearing = smoothstep(3.0, 10.0, fromPath) * nearEye;
    float density = saturate(big.r * 1.3 - 0.1 + (detail - 0.45) * 1.2 * big.r + (fine - 0.4) * 0.5 * big.r) * clearing;
    // Thin gas ends in an edge rather than fading out over a long ramp, so the clouds keep sharp
    // rims however near they come.
    density *= smoothstep(0.03, 0.16, density);
    // Where the finer gas is thick the glow is brightest. (Rising with the density only: a fold
    // of it would dim every place where the finer gas runs out and draw there thin dark cracks.)
    float filament = smoothstep(0.3, 0.85, detail) * (0.45 + 0.7 * smoothstep(0.3, 0.8, fine)) + 0.08;
    return vec4(density, big.g, filament, saturate(big.r * 1.3 - 0.1) * clearing);
}

// Far beyond the near gas: a great glowing nebula whose bright core hangs ahead and to the right
// of the flight, its light breaking into sharp filaments and its face crossed by dark pillars and
// lanes of dust seen in silhouette, with fainter wisps of both colours filling the rest of the sky.

vec3 nebulaBeyond(vec3 dir, vec2 view, vec3 cool, vec3 lit, vec3 hot) {
    // The core is so far off that it holds its place ahead while the near gas streams past.
    vec2 q = (view - nebulaCore()) / nebulaCoreScale();
    float r = length(q);
    // Flowing gas, warped so the threads curl round the core.
    vec2 s = q * 2.2;
    float warp = fbm(s + 11.0, 2);
    float body = fbm(s * 1.6 + warp * 1.4, 3);
    float thread = 1.0 - abs(fbm(q * 5.5 + 1.9 + warp * 1.2, 3) * 2.0 - 1.0);
    thread = thread * thread * thread * thread;
    // Dark dust: pillars rising toward the core from below and lanes across its face.
    // (Each pillar leans and bends along its height, so none stands as a straight shaft.)
    float pillar = fbm(vec2(q.x * 4.0 + 0.9 * sin(q.y * 4.0 + warp * 3.0), q.y * 2.1 + q.x * 0.6) + 5.1 + warp * 0.9, 4);
    float lanes = fbm(q * 3.0 + 8.3 + warp, 4);
    float below = smoothstep(0.25, -0.35, q.y);
    float dustMap = max(smoothstep(0.48, 0.66, pillar) * below, smoothstep(0.52, 0.7, lanes));
    float rim = smoothstep(0.4, 0.52, pillar) * (1.0 - smoothstep(0.52, 0.66, pillar)) * below;
    // The core: hot white at the centre, the lit colour round it, the cool colour far out.
    float heart = exp(-r * r / 0.0012);
    float shell = exp(-r / 0.12);
    float halo = exp(-r / 0.4);
    vec3 light = hot * shell * 0.08;
    light += lit * shell * (0.05 + 1.5 * thread + 0.25 * body);
    light += cool * halo * (0.015 + 0.15 * body * body + 0.4 * thread);
    light += hot * rim * shell * 0.15;
    light *= 1.0 - 0.95 * dustMap;
    // Elsewhere: wisps in both colours along a few lanes, so no part of the sky is an empty void.
    float distant = fbm(dir * 2.5 + 4.0, 2);
    float wisps = 1.0 - abs(fbm(dir * 6.0 + distant * 1.5 + 2.0, 2) * 2.0 - 1.0);
    float lane = smoothstep(0.3, 0.7, valueNoise(dir * 1.1 + 17.0));
    vec3 tint = mix(cool, lit, smoothstep(0.3, 0.7, valueNoise(dir * 1.3 + 9.0)));
    float amount = (0.016 + 0.08 * smoothstep(0.4, 0.8, distant) + 0.12 * lane * pow(wisps, 4.0)) * (1.0 - 0.8 * dustMap);
    light += tint / (luminance(tint) + 0.1) * amount;
    return light;
}

void layerFragment() {
    vec3 origin = u.sceneParameters[0].xyz;
    vec3 dir = nebulaRay(uv);
    vec3 cool, lit, hot;
    nebulaPalette(cool, lit, hot);

    // The gas is cleared for the first four units round the eye: the march starts past them.
    const int steps = 40;
    // The four pixels of each 2 x 2 block start a quarter step apart, so the main pass's smoothing
    // over two texels averages every block to an even march: no bands and no grain.
    ivec2 pixel = ivec2(scenePixel(uv));
    float jitter = (float(((pixel.x & 1) * 2 + (pixel.y & 1) * 3) & 3) + 0.5) * 0.25;
    vec3 light = vec3(0.0);
    float through = 1.0;
    float weightSum = 0.0, sideSum = 0.0;  // how much of the glow is of the two colours, and the lit one's share
    float t = 4.0 + 0.5 * jitter;
    // The width of one of the layer's pixels, a unit away.
    float layerPixel = 2.0 * NEBULA_ZOOM * abs(dFdy(uv.y));
    for (int i = 0; i < steps && through > 0.01; ++i) {
        float stepLength = 0.5 + t * 0.03;  // longer steps far off, where detail is lost anyway
        vec3 p = origin + dir * t;
        vec4 gas = nebulaGas(p, smoothstep(4.0, 15.0, t), t * layerPixel);
        if (gas.x > 0.002) {
            // Broad regions lean to one colour or the other (a slow field that repeats with the
            // path), the stars' light moves it toward the lit colour and, closest in, the hot one.
            float region = sin(p.x * 0.09 + 2.0 * sin(p.z * 0.0785398)) * sin(p.y * 0.11 + p.z * 0.0392699 + 1.0);
            // Where the two colours meet they do not blend to a milky grey: the seam is narrow
            // and darker, a lane of cooler gas between two glowing regions.
            float side = smoothstep(-0.4, 0.4, region + (gas.y - 0.35) * 0.8);
            float seam = 1.0 - 1.2 * side * (1.0 - side);
            float hotShare = 0.22 * smoothstep(0.6, 0.98, gas.y);
            vec3 glow = mix(mix(cool, lit, side) * seam, hot, hotShare);
            // The glow is the gas's skin: thin gas the stars light shines, the dense cores are
            // dust that glows less, hides what lies behind and shows the lit gas round it as rims.
            // The glow saturates where the stars' light is strongest, so the gas round them keeps
            // its colour and structure rather than washing out to white.
            float emit = gas.x * (0.03 + 2.2 * gas.y * gas.y / (1.0 + 1.5 * gas.y * gas.y)) * (0.35 + 1.6 * gas.z) * exp(-gas.x * 2.6);
            float dark = 1.0 - gas.y;
            // Past a density the unlit gas is a wall of dust with a sharp edge, black against
            // the glow behind it: only where the broad gas is dense, so a small knot of the fine
            // gas never shows as a lone black dot.
            // (The gas of the lit colour is a thin glowing veil: it lets through more of what
            // lies behind it, so it never stands as an opaque wall.)
            float absorb = (gas.x * (0.15 + 2.2 * dark * dark) + smoothstep(0.35, 0.5, min(gas.x, gas.w)) * dark * 1.5) * stepLength * (1.0 - 0.55 * side);
            // Far gas fades into the dark, so the near clouds stand in front of it.
            float far = exp(-t * 0.022);
            float weight = through * emit * stepLength * (0.7 + 0.3 * far);
            light += glow * weight;
            weight *= seam * (1.0 - hotShare);
            weightSum += weight;
            sideSum += weight * side;
            through *= exp(-absorb);
        }
        t += stepLength;
    }
    // A cloud of one colour seen through a thinner one of the other would add up to a milky
    // grey: the colour that gives more of the glow along the ray wins more of it, so every
    // pixel leans clearly to one side.
    float share = sideSum / max(weightSum, 1e-6);
    // (Only half way: across a broad band the two colours still shade into each other.)
    light = max(light + weightSum * (lit - cool) * (smoothstep(0.15, 0.85, share) - share) * 0.5, 0.0);
    vec2 view = sceneCoord(uv) * NEBULA_ZOOM;
    light += through * nebulaBeyond(dir, view, cool, lit, hot);
    // The core's heart is bright enough to glow through all but the densest dust in front of it,
    // which stands dark against it.
    float heartR = length(view - nebulaCore()) / nebulaCoreScale();
    // Its glow is the hot gas's colour (the star at its heart is drawn sharp in the main pass).
    light += hot * exp(-heartR / 0.035) * 0.35 * pow(through, 0.2);
    outColor = vec4(light, through);
}
#endif

#if defined(FRAGMENT_sceneFragment)
// A star's point: never wider than about a pixel, so a small star stays a crisp dot rather than
// a smudge of two or three; a star meant larger shows as brighter instead (up to three times).
float nebulaPoint(float off2, float starSize, float pixelAngle) {
    float size = clamp(starSize, pixelAngle * 0.5, pixelAngle * 0.75);
    float gain = min(starSize * starSize / (size * size), 3.0);
    return exp(-off2 / (size * size)) * gain;
}

// Where the copy of young star `k` in the 40-unit cube centred 20 units ahead of the eye stands,
// and (w) how much of it shows: faded in at the cube's far side and out as it nears the eye or the
// cube's sides, so none pops.
vec4 nebulaStarNear(int k, vec3 origin, vec3 forward) {
    vec3 centre = origin + forward * (NEBULA_TILE * 0.5);
    vec3 star = (nebulaStars[k].xyz - NEBULA_SHIFT) * NEBULA_TILE;
    star += NEBULA_TILE * floor((centre - star) / NEBULA_TILE + 0.5);
    vec3 fromCentre = abs(star - centre) / (NEBULA_TILE * 0.5);
    float inCube = 1.0 - smoothstep(0.7, 1.0, max(fromCentre.x, max(fromCentre.y, fromCentre.z)));
    return vec4(star, inCube * smoothstep(1.0, 5.0, length(star - origin)));
}

// The young stars near the eye, each a sharp core in a halo as wide as it is powerful, the giants
// with four faint spikes, blue-white or golden, dimmed by the gas in front of it (`veil`: the
// layer's light let through along the whole ray, taken the more the deeper the star stands).
// Four short diffraction rays, a pixel wide, along the picture's rows and columns from `offset`
// (the pixel's angle from the star's image, right and up), fading within a few halo widths.
float nebulaSpikes(vec2 offset, float pixelAngle) {
    vec2 a = abs(offset) / pixelAngle;
    vec2 across = exp(-a * a * 0.8);
    return (across.x * exp(-abs(offset.y) * 75.0) + across.y * exp(-abs(offset.x) * 75.0)) * 0.5;
}

// Softer, wider rays for the brightest stars of the cluster: a few pixels across, fading slowly.
float nebulaSoftSpikes(vec2 offset, float pixelAngle, float reach) {
    vec2 a = abs(offset) / (pixelAngle * 1.6);
    vec2 across = exp(-a * a);
    return across.x * exp(-abs(offset.y) / reach) + across.y * exp(-abs(offset.x) / reach);
}

vec3 youngStars(vec3 origin, vec3 dir, vec2 screen, vec3 forward, vec3 right, vec3 up, float pixelAngle, float veil) {
    float veilLog = log2(max(veil, 1e-4));
    vec3 sum = vec3(0.0);
    for (int k = 0; k < NEBULA_STARS; ++k) {
        float w = nebulaStars[k].w;
        vec4 star = nebulaStarNear(k, origin, forward);
        vec3 toStar = star.xyz - origin;
        float along = dot(toStar, dir);
        float distance = length(toStar);
        vec3 side = (toStar - dir * along) / max(along, 0.1);  // off the ray, radians
        float off2 = dot(side, side);
        vec3 tint = nebulaStarIsBlue(k) ? vec3(0.45, 0.66, 1.0) : vec3(1.0, 0.66, 0.24);
        float power = (0.9 + w) * 48.0 / (distance + 5.0) * star.w * step(0.0, along);
        // The core never shrinks below about a pixel, so it neither vanishes nor sparkles.
        float core = nebulaPoint(off2, 0.0012 * (0.5 + w), pixelAngle);
        // A tight glow round the point and a faint wide one: a star, not an out-of-focus disc.
        // (Only the two giants have a glow wider than a pixel or two; the rest stay points.)
        float spread = (k < 2 ? 0.00005 : 0.00001) * (0.3 + w) * (0.3 + w);
        float halo = exp(-off2 / spread) * 0.22 + spread / (off2 + spread) * 0.04;
        // Only the two brightest giants show rays.
        float rayed = k < 2 ? 1.0 : 0.0;
        // Long thin rays reaching well past the halo, so a giant reads as a star and not a lamp.
        // They are the lens's, not the sky's: straight rows and columns of the picture through
        // the star's image, measured on the screen (an offset off the ray would bow them).
        // A star standing at or past the frame's edge shows no rays: one arm alone, cut by the
        // edge, would read as a scratch on the picture.
        vec2 onScreen = vec2(dot(toStar, right), dot(toStar, up)) / max(dot(toStar, forward), 0.1) / NEBULA_ZOOM;
        vec2 margin = vec2(u.viewSize.x * u.viewSize.w, 1.0) - abs(onScreen);
        float inFrame = smoothstep(0.04, 0.2, min(margin.x, margin.y));
        float spikes = nebulaSpikes((screen - onScreen) * NEBULA_ZOOM, pixelAngle) * inFrame * rayed;
        float hidden = exp2(veilLog * saturate(distance / 40.0));
        // The point itself burns nearly white; its colour shows in the glow round it.
        sum += (mix(tint, vec3(1.0), 0.35) * core * 4.0 + tint * tint * (halo + spikes)) * power * hidden;
    }
    return sum;
}

// The distant stars behind the nebula: at most one in each cell of a grid of directions (`cells`
// a radian, `density` of them holding one), each a crisp point about a pixel wide. Returns its
// brightness, how much of it this pixel takes, and two hashes for its colour.
vec4 nebulaDistantStar(vec3 dir, float density, float cells, float seed, float pixelAngle) {
    vec2 p = vec2(atan(dir.x, -dir.z), asin(clamp(dir.y, -1.0, 1.0))) * cells;
    vec2 cell = floor(p) + seed;
    vec2 h = hash22(cell);
    if (hash21(cell + 3.7) > density) return vec4(0.0, 0.0, h);
    // (Measured as an angle: a step along the longitude is shorter away from the equator.)
    vec2 d = (p + seed - cell - 0.25 - 0.5 * h) / cells * vec2(sqrt(max(1.0 - dir.y * dir.y, 0.0)), 1.0);
    float bright = pow(hash21(cell + 1.3), 6.0) * 2.5 + 0.12;
    return vec4(bright, nebulaPoint(dot(d, d), pixelAngle * 0.5, pixelAngle), h);
}

// The young stars scattered through the whole view, far enough off to keep their places in the
// sky: one chance in each cell of a grid of directions (`cells` a radian), blue-white or golden, of
// many brightnesses, each a sharp point in a tight glow and the brighter ones in a wider bloom. The
// four cells nearest the ray are looked at, so a glow never stops at a cell's edge.
vec3 nebulaFieldStars(vec3 dir, float pixelAngle, float cells) {
    vec2 p = vec2(atan(dir.x, -dir.z), asin(clamp(dir.y, -1.0, 1.0))) * cells;
    vec2 base = floor(p - 0.5);
    vec3 sum = vec3(0.0);
    for (int i = 0; i < 4; ++i) {
        vec2 cell = base + vec2(i & 1, i >> 1);
        vec2 h = hash22(cell + 41.3);
        if (hash21(cell + 7.9) > 0.2) continue;
        vec2 d = (p - cell - 0.25 - 0.5 * h) / cells;  // radians
        float off2 = dot(d, d);
        float power = 0.2 + 2.2 * pow(hash21(cell + 2.2), 6.0);
        vec3 tint = hash21(cell + 5.5) < 0.55 ? vec3(0.5, 0.7, 1.0) : vec3(1.0, 0.7, 0.32);
        float core = nebulaPoint(off2, 0.0007 * (0.6 + power), pixelAngle);
        // (The tight glow stays within a pixel or so of the point, so the star reads as a point.)
        float glow = 0.000005 * power;
        float halo = exp(-off2 / glow) * 0.3 + glow * 12.0 / (off2 + glow * 12.0) * 0.012 * power;
        sum += (mix(tint, vec3(1.0), 0.45) * core * 3.0 + tint * tint * halo) * power;
    }
    return sum;
}

// A star that stands on the flight's path `phase` units on in every 80 (so the next comes as the
// last one passes; the path repeats every 160), `lateral` off it; `shows` fades it in far off and
// out as it passes the eye.
vec3 nebulaPathStar(float phase, vec2 lateral, vec3 origin, out float shows) {
    const float cycle = 80.0;
    float flown = -origin.z;
    float ahead = mod(phase - flown, cycle);
    shows = smoothstep(cycle, cycle * 0.7, ahead) * smoothstep(1.5, 5.0, ahead);
    float z = -(flown + ahead);
    return vec3(nebulaAxis(z) + lateral, z);
}

// Where a point `offset` from the eye shows in the view's units (right and up), and `near`: how
// near it stands, 1 at twenty units (none behind the eye).
vec2 nebulaOnView(vec3 offset, vec3 forward, vec3 right, vec3 up, out float near) {
    float depth = dot(offset, forward);
    near = step(0.5, depth) * 20.0 / max(length(offset), 4.0);
    return vec2(dot(offset, right), dot(offset, up)) / max(depth, 0.5);
}

// Dust with a crisp edge where `field` passes `edgeAt` (crisp at half the darkening), thickening
// over `depth` past it toward its heart, so a small knot just over the edge stays a faint smudge
// and only the big masses stand dark. `front` is the thin rim just outside the edge that the light
// behind the dust catches.
float nebulaDustEdge(float field, float edgeAt, float depth, out float front) {
    float width = max(fwidth(field), 1e-4);
    float edged = smoothstep(edgeAt - width, edgeAt + width, field);
    front = exp(-max(edgeAt - field, 0.0) / (width * 1.5 + 0.004)) * (1.0 - edged);
    return edged * (0.2 + 0.8 * smoothstep(edgeAt, edgeAt + depth, field));
}

// The layer through a tent two of its texels wide (four bilinear taps), which evens out the
// march's 2 x 2 pattern of starting offsets.
vec4 nebulaLayerAt(vec2 uv) {
    vec2 texel = 1.0 / vec2(textureSize(sceneLayer, 0));
    vec4 gas = texture(sampler2D(sceneLayer, linearClamp), uv + vec2(0.5, 0.5) * texel);
    gas += texture(sampler2D(sceneLayer, linearClamp), uv + vec2(-0.5, 0.5) * texel);
    gas += texture(sampler2D(sceneLayer, linearClamp), uv + vec2(0.5, -0.5) * texel);
    gas += texture(sampler2D(sceneLayer, linearClamp), uv + vec2(-0.5, -0.5) * texel);
    return gas * 0.25;
}

void sceneFragment() {
    vec3 origin = u.sceneParameters[0].xyz;
    vec3 forward = u.sceneParameters[1].xyz;
    vec3 right = u.sceneParameters[2].xyz;
    vec3 up = u.sceneParameters[3].xyz;
    vec3 dir = nebulaRay(uv);
    vec4 gas = nebulaLayerAt(uv);
    // Faint background stars show through the dark and the dim glow at the clouds' thin edges,
    // and are lost in the bright glow; the dust dims them without quite hiding them, so the dark
    // lanes read as space seen through smoke and not as a hole.
    float glowing = max(gas.r, max(gas.g, gas.b));
    float clearSight = smoothstep(0.15, 0.75, gas.a) * (1.0 - smoothstep(0.01, 0.1, glowing));
    // Few of them, and of many brightnesses, so they read as depth and not as a sprinkle of dots.
    float pixelAngle = 2.0 * NEBULA_ZOOM * u.viewSize.w;
    vec4 backStar = nebulaDistantStar(dir, 0.028, 160.0, 0.0, pixelAngle);
    vec3 starTint = mix(vec3(1.0, 0.68, 0.4), vec3(0.58, 0.74, 1.0), smoothstep(0.2, 0.8, backStar.z));
    starTint = mix(starTint, vec3(1.0), 0.3 * backStar.w);
    vec3 background = starTint * backStar.x * backStar.y * (0.25 + 0.75 * backStar.z * backStar.z) * 0.7 * clearSight;
    // A denser dust of fainter, warmer and bluer stars: the galaxy behind the nebula.
    vec4 faintStar = nebulaDistantStar(dir, 0.05, 220.0, 0.37, pixelAngle);
    background += mix(vec3(1.0, 0.85, 0.7), vec3(0.7, 0.8, 1.0), faintStar.z) * faintStar.x * faintStar.y * 0.1 * clearSight;
    // Behind the dust, where the near gas hides the galaxy, a deeper field of tiny stars still
    // shows through the thinner parts, reddened, so the dark reads as distance and not a hole.
    float thinDust = smoothstep(0.0, 0.5, gas.a) * (1.0 - smoothstep(0.02, 0.12, glowing)) * (1.0 - clearSight);
    vec4 deepStar = nebulaDistantStar(dir, 0.1, 200.0, 0.71, pixelAngle);
    background += vec3(1.0, 0.8, 0.62) * deepStar.x * deepStar.y * 0.07 * thinDust;
    // The dust itself is faintly lit by the nebula's glow: dim lanes and billows of brown-red and
    // grey instead of flat black, darkest in the lanes between them.
    vec3 cool, lit, hot;
    nebulaPalette(cool, lit, hot);
    // (The noise is read in a frame turned off the picture's axes, so its lattice never lines up
    // with the rows and columns of the picture as faint straight seams.)
    const mat3 skew = mat3(0.788, 0.497, -0.363, -0.335, 0.828, 0.449, 0.524, -0.262, 0.810);
    float billow = fbm(skew * dir * 7.0 + 2.3, 2);
    float darkLane = smoothstep(0.4, 0.62, fbm(dir * 5.0 + billow * 1.5 + 5.7, 2));
    vec3 dustTint = mix(vec3(0.05, 0.07, 0.16), mix(cool, lit, 0.5) * 0.3, 0.25);
    vec3 dustGlow = dustTint * (0.012 + 0.08 * billow * billow) * (1.0 - 0.8 * darkLane);
    // The billows' edges that face the far core catch its light from behind: where the dust
    // thins toward the core a thin rim glows, brightest near it, so the dark masses read as
    // clouds lit from within the nebula and not as a hole.
    vec2 view = sceneCoord(uv) * NEBULA_ZOOM;
    vec2 toCoreView = nebulaCore() - view;
    float coreDistance = length(toCoreView) / nebulaCoreScale();
    vec2 toCore = normalize(toCoreView + 1e-5) * 0.01;
    float billowToward = fbm(skew * normalize(dir + right * toCore.x + up * toCore.y) * 7.0 + 2.3, 2);
    float rimLit = smoothstep(0.005, 0.06, billow - billowToward) * smoothstep(0.35, 0.6, billow) * (1.0 - 0.6 * darkLane);
    dustGlow += mix(lit, hot, 0.3) * rimLit * 0.09 * (0.35 + 0.8 * exp(-coreDistance / 0.35));
    gas.rgb += dustGlow * (1.0 - smoothstep(0.02, 0.15, glowing));
    vec3 stars = youngStars(origin, dir, sceneCoord(uv), forward, right, up, pixelAngle, gas.a);
    // The giants light the gas round them: a wide pool of their colour over whatever glows there.
    vec3 pool = vec3(0.0);
    for (int k = 0; k < NEBULA_GIANTS; ++k) {
        vec4 star = nebulaStarNear(k, origin, forward);
        vec3 toStar = star.xyz - origin;
        float along = dot(toStar, dir);
        vec3 side = (toStar - dir * along) / max(along, 0.1);
        float reach = 0.012 * nebulaStars[k].w;
        vec3 tint = nebulaStarIsBlue(k) ? vec3(0.6, 0.78, 1.0) : vec3(1.0, 0.78, 0.45);
        pool += tint * star.w * step(0.0, along) * reach / (dot(side, side) + reach) * 40.0 / (length(toStar) + 8.0);
    }
    // A young cluster on the flight's way: a knot of hot blue and golden stars in the gas, each a
    // sharp point in a tight glow whose light spreads over the gas round it. It stands in space
    // like the gas, so it comes nearer, opens out and slides past as the flight goes on.
    float clusterShows;
    vec3 clusterAt = nebulaPathStar(71.8, vec2(-20.8, 25.8), origin, clusterShows);
    // The first dozen stand in a tight knot, the rest scatter wider round it.
    for (int k = 0; k < 22; ++k) {
        float seed = float(k);
        vec3 spread = k < 12 ? vec3(5.0, 4.0, 5.0) : vec3(16.0, 12.0, 14.0);
        vec3 place = (vec3(hash22(vec2(seed * 3.7, 1.3)), hash11(seed * 2.3 + 0.7)) - 0.5) * spread * (0.35 + 0.65 * hash11(seed * 5.1 + 0.2));
        // Few bright, most faint: a cluster's stars span a wide range of brightness.
        float power = 0.4 + 3.0 * pow(hash11(seed * 7.3 + 0.4), 2.5);
        vec3 tint = hash11(seed * 1.9 + 2.0) < 0.6 ? vec3(0.5, 0.7, 1.0) : vec3(1.0, 0.68, 0.28);
        float near;
        vec2 d = view - nebulaOnView(clusterAt + place - origin, forward, right, up, near);
        float off2 = dot(d, d);
        float brightness = power * clusterShows * min(0.6 + 0.8 * near, 3.0);
        float starSize = 0.0013 * (0.5 + power) * sqrt(clamp(near, 0.7, 3.0));
        float core = nebulaPoint(off2, starSize, pixelAngle);
        float spreadGlow = 0.00002 * power * near * near;
        float halo = exp(-off2 / spreadGlow) * 0.45 + spreadGlow / (off2 + spreadGlow) * 0.14;
        stars += (mix(tint, vec3(1.0), 0.4) * core * 8.0 + tint * tint * halo * 1.3) * brightness * pow(gas.a, 0.3);
        pool += tint * 0.002 * brightness / (off2 + 0.002 * power * near * near) * near * near * (k < 12 ? 0.6 : 0.25);
    }
    // The focal stars: three young giants along the flight's way, each a white-hot point in a
    // wide bloom with soft rays, lighting the gas round it in its colour and, round the blue
    // ones, a faint haze of the dust they light. They stand in space like the gas, so they move
    // against it, grow as the flight nears them and pass by.
    float haze = fbm(skew * dir * 16.0 + billow, 3);
    vec3 focal = vec3(0.0);
    vec3 faces = vec3(0.0);  // the light of the focal stars on the cloud faces turned to them
    for (int k = 0; k < 3; ++k) {
        float phase = k == 0 ? 52.8 : (k == 1 ? 44.8 : 61.8);
        vec2 lateral = k == 0 ? vec2(0.1, 11.5) : (k == 1 ? vec2(-0.9, 8.6) : vec2(2.8, 27.1));
        vec3 tint = k == 1 ? vec3(1.0, 0.7, 0.3) : vec3(0.55, 0.72, 1.0);
        float shows;
        vec3 at = nebulaPathStar(phase, lateral, origin, shows);
        float near;
        vec2 d = view - nebulaOnView(at - origin, forward, right, up, near);
        // (Nearer, its glow spreads wider and it shines brighter.)
        float grow = clamp(near, 1.0, 2.5);
        float power = (k == 2 ? 0.9 : 1.0) * shows * (0.4 + 0.6 * grow);
        float off2 = dot(d, d);
        float wide = grow * grow;
        float size = max(0.0032 * sqrt(near), pixelAngle * 0.9);
        float core = exp(-off2 / (size * size));
        float bloom = exp(-off2 / (0.0005 * wide)) * 0.9 + 0.002 * wide / (off2 + 0.002 * wide) * 0.4;
        float rays = nebulaSoftSpikes(d, pixelAngle, (0.018 + 0.012 * power) * sqrt(near));
        float seen = pow(gas.a, 0.25);
        focal += (mix(tint, vec3(1.0), 0.6) * core * 3.5 + tint * (bloom * 0.45 + rays * 0.3)) * power * seen;
        float reach = 0.02 * wide / (off2 + 0.02 * wide) * power;
        pool += tint * reach * 1.0;
        // Where the gas thins toward the star this is a face of a cloud that the star lights.
        vec2 toward = normalize(-d + 1e-5) * 0.02 / NEBULA_ZOOM;
        vec4 gasToward = nebulaLayerAt(uv + vec2(toward.x / (u.viewSize.x * u.viewSize.w), -toward.y) * 0.5);
        faces += tint * smoothstep(0.03, 0.4, gasToward.a - gas.a) * exp(-sqrt(off2) / (0.2 * grow)) * shows;
        gas.rgb += tint * tint * reach * reach * (0.02 + 0.07 * haze * haze) * (k == 1 ? 0.5 : 1.0);
    }
    // (Brightening the gas's own colour, toward the star's, over a soft band: a rim of the
    // star's colour alone would draw pale worms over the clouds.)
    gas.rgb += mix(gas.rgb, faces * luminance(gas.rgb), 0.3) * min(faces, 1.0) * 1.3;
    // The star at the far core's heart lights the near clouds round it: a warm pool over the gas
    // within a few tenths of the view of it, and the faces of the clouds turned toward it (where
    // the gas thins toward the star) caught brighter, so every frame has its light to find.
    vec2 toHeart = nebulaCore() - view;
    float heartDistance = length(toHeart) / nebulaCoreScale();
    const float heartReach = 0.03;
    pool += mix(hot, lit, 0.35) * heartReach / (heartDistance * heartDistance + heartReach) * 0.3;
    vec2 stepToward = normalize(toHeart + 1e-5) * 0.012 / NEBULA_ZOOM;  // a few pixels
    vec4 gasToward = nebulaLayerAt(uv + vec2(stepToward.x / (u.viewSize.x * u.viewSize.w), -stepToward.y) * 0.5);
    float face = smoothstep(0.02, 0.2, gasToward.a - gas.a) * exp(-heartDistance / 0.3);
    gas.rgb += mix(hot, lit, 0.3) * face * (luminance(gas.rgb) + 0.02) * 2.0;
    // (And a bloom of its own round it, seen through the gas before it.)
    gas.rgb += mix(hot, lit, 0.2) * exp(-heartDistance / 0.09) * 0.1 * pow(gas.a, 0.3);
    // The gas reads as lit from within: the faint glow sinks, so the dust between the bright
    // clouds stands out as dark lanes.
    // The bright glow is mottled by the gas's own billows at the picture's size, so no broad
    // bright cloud lies flat.
    gas.rgb *= mix(0.85, 0.68 + 0.45 * haze, smoothstep(0.04, 0.2, glowing));
    float gasLevel = luminance(gas.rgb);
    gas.rgb *= clamp(sqrt(gasLevel / 0.05), 0.75, 1.6) * (1.0 + 1.4 * pool);
    // Dark globules and lanes of dust drawn at the picture's own size, standing sharp-edged in
    // front of the soft glowing gas, each edge that faces a light caught as a thin bright front of
    // the hot colour: the crisp dark and bright detail the half-size layer cannot hold.
    float globule = fbm(skew * dir * 3.6 + vec3(billow * 0.7) + 21.7, 4) + 0.14 * (haze - 0.5);
    // More of it in the lower part of the view, where it rises toward the light as pillars.
    float edgeAt = 0.63 - 0.035 * smoothstep(0.05, -0.45, view.y);
    float front;
    float inDust = nebulaDustEdge(globule, edgeAt, 0.1, front);
    float glowHere = smoothstep(0.01, 0.12, luminance(gas.rgb));
    // (Inside, the dust is not one flat dark: its own billows show, thicker and thinner.)
    gas.rgb = gas.rgb * (1.0 - 0.9 * inDust * (0.4 + 0.6 * glowHere) * (0.72 + 0.4 * haze)) +
              mix(gas.rgb, hot * luminance(gas.rgb), 0.5) * front * glowHere * 0.45;
    // Across the bright gas, nearer than the globules, broad lanes of thinner dust: winding dark
    // streaks that thicken toward their middles, so the brightest clouds have dark forms in front
    // of them and not only soft folds. (A ridge of the noise, so they run as long streaks and not
    // as round holes; their edges soft, or their thin ends would read as cracks.)
    float laneField = 1.0 - abs(fbm(skew * dir * 3.2 + vec3(haze * 0.5 + billow * 0.4) + 7.3, 2) * 2.0 - 1.0);
    float brightGas = smoothstep(0.025, 0.14, luminance(gas.rgb)) * (1.0 - inDust);
    float inLane = smoothstep(0.76, 0.95, laneField) * brightGas;
    gas.rgb *= 1.0 - 0.75 * inLane;
    inDust = max(inDust, inLane * 0.7);
    // The faint gas between the bright clouds is not an even murk: it breaks into lighter billows
    // and darker lanes of smoke, drawn at the picture's own size.
    // (Their edges are narrow, so the smoke reads sharp and not blurred.)
    float smokeField = haze * 0.6 + billow * 0.4;
    float smoke = smoothstep(0.47, 0.53, smokeField) * 0.7 + smoothstep(0.3, 0.7, smokeField) * 0.3;
    gas.rgb *= mix(1.0, 0.7 + 0.55 * smoke, 1.0 - smoothstep(0.006, 0.03, luminance(gas.rgb)));
    background *= 1.0 - 0.8 * inDust;
    stars *= 1.0 - 0.6 * inDust;
    // The young stars spread over the whole view, a few bright, most faint, behind the dust.
    stars += nebulaFieldStars(dir, pixelAngle, 24.0) * (1.0 - 0.85 * inDust) * pow(gas.a, 0.4);
    // The star at the far core's heart is as bright as the giants and shows the same rays.
    gas.rgb = mix(gas.rgb, hot * luminance(gas.rgb) * 1.4, smoothstep(0.12, 0.5, luminance(gas.rgb)) * 0.08);
    stars += mix(hot, vec3(1.0), 0.5) * nebulaSpikes(sceneCoord(uv) * NEBULA_ZOOM - nebulaCore(), pixelAngle) * 1.2;
    // The brightest glow rolls off well before white, keeping its colour and gradation, so the
    // cores, the brightest clouds and the glow round the giants show their folds; the star at
    // the far core's heart, laid on after, stays the one white point.
    vec3 color = background + gas.rgb + stars;
    float peak = max(color.r, max(color.g, color.b));
    // (Past the knee the level grows with the logarithm of the light, so a core ten times as
    // bright as its rim still shows brighter than it.)
    const float knee = 0.05, scale = 0.026;
    float over = max(peak - knee, 0.0);
    color *= (min(peak, knee) + scale * log2(1.0 + over / scale)) / max(peak, 1e-5);
    color *= 1.0 - 0.12 * smoothstep(0.05, 0.2, peak);
    // The star at the far core's heart: a hot blue-white point in a tight glow, seen through
    // whatever dust stands before the core.
    float heartR = length(view - nebulaCore()) / nebulaCoreScale();
    float heartSize = max(0.0035, pixelAngle * 0.8);
    color += (vec3(1.0) * exp(-heartR * heartR / (heartSize * heartSize)) * 3.0 + vec3(0.55, 0.72, 1.0) * exp(-heartR * heartR / 0.0003) * 0.6) *
             pow(gas.a, 0.2);
    // The focal stars too stand above the rolled-off glow.
    color += focal;
    // Keep the palette's colours rich through the tone curve's shoulder, and press the faintest
    // glow toward black so the dark between the clouds stays clear space rather than a grey haze.
    float level = luminance(color);
    color *= level / (level + 0.009);
    // (The brightest glow, which the screen's curve would bleach toward white, takes the most.)
    // (Not so far that the two colours side by side clash like paint.)
    color = max(mix(vec3(luminance(color)), color, 1.2 + 0.3 * smoothstep(0.06, 0.16, level)), 0.0);
    outColor = vec4(finishColor(color, 2.2, scenePixel(uv)), 1.0);
}
#endif
