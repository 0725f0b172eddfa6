// Zen Koi Pond, seen from above: a pebbled bottom under clear green water, koi drawn along the
// spines the simulation gives, ripples that bend the light, lily pads with their shadows, and the
// season's touch (cherry petals, lotus flowers, maple leaves, frost). A stone lantern lights the
// pond at night.
//
// Pond coordinates: y -1 (bottom) ... 1 (top), x across the aspect; the fish use the same units.
// sceneParameters[0] = (season 0 spring ... 3 winter, rain level, 1 on odd displays, pond time).
// Extra data: header (fish, ripples, pads, leaves); 5 vectors a fish; 1 a ripple; 1 a pad; 2 a leaf.

#if defined(FRAGMENT_sceneFragment)
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;

const vec3 koiWhite = vec3(0.86, 0.84, 0.78);
const vec3 koiRed = vec3(0.80, 0.16, 0.03);
const vec3 koiBlack = vec3(0.035, 0.03, 0.03);
const vec3 koiGold = vec3(0.95, 0.55, 0.08);
const vec3 koiOrange = vec3(0.92, 0.32, 0.04);

// The light over the pond: sun and sky by day, moon and the lantern by night.
struct PondLight {
    vec3 ambient;   // what the water and the bottom get from the sky
    vec3 direct;    // sun or moon, from above
    vec2 lantern;   // the stone lantern's place
    float night;    // 0 by day, 1 at night
};

PondLight pondLight(float daylight, float rain) {
    PondLight l;
    float overcast = 0.35 * saturate(u.weatherValues.x) + 0.45 * saturate(rain);
    float moon = u.light.w * step(0.0, u.moonDirection.y);
    l.night = 1.0 - smoothstep(0.0, 0.35, daylight);
    vec3 day = mix(vec3(1.0, 0.96, 0.88), vec3(0.75, 0.8, 0.85), overcast) * (1.0 - 0.45 * overcast);
    vec3 dusk = vec3(1.0, 0.62, 0.38);
    l.direct = mix(dusk, day, smoothstep(0.25, 0.8, daylight)) * daylight * 0.85 + vec3(0.35, 0.45, 0.7) * moon * 0.06 * l.night;
    l.ambient = mix(vec3(0.018, 0.026, 0.05), vec3(0.32, 0.4, 0.48) * (1.0 - 0.3 * overcast), daylight);
    l.lantern = vec2(-0.78 * u.viewSize.x * u.viewSize.w, 0.72);
    return l;
}

// Warm light of the stone lantern at p, only after dusk.
vec3 lanternLight(PondLight l, vec2 p) {
    float d = length(p - l.lantern);
    return vec3(1.0, 0.62, 0.28) * (0.55 / (1.0 + 6.0 * d * d)) * l.night;
}

// ---- Water -----------------------------------------------------------------------------------

// The surface's slope at p from every ripple (oldest first), and a gentle breeze.
vec2 surfaceSlope(vec2 p, int first, int count, float t) {
    vec2 slope = vec2(0.0);
    for (int i = 0; i < count; ++i) {
        vec4 r = extraData[first + i];
        float age = r.z;
        vec2 d = p - r.xy;
        float dist = length(d);
        float radius = 0.03 + age * 0.13;
        float width = 0.02 + age * 0.012;
        float x = (dist - radius) / width;
        if (abs(x) > 3.0) continue;
        float fade = r.w * exp(-age * 0.55) * (1.0 - age / 6.0);
        float wave = cos(x * 3.2) * exp(-x * x * 0.5) * fade;
        slope += d / max(dist, 1e-4) * wave * 0.9;
    }
    vec2 drift = vec2(cos(t * TAU / 600.0), sin(t * TAU / 600.0)) * 3.0;
    float n1 = valueNoise(p * 9.0 + drift);
    float n2 = valueNoise(p * 9.0 + drift + vec2(0.07, 0.0));
    float n3 = valueNoise(p * 9.0 + drift + vec2(0.0, 0.07));
    slope += vec2(n2 - n1, n3 - n1) * 0.35 * (0.4 + 0.6 * saturate(u.weatherValues.w / 6.0));
    return slope;
}

