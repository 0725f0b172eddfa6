// Tropical Beach Sunset: standing on a sloping beach looking west over the sea. Waves break and
// wash up the sand, leaving it wet and shining; palms stand on the beach, near and far, swaying.
// The sun sets (or, with the clock, the day runs through noon, sunset and a moonlit night).
//
// sceneParameters[0] = (sideways shift, eye height (1.55 at rest), display offset, 1 for rolling waves).
//
// Everything is placed in metres: the eye stands its height above the sand, which rises
// `beachRise` above the still water at the eye's feet and slopes down to the water's edge
// (`shoreAt`, a bay that sweeps out to a far point on the left); the picture is drawn through a
// lens of focal length `focal` (in half-heights of the picture), so discs stay round on every
// screen.

#if defined(FRAGMENT_sceneFragment)
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;

const float focal = 1.9;
const float beachRise = 1.1;

// What every part of the picture shares, worked out once per pixel.
struct Beach {
    vec3 sun, moon;   // toward them (y up, the picture looks toward -z)
    float elevation;  // the sun's, degrees
    float day, night, low;  // daylight; its opposite; how near the horizon the sun is (0...1)
    vec3 sunLight;    // the sun's light after the air
    vec3 moonLight;   // the moon's, plus the faint light of the night sky
    vec3 skyFill;     // the sky's light on an upturned surface
    vec3 horizonGlow; // the sky low toward the sun
    vec3 haze;        // the air low across the view, away from the sun's glare
    float eye;        // the eye's height above the sand
    float horizon;    // the horizon's height in the picture
    float pixel;      // one pixel, in the picture's units
    float time;
    float rolling;    // 0 gentle, 1 rolling waves
};
Beach B;

// ---- The sky -----------------------------------------------------------------------------------

// The clear sky toward `d`: tropical blue by day; at sunset gold and orange under the sun, rose
// and violet above and away from it; a deep blue night, brighter low down and under the moon.
vec3 beachSky(vec3 d) {
    float up = max(d.y, 0.0);
    float e = B.elevation;
    vec2 across = normalize(d.xz + vec2(1e-5, 0.0));
    float toward = 0.5 + 0.5 * dot(across, normalize(B.sun.xz + vec2(1e-5, 0.0)));
    vec3 noon = mix(vec3(0.4, 0.59, 0.84), vec3(0.03, 0.15, 0.52), pow(up, 0.5));
    vec3 band = mix(vec3(0.55, 0.24, 0.34), vec3(1.35, 0.52, 0.12), pow(toward, 2.5));
    vec3 dusk = mix(band, mix(vec3(0.42, 0.2, 0.24), vec3(0.04, 0.07, 0.22), smoothstep(0.08, 0.5, up)),
                    smoothstep(0.0, 0.1 + 0.14 * toward * toward, up));
    // Twilight lingers: the sky keeps a rose band until the sun is well down.
    dusk *= mix(0.08, 1.0, smoothstep(-13.0, 1.0, e));
    vec3 night = mix(vec3(0.035, 0.05, 0.1), vec3(0.007, 0.014, 0.042), pow(up, 0.4));
    vec3 c = mix(night, dusk, smoothstep(-18.0, -4.0, e));
    c = mix(c, noon, smoothstep(4.0, 24.0, e));
    float near = max(dot(d, B.sun), 0.0);
    c += mix(vec3(1.0, 0.5, 0.18), vec3(1.0, 0.93, 0.82), smoothstep(2.0, 25.0, e)) *
         (0.3 * pow(near, 8.0) + 0.5 * pow(near, 60.0) + 1.2 * pow(near, 250.0) + 3.0 * pow(near, 2500.0)) * smoothstep(-5.0, 1.0, e);
    c += vec3(0.02, 0.03, 0.05) * u.light.w * saturate(B.moon.y * 5.0) * B.night * exp(-up * 2.0);
    return c;
}

// Clouds toward `d`: scattered puffs and streaks 1500 m up, drifting north across the view once
// a cell in under two minutes (the pattern repeats every 32 cells, the distance it drifts in an
// hour, so the clock's wrap never shows). Colour and density.
vec4 beachClouds(vec3 d) {
    float distance = 1500.0 / max(d.y, 0.02);
    vec2 q = vec2(d.x, -d.z) * distance / 1600.0 * vec2(1.0, 1.6);
    q.x += 32.0 * fract(B.time / 3600.0);
    // Low down the deck is seen so edge-on that a pixel spans whole cells of the pattern (most of
    // all in the sea's mirror): each octave gives way to its mean before it is finer than the
    // pixel, so the far clouds and their reflection stay smooth instead of breaking into blocks.
    float cellsPerPixel = distance / 1600.0 * 1.6 * (B.pixel / focal) / max(d.y, 0.02);
    float shape = 0.0, weight = 0.5, period = 32.0, frequency = 1.0;
    vec2 o = q;
    for (int k = 0; k < 4; ++k) {
        float keep = 1.0 - smoothstep(0.25, 0.6, cellsPerPixel * frequency);
        shape += weight * mix(0.5, noiseRepeatingX(o + vec2(0.0, 3.7 * float(k)), period), keep);
        o *= 2.0;
        period *= 2.0;
        weight *= 0.5;
        frequency *= 2.0;
    }
    shape /= 0.9375;
    float farAway = saturate(distance / 40000.0);
    // Fewer clouds high overhead, where only a tall screen looks: open blue above the crowns.
    float density = smoothstep(0.56, 0.78, mix(shape, 0.5, farAway * 0.7)) * smoothstep(0.0, 0.06, d.y) * (1.0 - 0.85 * smoothstep(0.22, 0.45, d.y));
    // Lit from below and from the sun's side while it is low; from above at noon.
    vec2 sunward = normalize(vec2(B.sun.x, -B.sun.z) + vec2(0.0, 1e-3));
    float thinner = mix(0.5, noiseRepeatingX(q + sunward * 0.25, 32.0), 1.0 - smoothstep(0.25, 0.6, cellsPerPixel)) * 0.5 +
                    mix(0.5, noiseRepeatingX(q * 2.0 + vec2(0.0, 3.7) + sunward * 0.5, 64.0), 1.0 - smoothstep(0.25, 0.6, cellsPerPixel * 2.0)) * 0.25;
    float lit = saturate(0.5 + (shape * 0.9375 - 0.25 * mix(0.5, noiseRepeatingX(q * 4.0 + vec2(0.0, 7.4), 128.0), 1.0 - smoothstep(0.25, 0.6, cellsPerPixel * 4.0)) - thinner) * 5.0);
    // The low sun's glow lights the clouds low over the sea most; those overhead catch less of it.
    vec3 under = B.horizonGlow * (0.55 + 0.9 * lit) * B.low * mix(1.0, 0.5, smoothstep(0.25, 0.8, d.y));
    vec3 c = B.skyFill * (0.75 - 0.3 * density) + B.sunLight * (0.12 + 0.35 * lit) * (1.0 - B.low) + under;
    c += B.moonLight * (0.4 + 0.8 * lit);
    return vec4(c, density * 0.92);
}

