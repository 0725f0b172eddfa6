// Zen Koi Pond, seen from above: a garden pond with a shore of mossy boulders, a pebble bed that
// fades into green depths, koi drawn along the spines the simulation gives, lily pads floating
// with their shadows on the bed, a tree leaning over one corner and a stone lantern on the bank.
// The season dresses the garden (cherry blossom and petals, lotus, maple leaves, snow and frost);
// the weather brings rain rings, falling snow (winter precipitation that is not rain), mist and
// grey light; at night the moon and the lantern light the pond, and the water mirrors the sky.
//
// Pond coordinates: the simulation's, y -1...1 and x -16/9...16/9 for the fish, with pads and
// leaves in the same units. The view shows the pond fitted whole (see pondFit).
// sceneParameters[0] = (season 0 spring ... 3 winter, rain level, 1 on odd displays, pond time).
// Extra data: header (fish, ripples, pads, leaves); 5 vectors a fish; 1 a ripple; 1 a pad; 2 a leaf.

#if defined(FRAGMENT_sceneFragment)
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;

// ---- Where the pond lies in the view ---------------------------------------------------------
// The same fit as the scene's: the pond's water and a band of bank (half-size pondShown) scaled
// to fit the view whole, turned a quarter on a portrait view so the pond's length runs up it.

const vec2 pondShown = vec2(2.15, 1.45);
const vec2 pondWater = vec2(1.76, 1.08);
const float pondWaterCorner = 0.45;
// The garden's fixed things, in the decorations' frame (mirrored on odd displays): the stone
// lantern on the bank and the tree leaning over the far corner.
const vec2 lanternPlace = vec2(1.88, -1.12);
const vec2 treePlace = vec2(-2.3, 1.5);

struct PondFit {
    bool turned;
    float scale;  // view units per pond unit
};

PondFit pondFit(float aspect) {
    PondFit f;
    f.turned = aspect < 1.0;
    f.scale = f.turned ? min(aspect / pondShown.y, 1.0 / pondShown.x) : min(aspect / pondShown.x, 1.0 / pondShown.y);
    return f;
}

// A direction (or, divided by the scale, a point) of the view in pond coordinates.
vec2 pondDirection(PondFit f, vec2 v) { return f.turned ? vec2(v.y, -v.x) : v; }

// ---- Light -------------------------------------------------------------------------------------

const vec3 koiWhite = vec3(0.74, 0.72, 0.66);
const vec3 koiRed = vec3(0.82, 0.14, 0.03);
const vec3 koiBlack = vec3(0.03, 0.028, 0.03);
const vec3 koiGold = vec3(0.95, 0.58, 0.10);
const vec3 koiOrange = vec3(0.93, 0.34, 0.05);

struct PondLight {
    vec3 key;       // the sun's or the moon's light
    vec3 toKey;     // toward it, pond coordinates with z up
    vec2 reach;     // how far a thing one unit high throws its shadow (xy per unit of height)
    vec3 sky;       // light from the whole sky
    vec3 skyTint;   // the sky as the water mirrors it
    float night;    // 0 by day ... 1 at night
    float clear;    // 1 under a clear sky: sharp shadows and caustics
    float wet;      // rain on everything
    vec2 lantern;   // the stone lantern's place (pond coordinates)
    vec3 lanternColour;
    float dusk;     // 0 ... 1 in the warm low light round sunrise and sunset
};

PondLight pondLight(PondFit fit, float rain, float mirror) {
    PondLight l;
    float daylight = u.light.y;
    float cover = saturate(u.weatherValues.x);
    // A closed sky (cover past about 0.9) leaves no sun to speak of: flat light, no shadows.
    float overcast = saturate(0.95 * smoothstep(0.45, 0.9, cover) + 0.6 * saturate(u.weatherValues.y) + 0.5 * u.weatherValues.z);
    l.night = 1.0 - smoothstep(0.0, 0.3, daylight);
    l.clear = 1.0 - overcast;
    l.wet = saturate(rain * 1.5);

    vec3 sun = vec3(pondDirection(fit, vec2(u.sunDirection.x, -u.sunDirection.z)), u.sunDirection.y);
    vec3 moon = vec3(pondDirection(fit, vec2(u.moonDirection.x, -u.moonDirection.z)), u.moonDirection.y);
    float byDay = smoothstep(0.08, 0.3, daylight);
    vec3 toward = mix(moon, sun, byDay);
    toward = normalize(vec3(toward.xy + vec2(1e-4, 0.0), max(toward.z, 0.28)));
    l.toKey = toward;
    l.reach = -toward.xy / toward.z;
    l.reach *= min(1.0, 0.9 / max(length(l.reach), 1e-4));

    float sunHigh = smoothstep(0.05, 0.7, sun.z);
    vec3 sunColour = mix(vec3(1.0, 0.46, 0.18), vec3(1.0, 0.94, 0.86), sunHigh) * 1.7 * smoothstep(-0.03, 0.08, sun.z);
    // A low moon lights the garden only faintly; high, it silvers it.
    vec3 moonColour = vec3(0.50, 0.62, 0.95) * (0.35 + 0.65 * u.light.w) * 0.75 * smoothstep(-0.05, 0.6, moon.z);
    l.key = mix(moonColour, sunColour, byDay) * (1.0 - 0.93 * overcast);

    vec3 daySky = mix(vec3(0.42, 0.55, 0.72) * 0.75, vec3(0.70, 0.72, 0.74), overcast);
    vec3 duskSky = vec3(0.85, 0.46, 0.26) * 0.55;
    vec3 nightSky = mix(vec3(0.06, 0.085, 0.16), vec3(0.07, 0.075, 0.09), overcast) * (0.8 + 0.4 * u.light.w);
    // Twilight: from the sun a few degrees under the horizon until it stands a little above it,
    // the sky's light turns warm and low.
    float dusk = smoothstep(-0.25, -0.02, sun.z) * (1.0 - smoothstep(0.08, 0.35, sun.z));
    l.sky = mix(nightSky, daySky, smoothstep(0.0, 0.45, daylight)) + duskSky * dusk;
    l.skyTint = mix(vec3(0.03, 0.05, 0.10), mix(vec3(0.55, 0.70, 0.92), vec3(0.7, 0.72, 0.75), overcast), smoothstep(0.0, 0.5, daylight));
    l.skyTint += vec3(0.9, 0.42, 0.2) * dusk * 0.55;
    l.dusk = dusk;

    l.lantern = vec2(lanternPlace.x * (1.0 - 2.0 * mirror), lanternPlace.y);
    float flicker = 0.92 + 0.05 * sin(SCENE_TIME * TAU / 1.6) + 0.03 * sin(SCENE_TIME * TAU / 0.45 + 1.0);
    l.lanternColour = vec3(1.0, 0.52, 0.2) * (1.0 - smoothstep(0.1, 0.45, daylight)) * flicker;
    return l;
}

// Toward the eye from a point of the pond: the eye looks down from above the pond's middle.
vec3 toEye(vec2 p) { return normalize(vec3(-p, 4.0)); }

// The lantern's light falling on a point at height `h` above the pond (pond units).
vec3 lanternOn(PondLight l, vec2 p, float h) {
    vec3 d = vec3(p - l.lantern, h - 0.22);
    return l.lanternColour * 0.05 / (0.1 + dot(d, d));
}

// ---- Cells ---------------------------------------------------------------------------------------

// The nearest of one random point per cell: its position, its cell's id, the distance to it and
// the distance to the boundary with the next cell (for rounded stones and pebbles with gaps).
struct Cell {
    vec2 centre;
    vec2 id;
    float dist;
    float border;
};

Cell nearestCell(vec2 p, float jitter) {
    vec2 i = floor(p), f = fract(p);
    Cell c;
    float d1 = 8.0, d2 = 8.0;
    vec2 best = vec2(0.0);
    c.id = i;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x) {
            vec2 o = vec2(x, y);
            vec2 r = o + 0.5 + jitter * (hash22(i + o) - 0.5) - f;
            float d = dot(r, r);
            if (d < d1) {
                d2 = d1;
                d1 = d;
                best = r;
                c.id = i + o;
            } else {
                d2 = min(d2, d);
            }
        }
    c.dist = sqrt(d1);
    c.border = 0.5 * (sqrt(d2) - c.dist);  // near enough the distance to the boundary
    c.centre = p + best;
    return c;
}

// Rounded things heaped in cells (boulders, clumps of leaves): one dome per cell where `kind`
// says there is one, of its own radius and height; the highest dome at p covers it. Its
// coverage, height above the ground, normal (z up), id, and the depth of p inside its outline.
struct Dome {
    float cover;
    float height;
    vec3 normal;
    vec2 id;
    float inside;  // cells from the dome's outline inward
    float near;    // 1 at the foot of any dome, fading to 0 a third of a cell away
    float crease;  // how far the dome stands above the next one under it (small in the crease)
    float outer;   // cells from the outline of all the domes together inward (for a heap's rim)
};

float shoreCoves(vec2 p);
float crownOutline(vec2 q, float season);

// Whether cell `id` (centre `centre`, in cells of `size`) has a dome: 0 for none, else its scale.
// Cells lie in the decorations' frame, mirrored on odd displays (`mirror` 1) where the water is
// not: a cell's place is turned back before the shore is asked how far it lies from the water.
float domeHere(int kind, vec2 centre, vec2 id, float size, float season, float mirror) {
    vec2 at = centre * size;
    if (kind == 1) return step(0.0, crownOutline(at, season));  // clumps of the tree's crown
    float band = shoreCoves(vec2(at.x * (1.0 - 2.0 * mirror), at.y));
    if (kind == 0) {  // boulders heaped in groups along the shore, with moss running down to the water between
        float group = smoothstep(0.35, 0.65, valueNoise(at * 0.85 + 17.0));
        float heap = step(band, 0.04 + 0.24 * group * hash21(id + 3.3));
        return step(-0.06, band) * heap * step(hash21(id + 1.9), mix(0.22, 0.95, group));
    }
    // Clipped shrubs in clusters on the bank, clear of the shore, the lantern and the tree.
    float clear = step(0.32, band) * step(0.4, length(at - lanternPlace)) * step(1.2, length(at - treePlace));
    return clear * step(hash21(id + 5.5), 0.75 * smoothstep(0.45, 0.7, valueNoise(at * 1.4 + 2.0)));
}

Dome domes(vec2 g, int kind, float size, float season, float px, float mirror) {
    vec2 i = floor(g), f = fract(g);
    Dome best;
    best.cover = 0.0;
    best.height = -1.0;
    best.normal = vec3(0.0, 0.0, 1.0);
    best.id = i;
    best.inside = -1.0;
    best.near = 0.0;
    best.outer = -1.0;
    float second = -1.0;
    float aa = 1.5 * px / size;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x) {
            vec2 o = vec2(x, y);
            vec2 id = i + o;
            vec3 h = hash33(vec3(id, 4.1));
            vec2 r = o + 0.5 + 0.8 * (h.xy - 0.5) - f;
            // Each dome's own lumps: outlines and faces that are never quite round.
            vec2 bump = 0.5 * vec2(sin(dot(r, h.xy * 7.0 - 3.5) + h.z * 6.0), cos(dot(r, h.yx * 7.0 - 3.5) + h.x * 6.0));
            // (Held within the reach of the cells searched, so no dome is cut off along a cell's side.)
            float radius = min((0.55 + 0.35 * h.z) * (1.0 + 0.35 * bump.x), 1.05);
            float present = domeHere(kind, g + r, id, size, season, mirror);
            float d = length(r);
            float inside = radius - d;
            float top = sqrt(max(radius * radius - d * d, 0.0)) * 0.6 + h.z * 0.3 + h.x * 0.2;
            // The darkening round a dome's foot fades out before the edge of the cells searched,
            // so it never stops along a cell's side.
            best.near = max(best.near, present * smoothstep(-0.35, 0.0, inside) * (1.0 - smoothstep(0.8, 1.1, d)));
            if (present > 0.5) best.outer = max(best.outer, inside);
            if (present > 0.5 && inside > 0.0 && top <= best.height) second = max(second, top);
            if (present > 0.5 && inside > -aa && top > best.height) {
                if (best.inside > 0.0) second = max(second, best.height);
                best.height = top;
                best.cover = smoothstep(-aa, aa, inside);
                vec2 slope = -r / radius;
                float rr = dot(slope, slope);
                best.normal = normalize(vec3(slope * (0.35 + 1.3 * rr) + bump * 0.9, 1.0));
                best.id = id;
                best.inside = inside;
            }
        }
    best.crease = best.height - second;
    return best;
}