// The pond's bottom: pebbles and sand with moss, darker toward the middle (deeper water).
vec3 pondBottom(vec2 p) {
    float cells = cellDistance(p * 11.0);
    float pebble = smoothstep(0.55, 0.25, cells);
    float tint = hash21(floor(p * 11.0));
    vec3 stone = mix(vec3(0.30, 0.27, 0.22), vec3(0.42, 0.38, 0.30), tint);
    vec3 mud = mix(vec3(0.16, 0.17, 0.10), vec3(0.22, 0.22, 0.14), valueNoise(p * 3.0));
    vec3 c = mix(mud, stone, pebble * 0.8);
    float moss = smoothstep(0.45, 0.75, fbm(p * 2.2 + 11.0, 3));
    c = mix(c, vec3(0.10, 0.20, 0.07), moss * 0.7);
    return c;
}

// Bright wavering lines of light on the bottom, by day.
float caustics(vec2 p, float t) {
    vec2 q = p * 7.0;
    float a = t * TAU / 90.0;
    q += vec2(sin(a), cos(a)) * 1.5;
    float c = 1.0 - cellDistance(q + 0.6 * valueNoise(q * 0.7 + vec2(cos(a), sin(a))));
    return pow(saturate(c), 7.0);
}

// ---- Koi -------------------------------------------------------------------------------------

// Body half-width at s (0 nose ... 1 the root of the tail), in body lengths.
float bodyWidth(float s) {
    return 0.03 + 0.085 * sqrt(saturate(s * 5.0)) * pow(saturate(1.0 - s), 1.1);
}

// The colour pattern of a koi at body position (s along, v across -1...1).
vec3 koiPattern(int pattern, float s, float v, float seed) {
    float n = fbm(vec2(s * 5.0, v * 1.6) + seed * 17.0, 3);
    float blot = smoothstep(0.48, 0.55, n);
    float blot2 = smoothstep(0.55, 0.62, fbm(vec2(s * 7.0, v * 2.0) + seed * 31.0 + 5.0, 3));
    if (pattern == 0) return mix(koiWhite, koiRed, blot);                                     // kohaku
    if (pattern == 1) return mix(koiOrange, koiGold, 0.5 + 0.5 * sin(s * 9.0 + seed));         // ogon
    if (pattern == 2) return mix(mix(koiWhite, koiRed, blot), koiBlack, blot2);              // showa
    if (pattern == 3) return mix(koiGold, vec3(1.0, 0.85, 0.45), smoothstep(0.3, 0.9, abs(v))); // yamabuki
    if (pattern == 4) {                                                                         // tancho
        float crown = 1.0 - smoothstep(0.07, 0.1, length(vec2((s - 0.12) * 2.2, v * 0.09)));
        return mix(koiWhite, koiRed, crown);
    }
    return mix(koiBlack, koiGold, blot * 0.9);                                                 // kigoi-black
}

// Spine point k (0 the head ... 7) of the fish whose record starts at `base`.
vec2 spinePoint(int base, int k) {
    vec4 v = extraData[base + 1 + k / 2];
    return (k & 1) == 0 ? v.xy : v.zw;
}

// The nearest point of a fish's spine to q: its distance, and where along the body it is (0...1).
float spineDistance(int base, vec2 q, out float along, out vec2 offset, out vec2 direction) {
    float best = 1e9;
    vec2 a = spinePoint(base, 0);
    for (int k = 0; k < 7; ++k) {
        vec2 b = spinePoint(base, k + 1), ab = b - a;
        float h = saturate(dot(q - a, ab) / max(dot(ab, ab), 1e-8));
        vec2 off = q - a - ab * h;
        float d = length(off);
        if (d < best) {
            best = d;
            along = (float(k) + h) / 7.0;
            offset = off;
            direction = normalize(a - b + 1e-6);
        }
        a = b;
    }
    return best;
}