// The moon: its lit part, round whatever the screen, a faint glow round it.
vec3 moonAt(vec3 d) {
    float disc = moonBall(d, B.moon, B.sun, 0.02, B.pixel / focal, u.sunDirection.w).x;
    float glow = exp(-acos(clamp(dot(d, B.moon), -1.0, 1.0)) * 18.0);
    return (vec3(0.9, 0.92, 1.0) * disc * 1.6 + vec3(0.05, 0.06, 0.09) * glow) * u.light.w * step(-0.02, B.moon.y);
}

// ---- Waves, swash and sand ---------------------------------------------------------------------

// The run-up of the wash at x metres across the beach: how high above the still water's edge it
// reaches now (metres), and the fraction of its cycle. A wave arrives every 10 s (12 s when
// rolling), climbs quickly and drains back more slowly.
vec2 runUp(float x) {
    float period = B.rolling > 0.5 ? 12.0 : 10.0;
    float phase = fract(B.time / period + 0.06 * sin(x / 7.0) + x / 60.0);
    float top = B.rolling > 0.5 ? 0.55 : 0.28;
    float climb = smoothstep(0.0, 0.3, phase);
    float drain = saturate((phase - 0.3) / 0.7);
    return vec2(mix(-0.12, top, climb * (1.0 - drain)), phase);
}

// Lace of foam: the edges of cells, thinned by a second pattern (0...1).
float lace(vec2 p) {
    float cells = cellDistance(p);
    return smoothstep(0.55, 0.85, cells) * valueNoise(p * 0.7 + 3.1);
}

// The depth of one bare footprint (0 flat, 1 its deepest) at `d` metres from its middle, toe
// toward +y: a deep heel, a shallower ball and toes, the arch between barely pressed, and the sand
// kicked up in a ragged lip round the toe as the foot pushed off. `side` is -1 for a left foot.
float footprintDepth(vec2 d, float side, float kicked) {
    vec2 heel = (d - vec2(-0.006 * side, -0.075)) / vec2(0.042, 0.05);
    vec2 ball = (d - vec2(0.014 * side, 0.05)) / vec2(0.05, 0.06);
    vec2 arch = (d - vec2(-0.03 * side, -0.01)) / vec2(0.03, 0.06);
    float hollow = max(max(exp(-dot(heel, heel) * 1.3), 0.75 * exp(-dot(ball, ball) * 1.3)), 0.6 * exp(-dot(arch, arch) * 1.5));
    vec2 toe = (d - vec2(0.01 * side, 0.12)) / vec2(0.07, 0.04);
    return hollow - 0.35 * kicked * exp(-dot(toe, toe));
}

// A trail of footprints walked down the beach to the water: the hollow's slope at (x, z)
// metres (x, z gradient of its depth), and how much of a print is there. No two alike: each foot
// falls at its own angle and depth, and the wind has half filled some.
vec3 footprints(vec2 at, float footprint) {
    float stride = 0.72;
    float k = floor(at.y / stride + 0.5);
    float side = mod(k, 2.0) * 2.0 - 1.0;
    vec3 h = vec3(hash21(vec2(k, 2.0)), hash21(vec2(k, 5.0)), hash21(vec2(k, 9.0)));
    // The walker drifts across the beach as the trail runs down toward the sea.
    float centre = -1.9 + 0.22 * k * stride + 0.5 * sin(k * stride * 0.35) + side * 0.13;
    vec2 d = vec2(at.x - centre - 0.04 * (h.x - 0.5), at.y - k * stride - 0.1 * (h.y - 0.5));
    float angle = side * 0.14 + 0.25 * (h.z - 0.5);
    d = mat2(cos(angle), -sin(angle), sin(angle), cos(angle)) * d / (2.1 + 0.4 * h.x);
    // Worn away far from the eye, and softened by the wind in some prints more than others.
    float keep = saturate(1.4 - footprint * 12.0) * step(1.5, k) * step(k, 16.0);
    float depth = keep * (0.35 + 0.65 * h.y) * 0.03;
    float kicked = 0.4 + 0.8 * h.z;
    const float e = 0.012;
    float here = footprintDepth(d, side, kicked);
    vec2 slope = vec2(footprintDepth(d + vec2(e, 0.0), side, kicked) - here, footprintDepth(d + vec2(0.0, e), side, kicked) - here) / e;
    return vec3(-slope * depth / (0.03 * (2.1 + 0.4 * h.x)) * 0.05, keep * max(here, 0.0) * (0.4 + 0.6 * h.y));
}

// The dry sand at (x, z) metres, warm, with grains, wind ripples and bumps the low sun picks
// out; each scale fades to its mean once it is smaller than the pixel (`footprint` metres).
// Seen toward a low sun, the grains give back a sheen.
vec3 sandAt(vec2 at, float footprint, float beachSlope, vec3 lightDir, vec3 light, vec3 dir) {
    // Each scale shows only while it spans several pixels, so none of them beats into stripes.
    float ripples = saturate(1.5 - footprint * 14.0) * (1.0 - 0.65 * B.night) * (1.0 + 0.8 * B.low);
    float grains = saturate(1.6 - footprint * 80.0);
    // Ripples run across the wind, a long stride apart, their crests wandering, forking and
    // breaking off: the stride changes from patch to patch, and each crest fades in and out
    // along its length, so they never lie as even parallel stripes.
    float phase = at.y * 14.0 + at.x * 3.0 + 5.0 * valueNoise(at * 0.9) + 4.0 * valueNoise(at * vec2(2.1, 1.3) + 5.0) + at.y * 5.0 * valueNoise(at * 0.15 + 8.0);
    float wave = fract(phase / TAU);
    float crest = (wave < 0.7 ? wave / 0.7 : (1.0 - wave) / 0.3) - 0.5;  // a gentle windward slope, a steep lee
    float broken = smoothstep(0.3, 0.7, valueNoise(at * vec2(1.7, 0.9) + 2.0)) * smoothstep(0.3, 0.75, valueNoise(at * 0.3 + 4.0));
    float ripple = crest * ripples * broken * 0.6;
    vec3 prints = footprints(at, footprint);
    vec2 bump = vec2(valueNoise(at * 0.8) - 0.5, valueNoise(at * 0.8 + 7.0) - 0.5) * 0.35 + vec2(0.0, ripple * 0.5) +
                vec2(valueNoise(at * 0.12 + 3.0) - 0.5, valueNoise(at * 0.12 + 9.0) - 0.5) * 0.22 + prints.xy;
    vec3 normal = normalize(vec3(bump.x, 1.0, bump.y - beachSlope));
    float grain = (valueNoise(at * 45.0) - 0.5) * grains * 0.3 + (valueNoise(at * 11.0) - 0.5) * saturate(1.6 - footprint * 25.0) * 0.2 + (valueNoise(at * 1.7) - 0.5) * 0.2;
    // Drifts of paler, drier sand and darker patches where it is damp beneath.
    float drift = smoothstep(0.3, 0.75, valueNoise(at * vec2(0.18, 0.35) + 11.0));
    vec3 dry = mix(vec3(0.72, 0.55, 0.36), vec3(0.8, 0.64, 0.43), drift) * (1.0 + grain) * (1.0 - 0.12 * prints.z);
    float direct = max(dot(normal, lightDir), 0.0);
    float glowing = B.low * smoothstep(-4.0, 1.0, B.elevation);  // the sunset sky lights it
    // The west's gold bounces off the sand along with the sky's rose; the sand the eye sees
    // against a low sun is its shaded side, so the fill is weaker then.
    // The glowing west is a broad lamp low on one side: slopes facing it catch its gold,
    // slopes turned away fall into rose shade.
    vec2 west = normalize(vec2(B.sun.x, B.sun.z) + vec2(1e-4, 0.0));
    float facing = saturate(0.45 + 2.2 * dot(normal.xz, west));
    vec3 fill = B.skyFill * (0.32 + 0.2 * normal.y) * (1.0 - 0.35 * glowing) + B.horizonGlow * glowing * 0.3 * facing;
    float sheen = pow(max(dot(reflect(dir, normal), lightDir), 0.0), 6.0) * (0.25 + 0.5 * grains);
    return dry * (fill + light * (direct + sheen * 0.8 * B.low) * (1.0 - 0.4 * B.night) + B.moonLight * 0.4);
}