// ---- The shore -----------------------------------------------------------------------------------

// Signed distance from the water's edge (negative in the water): the scene's rounded outline,
// bulging outward in coves so the shore never runs straight.
float shoreCoves(vec2 p) {
    vec2 q = abs(p) - pondWater + pondWaterCorner;
    float box = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - pondWaterCorner;
    // Broad bays and small coves, never under the lantern (on either side: the water is not
    // mirrored, the lantern is).
    float bays = 0.40 * smoothstep(0.3, 0.8, valueNoise(p * 0.62 + 11.0)) + 0.09 * smoothstep(0.35, 0.8, valueNoise(p * 1.4 + 4.0));
    bays *= smoothstep(0.45, 0.9, length(vec2(abs(p.x), p.y) - lanternPlace));
    return box - bays;
}

float shoreDistance(vec2 p) { return shoreCoves(p) - 0.03 * valueNoise(p * 5.0 + 1.7); }

// ---- Water ---------------------------------------------------------------------------------------

// The surface's slope at p: every ripple ring (oldest first), rain rings, and a breeze.
vec2 surfaceSlope(vec2 p, int first, int count, float t, float rain) {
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
    // Rain: a ring in many cells, each at its own moment of a short cycle (periods divide an hour).
    for (int layer = 0; layer < 2 && rain > 0.0; ++layer) {
        // Few drops at a time, each ring spreading to its own size and fading as it grows, so the
        // surface shows scattered ripples rather than a printed pattern of equal circles.
        float scale = layer == 0 ? 5.5 : 3.4;
        vec2 g = p * scale + float(layer) * 3.7;
        vec2 cell = floor(g);
        vec2 h = hash22(cell + float(layer) * 11.0);
        float period = 1.2;
        float age = fract(t / period + h.x) * period;
        vec2 centre = cell + 0.25 + 0.5 * h;
        vec2 d = g - centre;
        float dist = length(d);
        float reach = 0.25 + 0.3 * hash21(cell + 8.3 + float(layer));
        float radius = age / period * reach;
        float x = (dist - radius) / (0.035 + 0.04 * age / period);
        float life = 1.0 - age / period;
        float alive = step(hash21(cell + 3.1 + float(layer)), rain * 0.95) * life * life;
        slope += d / max(dist, 1e-4) * cos(x * 2.6) * exp(-x * x * 0.4) * alive * 1.4;
    }
    vec2 drift = vec2(cos(t * TAU / 600.0), sin(t * TAU / 600.0)) * 3.0;
    float n1 = valueNoise(p * 7.0 + drift);
    float n2 = valueNoise(p * 7.0 + drift + vec2(0.07, 0.0));
    float n3 = valueNoise(p * 7.0 + drift + vec2(0.0, 0.07));
    slope += vec2(n2 - n1, n3 - n1) * 0.32 * (0.35 + 0.65 * saturate(u.weatherValues.w / 6.0));
    return slope;
}

// The pond's bed: silty sand with gravel and stones half sunk in it, mottled at several scales
// so no two patches look alike, and weed in the deeper hollows.
vec3 pondBed(vec2 p, vec3 toKey, out float pebbleHeight) {
    float large = fbm(p * 3.0 + 4.0, 3);
    float grain = valueNoise(p * 55.0) * valueNoise(p * 23.0 + 7.0);
    vec3 silt = mix(vec3(0.15, 0.14, 0.10), vec3(0.27, 0.25, 0.18), large);
    // Stones: the tops of a ridged noise, of many sizes, lit on the side toward the light.
    float h = fbm(p * 11.0 + 2.0, 3);
    float stones = smoothstep(0.55, 0.7, h);
    float hx = fbm(p * 11.0 + vec2(2.03, 2.0), 3) - h, hy = fbm(p * 11.0 + vec2(2.0, 2.03), 3) - h;
    vec3 n = normalize(vec3(-vec2(hx, hy) * 25.0 * stones, 1.0));
    vec3 stone = mix(vec3(0.30, 0.28, 0.24), vec3(0.45, 0.41, 0.34), valueNoise(p * 7.0 + 3.0));
    pebbleHeight = stones;
    vec3 bed = mix(silt * (0.85 + 0.3 * grain), stone * (0.6 + 0.5 * saturate(dot(n, toKey))), stones * 0.8);
    float weed = smoothstep(0.5, 0.75, fbm(p * 2.4 + 11.0, 2));
    return mix(bed, vec3(0.07, 0.14, 0.05), weed * 0.6);
}

// Bright wavering lines of light on the bed, on sunny days.
float caustics(vec2 p, float t) {
    vec2 q = p * 9.0;
    float a = t * TAU / 90.0;
    vec2 w = vec2(cos(a), sin(a));
    q += w * 1.5 + 1.1 * vec2(valueNoise(q * 1.3 + w), valueNoise(q * 1.3 - w + 7.0));
    Cell c = nearestCell(q, 1.0);
    // Soft bright threads rather than a hard net, gathered in patches where the surface focuses them.
    float threads = pow(saturate(1.0 - c.border * 4.0), 2.5);
    return threads * smoothstep(0.3, 0.75, valueNoise(p * 2.2 + w * 0.3));
}

// ---- Koi ---------------------------------------------------------------------------------------------

// Body half-width at s (0 nose ... 1 the root of the tail), in body lengths: a thick spindle,
// round at the nose, broadest a third of the way back, still full at two thirds, narrowing only
// toward the root of the tail.
float bodyWidth(float s) {
    float front = 0.05 + 0.062 * sin(min(s / 0.3, 1.0) * PI * 0.5);
    return front - 0.082 * pow(saturate((s - 0.3) / 0.7), 1.7);
}

// The colour pattern of a koi at body position (s along, v across -1...1).
// Patches are broad and their edges soft over a few pixels; the nose stays pale.
vec3 koiPattern(int pattern, float s, float v, float seed, float edge) {
    float n = fbm(vec2(s * 3.6, v * 1.1) + seed * 17.0, 2) + 0.1 * sin(s * 14.0 + seed * 7.0) - 0.08 * v * v;
    float blot = smoothstep(0.5 - edge, 0.5 + edge, n) * smoothstep(0.04, 0.14, s);
    float blot2 = smoothstep(0.58 - edge, 0.58 + edge, valueNoise(vec2(s * 6.0, v * 1.6) + seed * 31.0 + 5.0) + 0.05 * sin(v * 3.0 + s * 9.0));
    if (pattern == 0) return mix(koiWhite, koiRed, blot);                                           // kohaku
    if (pattern == 1) return mix(koiOrange, vec3(1.0, 0.78, 0.42), 0.6 * smoothstep(0.5, 0.0, abs(v)) * blot); // ogon, a metallic back
    if (pattern == 2) return mix(mix(koiWhite, koiRed, blot), koiBlack, blot2);                    // showa
    if (pattern == 3) return mix(mix(koiWhite, koiRed, blot), koiBlack, smoothstep(0.7 - edge, 0.7 + edge, blot2 * 0.5 + valueNoise(vec2(s * 14.0, v * 3.0) + seed * 13.0) * 0.6)); // sanke: small black spots
    if (pattern == 4) {                                                                               // tancho
        float crown = 1.0 - smoothstep(0.07, 0.1, length(vec2((s - 0.12) * 2.2, v * 0.09)));
        return mix(koiWhite, koiRed, crown);
    }
    return mix(koiBlack, koiGold, blot * 0.9);                                                       // black and gold
}

// Spine point k (0 the head ... 7) of the fish whose record starts at `base`.
vec2 spinePoint(int base, int k) {
    vec4 v = extraData[base + 1 + k / 2];
    return (k & 1) == 0 ? v.xy : v.zw;
}

// The spine a fish is drawn along: the simulation's points, each eased toward its neighbours,
// then laid again from the head with every joint's turn held under a limit, so that a fish the
// simulation bends hard still bends in an arc, never folded into a hook or curled into a ring.
struct Spine {
    vec2 p[8];
};

Spine fishSpine(int base) {
    vec2 raw[8];
    for (int k = 0; k < 8; ++k) raw[k] = spinePoint(base, k);
    Spine sp;
    sp.p[0] = raw[0];
    vec2 before = raw[0];
    vec2 heading = normalize(raw[0] - raw[1] + 1e-6);  // toward the head
    for (int k = 1; k < 8; ++k) {
        vec2 eased = k < 7 ? 0.25 * raw[k - 1] + 0.5 * raw[k] + 0.25 * raw[k + 1] : raw[7];
        vec2 back = eased - before;
        vec2 d = normalize(-back + 1e-6);
        float turn = clamp(atan(heading.x * d.y - heading.y * d.x, dot(heading, d)), -0.3, 0.3);
        heading = heading * cos(turn) + vec2(-heading.y, heading.x) * sin(turn);
        sp.p[k] = sp.p[k - 1] - heading * length(raw[k] - raw[k - 1]);
        before = eased;
    }
    return sp;
}

// The nearest point of a fish's spine to q: its distance, and where along the body it is (0...1),
// that blended between neighbouring segments so the pattern runs on smoothly round a bend.
float spineDistance(Spine sp, vec2 q, out float along, out vec2 offset, out vec2 direction) {
    float best = 1e9, weights = 0.0, sum = 0.0;
    vec2 a = sp.p[0];
    for (int k = 0; k < 7; ++k) {
        vec2 b = sp.p[k + 1], ab = b - a;
        float h = saturate(dot(q - a, ab) / max(dot(ab, ab), 1e-8));
        vec2 off = q - a - ab * h;
        float d = length(off);
        float w = 1.0 / ((d * d + 1e-7) * (d * d + 1e-7));
        weights += w;
        sum += w * (float(k) + h) / 7.0;
        if (d < best) {
            best = d;
            offset = off;
            direction = normalize(a - b + 1e-6);
        }
        a = b;
    }
    along = sum / weights;
    return best;
}

// The fish at p: colour and coverage, and the shadow the fish cast on the bed (the pixel's bed
// point is p + reach x depth). The fish nearest to p (and, for the shadow, to the shadow's point)
// is picked first and then shaded once: on a software rasteriser every branch of a loop costs
// as much as the work it skips.
// How high a fish at `depth` swims over a bed `bedDepth` down, as far as its shadow still reads
// as its own: over the deep hollows the shadow falls on the murk a little below the fish.
float fishLift(float bedDepth, float depth) { return min(max(bedDepth - depth * 0.5, 0.0) * 0.5, 0.14) + 0.03; }