// The fish at p: colour and coverage (alpha), and the shadow the fish cast on the bottom. The
// fish nearest to p (and, for the shadow, to p's shadow point) is picked first, then shaded once:
// on a software rasteriser every branch of a loop costs as much as the work it skips.
vec4 drawKoi(vec2 p, int fishCount, PondLight light, vec3 lantern, out float shadow) {
    // The three fish whose middles are nearest (in body lengths) are the candidates for the pixel:
    // a fish reaches at most about half its length from its middle point, and seldom more than
    // three of them cross.
    int candidate[3] = int[3](-1, -1, -1);
    float candidateDistance[3] = float[3](1e9, 1e9, 1e9);
    int shading = -1;
    float nearestShadow = 1e9;
    for (int f = 0; f < fishCount; ++f) {
        int base = 1 + 5 * f;
        vec4 info = extraData[base];
        vec2 middle = spinePoint(base, 3);
        float m = length(p - middle) / info.x;
        int slot = f;
        for (int k = 0; k < 3; ++k) {
            if (m < candidateDistance[k]) {
                float md = candidateDistance[k];
                int ms = candidate[k];
                candidateDistance[k] = m;
                candidate[k] = slot;
                m = md;
                slot = ms;
            }
        }
        float ms = length(p - vec2(0.03, -0.04) * (0.4 + info.w) - middle) / info.x;
        if (ms < nearestShadow) {
            nearestShadow = ms;
            shading = f;
        }
    }
    int chosen = -1;
    float nearest = 1e9, bestS = 0.0;
    vec2 offset = vec2(0.0), bestDir = vec2(1.0, 0.0);
    for (int i = 0; i < 3; ++i) {
        int f = candidate[i];
        if (f < 0) continue;
        int base = 1 + 5 * f;
        float len = extraData[base].x;
        float s;
        vec2 off, dir;
        float d = spineDistance(base, p, s, off, dir);
        float m = (d - len * bodyWidth(s)) / len;
        if (m < nearest) {
            nearest = m;
            chosen = f;
            bestS = s;
            offset = off;
            bestDir = dir;
        }
    }
    shadow = 0.0;
    if (shading >= 0) {
        int base = 1 + 5 * shading;
        vec4 info = extraData[base];
        vec2 sp = p - vec2(0.03, -0.04) * (0.4 + info.w);
        float s;
        vec2 off, dir;
        float d = spineDistance(base, sp, s, off, dir);
        shadow = (1.0 - smoothstep(0.6, 1.4, d / (info.x * bodyWidth(s) + 0.01))) * (0.55 - 0.4 * info.w);
    }
    if (chosen < 0 || nearest > 0.3) return vec4(0.0);

    int base = 1 + 5 * chosen;
    vec4 info = extraData[base];
    float len = info.x;
    float best = nearest * len + len * bodyWidth(bestS);
    float bestSide = bestDir.x * offset.y - bestDir.y * offset.x;
    vec2 head = spinePoint(base, 0), neck = spinePoint(base, 1), chest = spinePoint(base, 2);
    vec2 tailRoot = spinePoint(base, 6), tailEnd = spinePoint(base, 7);
    float w = len * bodyWidth(bestS);
    float aa = 3.0 * u.viewSize.w;
    float body = 1.0 - smoothstep(w - aa, w + aa, best);

    // Tail fin: a fan behind the last spine point.
    vec2 tailDir = normalize(tailEnd - tailRoot + 1e-6);
    vec2 tp = p - tailEnd;
    float behind = dot(tp, tailDir);
    float across = tailDir.x * tp.y - tailDir.y * tp.x;
    float tailLen = len * 0.24;
    float tail = step(-0.01, behind) * (1.0 - smoothstep(tailLen * 0.8, tailLen, behind)) *
                 (1.0 - smoothstep(0.0, aa * 2.0, abs(across) - (0.01 + behind * 0.85)));
    tail *= 0.6 + 0.12 * sin(across / max(len, 0.01) * 90.0);
    // Pectoral fins: two paddles behind the head.
    vec2 fdir = normalize(head - chest + 1e-6);
    vec2 fside = vec2(-fdir.y, fdir.x);
    float flap = 0.5 + 0.5 * sin(info.z * 1.3);
    float fins = 0.0;
    for (int side = -1; side <= 1; side += 2) {
        vec2 c = neck + fside * float(side) * len * (0.11 + 0.03 * flap) - fdir * len * 0.05;
        vec2 q = p - c;
        vec2 e = vec2(dot(q, fdir), dot(q, fside)) / (len * vec2(0.06, 0.045));
        fins = max(fins, 1.0 - smoothstep(0.8, 1.0, length(e)));
    }
    float finAlpha = max(tail, fins * 0.6) * (1.0 - body);
    float cover = max(body, finAlpha * 0.75);
    if (cover <= 0.0) return vec4(0.0);

    float v = clamp(bestSide / max(w, 1e-4), -1.0, 1.0);
    vec3 skin = koiPattern(int(info.y + 0.5), bestS, v, float(chosen) * 0.37);
    // Round body: a normal from across the body, lit from above, with a wet sheen.
    float nz = sqrt(saturate(1.0 - v * v));
    float diffuse = 0.35 + 0.65 * nz;
    float sheen = pow(nz, 18.0) * 0.35 * smoothstep(0.05, 0.9, bestS) * (1.0 - smoothstep(0.9, 1.0, bestS));
    vec3 lit = skin * (light.direct * diffuse + light.ambient * 0.9 + lantern) + (light.direct + lantern) * sheen;
    // Eyes.
    vec2 eyeBase = head - fdir * len * 0.045;
    float eyes = 0.0;
    for (int side = -1; side <= 1; side += 2)
        eyes = max(eyes, 1.0 - smoothstep(len * 0.008, len * 0.014, length(p - eyeBase - fside * float(side) * len * 0.035)));
    lit = mix(lit, vec3(0.02), eyes * body);
    vec3 finColour = mix(skin, vec3(0.95, 0.9, 0.85), 0.4) * (light.direct * 0.8 + light.ambient + lantern);
    vec3 c = mix(finColour, lit, body);
    // Deeper fish fade into the water's green.
    float clarity = exp(-info.w * 2.4);
    return vec4(c, cover * mix(0.25, 1.0, clarity));
}