// The water's edge, metres ahead, in the picture's column x.
float shoreAt(float x) { return 12.5 + 1.6 * x * x + 48.0 * smoothstep(-0.55, -1.6, x); }

// Height of the sand above the still water, z metres ahead in column x.
float sandHeight(float z, float x) { return beachRise * (1.0 - z / shoreAt(x)); }

// Where a point `height` metres above the still water, z metres ahead in column x, lands in
// the picture.
vec2 toPicture(float x, float height, float z) {
    return vec2(x, B.horizon + (height - (B.eye + beachRise)) * focal / z);
}

// Where the sun stands in the picture.
vec2 sunPicture() { return vec2(B.sun.x, B.sun.y) / max(-B.sun.z, 0.05) * focal + vec2(0.0, B.horizon); }

// ---- Palms -------------------------------------------------------------------------------------

// A palm: the picture column its foot stands in and how far ahead, its height, how far its top
// leans sideways (metres), and its own phase of swaying.
struct Palm {
    float x;
    float z;
    float height;
    float lean;
    float seed;
};

Palm palmNumber(int i) {
    // On tall screens the two near palms stand nearer the middle and lean less, so that both
    // trunks stay in the frame under their crowns.
    float narrow = saturate((1.33 - u.viewSize.x * u.viewSize.w) / 0.77);
    vec2 pull = mix(vec2(1.0), vec2(0.64, 0.55), narrow);
    if (i == 0) return Palm(1.3 * pull.x, 9.5, 7.6, -2.7 * pull.y, 0.2);
    if (i == 1) return Palm(-0.95 * pull.x, 12.0, 7.2, 1.7 * pull.y, 1.7);
    if (i == 2) return Palm(-1.2, 34.0, 9.5, 1.0, 3.1);
    return Palm(-1.46, 45.0, 10.5, -0.8, 4.6);
}

// The sway of a palm's top, metres sideways: a few slow periods that divide an hour.
float sway(Palm palm) {
    return 0.22 * sin(TAU * B.time / 5.0 + palm.seed) + 0.08 * sin(TAU * B.time / 2.5 + palm.seed * 2.0);
}

// The trunk's centre line at height fraction t: x (metres from the foot) and dx/dt. It bends
// more toward the top, as a palm does that reached for the light.
vec2 trunkLine(Palm palm, float t) {
    float top = palm.lean + sway(palm) * t;
    return vec2(top * t * t * (0.4 + 0.6 * t), top * t * (0.8 + 1.8 * t));
}

// A palm's foot in the picture and the picture's units a metre there.
vec3 palmFoot(Palm palm) {
    return vec3(toPicture(palm.x, sandHeight(palm.z, palm.x), palm.z), focal / palm.z);
}

// A trunk at picture point p: colour (premultiplied) and coverage. Round: lit on the side toward
// the light, with a rim where the light comes from behind, ringed with old leaf scars, flared
// where it stands in the sand.
vec4 trunk(vec2 p, Palm palm, vec3 lightDir, vec3 light) {
    vec3 foot = palmFoot(palm);
    vec2 q = (p - foot.xy) / foot.z;  // metres from the foot
    float t = q.y / palm.height;
    vec2 line = trunkLine(palm, saturate(t));
    float across = (q.x - line.x) / sqrt(1.0 + pow(line.y / palm.height, 2.0));
    float ringAt = q.y / 0.16 + 1.4 * valueNoise(vec2(palm.seed * 5.0, q.y * 0.9)) + 0.35 * valueNoise(vec2(q.x * 3.0, q.y * 2.0)) - 0.25 * pow(clamp((q.x - trunkLine(palm, saturate(q.y / palm.height)).x) / 0.2, -1.0, 1.0), 2.0);
    float ring = fract(ringAt);
    float scar = 0.35 + 0.65 * hash21(vec2(floor(ringAt), palm.seed));
    float radius = 0.19 * (1.0 - 0.35 * saturate(t)) + 0.13 * exp(-max(q.y, 0.0) / 0.3) + 0.008 * smoothstep(0.5, 0.9, ring);
    float w = B.pixel / foot.z;
    float cover = saturate((radius - abs(across)) / w + 0.5) * saturate((q.y + 0.05) / w + 0.5) * saturate((palm.height - q.y) / w + 0.5);
    float u0 = clamp(across / radius, -1.0, 1.0);
    vec3 normal = vec3(u0, 0.0, sqrt(1.0 - u0 * u0));
    vec3 bark = vec3(0.4, 0.35, 0.29) * (0.85 + 0.25 * valueNoise(vec2(u0 * 3.0, q.y * 0.8 + palm.seed)));
    bark *= 1.0 - 0.5 * scar * smoothstep(0.55, 0.95, ring) * smoothstep(0.0, 1.0, 0.16 / w / 3.0 - 0.5);
    float wrap = max(dot(normal, lightDir) * 0.75 + 0.25, 0.0);
    // The side turned toward the sun (or the moon) in the picture catches a rim of its light;
    // the other side falls into shade, so the trunk reads round rather than as a flat band.
    float sunSide = sign(sunPicture().x - p.x + 1e-4);
    float turned = u0 * sunSide;
    float rim = pow(saturate(turned), 8.0) * max(-lightDir.z, 0.0);
    float shaded = mix(0.45, 1.0, smoothstep(-0.9, 0.6, turned));
    vec3 c = bark * (B.skyFill * (0.3 + 0.35 * normal.z) * (1.0 - 0.7 * B.low) + light * wrap * (1.0 - 0.7 * B.night) * (1.0 - 0.6 * B.low) + B.moonLight * 0.25) * shaded;
    c += luminance(light) * rim * (0.35 + 0.4 * B.low) * vec3(1.0, 0.78, 0.5) * (0.7 + 0.3 * smoothstep(0.9, 0.5, ring));
    // Warm light thrown back up off the sand onto its lower side.
    c += bark * B.skyFill * vec3(0.5, 0.4, 0.3) * (0.3 + 0.3 * abs(u0)) * shaded;
    // The foot goes down into the beach along a ragged line where the wind has heaped sand round
    // it: below that line the beach itself shows. Just above it the bark is dusted with sand and
    // lies in the shade of its own base.
    float heap = 0.05 + 0.08 * valueNoise(vec2(q.x * 7.0, palm.seed)) + 0.04 * valueNoise(vec2(q.x * 23.0, palm.seed + 3.0));
    float buried = saturate((heap - q.y) / (1.5 * w) + 0.5);
    float dusted = 1.0 - smoothstep(0.0, 0.45, q.y - heap);
    vec3 sandTone = vec3(0.72, 0.55, 0.36) * luminance(c) / 0.33;
    c = mix(c, sandTone, 0.35 * dusted) * (1.0 - 0.35 * dusted);
    cover *= 1.0 - buried;
    return vec4(c * cover, cover);
}