vec4 drawKoi(vec2 p, int fishCount, PondLight light, float bedDepth, float px, out float shadow, out float depthOut) {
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
        float ms = length(p + light.reach * fishLift(bedDepth, info.w) - middle) / info.x;
        if (ms < nearestShadow) {
            nearestShadow = ms;
            shading = f;
        }
    }
    // Where fish cross, the one swimming higher covers the one below.
    int chosen = -1;
    float nearest = 1e9, bestS = 0.0, order = 1e9;
    vec2 offset = vec2(0.0), bestDir = vec2(1.0, 0.0);
    Spine spine;
    for (int i = 0; i < 3; ++i) {
        int f = candidate[i];
        // No part of a fish lies further than its length from its middle.
        if (f < 0 || candidateDistance[i] > 1.0) continue;
        int base = 1 + 5 * f;
        float len = extraData[base].x;
        float s;
        vec2 off, dir;
        Spine sp = fishSpine(base);
        float d = spineDistance(sp, p, s, off, dir);
        float m = (d - len * bodyWidth(s)) / len;
        float rank = m < 0.0 ? extraData[base].w - 10.0 : m;
        if (rank < order) {
            order = rank;
            nearest = m;
            chosen = f;
            bestS = s;
            offset = off;
            bestDir = dir;
            spine = sp;
        }
    }
    shadow = 0.0;
    depthOut = 0.0;
    if (shading >= 0 && nearestShadow < 1.1) {
        int base = 1 + 5 * shading;
        vec4 info = extraData[base];
        float lift = fishLift(bedDepth, info.w);
        vec2 sp = p + light.reach * lift;
        float s;
        vec2 off, dir;
        float d = spineDistance(fishSpine(base), sp, s, off, dir);
        float w = info.x * bodyWidth(s);
        // A deeper fish throws a fainter, wider shadow than one just under the surface.
        float soft = 0.012 + lift * 0.12 + info.w * 0.035;
        shadow = (1.0 - smoothstep(w - soft, w + soft * 1.5, d)) * (0.8 - 0.55 * info.w);
    }
    if (chosen < 0 || nearest > 0.35) return vec4(0.0);

    int base = 1 + 5 * chosen;
    vec4 info = extraData[base];
    float len = info.x;
    float depth = info.w;
    depthOut = depth;
    vec2 head = spine.p[0], neck = spine.p[1], chest = spine.p[2];
    vec2 tailRoot = spine.p[6], tailEnd = spine.p[7];
    float w = len * bodyWidth(bestS);
    float best = nearest * len + w;
    float bestSide = bestDir.x * offset.y - bestDir.y * offset.x;
    // Deeper fish soften at the edge, as seen through more water; the water's colour does the rest.
    float aa = px * 1.2 + depth * depth * 0.016;
    float body = 1.0 - smoothstep(w - aa, w + aa, best);

    // Tail: a flowing fan with rays behind the last spine point.
    vec2 tailDir = normalize(tailEnd - tailRoot + 1e-6);
    vec2 tp = p - tailEnd + tailDir * len * 0.03;
    float behind = dot(tp, tailDir);
    float across = tailDir.x * tp.y - tailDir.y * tp.x;
    float tailLen = len * 0.30;
    float spread = 0.012 + behind * 0.9;
    float tail = smoothstep(-0.01, 0.005, behind) * (1.0 - smoothstep(tailLen * 0.6, tailLen, behind + abs(across) * 0.5)) *
                 (1.0 - smoothstep(-aa, aa, abs(across) - spread));
    float rays = 0.75 + 0.25 * sin(atan(across, max(behind, 1e-4)) * 28.0);
    // Pectoral fins: two broad rayed fans from the chest, swept back and out, beating slowly.
    vec2 fdir = normalize(head - chest + 1e-6);
    vec2 fside = vec2(-fdir.y, fdir.x);
    float flap = 0.5 + 0.5 * sin(info.z * 1.3);
    float fins = 0.0;
    for (int side = -1; side <= 1; side += 2) {
        vec2 root = mix(neck, chest, 0.5) + fside * float(side) * len * 0.085;
        float sweep = 0.55 + 0.35 * flap;
        vec2 out_ = normalize(-fdir * cos(sweep) + fside * float(side) * sin(sweep));
        vec2 q = p - root;
        vec2 e = vec2(dot(q, out_), dot(q, vec2(-out_.y, out_.x))) / len;
        float fan = (1.0 - smoothstep(0.12 - aa / len, 0.12 + aa / len, length(e * vec2(1.0, 1.6)) + 0.04 * abs(e.y) / max(e.x, 0.01))) * smoothstep(-0.01, 0.015, e.x);
        float finRays = 0.8 + 0.2 * sin(atan(e.y, max(e.x, 1e-4)) * 22.0);
        fins = max(fins, fan * finRays);
    }
    float finAlpha = max(tail * rays * 0.6, fins * 0.6) * (1.0 - body);
    float cover = max(body, finAlpha);
    if (cover <= 0.0) return vec4(0.0);

    float v = clamp(bestSide / max(w, 1e-4), -1.0, 1.0);
    vec3 skin = koiPattern(int(info.y + 0.5), bestS, v, float(chosen) * 0.37, 0.05 + 4.0 * px / len);
    // A round back: the normal leans across the body, lit by the key light, with a wet sheen
    // along the spine and a faint pattern of scales.
    vec2 acrossDir = vec2(-bestDir.y, bestDir.x);
    float nz = sqrt(saturate(1.0 - v * v));
    vec3 n = normalize(vec3(acrossDir * v * 0.9, nz));
    float diffuse = saturate(dot(n, light.toKey)) * 0.7 + 0.3 * nz;
    vec3 half_ = normalize(light.toKey + toEye(p));
    float spec = pow(saturate(dot(n, half_)), 40.0) * 0.5 * smoothstep(0.05, 0.3, bestS);
    // Scales: soft rows of rounded edges along the back, fading toward the flanks.
    float scaleRow = fract(bestS * len * 70.0 + 0.5 * step(0.5, fract(v * 4.0)) + 0.6 * v * v);
    float scales = 1.0 - 0.045 * smoothstep(0.55, 0.95, scaleRow) * nz;
    vec3 lantern = lanternOn(light, p, 0.0);
    // The back catches the light from above; the flanks turn away from it into the water's shade.
    float flank = 0.35 + 0.65 * pow(nz, 0.7);
    vec3 lit = skin * scales * flank * (light.key * diffuse + light.sky * (0.35 + 0.65 * nz) + lantern);
    lit += (light.key + lantern) * spec * (0.4 + 0.6 * light.clear);
    // At night the wet back keeps a faint cool sheen of the sky's glow, so the koi stay shapes
    // in the dark water rather than vanishing.
    lit += vec3(0.40, 0.50, 0.75) * light.night * 0.06 * pow(nz, 3.0) * (0.6 + 0.4 * luminance(skin));
    // Eyes.
    vec2 eyeBase = head - fdir * len * 0.05;
    float eyes = 0.0;
    for (int side = -1; side <= 1; side += 2)
        eyes = max(eyes, 1.0 - smoothstep(len * 0.008, len * 0.015, length(p - eyeBase - fside * float(side) * len * 0.038)));
    lit = mix(lit, vec3(0.01), eyes * body);
    vec3 finColour = mix(skin, vec3(0.85, 0.8, 0.72), 0.35) * 0.85 * (light.key * 0.6 + light.sky * 0.8 + lantern);
    vec3 c = mix(finColour, lit, body);
    return vec4(c, cover);
}

// ---- Floating things -----------------------------------------------------------------------------