// ---- Floating things -------------------------------------------------------------------------

// A lily pad: coverage, with its notch and veins; `shade` darkens near the rim.
float padShape(vec2 q, float radius, float angle, out float veins, out float rim) {
    float d = length(q);
    float a = atan(q.y, q.x) - angle;
    a = mod(a + PI, TAU) - PI;
    float notch = 1.0 - smoothstep(0.0, 0.12, abs(a) - 0.14 * saturate(d / radius));
    float edgeWave = 1.0 + 0.03 * sin(a * 7.0);
    float inside = 1.0 - smoothstep(radius * edgeWave - 0.004, radius * edgeWave, d);
    veins = smoothstep(0.9, 1.0, cos((a + 0.1) * 11.0)) * saturate(d / radius);
    rim = smoothstep(radius * 0.8, radius, d);
    return inside * (1.0 - notch * step(0.0, d - radius * 0.02));
}

// The index (into the extra data) of the pad whose rim is nearest to q, or -1 without pads.
int nearestPad(vec2 q, int first, int count) {
    int nearest = -1;
    float best = 1e9;
    for (int i = 0; i < count; ++i) {
        vec4 pad = extraData[first + i];
        float d = length(q - pad.xy) - pad.z;
        if (d < best) {
            best = d;
            nearest = first + i;
        }
    }
    return nearest;
}