// The crown of a palm at picture point p: fronds arching out and drooping, each a midrib with
// leaflets of ragged lengths hanging from both sides, the oldest brown and low, and coconuts in
// the middle. Colour (premultiplied) and coverage.
vec4 crown(vec2 p, Palm palm, vec3 lightDir, vec3 light) {
    vec3 foot = palmFoot(palm);
    vec2 q = (p - foot.xy) / foot.z;
    vec2 r = q - vec2(trunkLine(palm, 1.0).x, palm.height);
    float w = B.pixel / foot.z;
    float cover = 0.0;
    vec3 c = vec3(0.0);
    float wind = sin(TAU * B.time / 5.0 + palm.seed) * 0.05 + sin(TAU * B.time / 2.0 + palm.seed * 3.0) * 0.02;
    // Eleven fronds fan out from the right (0) over the top (5) to the left (10); points beyond
    // their reach skip them all.
    int fronds = length(r) < 4.6 ? 11 : 0;
    for (int k = 0; k < fronds; ++k) {
        float fi = float(k);
        float angle = radians(-42.0 + fi * 26.0 + 8.0 * sin(palm.seed * 2.3 + fi * 1.9)) + wind * (1.0 + 0.4 * sin(fi * 2.7));
        vec2 out0 = vec2(cos(angle), sin(angle));
        // Fronds toward or away from the eye look shorter; the upright ones are young and short.
        float length0 = (3.4 + 0.6 * sin(fi * 3.1 + palm.seed)) * (1.0 - 0.4 * max(out0.y, 0.0));
        float droop = 0.5 + 0.3 * out0.y + 0.12 * sin(fi * 1.3 + palm.seed);
        // The midrib: out along `out0`, bending down with the square of the distance.
        float s = saturate(dot(r, out0) / length0);
        vec2 spine = out0 * length0 * s - vec2(0.0, droop * length0 * s * s);
        vec2 tangent = out0 * length0 - vec2(0.0, 2.0 * droop * length0 * s);
        s = saturate(s + dot(r - spine, tangent) / dot(tangent, tangent));
        spine = out0 * length0 * s - vec2(0.0, droop * length0 * s * s);
        tangent = normalize(out0 * length0 - vec2(0.0, 2.0 * droop * length0 * s));
        vec2 side = vec2(-tangent.y, tangent.x);
        float across = dot(r - spine, side) * sign(side.y + 1e-3);  // + above the midrib
        // The blade: broad at the stalk's end, tapering to a point at the tip, hanging below the
        // midrib more than it stands above it. It is a comb of narrow leaflets that leave the
        // midrib slanting toward the tip, each its own length (a few torn short), with the sky
        // showing between them. Where the leaflets are too fine to part, the comb blends to
        // their mean cover, so a far crown never beats into stripes.
        float grow = min(s * 1.05 + 0.03, 1.0);
        float blade = 0.8 * pow(grow, 0.35) * pow(1.0 - grow, 0.75) * 1.45;
        float extent = across < 0.0 ? blade * 1.05 : blade * 0.42;
        float soft = w;
        const float spacing = 0.13;      // metres along the midrib between leaflets
        const float slant = 0.62;        // the sine of a leaflet's angle to the midrib
        // The wind tears the blade into clumps: leaflets gather in bunches with wider gaps between,
        // their tips swept by different amounts, so no two fronds show the same even comb.
        float outward = abs(across) / max(blade, 0.1);
        float clump = valueNoise(vec2(s * length0 / spacing * 0.3 + fi * 7.0, palm.seed + step(across, 0.0) * 5.0)) - 0.5;
        float leafletAt = (s * length0 - abs(across) * (1.0 + 0.9 * outward)) / spacing + 0.5 * step(across, 0.0) + 3.2 * clump * outward;
        float cell = floor(leafletAt);
        float cut = hash21(vec2(cell, fi + palm.seed * 7.0 + step(across, 0.0) * 31.0));
        float reach = extent * (cut < 0.07 ? 0.35 : 0.72 + 0.36 * cut);
        float edge0 = saturate(abs(across) / max(reach, 1e-3));
        float inside = saturate((reach - abs(across)) / soft + 0.5) * saturate(extent / w);
        // Across a leaflet: its half-width narrows from the midrib to its tip.
        float halfWidth = 0.04 * (1.0 - 0.6 * edge0 * edge0) * (0.8 + 0.25 * grow);
        float fromMiddle = (fract(leafletAt) - 0.5) * spacing * slant;
        float leafletCover = saturate((halfWidth - abs(fromMiddle)) / soft + 0.5);
        float parted = saturate(spacing * slant / w / 2.0 - 1.0);
        // Unresolved leaflets overlap as the frond twists, so their blend covers a little more than
        // their flat share.
        float comb = mix(min(2.6 * halfWidth / (spacing * slant), 1.0), leafletCover, parted);
        float rib = saturate((0.03 * (1.0 - s) + 0.6 * w - abs(across)) / w) * step(s, 0.93);
        float along = dot(r - spine, tangent);  // what the projection missed: far from this frond
        float here = max(inside * comb, rib) * step(0.002, s) * step(s, 0.995) * step(abs(along), 0.3);
        // The blade folds along the midrib: its upper half catches the sky, the hanging half
        // darkens toward its edge; each leaflet is creased down its middle, one side turned to
        // the light and the other away, and thin edges glow with light from behind.
        float fold = across > 0.0 ? 1.15 - 0.15 * edge0 : 0.85 - 0.4 * edge0;
        float crease = mix(1.0, 0.86 + 0.26 * saturate(0.5 + fromMiddle / max(2.0 * halfWidth, 1e-3)), parted);
        float upper = 0.45 + 0.55 * smoothstep(-0.7, 0.6, tangent.y);  // rising: its top; drooping: its underside
        bool old = fi == (palm.seed > 2.0 ? 0.0 : 10.0);  // one old frond hangs brown
        vec3 leaf = old ? vec3(0.3, 0.25, 0.09) : mix(vec3(0.11, 0.23, 0.04), vec3(0.22, 0.36, 0.07), 0.5 + 0.5 * sin(fi * 5.3 + palm.seed));
        // Leaflets yellow toward their tips; the midrib is pale straw.
        leaf = mix(leaf, leaf * vec3(1.35, 1.15, 0.6), smoothstep(0.5, 1.0, edge0) * 0.6);
        leaf = mix(leaf, vec3(0.42, 0.4, 0.17), rib * (1.0 - inside * comb * 0.3));
        // By moonlight the eye sees little colour: the leaves go grey-green.
        leaf = mix(leaf, vec3(dot(leaf, vec3(0.3, 0.55, 0.15))) * vec3(0.85, 0.95, 1.05), 0.75 * B.night);
        leaf *= fold * crease * (0.9 + 0.2 * valueNoise(vec2(s * 6.0, fi + palm.seed)));
        // Each leaflet its own shade: some fresh and yellow-green, some dark, a few dry at the tip.
        float tone = mix(0.5, hash21(vec2(cell, fi + palm.seed + 0.5)), parted);
        leaf *= mix(vec3(0.78, 0.86, 0.8), vec3(1.18, 1.12, 0.86), tone);
        // The crown's heart lies in its own shade; the fronds lighten toward their tips.
        float heart = mix(0.45, 1.0, smoothstep(0.05, 0.6, s));
        float backlit = B.low * saturate(-lightDir.z * 1.5);
        vec3 lit = leaf * heart * (B.skyFill * (0.55 + 0.45 * upper) * (1.0 - 0.8 * B.low) + B.horizonGlow * B.low * 0.06 * (0.4 + 0.6 * upper) +
                                   light * max(lightDir.y + 0.15, 0.0) * upper * 1.2 * (1.0 - 0.85 * backlit) + B.moonLight * upper * 0.3);
        // A low sun behind the crown shines through the blades: thin tips and leaflet edges glow
        // yellow-green, more so the nearer the frond stands to the sun in the picture.
        // The light comes through the leaf as a warm green, over the whole thin blade, not as lines.
        float thin = saturate(0.45 * smoothstep(0.3, 1.0, edge0) + 0.55 * smoothstep(0.4, 1.0, s));
        float sunward = exp(-length(p - sunPicture()) * 1.2);
        lit += vec3(0.5, 0.62, 0.12) * light * max(-lightDir.z, 0.0) * B.low * thin * (0.12 + 0.5 * sunward) * (0.7 + 0.6 * tone) * 0.6;
        // Only the ragged tips, where the leaf is thinnest, glow gold with the sun behind them.
        float outline = smoothstep(0.75, 1.0, edge0) * smoothstep(0.3, 0.9, s);
        lit += vec3(1.0, 0.66, 0.26) * luminance(max(light, B.horizonGlow * 0.5)) * backlit * outline * (0.15 + 0.45 * sunward) * 0.5;
        c = mix(c, lit, here);
        cover = max(cover, here);
    }
    // Coconuts in the crown's shade.
    for (int i = 0; i < 3; ++i) {
        vec2 at = vec2(-0.22 + 0.22 * float(i), -0.3 - 0.1 * float(i % 2));
        float d = length(r - at) - 0.15;
        float nut = saturate(-d / w + 0.5);
        vec3 shell = vec3(0.24, 0.18, 0.07) * (B.skyFill * 0.5 + light * 0.3 + B.moonLight * 0.5) * (0.6 + 0.7 * saturate((r.y - at.y) / 0.15 + 0.5));
        c = mix(c, shell, nut * (1.0 - cover * 0.6));
        cover = max(cover, nut);
    }
    return vec4(c * cover, cover);
}