// A lily pad at q (centred): coverage, with its notch; `around` is the angle round the pad.
float padShape(vec2 q, float radius, float angle, float px, out float around) {
    float d = length(q);
    float a = atan(q.y, q.x) - angle;
    a = mod(a + PI, TAU) - PI;
    around = a;
    float edgeWave = 1.0 + 0.025 * sin(a * 7.0 + radius * 40.0);
    float inside = 1.0 - smoothstep(-px, px, d - radius * edgeWave);
    // The slit from the rim to the stem: a narrow wedge, not a bite.
    float notch = smoothstep(-px, px, abs(a) * d - 0.004 - 0.012 * d / radius);
    return inside * mix(1.0, notch, step(radius * 0.06, d));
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

// A flower of pointed petals seen from above: colour (white to `tint`) and coverage at q, size s.
// The petals cup upward, so each is lit on its face toward `toKey` (pond frame, z up) and shaded
// on the other, and the inner ring throws a soft shadow on the outer one.
vec4 blossom(vec2 q, float s, float spin, vec3 tint, float px, vec3 toKey) {
    vec2 r = rotate2(spin) * q / s;
    float d = length(r);
    float a = atan(r.y, r.x);
    float outer = 0.55 + 0.45 * pow(abs(cos(a * 4.0)), 0.7);
    float inner = 0.35 + 0.25 * pow(abs(cos(a * 4.0 + 0.785)), 0.7);
    float aa = px / s;
    float petals = 1.0 - smoothstep(outer - aa, outer + aa, d);
    float innerPetals = 1.0 - smoothstep(inner - aa, inner + aa, d);
    float groove = 0.85 + 0.15 * abs(cos(a * 4.0));
    vec3 c = mix(tint, vec3(1.0, 0.96, 0.95), smoothstep(0.9, 0.2, d)) * groove;
    c *= mix(0.8, 1.0, innerPetals);
    // The outer petals lie in the inner ones' shade just outside them.
    c *= 1.0 - 0.3 * (1.0 - innerPetals) * (1.0 - smoothstep(inner, inner + 0.2, d));
    // Cupped: a petal's face leans in toward the middle, more toward its tip.
    vec2 outward = q / max(length(q), 1e-5);
    vec3 n = normalize(vec3(-outward * (0.3 + 0.9 * d), 1.0));
    c *= 0.7 + 0.45 * saturate(dot(n, toKey)) / max(toKey.z, 0.4);
    float heart = 1.0 - smoothstep(0.13 - aa, 0.13 + aa, d);
    c = mix(c, vec3(0.95, 0.75, 0.2), heart);
    return vec4(c, petals);
}

// A maple leaf of `size` at q (centred, turned by `angle`), coloured by its seeds.
vec4 mapleLeaf(vec2 q, float size, float angle, vec3 seeds, float px) {
    // (Drawn a little smaller than the leaf's reach, well under a koi's length.)
    vec2 r = rotate2(-angle) * q / (size * 1.0);
    float a = atan(r.x, r.y);
    float d = length(r);
    float lobes = 0.5 + 0.5 * pow(abs(cos(a * 2.5)), 1.6) * (1.0 - 0.45 * smoothstep(1.9, 3.1, abs(a)));
    float jag = 0.05 * abs(sin(a * 15.0));
    float aa = px / (size * 1.0);
    float leaf = 1.0 - smoothstep(lobes - jag - aa, lobes - jag + aa, d);
    float stem = (1.0 - smoothstep(0.03 - aa, 0.03 + aa, abs(r.x))) * step(r.y, 0.0) * step(-1.0, r.y);
    vec3 c = mix(vec3(0.78, 0.10, 0.03), vec3(0.95, 0.45, 0.06), seeds.x * 0.8);
    c = mix(c, vec3(0.62, 0.08, 0.05), seeds.z * 0.5);
    // Some have lain in the water a while: dulled to brown, darker toward the middle.
    c = mix(c, vec3(0.36, 0.16, 0.06), smoothstep(0.6, 0.9, seeds.y) * 0.8);
    c *= 0.8 + 0.2 * smoothstep(0.0, 0.7, d);
    float vein = smoothstep(0.92, 1.0, cos(a * 5.0)) * 0.3;
    return vec4(c * (1.0 - vein) * (0.85 + 0.3 * d), max(leaf, stem * 0.9));
}

// Small things scattered over a surface at p, one to a cell where a cell's draw falls under
// `density`: petals (spring), fallen leaves (autumn). Coverage, the point in the thing's own
// frame, and a seed for its colour.
vec4 scatter(vec2 p, float cellSize, float density, float px, out float seed) {
    vec2 g = p / cellSize;
    vec2 cell = floor(g);
    vec3 h = hash33(vec3(cell, 2.7));
    seed = h.z;
    vec2 c = cell + 0.25 + 0.5 * h.xy;
    // Mostly small ones, a few larger: a drift, not an even confetti.
    float size = 0.35 + 0.75 * h.y * h.y;
    vec2 r = rotate2(h.x * TAU) * (g - c) / size;
    // A rounded petal with a small notch at its tip.
    float shape = length(r * vec2(3.0, 4.6)) - 0.25 * smoothstep(0.1, 0.3, r.x) * (1.0 - smoothstep(0.0, 0.05, abs(r.y)));
    float aa = px / cellSize / size * 4.0;
    float cover = (1.0 - smoothstep(1.0 - aa, 1.0 + aa, shape)) * step(hash21(cell + 9.7), density);
    return vec4(cover, r, h.y);
}

// ---- The garden round the pond --------------------------------------------------------------------

// The tree over the pond's corner, seen from above: how far inside its crown q lies (above 0 is
// leaves), from the crown's lumpy outline alone; cheap enough for the shadow it throws.
float crownOutline(vec2 q, float season) {
    float r = length(q * vec2(1.0, 1.15));
    float n = valueNoise(q * 2.6 + season * 7.0);
    return 1.0 - r + (n - 0.5) * 0.7;
}

// Snow lying on foliage seen from above (a bush, the tree's crown): in clumps across the whole
// plant rather than one cap a clump, thickest on the tops and on the side the light comes from,
// broken where sprigs poke through, the dark green showing in the gaps and down the sides.
// Its colour (lit by the caller) and how much of the leaves it hides, at q with the leaves'
// normal n, depth `inside` (cells) within the plant's outline and fine tufts `grain` (0...1).
vec4 snowOnFoliage(vec2 q, vec3 n, float inside, float grain, vec3 toKey, float snowing) {
    float clumps = fbm(q * 13.0 + 4.0, 2);
    // Snow settles on the top of each clump and thins toward its sides, broken up by the sprigs.
    float lying = 0.5 * n.z - 0.12 + 0.35 * min(inside, 0.6) + 0.3 * (clumps - 0.5) + 0.35 * (grain - 0.5) +
                  0.12 * dot(n.xy, toKey.xy) + 0.15 * snowing;
    vec3 colour = mix(vec3(0.36, 0.40, 0.50), vec3(0.50, 0.52, 0.56), smoothstep(0.4, 0.7, lying));
    return vec4(colour, smoothstep(0.36, 0.5, lying) * 0.92);
}

// The stone lantern seen from above: a six-sided roof rising to the jewel on its peak, its
// ridges running down to corners that curl up. Coverage, the roof's normal (z up) and how near
// a ridge the point is.
float lanternRoof(vec2 q, float px, out vec3 normal, out float ridge) {
    const float radius = 0.13;
    float d = length(q);
    float a = atan(q.y, q.x);
    float sector = (floor(a / (PI / 3.0)) + 0.5) * (PI / 3.0);   // the face's own direction
    vec2 face = vec2(cos(sector), sin(sector));
    float apothem = dot(q, face);
    float corner = abs(fract(a / (PI / 3.0)) - 0.5) * 2.0;          // 1 at a corner, 0 mid-face
    float edge = apothem - radius * 0.866 * (1.0 + 0.05 * pow(corner, 4.0));
    float cover = 1.0 - smoothstep(-px, px, edge);
    float r = apothem / (radius * 0.866);
    ridge = pow(corner, 16.0) * smoothstep(0.2, 0.35, r);
    // Six faces sweeping down from the peak, steep near the top and flattening toward the eaves,
    // which curl up at the corners; the hips between faces are rounded, not knife edges.
    float slope = 1.05 - 0.7 * r - 0.6 * smoothstep(0.86, 1.0, r) * (1.0 - 0.5 * corner);
    vec2 across = normalize(mix(face, q / max(d, 1e-5), 0.55 + 0.45 * smoothstep(0.75, 1.0, corner)));
    normal = normalize(vec3(across * slope, 1.0));
    // The jewel on the peak: a small round knob on a collar.
    float jewel = 1.0 - smoothstep(0.18, 0.24, d / radius);
    normal = normalize(mix(normal, vec3(q / (radius * 0.21) * 1.2, 1.0), jewel));
    return cover;
}

// One upright part of the stone lantern (`shape`: from height, to height, half-width) at sw, in
// the frame of its lean away from the eye (x outward, y across). Seen from above the pond's middle a
// part h high shows `lean` h / (4 - h) further out, so the eye sees its top and the wall that faces
// the pond. Coverage; `wall` 1 on that wall, 0 on the top; `at` where on the wall (x across -1...1,
// y up 0...1). A box is square, other parts round.
float lanternPart(vec2 sw, vec3 shape, float lean, bool box, float px, out float wall, out vec2 at) {
    float s0 = lean * shape.x / (4.0 - shape.x);
    float s1 = lean * shape.y / (4.0 - shape.y);
    float a = shape.z;
    float cover;
    float top;
    if (box) {
        vec2 d = abs(sw - vec2(0.5 * (s0 + s1), 0.0)) - vec2(0.5 * (s1 - s0) + a, a);
        cover = 1.0 - smoothstep(-px, px, length(max(d, 0.0)) + min(max(d.x, d.y), 0.0));
        top = smoothstep(-px, px, sw.x - (s1 - a));
    } else {
        float along = clamp(sw.x, s0, s1);
        cover = 1.0 - smoothstep(-px, px, length(sw - vec2(along, 0.0)) - a);
        top = 1.0 - smoothstep(-px, px, length(sw - vec2(s1, 0.0)) - a);
    }
    wall = 1.0 - top;
    at = vec2(clamp(sw.y / a, -1.0, 1.0), saturate((sw.x + a - s0) / max(s1 - s0, 1e-4)));
    if (!box) at.y = saturate((sw.x + a * sqrt(max(1.0 - at.x * at.x, 0.0)) - s0) / max(s1 - s0, 1e-4));
    return cover;
}

void sceneFragment() {
    vec2 v = sceneCoord(uv);
    float aspect = u.viewSize.x * u.viewSize.w;
    PondFit fit = pondFit(aspect);
    vec2 p = pondDirection(fit, v) / fit.scale;
    float px = 2.0 * u.viewSize.w / fit.scale;  // one pixel in pond units

    vec4 params = u.sceneParameters[0];
    float seasonValue = floor(params.x + 0.5);
    int season = int(seasonValue);
    float spring = step(abs(seasonValue - 0.0), 0.1), summer = step(abs(seasonValue - 1.0), 0.1);
    float autumn = step(abs(seasonValue - 2.0), 0.1), winter = step(abs(seasonValue - 3.0), 0.1);
    float rain = params.y;
    // Snow: winter precipitation that is not rain (the rain level is 0 while it snows).
    float snowing = winter * (1.0 - step(0.001, rain)) * saturate(0.3 + 0.7 * u.weatherValues.y) *
                    step(0.001, u.weatherValues.y);
    float mirror = params.z;
    float t = u.time.x;
    PondLight light = pondLight(fit, rain, mirror);
    // Rain wets the garden even where its rings are turned off.
    light.wet = max(light.wet, saturate(u.weatherValues.y * 2.0) * (1.0 - step(0.01, snowing)));
    // Halfway between the light and the eye, which looks down from above the pond's middle:
    // the sun's own glint shows on calm water only where the eye would see it mirrored.
    vec3 half_ = normalize(light.toKey + toEye(p));

    vec4 header = extraData[0];
    int fishCount = int(header.x + 0.5);
    int rippleCount = int(header.y + 0.5);
    int padCount = int(header.z + 0.5);
    int leafCount = int(header.w + 0.5);
    int rippleFirst = 1 + 5 * fishCount;
    int padFirst = rippleFirst + rippleCount;
    int leafFirst = padFirst + padCount;

    // Decorations stand mirrored on odd displays. The work below is split by where the pixel
    // lies (water, bank, shore, tree, lantern): a GPU skips what a pixel does not show, and on a
    // software rasteriser the loops inside (cells, fish, octaves) stop after one round where no
    // pixel of a block needs them.
    vec2 pm = vec2(p.x * (1.0 - 2.0 * mirror), p.y);
    float shore = shoreDistance(p);
    float inWater = 1.0 - smoothstep(-px, px, shore);

    // The tree's crown over the upper-left corner, and the dappled shadow it throws.
    vec2 tq = pm - treePlace;
    const float crownHeight = 0.9;
    vec2 shadowReach = light.reach * vec2(1.0 - 2.0 * mirror, 1.0);
    vec2 sq = tq - shadowReach * crownHeight;
    float treeShadow = 0.0;
    if (length(sq) < 2.0) {
        float dapple = fbm(sq * 9.0, 2);
        treeShadow = smoothstep(-0.05, 0.15, crownOutline(sq, seasonValue)) * (0.55 + 0.45 * smoothstep(0.25, 0.6, dapple)) *
                     (0.3 + 0.6 * light.clear);
    }

    // ---- The water ----
    vec3 water = vec3(0.0);
    if (shore < px) {
        vec2 slope = surfaceSlope(p, rippleFirst, rippleCount, t, rain);
        // The bed shelves unevenly: shallows in some coves, a steep drop under other stones.
        float deep = smoothstep(0.0, 0.8, -shore + 0.6 * (valueNoise(p * 0.9 + 6.0) - 0.5) + 0.15 * (valueNoise(p * 2.3) - 0.5));
        float bedDepth = 0.05 + 1.1 * deep;
        vec2 bent = p + slope * (0.02 + 0.05 * bedDepth);
        // The bed's pebbles show only where the water is shallow enough to see them.
        float pebbleHeight = 0.0;
        vec3 bed = vec3(0.2, 0.19, 0.14);
        if (deep < 0.95) bed = mix(pondBed(bent, light.toKey, pebbleHeight), bed, smoothstep(0.3, 0.95, deep) * 0.8);
        // Winter: how far the ice reaches out from the rim, unevenly: wide in sheltered coves, a
        // thin rim where the water still moves; its edge runs in small lobes, as ice grows.
        float reach = 1.0, feather = 0.0, fromShore = 0.0, edgeAt = 2.0, ice = 0.0;
        if (season == 3) {
            reach = 0.1 + 0.3 * smoothstep(0.3, 0.75, valueNoise(p * 1.7 + 5.0)) + 0.08 * valueNoise(p * 6.0 + 1.0) + 0.06 * snowing;
            feather = fbm(p * 9.0 + 3.0, 2) - 0.5;
            fromShore = -shore / max(reach, 1e-3);
            edgeAt = fromShore + 0.22 * feather;
            ice = 1.0 - smoothstep(1.0 - px / reach, 1.0 + px / reach, edgeAt);
        }
        float fishShadow, fishDepth;
        // A fish under the ice is seen blurred through it.
        vec4 fish = drawKoi(bent, fishCount, light, bedDepth, px * (1.0 + 5.0 * ice), fishShadow, fishDepth);

        // Shadows on the bed: the pad nearest the shadow's point, the fish, the shore and the tree.
        vec2 bedShadowAt = bent + light.reach * bedDepth * 0.6;
        float padShadow = 0.0;
        int shadowPad = nearestPad(bedShadowAt, padFirst, padCount);
        if (shadowPad >= 0) {
            vec4 pad = extraData[shadowPad];
            float around;
            padShadow = padShape(bedShadowAt - pad.xy, pad.z, pad.w, 0.01 + bedDepth * 0.05, around);
        }
        float shoreShadow = smoothstep(-0.04, 0.04, shoreDistance(p + light.reach * (0.3 * bedDepth + 0.06))) * 0.7;
        float sunOnBed = (1.0 - max(max(fishShadow, padShadow), shoreShadow)) * (1.0 - treeShadow);
        float glints = 0.0;
        // Caustics dance on the shallow bed only: over deep water they spread too thin to see,
        // and ice scatters them.
        if (light.night < 1.0) glints = caustics(bent, t) * light.clear * (1.0 - light.night) * (1.0 - 0.6 * rain) *
                                         (1.0 - smoothstep(0.1, 0.45, deep)) * (1.0 - 0.8 * winter);
        vec3 bedLight = light.key * light.toKey.z * sunOnBed * (0.8 + 1.3 * glints * (1.0 - deep * 0.6)) + light.sky * 0.55 * (1.0 - 0.4 * fishShadow) + lanternOn(light, p, -bedDepth);
        bed *= bedLight;

        // Water colours what lies in it: light is lost on its way down and up, and green scatters back.
        vec3 absorb = vec3(2.6, 1.0, 1.25) * mix(1.0, 0.8, winter);
        vec3 scatterColour = vec3(0.018, 0.075, 0.06) * (light.sky + light.key * 0.35 + lanternOn(light, p, 0.0) * 0.5);
        vec3 through = exp(-absorb * bedDepth * 1.6);
        vec3 under = bed * through + scatterColour * (1.0 - through);
        // Each fish sinks into the green by its own depth.
        // Even a fish near the top swims under a film of green water; the deeper ones fade into
        // it. At night they are dim shapes, lit mostly where the lantern reaches.
        // Under ice they swim deeper and dimmer.
        // The fish swim close under the surface, so the water takes little of their red: they
        // keep their white, orange, gold and black in every season and, dimly, at night.
        vec3 fishThrough = exp(-absorb * vec3(0.45, 0.8, 0.8) * (0.04 + fishDepth * 1.0 + 0.1 * winter + 0.5 * ice));
        vec3 fishSeen = fish.rgb * fishThrough * mix(1.0, 0.55, light.night) + scatterColour * (1.0 - fishThrough) * 0.7;
        fishSeen = max(mix(vec3(luminance(fishSeen)), fishSeen, 1.0 + 0.5 * light.night), 0.0);
        // A floating pad hides every fish that passes below it and shades it as it comes near,
        // so a koi always slips under the pads and never over them.
        int padIndex = nearestPad(p, padFirst, padCount);
        if (padIndex >= 0 && fish.a > 0.0) {
            vec4 pad = extraData[padIndex];
            float overhead = 1.0 - smoothstep(pad.z * 0.97, pad.z * 1.04 + px, length(p - pad.xy));
            float shade = 1.0 - smoothstep(pad.z * 0.8, pad.z * 1.25, length(p + light.reach * (0.03 + 0.3 * fishDepth) - pad.xy));
            float keeps = mix(1.0, step(hash11(float(padIndex - padFirst) * 3.1), 0.45), winter);
            fishSeen *= 1.0 - 0.55 * shade * keeps;
            fish.a *= 1.0 - overhead * keeps;
        }
        // Each fish throws a soft shadow on the bed below it (or, over deep water, on the green
        // it swims in), so it swims in the water rather than lying on it.
        // The ice scatters the light, so no sharp shadow reaches below it.
        under *= 1.0 - 0.5 * fishShadow * (0.4 + 0.6 * light.clear) * (1.0 - 0.5 * light.night) * (1.0 - 0.7 * ice);
        // Under the ice it shows dim, grey and faint, a shape rather than a pattern.
        fishSeen = mix(fishSeen, scatterColour + luminance(fishSeen) * 0.35, 0.75 * ice);
        under = mix(under, fishSeen, fish.a * (1.0 - 0.5 * ice));

        // The surface: the sky mirrored where the ripples tilt it, darker near the shore and under
        // the tree, stars on still night water; glints of the sun or the moon; the lantern's glow.
        float tilt = length(slope);
        vec3 n = normalize(vec3(-slope * 1.4, 1.0));
        // The eye sees the sky's bright side mirrored more glancingly across the far water.
        float fresnel = 0.06 + 0.35 * pow(1.0 - n.z, 2.0) + 0.12 * tilt + 0.08 * smoothstep(-0.6, 1.4, p.y - 0.35 * p.x);
        float mirrorBank = 1.0 - smoothstep(0.0, 0.22, -shore);
        // The sky's clouds drift over in the mirror, the bank and the tree darken it near them.
        // Under a broken sky white clouds sail across the mirror between patches of blue; under
        // a closed one it is a pale even grey; at night only a faint glow.
        float cover = saturate(u.weatherValues.x);
        // Clouds mirrored as broken wisps rather than one pale wash, broken further by the ripples.
        float skyClouds = smoothstep(0.45, 0.85, loopingNoise(p * vec2(1.0, 1.8) + slope * 0.8, vec2(-0.002, -0.0007), 600.0, 3)) * (1.0 - light.night * 0.7);
        float cloudsShown = mix(0.35, 1.0, smoothstep(0.15, 0.35, cover)) * (1.0 - smoothstep(0.8, 0.95, cover));
        vec3 reflected = mix(light.skyTint, light.sky * 1.6 + 0.05, skyClouds * 0.25 * cloudsShown);
        reflected = mix(reflected, vec3(luminance(light.sky)) * 1.5, smoothstep(0.75, 0.95, cover) * (1.0 - light.night) * 0.8);
        // The white clouds of a broken sky stand out in the mirror even where it is seen straight down.
        float brokenSky = smoothstep(0.1, 0.3, cover) * (1.0 - smoothstep(0.6, 0.8, cover)) * (1.0 - light.night);
        float cloudMirror = smoothstep(0.5, 0.8, loopingNoise(p * vec2(1.0, 1.8) + slope * 0.8 + 3.1, vec2(-0.002, -0.0007), 600.0, 2));
        // At night the sky's glow and the moon, blurred and broken by the ripples.
        vec2 moonInWater = clamp(light.toKey.xy / max(light.toKey.z, 0.3) * 0.9, -vec2(1.3, 0.7), vec2(1.3, 0.7));
        vec2 toMoon = p - moonInWater + slope * 0.6;
        vec3 moonlight = vec3(0.55, 0.65, 0.9) * (0.3 + 0.7 * u.light.w) * light.clear;
        reflected += light.night * (moonlight * exp(-dot(toMoon, toMoon) * 5.0) * (0.5 + 3.0 * tilt) +
                                    vec3(0.05, 0.07, 0.12) * (0.6 + 0.4 * smoothstep(-1.0, 1.0, p.y)));
        reflected = mix(reflected, reflected * 0.25, max(mirrorBank * 0.8, treeShadow * 0.8));
        // The tree's crown hangs mirrored in the water below it: from the eye over the pond's
        // middle its image lies a little nearer the middle than the crown itself, wavering with
        // the ripples, dark leaves where the sky would have been.
        float crownMirror = smoothstep(-0.05, 0.25, crownOutline(pm / 0.82 + slope * 0.4 - treePlace, seasonValue));
        vec3 crownColour = mix(vec3(0.05, 0.09, 0.05), vec3(0.35, 0.2, 0.22), spring + 0.6 * autumn + 0.8 * winter);
        // A bare winter crown lets most of the sky through: its image is only a faint veil.
        reflected = mix(reflected, crownColour * (light.sky + light.key * 0.25), crownMirror * 0.85 * (1.0 - 0.75 * winter));
        vec2 mirroredLantern = p - light.lantern * 0.82 + slope * 0.5;
        reflected += light.lanternColour * 1.2 * exp(-dot(mirroredLantern, mirroredLantern) * 30.0);
        water = under * (1.0 - fresnel) + reflected * fresnel;
        water = mix(water, light.sky * 1.6 + 0.1, cloudMirror * brokenSky * 0.08 * (1.0 - max(max(mirrorBank, treeShadow), crownMirror) * 0.8));
        // The bank's overhang shades the water along its edge.
        water *= 0.6 + 0.4 * smoothstep(0.0, 0.07, -shore);
        float spec = pow(saturate(dot(n, half_)), 600.0) * 2.5 + pow(saturate(dot(n, half_)), 150.0) * 0.015;
        water += light.key * spec * (0.3 + 0.7 * light.clear);
        vec2 toLantern = p - light.lantern + slope * 0.3;
        water += light.lanternColour * (0.3 * exp(-dot(toLantern, toLantern) * 6.0) + 0.06 * exp(-dot(toLantern, toLantern) * 1.5)) * (0.6 + 2.0 * tilt);

        // Winter: thin ice creeping in from the rim, night and day: a glassy sheet that mirrors
        // the sky more than the water does and shows the dark water and the fish dimly through
        // it, crossed by a few fine cracks, grey with frost in fern-like sprays near the bank and
        // edged where it ends by a thin lip that catches the light.
        if (season == 3) {
            // Frost grows in sprays: a fine, stretched grain that follows no grid, thickest by
            // the bank and thinning out in feathers over the clear ice.
            float crystals = smoothstep(0.45, 0.75, fbm(rotate2(0.7) * p * vec2(34.0, 14.0) + 1.3, 2));
            float sprays = smoothstep(0.45, 0.8, fbm(p * 5.0 + 8.0, 2) + 0.2 * (1.0 - fromShore));
            float frost = (1.0 - smoothstep(0.0, 0.75, fromShore + 0.5 * feather)) * sprays * (0.35 + 0.65 * crystals);
            vec3 rimeLight = light.sky * 1.15 + light.key * (0.35 + 0.45 * light.toKey.z) + lanternOn(light, p, 0.0) * 1.5;
            // Clear ice: the water below seen darker and greyer, and the sky mirrored evenly on
            // the still sheet.
            vec3 clearIce = mix(water * 0.85, vec3(luminance(water)) * vec3(0.85, 0.95, 1.05), 0.3);
            clearIce = mix(clearIce, reflected + vec3(0.02, 0.025, 0.03) * rimeLight, 0.14);
            // Fine cracks: the borders of a few large cells, a pixel wide, dark with a pale side.
            Cell crack = nearestCell(p * 3.2 + 0.35 * vec2(feather), 0.9);
            // Only some of the borders have cracked, in runs, so the cracks wander across the
            // sheet rather than tiling it.
            float crackLine = (1.0 - smoothstep(0.5 * px, 1.5 * px, crack.border / 3.2)) * smoothstep(0.45, 0.6, valueNoise(p * 5.0 + 11.0));
            clearIce = mix(clearIce, clearIce * 0.55 + vec3(0.18, 0.21, 0.24) * rimeLight * 0.5, crackLine * 0.6 * (1.0 - frost));
            vec3 iceColour = mix(clearIce, vec3(0.6, 0.66, 0.74) * rimeLight, frost * 0.7);
            // The ice's outer edge catches the light in a thin bright line.
            // The lip is thicker and brighter in some runs than in others, and breaks off in places.
            float lipRun = smoothstep(0.25, 0.75, valueNoise(p * 6.5 + 4.0));
            float lip = exp(-pow((edgeAt - 0.97) * reach / max((1.2 + 1.6 * lipRun) * px, 0.003), 2.0)) * 0.3 * lipRun;
            iceColour += vec3(0.55, 0.62, 0.7) * rimeLight * lip;
            // A glint of the sun or the moon off the still sheet.
            iceColour += light.key * pow(saturate(dot(vec3(0.0, 0.0, 1.0), half_)), 200.0) * 0.6 * (1.0 - frost);
            water = mix(water, iceColour, ice);
        }
        // The lantern's fire glitters on the ripples (or the ice) far out toward it and spreads
        // a faint warm pool across the pond's near half.
        // (A ripple's face tilted toward the fire mirrors it to the eye above.)
        float fireGlint = pow(saturate(dot(slope, normalize(light.lantern - p)) * 3.0), 2.0) * (1.0 - 0.8 * winter);
        float fireNear = exp(-length(p - light.lantern) * 0.75);
        water += light.lanternColour * (fireGlint * 0.5 + 0.08) * fireNear;

        // Floating things: the nearest pad (with lilies in spring, lotus in summer, frost in
        // winter), the nearest maple leaf, drifting petals.
        if (padIndex >= 0 && length(p - extraData[padIndex].xy) - extraData[padIndex].z < 0.06) {
            vec4 pad = extraData[padIndex];
            vec2 q = p - pad.xy;
            float around;
            float cover = padShape(q, pad.z, pad.w, px, around);
            float aroundShadow;
            // Its soft shadow on the water, thrown a little away from the light.
            float halo = padShape(q - light.reach * 0.03 - 0.01, pad.z * 1.03, pad.w, 0.03, aroundShadow);
            float tone = hash11(float(padIndex - padFirst) * 3.1);
            // By winter most pads have rotted away; the few left lie sodden at the surface, their
            // colour dulled by the film of ice over them, still hiding the fish below.
            float keeps = mix(1.0, step(tone, 0.45), winter);
            cover *= keeps;
            halo *= keeps * (1.0 - 0.6 * winter);
            water *= 1.0 - 0.5 * halo * (1.0 - cover) * (1.0 - 0.6 * light.night);
            float r = length(q) / pad.z;
            vec3 green = mix(vec3(0.05, 0.13, 0.04), vec3(0.10, 0.21, 0.06), tone);
            green = mix(green, vec3(0.24, 0.08, 0.07), step(0.82, tone) * (spring + summer) * 0.25);    // a young pad, still a little red
            green = mix(green, vec3(0.55, 0.42, 0.12), autumn * smoothstep(0.4, 1.0, r + 0.5 * tone) * 0.8);
            // Winter's few pads: frost-bitten, brown and olive in blotches, their edges curled and dark.
            float bitten = smoothstep(0.35, 0.75, fbm(q * 9.0 + tone * 9.0, 2) + 0.45 * r);
            green = mix(green, mix(vec3(0.07, 0.13, 0.05), vec3(0.16, 0.12, 0.06), bitten), winter * 0.6);
            // Faint veins running out from the stem, each a little bent, not spokes of a wheel.
            float veins = smoothstep(0.9, 1.0, cos(around * 13.0 + 0.6 * sin(r * 5.0 + tone * 6.0))) * smoothstep(0.15, 0.5, r);
            green = mix(green, green * 1.25, veins * mix(0.35, 0.1, winter));
            // Cupped a little: the rim turns up, lit on the side toward the light; a frost-bitten
            // pad curls more, in waves round its edge, and its rim darkens.
            vec2 outward = q / max(length(q), 1e-4);
            float curl = mix(0.5, 0.7 + 0.35 * sin(around * 3.0 + tone * 9.0), winter);
            vec3 padNormal = normalize(vec3(outward * -curl * smoothstep(mix(0.75, 0.6, winter), 1.0, r), 1.0));
            green *= 1.0 - 0.2 * winter * smoothstep(0.8, 0.98, r);
            float padDiffuse = saturate(dot(padNormal, light.toKey));
            float sheen = pow(saturate(dot(padNormal, half_)), 30.0) * 0.15 * (1.0 - winter);
            // A slight dome: the leaf is lit more on its side toward the light and its thick
            // edge, away from it, stands in shade over the water. By night the moon picks out only
            // the turned-up rims, so the pads stay dark leaves on the water without glowing.
            float facing = dot(outward, normalize(light.toKey.xy + 1e-4));
            float relief = 1.0 + 0.25 * facing * smoothstep(0.3, 1.0, r) - 0.3 * smoothstep(0.9, 1.0, r) * saturate(-facing);
            vec3 padLight = (light.key * padDiffuse * (1.0 - treeShadow) + light.sky * 0.8 + lanternOn(light, p, 0.0)) * relief +
                            light.night * vec3(0.06, 0.085, 0.07) * (0.6 + 0.6 * smoothstep(0.75, 0.95, r));
            vec3 padColour = green * padLight + (light.key * (1.0 - treeShadow)) * sheen * (0.3 + 0.7 * light.clear);
            if (season == 3) {
                float rime = smoothstep(0.6, 0.85, fbm(q * 40.0 + tone * 5.0, 2)) * smoothstep(0.88, 0.98, r) * 0.25;
                padColour = mix(padColour, vec3(0.40, 0.44, 0.48) * (light.sky + light.key * 0.6), rime);
            }
            // A few beads of water of their own sizes, scattered, not set out on a grid.
            vec2 beadCell = floor(q * 70.0);
            vec2 beadAt = fract(q * 70.0) - 0.25 - 0.5 * hash22(beadCell + 3.3);
            float beadSize = 0.08 + 0.2 * hash21(beadCell + 7.7);
            float beads = light.wet * step(0.9, hash21(beadCell)) * (1.0 - smoothstep(beadSize * 0.4, beadSize, length(beadAt)));
            padColour += (light.sky + light.key * 0.4) * beads * 0.4;
            water = mix(water, padColour, cover);
            if (season <= 1 && tone > 0.5) {
                // The flower stands within its pad's rim.
                float flowerSize = pad.z * mix(0.45, 0.68, summer);
                vec2 fq = q - rotate2(pad.w) * vec2(-pad.z * 0.12, pad.z * 0.1);
                vec3 tint = mix(vec3(1.0, 0.9, 0.92), vec3(0.95, 0.45, 0.62), summer);
                vec4 flower = blossom(fq, flowerSize, pad.w * 2.0, tint, px, light.toKey);
                float flowerShadow = blossom(fq - light.reach * 0.06, flowerSize, pad.w * 2.0, tint, px * 4.0, light.toKey).a;
                float shows = step(tone, 0.5 + 0.5 * summer + 0.2 * spring);
                water *= 1.0 - 0.45 * flowerShadow * shows * (1.0 - flower.a);
                vec3 flowerLight = light.key * (0.4 + 0.6 * light.toKey.z) + light.sky * 1.2 + lanternOn(light, p, 0.1) * 1.4;
                water = mix(water, flower.rgb * flowerLight, flower.a * shows);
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
            vec3 seeds = extraData[leafIndex + 1].xyz;
            vec4 m = mapleLeaf(p - leaf.xy, leaf.w, leaf.z, seeds, px);
            float below = mapleLeaf(p - leaf.xy - light.reach * 0.012, leaf.w, leaf.z, seeds, px * 3.0).a;
            water *= 1.0 - 0.3 * below * (1.0 - m.a);
            water = mix(water, m.rgb * (light.key * light.toKey.z * (1.0 - treeShadow) + light.sky + lanternOn(light, p, 0.0)), m.a);
        }
        if (season == 0) {
            vec2 drift = vec2(cos(t * TAU / 3600.0), sin(t * TAU / 3600.0)) * 0.25;
            float seed;
            float gather = smoothstep(0.5, 0.8, fbm(p * 1.2 + 2.0, 2));  // petals gather in drifts
            // (One cell size everywhere: a size that changed across the pond would bend the
            // cells' grid into rings of petals.)
            vec4 bit = scatter(p + drift, 0.05, 0.3 * gather * gather, px, seed);
            vec3 petal = mix(vec3(0.85, 0.40, 0.52), vec3(0.92, 0.62, 0.70), seed);
            water = mix(water, petal * (light.key * light.toKey.z * (1.0 - treeShadow) + light.sky * 1.1), bit.x);
        }
    }

    // ---- The bank: moss and bare earth, petals or leaves under the tree, frost in winter ----
    vec3 bank = vec3(0.0);
    if (shore > -px) {
        vec3 moss = mix(vec3(0.06, 0.12, 0.035), vec3(0.15, 0.22, 0.06), fbm(pm * 4.0, 3));
        moss *= 0.8 + 0.4 * valueNoise(pm * 38.0);
        moss = mix(moss, vec3(0.20, 0.17, 0.11), smoothstep(0.6, 0.75, valueNoise(pm * 2.5 + 9.0)) * 0.7);   // bare earth
        if (season == 0 || season == 2) {
            float fallenSeed;
            float underTree = smoothstep(1.8, 0.6, length(tq)) + 0.4 * smoothstep(0.4, 0.7, fbm(pm * 2.0, 2));
            vec4 fallen = scatter(pm, 0.055, saturate(underTree) * 0.6, px, fallenSeed);
            vec3 fallenColour = season == 0 ? mix(vec3(0.85, 0.40, 0.52), vec3(0.92, 0.62, 0.70), fallenSeed)
                                            : mix(vec3(0.62, 0.10, 0.03), vec3(0.85, 0.45, 0.06), fallenSeed);
            moss = mix(moss, fallenColour, fallen.x);
        }
        if (season == 3) {
            // Hoar frost greys the moss; old snow lies in soft drifts, lit on the side toward the
            // light and blue in the lee, with the grass showing through where it thins.
            moss = mix(moss, vec3(0.26, 0.29, 0.30), 0.6);
            float drift = fbm(pm * 5.0 + 3.0, 3) - 0.2 * smoothstep(0.55, 0.75, fbm(pm * 1.1, 2));
            // Most of the lawn lies under the snow; where it thins, tufts of grass break through
            // it in small flecks rather than the drifts ending in broad smears.
            float tufts = valueNoise(pm * 24.0);
            float snow = smoothstep(0.25, 0.55, drift + 0.35 * snowing + 0.3 * (tufts - 0.5));
            float dx = fbm(pm * 5.0 + vec2(3.04, 3.0), 3) - fbm(pm * 5.0 + 3.0, 3);
            float dy = fbm(pm * 5.0 + vec2(3.0, 3.04), 3) - fbm(pm * 5.0 + 3.0, 3);
            vec3 drifted = normalize(vec3(-vec2(dx, dy) * 9.0, 1.0));
            float shade = saturate(dot(drifted, light.toKey)) / max(light.toKey.z, 0.3);
            vec3 snowColour = mix(vec3(0.34, 0.38, 0.46), vec3(0.46, 0.48, 0.52), saturate(shade));
            moss = mix(moss, snowColour, max(snow * 0.85, 0.75 * snowing));
        }
        float ao = 1.0 - 0.5 * (1.0 - smoothstep(0.0, 0.12, shore));
        // Dark wet earth where the bank meets the water, under a ragged lip of grass.
        // In winter snow and frost hide most of it.
        float blades = valueNoise(pm * 34.0) * valueNoise(pm * 17.0 + 3.0);
        float margin = (1.0 - smoothstep(0.0, 0.05 + 0.04 * valueNoise(pm * 9.0), shore)) * (1.0 - smoothstep(0.15, 0.55, blades)) *
                       (1.0 - 0.7 * winter);
        moss = mix(moss, vec3(0.07, 0.06, 0.04), 0.75 * margin);
        moss *= 1.0 - 0.3 * light.wet;
        bank = moss * (light.key * light.toKey.z * (1.0 - treeShadow) + light.sky * ao + lanternOn(light, p, 0.0));
    }
    vec3 c = mix(bank, water, inWater);

    // ---- The boulders of the shore ----
    if (shore > -0.4 && shore < 0.8) {
        vec2 g = pm / 0.16 + (vec2(valueNoise(pm * 8.0), valueNoise(pm * 8.0 + 5.2)) - 0.5) * 0.5;
        Dome stone = domes(g, 0, 0.16, seasonValue, px, mirror);
        vec3 stoneNormal = stone.normal;
        stoneNormal.x *= 1.0 - 2.0 * mirror;
        float stoneSeed = hash21(stone.id + 7.3);
        vec3 rock = mix(vec3(0.26, 0.25, 0.23), vec3(0.44, 0.42, 0.38), stoneSeed);
        rock = mix(rock, vec3(0.34, 0.27, 0.20), step(0.7, stoneSeed) * 0.7);
        rock = mix(rock, vec3(0.17, 0.17, 0.18), step(stoneSeed, 0.15) * 0.7);
        rock *= 0.8 + 0.35 * fbm(pm * 30.0 + stoneSeed * 9.0, 3);
        rock = mix(rock, vec3(0.50, 0.51, 0.45), smoothstep(0.6, 0.75, fbm(rotate2(0.6) * pm * 45.0 + 2.0, 2)) * 0.3);   // lichen
        // Moss on the shaded side and in the cracks, wet and dark at the waterline.
        float mossy = smoothstep(0.45, 0.75, fbm(pm * 9.0 + stoneSeed * 5.0, 3) + 0.25 * (1.0 - stoneNormal.z));
        rock = mix(rock, vec3(0.12, 0.20, 0.06), mossy * 0.8);
        float waterline = 1.0 - smoothstep(-0.02, 0.05, shore);
        rock *= 1.0 - 0.35 * max(waterline, light.wet);
        if (season == 3) {
            // Snow lies on each boulder's top, in a cap with a soft ragged edge.
            float snowCap = smoothstep(0.4, 0.6, stone.inside * 0.9 + 0.45 * stoneNormal.z + 0.25 * fbm(pm * 25.0, 2) - 0.3 + 0.25 * snowing);
            rock = mix(rock, vec3(0.56, 0.59, 0.64), snowCap * 0.95);
        }
        float diffuse = saturate(dot(stoneNormal, light.toKey));
        float ao = 0.7 + 0.3 * smoothstep(0.0, 0.2, stone.inside);
        float wetSpec = pow(saturate(dot(stoneNormal, half_)), 60.0) * (0.1 + 0.9 * light.wet);
        vec3 lit = rock * (light.key * diffuse * (1.0 - treeShadow) + light.sky * ao * (0.6 + 0.4 * stoneNormal.z) +
                           lanternOn(light, p, 0.12));
        lit += light.key * wetSpec * 0.5 * (1.0 - treeShadow);
        // Boulders darken what lies at their feet.
        c *= 1.0 - 0.45 * stone.near * (1.0 - stone.cover);
        lit *= 0.55 + 0.45 * smoothstep(0.0, 0.15, stone.crease);   // the crack where one boulder rests on another
        c = mix(c, lit, stone.cover);
    }

    // ---- Clipped shrubs on the bank ----
    if (shore > 0.05) {
        Dome shrub = domes(pm / 0.2, 2, 0.2, seasonValue, px, mirror);
        vec3 sn = shrub.normal;
        sn.x *= 1.0 - 2.0 * mirror;
        // Sprigs: small leaves in tufts with dark gaps between, the tufts leaning out from the middle.
        vec2 sprigAt = rotate2(hash21(shrub.id) * 3.0) * pm;
        float tuft = valueNoise(sprigAt * 38.0);
        float leafTex = saturate(tuft * 0.6 + valueNoise(sprigAt * vec2(70.0, 48.0)) * 0.55);
        sn = normalize(sn + vec3(vec2(valueNoise(sprigAt * 38.0 + 0.3), valueNoise(sprigAt * 38.0 + 7.1)) - 0.5, 0.0) * 1.2);
        vec3 leaves = mix(vec3(0.035, 0.09, 0.03), vec3(0.09, 0.19, 0.05), hash21(shrub.id)) * (0.35 + 1.0 * leafTex);
        // Azaleas flower in spring, redden in autumn, hold snow in winter.
        float blooms = smoothstep(0.55, 0.7, fbm(pm * 45.0 + hash21(shrub.id) * 9.0, 2));
        leaves = mix(leaves, mix(vec3(0.75, 0.12, 0.35), vec3(0.9, 0.4, 0.6), hash21(shrub.id + 1.0)), spring * blooms);
        leaves = mix(leaves, vec3(0.55, 0.1, 0.04) * (0.7 + 0.6 * leafTex), autumn * 0.8);
        if (season == 3) {
            vec4 snow = snowOnFoliage(pm, sn, shrub.outer, tuft, light.toKey, snowing);
            leaves = mix(leaves * 0.8, snow.rgb * (0.9 + 0.15 * leafTex), snow.a);
        }
        float ao = (0.72 + 0.28 * smoothstep(0.0, 0.3, shrub.inside)) * (0.6 + 0.4 * smoothstep(0.0, 0.2, shrub.crease));
        vec3 lit = leaves * (light.key * saturate(dot(sn, light.toKey) * 0.85 + 0.15) * (1.0 - treeShadow) + light.sky * ao +
                             lanternOn(light, p, 0.3));
        c *= 1.0 - 0.5 * shrub.near * (1.0 - shrub.cover);
        // A ragged outline round the whole bush (the tufts at its rim), smooth over a pixel or
        // two; where one clump rests on another, only the crease between them shows.
        float rimAa = 1.5 * px / 0.2;
        float rim = smoothstep(-rimAa, rimAa, shrub.outer - 0.12 * (1.0 - tuft));
        lit *= mix(0.6, 1.0, shrub.cover);   // the rim of a clump lying over the one below
        c = mix(c, lit, rim);
    }

    // ---- The stone lantern ----
    vec2 lq = p - light.lantern;
    if (length(lq) < 0.6 + 0.35 * length(light.reach)) {
        // Its shadow: the roof and the post, thrown away from the sun or the moon.
        float roofShadow = 1.0 - smoothstep(0.12, 0.2, length(lq - light.reach * 0.53));
        vec2 postReach = light.reach * 0.47;
        float along = saturate(dot(lq, postReach) / max(dot(postReach, postReach), 1e-6));
        float post = 1.0 - smoothstep(0.04, 0.07, length(lq - postReach * along));
        c *= 1.0 - 0.55 * max(roofShadow, post) * (1.0 - light.night) * (0.3 + 0.7 * light.clear);
        c *= 1.0 - 0.35 * exp(-dot(lq, lq) * 60.0);   // the ground darkens at its foot in any light
        // The fire inside throws warm light out through the four windows of its fire box.
        // Warm and bright at the fire box, falling off over the ground.
        float windows = 0.45 + 0.55 * pow(abs(cos(2.0 * atan(lq.y, lq.x) + 0.4)), 3.0);
        float near = dot(lq, lq);
        c += light.lanternColour * (vec3(1.0, 0.8, 0.6) * 0.5 * exp(-near * 70.0) + 0.15 * exp(-near * 12.0)) * windows;
        // The eye looks down from above the pond's middle (see toEye), so the lantern leans away
        // from it: a point h high shows |lantern| h / (4 - h) further out. From the pond's side
        // the eye sees the plinth, the post and the fire box with its window, the roof's dark
        // underside and, above it all, the roof's top.
        vec2 outward = normalize(light.lantern);
        vec2 sw = vec2(dot(lq, outward), dot(lq, vec2(-outward.y, outward.x)));
        // (Drawn leaning half that, as if seen from higher: its roof stands over its fire box and
        // the lantern reads upright rather than toppled, yet the fire box's pond-side wall and its
        // window show under the eaves.)
        float lean = length(light.lantern) * 0.5;
        float grain = fbm(lq * 30.0, 2);
        vec3 stone = vec3(0.30, 0.29, 0.27) * (0.8 + 0.35 * grain);
        stone = mix(stone, vec3(0.14, 0.20, 0.07), smoothstep(0.55, 0.85, fbm(lq * 25.0 + 3.0, 2)) * 0.5);   // moss
        float skyLevel = luminance(light.sky);
        float fireBoxFrom = lean * 0.3 / 3.7, fireBoxTo = lean * 0.47 / 3.53;
        // Plinth, post and fire box, bottom to top, each covering what lies below it.
        for (int part = 0; part < 3; ++part) {
            vec3 shape = part == 0 ? vec3(0.0, 0.06, 0.08) : (part == 1 ? vec3(0.06, 0.3, 0.04) : vec3(0.3, 0.47, 0.08));
            float wall;
            vec2 at;
            float cover = lanternPart(sw, shape, lean, part == 2, px, wall, at);
            // The wall faces the pond and turns away round its sides; the top faces the sky.
            vec2 across = outward * -sqrt(max(1.0 - at.x * at.x, 0.0)) + vec2(-outward.y, outward.x) * at.x;
            vec3 n = normalize(mix(vec3(0.0, 0.0, 1.0), vec3(part == 2 ? -outward : across, 0.15), wall));
            vec3 partColour = stone * (light.key * saturate(dot(n, light.toKey)) * 1.4 + vec3(skyLevel) * (0.3 + 0.5 * n.z));
            // The fire box's light falls on the plinth's top below its window.
            vec3 fireBelow = light.lanternColour * 0.7 * float(part == 0) * (1.0 - wall);
            partColour += stone * fireBelow;
            partColour = mix(partColour, vec3(0.62, 0.65, 0.70) * (light.sky * 1.2 + light.key * 0.6 + fireBelow), winter * (1.0 - wall) * smoothstep(0.45, 0.7, grain + 0.1) * (part == 0 ? 0.35 : 1.0));
            // The fire box's window: dark by day, glowing at night, framed by the stone.
            float window = part == 2 ? wall * (1.0 - smoothstep(0.5, 0.62, abs(at.x))) * (1.0 - smoothstep(0.28, 0.36, abs(at.y - 0.5))) : 0.0;
            // (Paper behind a wooden bar down its middle: a soft warm glow rather than a lamp.)
            float windowBar = 1.0 - 0.6 * (1.0 - smoothstep(0.06, 0.14, abs(at.x)));
            partColour = mix(partColour, vec3(0.03, 0.025, 0.02) + light.lanternColour * vec3(0.75, 0.5, 0.3) * (1.0 - 0.4 * abs(at.x)) * windowBar, window);
            // The fire lights the post below it a little, the shaded foot darkens.
            partColour += stone * light.lanternColour * 0.4 * wall * float(part == 1);
            partColour *= 0.7 + 0.3 * smoothstep(0.0, 0.4, at.y + float(part > 0));
            c = mix(c, partColour, cover);
        }
        // The roof: its underside over the fire box, lit by the fire at night, then its top.
        const float lanternSize = 0.85;
        float roofAt = lean * 0.53 / (4.0 - 0.53);
        float underAt = lean * 0.47 / (4.0 - 0.47);
        float under = 1.0 - smoothstep(-px, px, length(sw - vec2(underAt, 0.0)) - 0.13 * lanternSize * 0.88);
        vec3 underside = stone * (0.35 * vec3(skyLevel) + light.lanternColour * 0.9);
        c = mix(c, underside, under);
        lq = (lq - outward * roofAt) / lanternSize;
        float fromMiddle = length(lq);
        vec3 roofNormal;
        float ridge;
        float roof = lanternRoof(lq, px / lanternSize, roofNormal, ridge);
        vec3 roofColour = stone;
        // In winter a cap of snow lies over the roof's top, rounded like a cushion, its ragged
        // edge halfway down the faces, so the dark stone hips and the curled eaves show round it.
        float roofSnow = winter * smoothstep(0.38, 0.5, 0.8 - 7.0 * fromMiddle + 0.2 * grain + 0.1 * snowing + 0.25 * ridge);
        // Rain and dew gather in the hollow of each face, darker and smoother toward the eaves.
        roofColour *= 0.78 + 0.3 * (1.0 - smoothstep(0.02, 0.11, fromMiddle));
        // The eaves' thick stone edge, a darker band round the roof.
        float eaves = smoothstep(0.098, 0.112, fromMiddle * (1.0 - 0.06 * ridge));
        roofColour *= 1.0 - 0.15 * eaves;
        // Faces toward the light bright, those away in the sky's light alone; the ridges catch a
        // little more: the roof reads as a solid stone hip with a lit and a shadowed side.
        float roofSun = saturate(dot(roofNormal, light.toKey));
        vec3 roofLit = roofColour * (light.key * roofSun * 1.5 + vec3(skyLevel) * (0.2 + 0.5 * roofNormal.z) * (0.55 + 0.45 * roofSun));
        roofLit *= 1.0 + 0.35 * ridge;
        // The cap's snow is lit like the snow on the ground: a soft dome, bright toward the
        // light, blue in its shade, never as dark as the stone, warm near the fire at night.
        vec3 capNormal = normalize(vec3(lq / 0.13 * 0.9, 1.0));
        vec3 snowLit = vec3(0.60, 0.63, 0.68) * (0.9 + 0.15 * grain) *
                       (light.key * (0.1 + 0.9 * saturate(dot(capNormal, light.toKey))) + light.sky * 1.1 + light.lanternColour * 0.12);
        snowLit *= 0.7 + 0.3 * smoothstep(0.105, 0.04, fromMiddle);
        roofLit = mix(roofLit, snowLit, roofSnow);
        // The fire below lights the eaves' stone edge on the side toward the pond.
        roofLit += stone * light.lanternColour * eaves * (1.0 - roofSnow) * 0.5 * smoothstep(0.0, -0.08, dot(lq, outward));
        c = mix(c, roofLit, roof);
        // The window's light blooms round it, over the eaves' edge too: the glow sits on the
        // lantern itself, brightest at its fire.
        vec2 windowAt = vec2(0.5 * (fireBoxFrom + fireBoxTo) - 0.06, 0.0);
        float fromWindow = dot(sw - windowAt, sw - windowAt);
        c += light.lanternColour * (vec3(1.0, 0.7, 0.4) * 0.25 * exp(-fromWindow / 0.0012) + vec3(1.0, 0.6, 0.3) * 0.1 * exp(-fromWindow / 0.012));
    }

    // ---- The tree over the corner ----
    if (length(tq) < 2.0) {
        Dome clump = domes(tq / 0.14, 1, 0.14, seasonValue, px, mirror);
        vec3 leafNormal = clump.normal;
        leafNormal.x *= 1.0 - 2.0 * mirror;
        // The crown's outline is ragged with sprays of leaves, smooth over a pixel or two.
        float spray = valueNoise(tq * 30.0);
        float crownAa = 1.5 * px / 0.14;
        float leaves = smoothstep(-crownAa, crownAa, clump.outer - 0.14 * (1.0 - spray));
        vec3 foliage = mix(vec3(0.04, 0.12, 0.03), vec3(0.09, 0.19, 0.04), hash21(clump.id));
        // Blossom in small sprays of flowers, white to deep pink, with dark twigs and the first
        // leaves showing between them; maples turning unevenly, crimson, scarlet, orange and
        // a little still green, in clusters of leaves.
        float florets = valueNoise(tq * 90.0) * 0.6 + valueNoise(tq * 37.0 + 4.0) * 0.6;
        vec3 bloom = mix(vec3(0.86, 0.42, 0.56), vec3(0.97, 0.86, 0.88), saturate(hash21(clump.id + 2.0) * 0.7 + valueNoise(tq * 14.0) * 0.6));
        bloom = mix(bloom * vec3(0.55, 0.45, 0.48), bloom, smoothstep(0.3, 0.6, florets));
        bloom = mix(bloom, vec3(0.22, 0.32, 0.10), smoothstep(0.72, 0.85, valueNoise(tq * 22.0 + 9.0)) * 0.7);
        foliage = mix(foliage, bloom, spring);
        float turn = saturate(hash21(clump.id + 6.0) * 0.8 + (valueNoise(tq * 9.0) - 0.5) * 0.8);
        vec3 maple = mix(vec3(0.55, 0.05, 0.04), vec3(0.85, 0.18, 0.04), smoothstep(0.0, 0.45, turn));
        maple = mix(maple, vec3(0.92, 0.52, 0.08), smoothstep(0.5, 0.85, turn));
        maple = mix(maple, vec3(0.25, 0.28, 0.06), smoothstep(0.95, 1.05, turn + 0.2 * valueNoise(tq * 30.0)) * 0.7);
        maple *= 0.55 + 0.6 * smoothstep(0.3, 0.65, valueNoise(tq * 75.0) * 0.7 + valueNoise(rotate2(0.8) * tq * 40.0) * 0.5);
        foliage = mix(foliage, maple, autumn);
        foliage = mix(foliage, vec3(0.05, 0.15, 0.08), winter);
        foliage *= 0.75 + 0.5 * valueNoise(tq * 60.0) * (1.0 - 0.6 * (spring + autumn));
        if (season == 3) {
            vec4 snow = snowOnFoliage(tq, leafNormal, clump.outer, spray, light.toKey, snowing);
            foliage = mix(foliage, snow.rgb, snow.a);
        }
        float deepIn = (0.6 + 0.4 * smoothstep(0.0, 0.35, crownOutline(tq, seasonValue))) * (0.7 + 0.3 * smoothstep(0.0, 0.2, clump.inside));
        float diffuse = saturate(dot(leafNormal, light.toKey) * 0.8 + 0.2);
        vec3 treeLit = foliage * (light.key * diffuse + light.sky * (0.35 + 0.4 * leafNormal.z) + lanternOn(light, pm, 0.9)) * deepIn;
        // The rim of a clump lying over the one below, and the crease where two meet.
        treeLit *= mix(0.6, 1.0, clump.cover) * (0.6 + 0.4 * smoothstep(0.0, 0.15, clump.crease));
        c = mix(c, treeLit, leaves);
    }

    // ---- Cloud shadows sweeping over the garden under a broken sky ----
    float broken = smoothstep(0.1, 0.3, u.weatherValues.x) * (1.0 - smoothstep(0.6, 0.8, u.weatherValues.x));
    if (broken > 0.0) {
        // Each cloud's shadow has a soft but definite edge and the cool blue of the open sky that
        // still lights the shade, so the patches read as clouds passing over and not as stains.
        float cloud = smoothstep(0.42, 0.5, loopingNoise(p * 0.5, vec2(-0.004, -0.0013), 600.0, 3));
        c *= mix(vec3(1.0), vec3(0.42, 0.48, 0.6), cloud * broken * (1.0 - light.night));
    }
    // A closed sky flattens the colours as well as the light.
    float closed = smoothstep(0.75, 0.95, u.weatherValues.x) * (1.0 - light.night);
    c = mix(c, vec3(luminance(c)) * vec3(0.97, 1.0, 1.03), closed * 0.15);

    // ---- Falling snow: flakes in three layers drifting down the view ----
    // Near flakes large, soft and few, far ones small and many, each flake its own size.
    if (snowing > 0.0) {
        for (int layer = 0; layer < 3; ++layer) {
            float scale = layer == 0 ? 4.5 : (layer == 1 ? 9.0 : 18.0);
            // Each layer falls a whole number of cells an hour (4680, 3240 and 2160) and its
            // cells are named modulo that, so the snow runs on unbroken when the clock wraps.
            float fall = layer == 0 ? 1.3 : (layer == 1 ? 0.9 : 0.6);
            vec2 g = v * scale + vec2(0.6 * sin(t * TAU / 25.0 + float(layer) * 2.0), t * fall);
            vec2 cell = floor(g);
            vec2 id = vec2(cell.x, mod(cell.y, 3600.0 * fall));
            vec2 d = g - cell - 0.2 - 0.6 * hash22(id + float(layer) * 7.0);
            float r = (layer == 0 ? 0.16 : (layer == 1 ? 0.12 : 0.09)) * (0.35 + 0.9 * hash21(id + 1.3));
            float soft = layer == 0 ? 0.0 : 0.3;
            float present = step(hash21(id + 3.7 + float(layer)), (layer == 0 ? 0.05 : 0.15) + (layer == 0 ? 0.15 : 0.75) * snowing);
            float flake = (1.0 - smoothstep(r * soft, r, length(d))) * present;
            c = mix(c, vec3(0.88, 0.90, 0.94) * (light.sky * 1.3 + light.key * 0.45), flake * (layer == 0 ? 0.6 : 0.9));
        }
    }

    // ---- Mist drifting over everything ----
    if (u.weatherValues.z > 0.0) {
        // A soft veil of mist drifting slowly across, thicker over the bank and thinner over the
        // open water, so the pond and its fish show through.
        float veil = loopingNoise(p * 0.45, vec2(0.01, 0.003), 600.0, 2);
        float overWater = smoothstep(0.1, -0.4, shore);
        // (In banks and wisps with thinner air between, not an even grey wash.)
        float wisps = smoothstep(0.3, 0.75, loopingNoise(p * vec2(1.6, 3.2) + veil, vec2(0.02, 0.004), 600.0, 2));
        float mist = u.weatherValues.z * (0.08 + 0.3 * smoothstep(0.3, 0.8, veil) + 0.12 * wisps) * (1.0 - 0.5 * overWater);
        vec3 mistColour = mix(light.sky, vec3(luminance(light.sky)), 0.5) * 1.3 + light.lanternColour * 0.05;
        c = mix(c, mistColour, saturate(mist));
    }

    // A low sun gilds the whole garden, most under a clear sky.
    float lowSun = max(smoothstep(0.02, 0.2, u.light.y) * (1.0 - smoothstep(0.4, 0.75, u.light.y)), light.dusk * 0.8);
    // The shade keeps the sky's cool light, so the gilding follows how brightly a thing is lit.
    float sunlit = smoothstep(0.03, 0.25, luminance(c));
    c *= mix(vec3(1.0), vec3(1.25, 1.0, 0.72), lowSun * (0.4 + 0.6 * light.clear) * sunlit);
    // Moonlight drains colour: the night is bluer and greyer, the lantern's glow stays warm.
    float warm = saturate(luminance(light.lanternColour * exp(-dot(lq, lq) * 0.9)) * 3.0);
    c = mix(c, luminance(c) * vec3(0.55, 0.76, 1.15), light.night * 0.55 * (1.0 - warm));
    // In the half-light of dawn, dusk and night the picture keeps its contrast and colour
    // instead of sinking into an even grey: the shade goes a deeper blue, the lit things (snow,
    // the fish, the lantern's pool) stand brighter above it, and the colours are a little richer.
    float halfLight = 1.0 - smoothstep(0.25, 0.6, u.light.y);
    float level = luminance(c);
    float pivot = mix(0.05, 0.025, light.night);
    // (Not round the lantern, whose fire would burn out to a flat yellow.)
    c *= min(pow(max(level, 1e-4) / pivot, 0.22 * halfLight * (1.0 - warm)), 1.5);
    c *= mix(vec3(1.0), mix(vec3(0.86, 0.93, 1.12), vec3(1.1, 1.0, 0.9), smoothstep(0.5, 2.0, level / pivot)), halfLight * (1.0 - 0.5 * light.night));
    c = max(mix(vec3(luminance(c)), c, 1.0 + 0.35 * halfLight), 0.0);
    // A camera's exposure: nights brighter than they are, days as they are.
    float exposure = mix(1.7, 1.0, smoothstep(0.0, 0.4, u.light.y));
    color = vec4(finishColor(c, exposure, scenePixel(uv)), 1.0);
}
#endif