// A lotus flower: coverage and colour at q (centred), for a flower of size s.
vec4 lotus(vec2 q, float s, float spin) {
    vec2 r = rotate2(spin) * q / s;
    float d = length(r);
    float a = atan(r.y, r.x);
    float outer = 0.62 + 0.38 * pow(abs(cos(a * 4.0)), 0.6);
    float inner = 0.35 + 0.25 * pow(abs(cos(a * 4.0 + 0.78)), 0.6);
    float petals = 1.0 - smoothstep(outer - 0.06, outer, d);
    float innerPetals = 1.0 - smoothstep(inner - 0.05, inner, d);
    vec3 pink = mix(vec3(0.95, 0.55, 0.68), vec3(1.0, 0.93, 0.95), 1.0 - d / outer);
    vec3 c = mix(pink * 0.85, pink, innerPetals);
    float heart = 1.0 - smoothstep(0.12, 0.16, d);
    c = mix(c, vec3(0.95, 0.78, 0.2), heart);
    return vec4(c, petals);
}

// A maple leaf of `size` at q (centred, turned by `angle`), coloured by its seed.
vec4 mapleLeaf(vec2 q, float size, float angle, vec3 seeds) {
    vec2 r = rotate2(-angle) * q / size;
    float a = atan(r.x, r.y);
    float d = length(r);
    float lobes = 0.55 + 0.45 * pow(abs(cos(a * 2.5)), 3.0) * (1.0 - 0.5 * smoothstep(1.9, 3.1, abs(a)));
    float jag = 0.06 * abs(sin(a * 13.0));
    float leaf = 1.0 - smoothstep(lobes - jag - 0.05, lobes - jag, d);
    float stem = (1.0 - smoothstep(0.02, 0.05, abs(r.x))) * step(r.y, 0.0) * step(-1.0, r.y);
    vec3 c = mix(vec3(0.75, 0.1, 0.03), vec3(0.92, 0.42, 0.06), seeds.x * 0.7);
    c = mix(c, vec3(0.6, 0.08, 0.05), seeds.z * 0.5);
    float vein = smoothstep(0.9, 1.0, cos(a * 5.0)) * 0.25;
    return vec4(c * (1.0 - vein), max(leaf, stem * 0.9));
}

// Cherry petals drifting on the surface (spring).
vec4 petals(vec2 p, float t) {
    vec2 drift = vec2(t * TAU / 3600.0 * 6.0, 0.0);
    vec2 q = p * 6.0 + vec2(sin(drift.x) * 3.0, cos(drift.x) * 2.0);
    vec2 cell = floor(q);
    vec2 h = hash22(cell);
    if (hash21(cell + 5.1) > 0.12) return vec4(0.0);
    vec2 c = cell + 0.25 + 0.5 * h;
    vec2 r = rotate2(h.x * TAU) * (q - c);
    float petal = 1.0 - smoothstep(0.8, 1.0, length(r * vec2(7.0, 11.0)) + 0.25 * step(0.0, r.x) * (1.0 - abs(r.y) * 20.0));
    return vec4(mix(vec3(0.98, 0.6, 0.72), vec3(1.0, 0.85, 0.9), h.y), petal * 0.95);
}

// Frost creeping in from the pond's rim and round the pads (winter).
float frost(vec2 p, float aspect) {
    float edge = min(aspect - abs(p.x), 1.0 - abs(p.y));
    float n = fbm(p * 6.0, 4);
    float crystals = pow(saturate(1.0 - cellDistance(p * 38.0)), 5.0);
    return saturate(smoothstep(0.16, 0.0, edge - 0.1 * n) + crystals * 0.3 * smoothstep(0.35, 0.05, edge));
}