// The palm whose crown is nearest to p, measured in crown sizes: only that crown is drawn at p.
int nearestCrown(vec2 p) {
    int best = 0;
    float bestDistance = 1e9;
    for (int i = 0; i < 4; ++i) {
        Palm palm = palmNumber(i);
        vec3 foot = palmFoot(palm);
        vec2 top = foot.xy + vec2(palm.lean, palm.height) * foot.z;
        float d = length(p - top) / foot.z;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// The shade a palm casts on the sand at (x, z) metres, away from the light: its trunk as a line
// and its crown as a soft blot, and a dark ring where it stands.
float palmShade(vec2 at, Palm palm, vec3 lightDir) {
    vec2 foot = vec2(palm.x * palm.z / focal, palm.z);
    vec2 away = -normalize(vec2(lightDir.x, -lightDir.z) + vec2(1e-4, 0.0));
    // A low sun throws the crown's shade toward the eye; it is drawn short enough to lie on the
    // beach in view, in front of the palm, rather than out of the picture behind the eye.
    float reach = min(palm.height * length(lightDir.xz) / max(lightDir.y, 0.2), palm.z * 0.4);
    vec2 to = foot + away * reach + vec2(palm.lean, 0.0);
    vec2 pa = at - foot, ba = to - foot;
    float h = saturate(dot(pa, ba) / max(dot(ba, ba), 1e-3));
    // The trunk's shadow widens and softens away from the foot, as the sun's disc blurs it.
    float line = exp(-pow(length(pa - ba * h) / (0.2 + 0.02 * h * reach), 2.0)) * (1.0 - 0.4 * h);
    // The crown's shade: a star of fronds drawn out along the light, soft at its edges where the
    // sun's disc blurs it, and dappled where light comes through between the leaflets.
    vec2 off = at - to;
    vec2 side = vec2(-away.y, away.x);
    vec2 local = vec2(dot(off, side), dot(off, away) / (1.0 + 0.6 * saturate(1.0 - lightDir.y * 3.0)));
    float around = atan(local.y, local.x);
    float reachOut = 2.6 * (0.4 + 0.6 * pow(0.5 + 0.5 * sin(around * 6.0 + palm.seed + 0.6 * sin(around * 11.0)), 0.6));
    float dapple = 0.55 + 0.45 * smoothstep(0.25, 0.7, valueNoise(at * 2.3 + palm.seed));
    float blot = smoothstep(reachOut, reachOut * 0.7, length(local)) * dapple * 0.9;
    // Where it stands the sand lies in a soft pool of shade, drawn out a little away from the light.
    float ring = exp(-pow(length(at - foot - away * 0.35) / 0.85, 2.0));
    return max(max(line, blot) * (0.85 + 0.15 * saturate(lightDir.y * 6.0)) * step(0.0, lightDir.y), ring * 0.6);
}

// How far ahead the look through picture point p meets the sand (very far where it misses it).
float beachDistance(vec2 p) {
    float slope = (p.y - B.horizon) / focal + beachRise / shoreAt(p.x);
    return slope < 0.0 ? -B.eye / slope : 1e9;
}

// How far (metres) the sand seen at picture point p lies short of the water's edge, a little
// past the still water's line.
float beachEdge(vec2 p) {
    float bay = shoreAt(p.x);
    return bay * (1.0 + 0.15 / beachRise) - min(beachDistance(p), bay + 60.0);
}

// ---- The frame ---------------------------------------------------------------------------------

void sceneFragment() {
    vec4 params = u.sceneParameters[0];
    vec2 p0 = sceneCoord(uv);
    // Narrow and tall screens see the beach a little smaller, so that the palms keep their trunks
    // and the sea its horizon.
    float zoom = clamp(u.viewSize.x * u.viewSize.w / 1.33, 0.62, 1.0);
    float horizon0 = -0.04 + (params.y - 1.55) * 0.3;
    // Tall screens also look a little upward, so the near crowns stand whole in the sky.
    float lift = 0.5 * saturate((1.0 - u.viewSize.x * u.viewSize.w) / 0.45);
    vec2 p = vec2(p0.x / zoom, horizon0 + (p0.y - horizon0) / zoom + lift) + vec2(params.z + params.x * 0.05, 0.0);

    B.sun = normalize(u.sunDirection.xyz);
    // Low suns are drawn lower still, resting just above the sea while the sky burns, so the
    // disc sits clear of the fronds with its road of light beneath it.
    float sunUp = degrees(asin(clamp(B.sun.y, -1.0, 1.0)));
    float drawnUp = mix(0.3 * saturate(sunUp + 1.0) + 0.3 * sunUp, sunUp, smoothstep(4.0, 10.0, sunUp));
    B.sun = vec3(normalize(B.sun.xz + vec2(1e-5, 0.0)) * cos(radians(drawnUp)), sin(radians(drawnUp))).xzy;
    // The moon, while it is up, is drawn in the gap between the near crowns and no higher than
    // their lowest fronds, with its road of light on the sea below it.
    float moonAngle = min(asin(clamp(normalize(u.moonDirection.xyz).y, -1.0, 1.0)), radians(15.0));
    B.moon = vec3(normalize(vec2(0.1, -1.0)) * cos(moonAngle), sin(moonAngle)).xzy;
    B.elevation = u.light.z;
    B.day = u.light.y;
    B.night = 1.0 - B.day;
    B.low = 1.0 - smoothstep(0.0, 14.0, abs(B.elevation + 1.0));
    B.eye = params.y;
    B.horizon = horizon0;
    B.pixel = 2.0 * u.viewSize.w / zoom;
    B.time = u.time.x;
    B.rolling = params.w;
    float sinE = max(B.sun.y, 0.0);
    float airMass = 1.0 / (sinE + 0.15 * pow(max(93.885 - max(B.elevation, 0.0), 1.0), -1.253));
    B.sunLight = 1.6 * exp(-vec3(0.07, 0.19, 0.46) * airMass * 0.65) * smoothstep(-1.0, 1.5, B.elevation);
    float moonUp = saturate(B.moon.y * 6.0);
    B.moonLight = (vec3(0.05, 0.065, 0.1) * u.light.w * moonUp + vec3(0.028, 0.038, 0.065)) * B.night * B.night;
    B.skyFill = beachSky(vec3(0.0, 1.0, 0.0)) * 0.8 + beachSky(normalize(vec3(0.0, 0.1, -1.0))) * 0.2;
    B.horizonGlow = beachSky(normalize(vec3(B.sun.x, 0.04, B.sun.z)));
    B.haze = beachSky(normalize(vec3(1.0, 0.03, -0.3)));
    // The light that shapes things: the sun, or the moon when the sun is down.
    bool sunLit = B.elevation > -3.0;
    vec3 lightDir = sunLit ? B.sun : B.moon;
    vec3 light = sunLit ? B.sunLight : B.moonLight;

    // Where the look lands: on the sand, on the sea, or in the sky.
    float eyeAboveSea = B.eye + beachRise;
    float slope = (p.y - B.horizon) / focal;
    vec3 dir = normalize(vec3(p.x, p.y - B.horizon, -focal));
    // The water's edge curves with the bay and moves with the wash.
    float bay = shoreAt(p.x);
    float beachSlope = beachRise / bay;
    float sandZ = beachDistance(p);
    vec2 wash = runUp(p.x * bay / focal);
    float edgeZ = bay - wash.x / beachSlope;
    // How much of the pixel the beach covers, so that the line where it meets the sea is smooth.
    // Its change over a pixel is taken from the neighbours rather than from the quad, which on
    // the seam between the frame's two triangles gives no true difference.
    float toEdge = beachEdge(p);
    float edgeStep = abs(beachEdge(p + vec2(B.pixel, 0.0)) - toEdge) + abs(beachEdge(p + vec2(0.0, B.pixel)) - toEdge);
    float sandShare = saturate(toEdge / max(edgeStep, 1e-4) + 0.5);
    bool onSand = sandShare > 0.0;
    float seaZ = slope < 0.0 ? eyeAboveSea / -slope : 1e9;
    bool sky = !onSand && slope >= 0.0;
    float z = onSand ? sandZ : seaZ;
    vec2 at = vec2(p.x * z / focal, z);
    float footprint = z * z / (eyeAboveSea * focal) * B.pixel;

    // The waves' slope where the look meets the water, for glitter and the mirror image.
    float period = B.rolling > 0.5 ? 12.0 : 10.0;
    float swellLength = B.rolling > 0.5 ? 38.0 : 24.0;
    // The swell's crests bend and its height comes and goes along them, so it never lays even
    // stripes across the bay.
    float swellPhase = at.y / swellLength + B.time / period + 0.8 * valueNoise(vec2(at.x / 30.0, at.y / 80.0)) + at.x / 90.0;
    float swellHeight = 0.4 + 0.9 * valueNoise(vec2(at.x / 18.0 + 3.0, at.y / 50.0));
    float swell = (B.rolling > 0.5 ? 0.06 : 0.025) * swellHeight * sin(TAU * swellPhase) * saturate(1.5 - footprint * 4.0 / swellLength);
    float chop = 0.0;
    vec2 slopeXZ = vec2(0.0, swell);
    // Wind waves from a spread of directions and lengths (periods that divide an hour), whose
    // crossings break the surface into short, varied facets.
    for (int i = 0; i < 6; ++i) {
        float fi = float(i);
        float wavePeriod = i == 0 ? 2.4 : (i == 1 ? 1.8 : (i == 2 ? 1.6 : (i == 3 ? 1.25 : (i == 4 ? 1.0 : 0.8))));
        float k = TAU / (1.56 * wavePeriod * wavePeriod);
        float a = (fract(fi * 0.618 + 0.1) * 2.0 - 1.0) * 1.25;
        vec2 toward = vec2(sin(a), cos(a));
        float keep = saturate(1.5 - footprint * k * 0.5);
        slopeXZ += toward * 0.026 * (1.0 + B.rolling) * cos(dot(toward, at) * k - TAU * B.time / wavePeriod + fi * 1.3) * keep;
        chop += 0.0007 * (1.0 - keep * keep);
    }
    vec3 normal = normalize(vec3(-slopeXZ.x, 1.0, -slopeXZ.y));

    // The sky, once: straight up for the sky, mirrored for the sea and the wet sand.
    vec3 look = sky ? dir : reflect(dir, onSand ? vec3(0.0, 1.0, 0.0) : normal);
    look.y = max(look.y, sky ? look.y : 0.002);
    vec3 skyC = beachSky(look);
    vec3 bareSky = skyC;
    vec4 cloud = beachClouds(look);
    // The discs and the stars, only while they can show.
    float discs = sky ? 1.0 - cloud.a : 0.0;
    if (B.elevation > -2.5) {
        float angle = acos(clamp(dot(look, B.sun), -1.0, 1.0));
        float sunDisc = saturate((0.024 - angle) / (B.pixel / focal) + 0.5) * smoothstep(-1.2, 0.0, B.elevation + 1.1) * step(0.0, look.y);
        vec3 sunColour = mix(vec3(1.0, 0.55, 0.2) * 4.0, vec3(1.0, 0.95, 0.85) * 16.0, smoothstep(1.0, 20.0, B.elevation));
        skyC += sunColour * sunDisc * discs;
    }
    if (B.night > 0.05) {
        // The moon's whole disc hides the stars behind it, its dark part too.
        float behind = 1.0 - moonBall(look, B.moon, B.sun, 0.02, B.pixel / focal, u.sunDirection.w).y * step(-0.05, B.moon.y);
        skyC += vec3(0.9, 0.92, 1.0) * pixelStars(p, 0.045, B.pixel, 0.35) * B.night * B.night * discs * smoothstep(0.02, 0.2, look.y) * behind;
        // The Milky Way, a faint band of light and dust rising from the sea.
        float across = dot(p - vec2(-0.6, B.horizon), vec2(0.8, -0.6));
        float dust = valueNoise(p * vec2(11.0, 13.0)) * 0.6 + valueNoise(p * 31.0) * 0.4;
        float band = exp(-across * across / 0.03) * smoothstep(0.3, 0.8, dust + 0.2 * exp(-across * across / 0.006));
        skyC += vec3(0.022, 0.022, 0.03) * band * B.night * B.night * (1.0 - 0.7 * u.light.w * saturate(B.moon.y * 4.0)) * discs * smoothstep(0.0, 0.25, look.y);
        if (B.moon.y > -0.05) skyC += moonAt(look) * discs * smoothstep(0.6, 0.95, B.night);
    }
    skyC = mix(skyC, cloud.rgb, cloud.a);

    vec3 c = skyC;
    if (!sky) {
        float cosine = saturate(dot(-dir, onSand ? vec3(0.0, 1.0, 0.0) : normal));
        float fresnel = 0.02 + 0.98 * pow(1.0 - cosine, 5.0);
        // The sea: clear and green over the sand near the shore, deep blue farther out.
        float shallow = exp(-(seaZ - bay) / 30.0);
        vec3 deep = mix(vec3(0.01, 0.025, 0.09), vec3(0.02, 0.16, 0.24), 0.4 + 0.6 * B.day);
        vec3 clear = mix(vec3(0.04, 0.5, 0.44), vec3(0.1, 0.22, 0.4), B.low);
        vec3 body = mix(deep, clear, shallow) * (B.skyFill * 0.6 + light * max(lightDir.y, 0.0) * 0.35 + B.moonLight);
        // The ripples break up the clouds' image into a blur, and away from the sun's road the
        // sea mirrors the sky's cooler, higher blue-violet rather than its gold.
        vec3 mirrored = mix(bareSky, skyC, 0.35);
        float awayFromSun = 1.0 - exp(-pow((p.x - B.sun.x / -B.sun.z * focal) / (0.12 + 0.5 * max(B.horizon - p.y, 0.0)), 2.0));
        mirrored *= mix(vec3(1.0), vec3(0.26, 0.25, 0.66), B.low * awayFromSun);
        vec3 sea = mix(body, mirrored * 0.72, fresnel * 0.8);
        // Glitter under the sun or the moon: ripples that mirror them, sparkling.
        vec3 mirrorDir = reflect(dir, normal);
        float spread = 0.0015 + chop * 6.0;
        vec2 glintAt = vec2(at.x, log(max(z, 1.0)) * eyeAboveSea * 3.0);
        // A glint cell spans three times as much of the picture's height as of its width far out
        // (the depth is squeezed toward the horizon), so the glints give way to their mean by the
        // taller measure, before they break into blocks.
        float sparkle = softGlints(glintAt, z * B.pixel / focal * 8.0, SCENE_TIME);
        vec3 moonGlint = vec3(0.6, 0.65, 0.8) * u.light.w * u.light.w * step(0.0, B.moon.y) * B.night;
        sea += (B.sunLight * exp(-(1.0 - dot(mirrorDir, B.sun)) / spread) * 1.6 +
                moonGlint * exp(-(1.0 - dot(mirrorDir, B.moon)) / (spread * 0.35)) * 0.9) *
               mix(sparkle, 0.5, 0.3 * B.night);
        // The road of light beneath a low sun or the moon: a soft column widening toward the
        // beach, broken by the swell into drifting patches.
        float below = max(B.horizon - p.y, 0.0);
        float bands = 0.35 + 0.65 * smoothstep(0.25, 0.75, valueNoise(glintAt * vec2(0.5, 0.35) + vec2(0.0, 0.7 * sin(TAU * B.time / 6.0))));
        float sunRoad = exp(-pow((p.x - B.sun.x / -B.sun.z * focal) / (0.04 + 0.5 * below), 2.0)) * exp(-below * 2.0);
        float moonRoad = exp(-pow((p.x - B.moon.x / -B.moon.z * focal) / (0.02 + 0.3 * below), 2.0)) * exp(-below * 2.0);
        // A sun on the horizon is dimmed to red by the long air, but the ripples still mirror
        // its gold disc and the glow round it.
        vec3 roadLight = max(B.sunLight, B.horizonGlow * 0.9 * smoothstep(-2.0, 0.5, B.elevation));
        sea += roadLight * vec3(1.0, 0.75, 0.45) * 1.6 * B.low * sunRoad * bands + moonGlint * 0.18 * moonRoad * bands;
        // Within the road, each ripple facing the sun flashes.
        sea += roadLight * vec3(1.0, 0.85, 0.6) * 2.5 * B.low * smoothstep(0.03, 0.5, sunRoad) * sparkle;
        // Waves running in: their faces steepen and darken toward the beach, glow green where the
        // low light shines through them, and break into lines of white water with foam
        // trailing behind. Gentle ones break only at the edge; rolling ones far out, line after
        // line.
        float out0 = seaZ - bay;
        float surf = B.rolling > 0.5 ? 120.0 : 18.0;
        float lambda = B.rolling > 0.5 ? 26.0 : 9.0;
        float crestPhase = fract(B.time / period + out0 / lambda + 0.04 * sin(at.x / 9.0) + 0.3 * valueNoise(vec2(at.x / 40.0, 2.0)) + 0.18 * valueNoise(vec2(at.x / 11.0, out0 / 30.0)));
        // Each crest breaks in runs with unbroken water between them, where the bars below lie
        // shallow: the white lines come and go along the bay instead of spanning it.
        float runs = smoothstep(0.28, 0.6, valueNoise(vec2(at.x / 7.0 + 11.0, out0 / lambda * 0.8)));
        float zone = smoothstep(surf, surf * 0.25, out0) * step(0.0, out0);
        float swellReach = exp(-out0 / (B.rolling > 0.5 ? 160.0 : 40.0)) * step(0.0, out0) * saturate(1.5 - footprint * 4.0 / lambda);
        float face = smoothstep(B.rolling > 0.5 ? 0.4 : 0.62, 0.97, crestPhase) * (1.0 - smoothstep(0.97, 1.0, crestPhase)) * swellReach;
        float breaking = smoothstep(0.8, 0.95, crestPhase) * (0.55 + 0.6 * valueNoise(vec2(at.x * 0.7, crestPhase * 2.0 + 5.0)));
        float trail = exp(-crestPhase * (B.rolling > 0.5 ? 6.0 : 7.0));
        float foamNoise = valueNoise(vec2(at.x * 0.9, out0 * 0.6 + crestPhase * 3.0)) * 0.6 + valueNoise(at * vec2(2.7, 1.9)) * 0.4;
        float bore = smoothstep(4.0 + 4.0 * B.rolling, 0.0, out0) * smoothstep(0.35, 0.7, foamNoise);
        breaking *= runs;
        float foam = zone * saturate(breaking * (1.6 + 1.4 * B.rolling) + trail * (0.7 + 0.9 * B.rolling) * smoothstep(0.3, 0.7, foamNoise) * (0.25 + 0.75 * runs) + bore * 0.8);
        vec3 white = 0.85 * (B.skyFill * 1.3 + B.horizonGlow * 0.35 + light * (0.5 + 0.5 * max(lightDir.y, 0.0)) + B.moonLight * 1.5);
        white *= mix(vec3(1.0), vec3(0.82, 0.84, 1.0), B.low);
        sea *= 1.0 - face * (0.4 + 0.4 * B.rolling);
        // Rolling breakers stand up as walls of deep green water under their white lips.
        sea = mix(sea, vec3(0.04, 0.2, 0.18) * (B.skyFill * 1.5 + light * 0.6), face * 0.6 * B.rolling * zone);
        // The lip spilling over the top of each breaking face: a ragged white crest.
        float lip = smoothstep(B.rolling > 0.5 ? 0.84 : 0.9, 0.965, crestPhase) * zone *
                    smoothstep(0.3, 0.6, valueNoise(vec2(at.x * 0.45, crestPhase * 3.0 + 1.0))) * saturate(1.5 - footprint * 4.0 / lambda) * runs;
        sea += vec3(0.1, 0.45, 0.32) * light * max(-lightDir.z, 0.0) * face * (0.15 + 0.6 * B.rolling) * 0.5;
        float froth = smoothstep(0.15, 0.7, valueNoise(at * vec2(0.9, 2.2) + vec2(0.0, crestPhase * 6.0)));
        // White water is either there or not: a crisp edge round each patch rather than a smear.
        float whiteWater = max(saturate(foam) * (0.5 + 0.5 * froth), saturate(lip * (0.8 + 0.6 * B.rolling)));
        sea = mix(sea, white, smoothstep(0.12, 0.65, whiteWater));
        // The near palms' shade lies on the sand and on the shallow water by the shore alike.
        float shade = 0.0;
        for (int i = 0; i < 2; ++i) shade = max(shade, palmShade(at, palmNumber(i), lightDir));
        shade *= sunLit ? 1.0 : 0.5;
        sea *= 1.0 - 0.45 * shade * (1.0 - fresnel);
        c = sea;
        // The sand, and the wash over it.
        if (onSand) {
            vec3 dryLit = sandAt(at, footprint, beachSlope, lightDir, light, dir);
            // In the palms' shade only the sky's cool light is left on the sand.
            dryLit *= mix(vec3(1.0), vec3(0.2, 0.2, 0.28), shade);
            // Wet where the wash reached lately, damp up to its highest reach.
            float height = sandHeight(at.y, p.x);
            float top = B.rolling > 0.5 ? 0.55 : 0.28;
            float downhill = saturate((wash.y - 0.3) / 0.7);  // the drain's progress
            float uncovered = 0.3 + 0.7 * saturate((top - height) / (top + 0.12));
            float since = fract(wash.y - uncovered) * period;
            float wet = mix(0.45, 1.0, exp(-since / 4.0)) * smoothstep(top + 0.03, top - 0.1, height);
            // Wet sand is darker and glossy: it mirrors the sky and lays a blurred road of the
            // low sun's light up the beach.
            float toSun = dot(reflect(dir, vec3(0.0, 1.0, 0.0)), B.sun);
            vec3 gloss = max(B.sunLight, B.horizonGlow * 0.6 * B.low * smoothstep(-2.0, 0.5, B.elevation)) * vec3(1.0, 0.8, 0.55) * (exp(-(1.0 - toSun) / 0.004) * 1.5 + exp(-(1.0 - toSun) / 0.04) * 0.5);
            vec3 sandC = mix(dryLit, mix(dryLit * 0.45, skyC, 0.08 + 0.45 * fresnel) + gloss, wet);
            // A line of dry weed and shells the highest waves left behind.
            float wrack = exp(-pow((height - top - 0.07 - 0.03 * valueNoise(at * vec2(0.5, 3.0))) / 0.03, 2.0));
            sandC *= 1.0 - 0.12 * wrack * smoothstep(0.35, 0.8, valueNoise(at * vec2(0.3, 2.0)));
            // The thin sheet of water the wash spreads, with lace at its front.
            float sheet = saturate((at.y - edgeZ) / 0.25);
            vec3 film = mix(sandC * 0.7 + vec3(0.01, 0.04, 0.035) * (B.skyFill + light * 0.2), skyC, fresnel * 0.4);
            film += B.sunLight * exp(-(1.0 - dot(reflect(dir, vec3(0.0, 1.0, 0.0)), B.sun)) / 0.004) * 0.6;
            sandC = mix(sandC, film, sheet);
            // The wash's front: a foam edge broken into scallops and gaps, a sheet of lace behind
            // it thinning out toward the sea.
            float broken = smoothstep(0.3, 0.65, valueNoise(vec2(at.x * 0.7, wash.y * 3.0 + 2.0)));
            float front = exp(-pow((at.y - edgeZ + 0.25 * valueNoise(vec2(at.x * 2.3, 1.0))) / 0.3, 2.0)) * (0.2 + 0.9 * broken);
            float behind = at.y - edgeZ;
            float bubbles = lace(at * vec2(1.4, 2.2) + vec2(0.0, wash.y * 6.0)) * smoothstep(0.0, 0.6, behind) *
                            exp(-max(behind, 0.0) / (2.0 + 3.0 * B.rolling)) * (1.0 - downhill * 0.6) * (1.2 + B.rolling);
            float froth = smoothstep(0.25, 0.75, valueNoise(at * vec2(1.3, 3.0) + vec2(0.0, wash.y * 9.0)));
            sandC = mix(sandC, white, saturate(front * (0.4 + 0.6 * froth) + bubbles * sheet * 0.8));
            c = mix(sea, sandC, sandShare);
        }
        // Haze over the distance.
        c = mix(c, B.horizonGlow * 0.9 + B.skyFill * 0.2, 1.0 - exp(-z / (9000.0 + 30000.0 * B.low)));
    }

    // Palms: the trunks near and far, and the nearest crown.
    for (int i = 3; i >= 0; --i) {
        vec4 t = trunk(p, palmNumber(i), lightDir, light);
        float air = 1.0 - exp(-palmNumber(i).z / 1500.0);
        c = c * (1.0 - t.a) + mix(t.rgb, B.haze * t.a, air);
    }
    Palm nearest = palmNumber(nearestCrown(p));
    vec4 fronds = crown(p, nearest, lightDir, light);
    c = c * (1.0 - fronds.a) + mix(fronds.rgb, B.haze * fronds.a, 1.0 - exp(-nearest.z / 1500.0));

    color = vec4(finishColor(c, 1.0 + 0.9 * B.night, scenePixel(uv)), 1.0);
}
#endif