// The rim of the pond: mossy rounded stones framing the water.
vec4 rimStones(vec2 p, float aspect, float mirror) {
    vec2 q = vec2(p.x * (1.0 - 2.0 * mirror), p.y);
    float edge = min(aspect - abs(q.x), 1.0 - abs(q.y));
    if (edge > 0.16) return vec4(0.0);
    float cells = cellDistance(q * 7.0 + 3.0);
    float stone = smoothstep(0.08 + 0.12 * valueNoise(q * 5.0), 0.0, edge - 0.05) * smoothstep(0.95, 0.55, cells);
    float tint = hash21(floor(q * 7.0 + 3.0));
    vec3 c = mix(vec3(0.36, 0.34, 0.30), vec3(0.5, 0.47, 0.42), tint);
    c = mix(c, vec3(0.2, 0.3, 0.1), smoothstep(0.5, 0.8, fbm(q * 8.0, 3)) * 0.8);
    c *= 0.55 + 0.45 * smoothstep(0.9, 0.2, cells);
    return vec4(c, stone);
}

void sceneFragment() {
    vec2 p = sceneCoord(uv);
    float aspect = u.viewSize.x * u.viewSize.w;
    vec4 params = u.sceneParameters[0];
    int season = int(params.x + 0.5);
    float rain = params.y;
    float t = u.time.x;
    float daylight = u.light.y;
    PondLight light = pondLight(daylight, rain);
    vec3 lantern = lanternLight(light, p);

    vec4 header = extraData[0];
    int fishCount = int(header.x + 0.5);
    int rippleCount = int(header.y + 0.5);
    int padCount = int(header.z + 0.5);
    int leafCount = int(header.w + 0.5);
    int rippleFirst = 1 + 5 * fishCount;
    int padFirst = rippleFirst + rippleCount;
    int leafFirst = padFirst + padCount;

    vec2 slope = surfaceSlope(p, rippleFirst, rippleCount, t);
    vec2 bent = p + slope * 0.025;

    // Under water: the bottom, its caustics and the fish's shadows, then the fish.
    vec3 water = mix(vec3(0.035, 0.12, 0.085), vec3(0.03, 0.08, 0.09), season == 3 ? 0.6 : 0.0);
    float fishShadow;
    vec4 fish = drawKoi(bent, fishCount, light, lantern, fishShadow);
    vec3 bottom = pondBottom(bent);
    float sunLight = saturate(1.0 - 0.7 * rain) * (1.0 - 0.6 * saturate(u.weatherValues.x));
    vec3 bottomLight = light.direct * (0.55 + 1.4 * caustics(bent, t) * sunLight) + light.ambient * 0.6 + lantern;

    // Pad shadows on the bottom: the pad nearest to the shadow's point.
    float padShadow = 0.0;
    int shadowPad = nearestPad(bent - vec2(0.025, -0.035), padFirst, padCount);
    if (shadowPad >= 0) {
        vec4 pad = extraData[shadowPad];
        float veins, rim;
        padShadow = padShape(bent - vec2(0.025, -0.035) - pad.xy, pad.z, pad.w, veins, rim);
    }
    bottom *= bottomLight * (1.0 - 0.55 * max(fishShadow, padShadow));
    float murk = 0.4 + 0.3 * smoothstep(0.2, 1.2, length(p * vec2(0.7, 1.0)));
    vec3 under = mix(bottom, water * (light.ambient + light.direct * 0.5 + lantern), murk);
    under = mix(under, fish.rgb, fish.a);

    // The surface: a sheen of the sky where the ripples tilt it, and the sun's or lantern's glint.
    float tilt = length(slope);
    vec3 skyTint = mix(vec3(0.02, 0.03, 0.06), vec3(0.75, 0.85, 0.95), daylight);
    vec3 c = under + skyTint * (0.015 + 0.6 * tilt * tilt);
    vec3 toLight = normalize(vec3(u.sunDirection.x, u.sunDirection.y, -u.sunDirection.z));
    float glint = pow(saturate(dot(normalize(vec3(-slope * 2.0, 1.0)), normalize(toLight + vec3(0, 0, 1)))), 220.0);
    c += light.direct * glint * 1.5 * sunLight;
    c += vec3(1.0, 0.7, 0.4) * pow(saturate(1.0 - length(p - light.lantern + slope * 0.3) * 2.2), 6.0) * light.night * 0.6;

    // Floating things: pads (with lotus in summer, frost in winter), leaves, petals.
    int padIndex = nearestPad(p, padFirst, padCount);
    if (padIndex >= 0) {
        vec4 pad = extraData[padIndex];
        vec2 q = p - pad.xy;
        float veins, rim;
        float cover = padShape(q, pad.z, pad.w, veins, rim);
        float tone = hash11(float(padIndex - padFirst) * 3.1);
        vec3 green = mix(vec3(0.12, 0.32, 0.08), vec3(0.24, 0.42, 0.10), tone);
        green = mix(green, vec3(0.38, 0.52, 0.16), veins * 0.5);
        green = mix(green, green * 0.7 + vec3(0.1, 0.02, 0.02), rim * 0.6);
        if (season == 2) green = mix(green, vec3(0.45, 0.38, 0.1), 0.35 * tone);
        if (season == 3) green = mix(green, vec3(0.78, 0.84, 0.88), 0.55 * smoothstep(0.4, 1.0, rim + 0.4 * fbm(q * 30.0, 3)));
        vec3 padColour = green * (light.direct * 0.9 + light.ambient + lantern) + light.direct * 0.05 * pow(1.0 - rim, 3.0);
        c = mix(c, padColour, cover);
        if (season == 1 && tone > 0.55) {
            vec4 flower = lotus(q - vec2(pad.z * 0.25, 0.0), pad.z * 0.7, pad.w);
            c = mix(c, flower.rgb * (light.direct + light.ambient * 1.1 + lantern * 1.2), flower.a);
        }
        if (season == 0 && tone > 0.7) {
            vec4 bloom = lotus(q + vec2(0.0, pad.z * 0.3), pad.z * 0.35, pad.w * 2.0);
            c = mix(c, vec3(1.0, 0.96, 0.96) * (light.direct + light.ambient * 1.1 + lantern), bloom.a);
        }
    }
    if (leafCount > 0) {
        int leafIndex = leafFirst;
        float nearestLeaf = 1e9;
        for (int i = 0; i < leafCount; ++i) {
            vec4 leaf = extraData[leafFirst + 2 * i];
            float d = length(p - leaf.xy) - leaf.w;
            if (d < nearestLeaf) {
                nearestLeaf = d;
                leafIndex = leafFirst + 2 * i;
            }
        }
        vec4 leaf = extraData[leafIndex];
        vec4 m = mapleLeaf(p - leaf.xy, leaf.w, leaf.z, extraData[leafIndex + 1].xyz);
        c = mix(c, m.rgb * (light.direct + light.ambient + lantern), m.a);
    }
    if (season == 0) {
        vec4 petal = petals(p, t);
        c = mix(c, petal.rgb * (light.direct + light.ambient * 1.1 + lantern), petal.a);
    }
    if (season == 3) {
        float ice = frost(p, aspect);
        c = mix(c, vec3(0.82, 0.88, 0.95) * (light.direct * 0.8 + light.ambient * 1.2 + lantern), ice * 0.85);
    }

    vec4 stones = rimStones(p, aspect, params.z);
    c = mix(c, stones.rgb * (light.direct + light.ambient + lantern * 1.5), stones.a);

    // The stone lantern's own flame, at night.
    float flame = (1.0 - smoothstep(0.012, 0.03, length(p - light.lantern))) * light.night;
    c += vec3(1.0, 0.7, 0.35) * flame * 2.0;

    color = vec4(finishColor(c, 1.0, scenePixel(uv)), 1.0);
}
#endif
