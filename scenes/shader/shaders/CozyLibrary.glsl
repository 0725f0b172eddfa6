// Cozy Fireplace Library: a panelled room seen from its middle, a fire of logs and embers in a
// stone fireplace between tall shelves of books, a painting over the mantel, a window where rain
// runs down the glass, and a leather wingback armchair by a floor lamp. Each pixel's ray finds
// the room's surfaces (walls, floor, ceiling, the boxes of the fireplace and the shelves, the
// chair marched as a distance field) and lights them with the fire, the lamp, the candles and
// the daylight through the window: by day the window brightens the room and a clear sun throws
// the window's shape on the floor; at night the fire and the lamp carry the room.
//
// Room units are metres: x to the right, y up from the floor, z away from the eye; the back
// wall stands at z = 4.
// sceneParameters[0] = (parallax x, parallax y, display offset, rain 0...0.8).

#if defined(FRAGMENT_sceneFragment)
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;

const float backWall = 4.0;
const float ceilingY = 2.9;
const float eyeY = 1.25;
// The window's opening in the back wall, the glass a little back in its reveal.
const vec2 windowLo = vec2(-1.82, 0.95), windowHi = vec2(-1.06, 2.35);
const float glassZ = 4.14;
// The chimney breast stands out from the wall; the firebox opens in it.
const vec3 breastLo = vec3(-0.82, 0.0, 3.62), breastHi = vec3(0.82, ceilingY, backWall);
const vec2 fireboxLo = vec2(-0.5, 0.06), fireboxHi = vec2(0.5, 0.8);
const float fireboxBack = 4.12;
const vec3 fireAt = vec3(0.0, 0.25, 3.92);
const vec3 chairAt = vec3(1.45, 0.0, 2.97);
const vec3 lampAt = vec3(2.25, 0.0, 3.1);   // free of the shelves, behind the chair's right side
const float shadeLow = 1.3, shadeHigh = 1.58;

float fill(float d, float aa) { return 1.0 - smoothstep(-aa, aa, d); }

// ---- Light ---------------------------------------------------------------------------------------

// How brightly the fire burns now: a slow breath and quick flickers (periods divide an hour).
float fireBreath(float t) {
    return 0.86 + 0.08 * sin(t * TAU / 4.0) + 0.05 * sin(t * TAU / 0.9 + 1.3) + 0.04 * sin(t * TAU / 0.36) +
           0.03 * sin(t * TAU / 0.225 + 2.0);
}

struct RoomLight {
    float breath;    // the fire's flicker
    float lamp;      // the floor lamp's strength
    vec3 daylight;   // light from the window, by day
    vec3 sun;        // sunlight through the window (0 when grey or dark)
    vec3 toSun;      // toward the sun, room coordinates
    vec3 outside;    // the sky's brightness outside
    float night;     // 0 by day ... 1 at night
    vec3 twilight;   // the glow low in the sky round sunrise and sunset
    float evening;   // 1 in the evening, while the houses across the valley have their lights on
    float candles;   // 1 while the candles burn, 0 once they are snuffed late at night
};

RoomLight roomLight(float rain) {
    RoomLight l;
    float day = u.light.y;
    l.night = 1.0 - smoothstep(0.0, 0.35, day);
    float grey = smoothstep(0.0, 0.8, rain);
    // Round sunrise and sunset the sky holds a glow: a cool pink dawn, a deep orange evening. At
    // dawn the fire has burnt down to a low flame and the lamp is turned down to a reading glow;
    // in the evening the fire is built up and the lamp full on.
    float elevation = u.light.z;
    float glow = smoothstep(-15.0, -4.0, elevation) * (1.0 - smoothstep(4.0, 16.0, elevation));
    float morning = smoothstep(-17.0, -9.0, elevation) * (1.0 - smoothstep(4.0, 16.0, elevation)) * step(u.light.x, 12.0);
    // The household's evening: lights on across the valley until late; after midnight the candles
    // are out and the fire has settled lower.
    float hour = u.light.x;
    l.evening = smoothstep(16.0, 17.0, hour) * (1.0 - smoothstep(21.5, 22.5, hour));
    float late = smoothstep(0.5, 1.5, hour) * (1.0 - smoothstep(5.0, 6.0, hour));
    // The candles are lit once the day fades, and snuffed late at night.
    l.candles = (1.0 - late) * (1.0 - smoothstep(0.25, 0.6, day));
    l.twilight = mix(vec3(1.0, 0.36, 0.12), vec3(0.95, 0.55, 0.6), step(u.light.x, 12.0)) * glow * (1.0 - 0.6 * grey);
    l.breath = fireBreath(SCENE_TIME) * (1.0 - 0.3 * morning) * (1.0 - 0.2 * late);
    l.lamp = (1.0 - 0.7 * smoothstep(0.3, 0.8, day)) * (1.0 - 0.4 * morning);
    l.outside = mix(vec3(0.55, 0.68, 0.95), vec3(0.5, 0.53, 0.58), grey) * day * (1.0 - 0.5 * grey) +
                l.twilight * 0.12 + vec3(0.02, 0.03, 0.06) * morning;
    l.daylight = l.outside * 0.55;
    l.toSun = normalize(vec3(u.sunDirection.x, u.sunDirection.y, -u.sunDirection.z));
    float sunUp = smoothstep(0.0, 0.12, l.toSun.y) * smoothstep(0.05, 0.2, l.toSun.z);
    float low = 1.0 - smoothstep(0.1, 0.5, l.toSun.y);
    l.sun = mix(vec3(1.0, 0.92, 0.8), vec3(1.0, 0.62, 0.35), low) * 3.2 * sunUp * (1.0 - smoothstep(0.0, 0.6, rain));
    return l;
}

// Whether the sun, through the window, reaches P (room coordinates): 1 in the patch of light,
// 0 elsewhere, with the window's bars.
float sunThroughWindow(vec3 P, vec3 toSun) {
    if (toSun.z < 0.05 || toSun.y < 0.0) return 0.0;
    float t = (glassZ - P.z) / toSun.z;
    if (t < 0.0) return 0.0;
    vec2 w = P.xy + toSun.xy * t;
    vec2 q = (w - windowLo) / (windowHi - windowLo);
    float inside = step(0.0, q.x) * step(q.x, 1.0) * step(0.0, q.y) * step(q.y, 1.0);
    float bars = step(abs(q.x - 0.5), 0.025) + step(abs(fract(q.y * 3.0 + 0.5) - 0.5), 0.04);
    return inside * (1.0 - saturate(bars));
}

// All the room's light falling on a point P with normal N: the fire (shaded by the chimney
// breast for points beside it) and the glow it throws back off the hearth, the lamp (bright
// below and above its shade, softer through it), the candles, the window's daylight and sun.
vec3 lightAt(vec3 P, vec3 N, RoomLight l, float shadow) {
    vec3 c = vec3(0.0);
    vec3 toFire = fireAt - P;
    float df = length(toFire);
    // The breast's shadow fades in softly toward the wall, so the ceiling darkens into its corner
    // rather than along a line.
    float besideBreast = smoothstep(3.1, 3.85, P.z) * smoothstep(0.7, 1.0, abs(P.x));
    float fireFacing = saturate(dot(N, toFire / df));
    // The flames sway, so their light wavers across the room in broad moving bands.
    float bearing = atan(P.x - fireAt.x, fireAt.z - P.z + 0.2);
    float tT = SCENE_TIME;
    float waver = 0.78 + 0.14 * sin(bearing * 4.0 + tT * TAU / 1.2) + 0.1 * sin(bearing * 7.0 - tT * TAU / 0.75 + P.y * 2.0);
    c += vec3(1.0, 0.46, 0.16) * l.breath * 3.4 * waver * fireFacing / (0.6 + 1.1 * df * df) * (1.0 - besideBreast) * shadow;
    // What the fire throws off every wall, shelf and rug fills the room with a warm glow that
    // reaches even the faces turned away from it.
    c += vec3(1.0, 0.52, 0.24) * l.breath * 0.09 * waver / (1.0 + 0.25 * df * df);
    // ...and, bounced again off the ceiling and the floor, a little of it reaches the room's far
    // corners, so the shelves there keep their colours by firelight.
    c += vec3(1.0, 0.6, 0.32) * l.breath * 0.035 * (0.75 + 0.25 * waver);
    // The embers' bed lights the firebox's floor and the hearth before it from close by.
    vec3 toEmbers = vec3(0.0, 0.12, 3.85) - P;
    float de = length(toEmbers);
    c += vec3(1.0, 0.3, 0.07) * l.breath * 0.5 * saturate(dot(N, toEmbers / de) + 0.3) / (0.04 + 3.0 * de * de);
    vec3 hearthGlow = vec3(0.0, 0.15, 3.2) - P;
    float dh = length(hearthGlow);
    c += vec3(1.0, 0.5, 0.22) * l.breath * 0.5 * (0.5 + 0.5 * dot(N, hearthGlow / dh)) / (1.0 + 0.5 * dh * dh);

    vec3 bulb = vec3(lampAt.x, shadeLow + 0.1, lampAt.z);
    vec3 toLamp = bulb - P;
    float dl = length(toLamp);
    vec3 L = toLamp / dl;
    float through = 0.25 + 1.6 * smoothstep(0.25, 0.6, L.y) + 1.2 * smoothstep(0.6, 0.85, L.y) + 0.5 * smoothstep(0.55, 0.85, -L.y);
    c += vec3(1.0, 0.68, 0.40) * l.lamp * 3.4 * through * saturate(dot(N, L)) / (0.3 + 2.3 * dl * dl);

    for (int i = 0; i < 2; ++i) {
        vec3 flame = vec3(i == 0 ? -0.62 : 0.62, 1.47, 3.7) - P;
        float d = length(flame);
        c += vec3(1.0, 0.62, 0.3) * 0.05 * l.candles * (0.5 + 0.5 * dot(N, flame / d)) / (0.02 + d * d);
    }

    vec3 toWindow = vec3(0.5 * (windowLo + windowHi), backWall + 0.1) - P;
    float dw = length(toWindow);
    c += (l.daylight + l.twilight * 0.05) * 5.0 * (0.3 + 0.7 * saturate(dot(N, toWindow / dw))) / (0.6 + 0.5 * dw * dw);
    c += l.sun * saturate(dot(N, l.toSun)) * sunThroughWindow(P, l.toSun);
    // By day the light from the window fills the whole room softly, cool and from above.
    c += l.daylight * 0.7 * (0.6 + 0.4 * N.y);
    return c + vec3(0.02, 0.016, 0.014) + l.outside * 0.05;
}

// ---- Geometry --------------------------------------------------------------------------------------

// The ray against an axis-aligned box: the distance to where it enters (large when it misses or
// starts inside), and the face it enters by.
float boxHit(vec3 ro, vec3 rd, vec3 lo, vec3 hi, out vec3 normal) {
    vec3 inv = 1.0 / rd;
    vec3 t0 = (lo - ro) * inv, t1 = (hi - ro) * inv;
    vec3 tmin = min(t0, t1), tmax = max(t0, t1);
    float tn = max(max(tmin.x, tmin.y), tmin.z);
    float tf = min(min(tmax.x, tmax.y), tmax.z);
    normal = vec3(0.0, 0.0, -1.0);
    if (tn > tf || tn < 0.0) return 1e9;
    normal = -sign(rd) * step(tmin.yzx, tmin) * step(tmin.zxy, tmin);
    return tn;
}

float roundBox(vec3 p, vec3 half_, float r) {
    vec3 q = abs(p) - half_ + r;
    return length(max(q, 0.0)) + min(max(q.x, max(q.y, q.z)), 0.0) - r;
}

// A smooth union: the two shapes flow into each other over about k.
float smoothUnion(float a, float b, float k) {
    float h = saturate(0.5 + 0.5 * (b - a) / k);
    return mix(b, a, h) - k * h * (1.0 - h);
}

// The wingback armchair in its own frame (facing +z, the seat's middle at the origin's floor).
// `part`: 0 leather, 1 the wooden feet. Its parts are well rounded and flow into each other, the
// seat cushion domed, the back's top and the wings curved, as a stuffed and buttoned chair is.
float chairDistance(vec3 q, out int part) {
    vec3 m = vec3(abs(q.x), q.y, q.z);
    float base = roundBox(q - vec3(0.0, 0.27, 0.0), vec3(0.40, 0.15, 0.36), 0.1);
    vec3 s = q - vec3(0.0, 0.47, 0.05);
    s.y -= 0.03 * (1.0 - s.x * s.x / 0.1) * (1.0 - s.z * s.z / 0.1);      // the cushion domes
    float seat = roundBox(s, vec3(0.31, 0.07, 0.31), 0.07);
    vec3 b = q - vec3(0.0, 0.86, -0.30);
    b.z -= (b.y) * 0.18;                                              // the back leans a little
    b.y += 0.12 * b.x * b.x / 0.13;                                   // and its top is arched
    b.z += 0.08 * b.x * b.x / 0.13;                                   // and its face hollowed
    float back = roundBox(b, vec3(0.36, 0.44, 0.08), 0.08);
    float arm = roundBox(m - vec3(0.38, 0.5, 0.02), vec3(0.07, 0.12, 0.34), 0.07);
    vec3 roll = m - vec3(0.41, 0.66, 0.02);
    float armRoll = length(vec2(roll.x, roll.y)) - 0.095;
    armRoll = max(armRoll, abs(roll.z) - 0.36);
    armRoll = length(vec2(max(armRoll, 0.0), max(abs(roll.z) - 0.3, 0.0))) + min(armRoll, 0.0);
    vec3 w = m - vec3(0.38, 0.98, -0.2);
    w.x -= 0.06 * saturate(w.z / 0.2 + 0.5);                          // the wings flare outward
    float wing = roundBox(w, vec3(0.04, 0.26 - 0.25 * saturate(w.z / 0.2 + 0.5) * 0.4, 0.13), 0.06);
    float leather = smoothUnion(smoothUnion(base, seat, 0.04), back, 0.05);
    leather = smoothUnion(leather, smoothUnion(arm, armRoll, 0.05), 0.04);
    leather = smoothUnion(leather, wing, 0.06);
    vec3 f = vec3(abs(q.x) - 0.34, q.y - 0.06, abs(q.z) - 0.3);
    float feet = roundBox(f, vec3(0.03, 0.06, 0.03), 0.015);
    part = feet < leather ? 1 : 0;
    return min(leather, feet);
}

// The chair's frame: turned from facing the eye a radian toward the fire, and drawn a little
// smaller than its distance field is measured.
const vec3 chairFront = vec3(-0.8415, 0.0, -0.5403);   // (-sin, 0, -cos) of the turn
const vec3 chairSide = vec3(0.5403, 0.0, -0.8415);
const float chairScale = 0.86;
vec3 toChair(vec3 P) {
    vec3 q = (P - chairAt) / chairScale;
    return vec3(dot(q, chairSide), q.y, dot(q, chairFront));
}
vec3 fromChairNormal(vec3 n) { return normalize(n.x * chairSide + vec3(0.0, n.y, 0.0) + n.z * chairFront); }

// How much of the chair stands between P and a light at L: a soft shadow from an ellipsoid
// that hugs the chair.
float chairShadow(vec3 P, vec3 L) {
    vec3 centre = chairAt + vec3(0.0, 0.55, 0.0);
    vec3 radii = vec3(0.46, 0.6, 0.44);
    vec3 o = (P - centre) / radii;
    vec3 d = (L - P) / radii;
    float a = dot(d, d), b = dot(o, d), c = dot(o, o) - 1.0;
    float h = b * b - a * c;
    float tClosest = saturate(-b / a);
    vec3 closest = o + d * tClosest;
    float miss = length(closest) - 1.0;
    return (1.0 - smoothstep(-0.25, 0.3, miss)) * step(0.0, -b) * step(tClosest, 0.999) * step(0.0, h + 0.5);
}

// ---- Materials -------------------------------------------------------------------------------------

// Wallpaper above the panelling: deep green with a faint damask; the wood panelling below.
vec3 wallColour(vec2 w, float aa, float grain, out vec3 bump) {
    bump = vec3(0.0);
    vec3 paper = vec3(0.085, 0.14, 0.105);
    vec2 cell = vec2(0.28, 0.34);
    vec2 q = (fract(w / cell + vec2(0.5 * floor(w.y / cell.y), 0.0)) - 0.5) * cell;
    float motif = length(q * vec2(1.6, 1.0)) - 0.09 - 0.035 * cos(atan(q.y, abs(q.x)) * 4.0);
    float damask = 1.0 - smoothstep(-aa, aa, motif);
    paper = mix(paper, vec3(0.11, 0.165, 0.11), damask * 0.6);
    paper *= 0.92 + 0.12 * valueNoise(w * vec2(30.0, 8.0));
    // Panelling below 0.95 m: stiles and rails round recessed panels, a moulded rail on top.
    vec3 wood = vec3(0.16, 0.085, 0.045) * (0.85 + 0.25 * grain);
    float panelW = 0.62;
    vec2 pq = vec2(fract(w.x / panelW) * panelW, w.y);
    float inPanel = step(0.07, pq.x) * step(pq.x, panelW - 0.07) * step(0.2, w.y) * step(w.y, 0.8);
    vec2 edge = vec2(min(pq.x - 0.07, panelW - 0.07 - pq.x), min(w.y - 0.2, 0.8 - w.y));
    float bevel = inPanel * (1.0 - smoothstep(0.0, 0.03, min(edge.x, edge.y)));
    vec3 panelling = wood * (inPanel > 0.5 ? 0.85 : 1.0);
    float rail = step(0.88, w.y) * step(w.y, 0.98);
    panelling = mix(panelling, wood * 1.35, rail);
    float skirting = step(w.y, 0.14);
    panelling = mix(panelling, wood * 0.8, skirting);
    if (bevel > 0.0) bump = vec3(sign(edge.x < edge.y ? (pq.x < panelW * 0.5 ? 1.0 : -1.0) : 0.0),
                                 sign(edge.y <= edge.x ? (w.y < 0.5 ? 1.0 : -1.0) : 0.0), 0.0) * bevel * 0.6;
    float top = smoothstep(0.97, 0.99, w.y);
    vec3 c = mix(panelling, paper, top);
    // Crown moulding under the ceiling.
    float crown = smoothstep(2.72, 2.74, w.y);
    c = mix(c, vec3(0.2, 0.11, 0.06) * (0.75 + 0.35 * smoothstep(0.3, 0.7, fract(w.y * 28.0))), crown);
    return c;
}

// The floorboards (running away from the eye) and the rug before the hearth. `foot` is a pixel's
// footprint on the floor, across and away from the eye: seen at a slant, a pixel covers far more
// floor in depth than across, and every edge is softened by what the pixel covers across it.
vec3 floorColour(vec2 f, vec2 foot, float grain, out float gloss) {
    float aa = foot.x;
    float plank = f.x / 0.15;
    float row = floor(plank);
    float seam = min(fract(plank), 1.0 - fract(plank)) * 0.15;
    float joint = fract(f.y / 1.7 + hash11(row) * 7.0);
    vec3 wood = mix(vec3(0.20, 0.10, 0.05), vec3(0.30, 0.16, 0.08), hash11(row * 1.7)) * (0.75 + 0.45 * grain);
    wood *= mix(0.55, 1.0, smoothstep(0.0, max(aa, 0.003), seam)) * mix(0.6, 1.0, smoothstep(0.0, 0.004, min(joint, 1.0 - joint)));
    gloss = 1.0;
    // A Persian rug before the hearth: a wide border of running lozenges between two narrow guard
    // stripes all round, a red field with a lattice of small flowers, and a medallion with
    // corner pieces; the pile gives it a fine, even texture and it is a little worn in the middle.
    vec2 r = (f - vec2(0.0, 2.77)) / vec2(1.15, 0.31);
    vec2 a = abs(r);
    vec2 edgeM = (1.0 - a) * vec2(1.15, 0.31);     // metres in from each edge
    bool endBand = edgeM.x < edgeM.y;              // nearer the rug's ends than its long sides
    float acrossW = endBand ? foot.x : foot.y;     // a pixel's width across the nearest edge...
    float alongW = endBand ? foot.y : foot.x;      // ...and along it
    float rug = fill(-min(edgeM.x, edgeM.y), acrossW);
    if (rug > 0.0) {
        float inM = min(edgeM.x, edgeM.y);
        vec3 red = vec3(0.34, 0.06, 0.045), navy = vec3(0.05, 0.06, 0.15), ivory = vec3(0.52, 0.44, 0.3);
        vec3 gold = vec3(0.5, 0.33, 0.1);
        // The field: a diagonal lattice of small flowers on red.
        vec2 lq = vec2(f.x + f.y, f.x - f.y) / 0.08;
        vec2 lc = fract(lq) - 0.5;
        float footLen = length(foot);
        float flower = fill(length(lc) - 0.16 - 0.05 * cos(atan(lc.y, lc.x) * 4.0), footLen / 0.08);
        float latticeLine = fill(min(abs(lc.x), abs(lc.y)) * 0.08 - 0.003, footLen * 0.7);
        vec3 c = mix(red, red * 0.7, latticeLine * 0.6);
        c = mix(c, mix(gold, ivory, step(0.5, fract(dot(floor(lq), vec2(0.5))))), flower * 0.8);
        // The medallion and its corner pieces: navy lozenges edged in ivory with a gold heart.
        float lozenge = a.x / 0.3 + a.y / 0.62;
        float lozengeW = length(foot / vec2(0.3 * 1.15, 0.62 * 0.31));
        float medallion = fill(lozenge - 1.0, lozengeW);
        c = mix(c, navy, medallion);
        c = mix(c, ivory, fill(abs(lozenge - 1.0) * 0.35 - 0.012, lozengeW * 0.35) * step(lozenge, 1.05));
        c = mix(c, gold, fill(lozenge - 0.45, lozengeW));
        c = mix(c, red * 1.2, fill(lozenge - 0.2, lozengeW));
        float corner = fill((edgeM.x - 0.12) / 0.22 + (edgeM.y - 0.12) / 0.1 - 1.0, length(foot / vec2(0.22, 0.1))) *
                       fill(0.12 - inM, acrossW);
        c = mix(c, navy, corner);
        // The border: guard stripes and a band of lozenges running along it.
        float borderBand = fill(inM - 0.12, acrossW);
        float along = endBand ? f.y : f.x;
        float run = abs(fract(along / 0.08) - 0.5) * 2.0;
        float diamond = fill(run * 0.025 + abs(inM - 0.068) - 0.025, length(vec2(acrossW, alongW * 0.625)));
        vec3 border = mix(navy, gold, diamond);
        border = mix(border, red * 1.2, fill(run * 0.009 + abs(inM - 0.068) - 0.009, length(vec2(acrossW, alongW * 0.225))));
        border = mix(border, ivory, fill(abs(inM - 0.018) - 0.008, acrossW) + fill(abs(inM - 0.116) - 0.005, acrossW));
        c = mix(c, border, borderBand);
        // Pile and wear.
        c *= 0.9 + 0.1 * valueNoise(f * 900.0 / max(1.0, aa * 400.0));
        c = mix(c, c * 0.8 + vec3(0.03, 0.025, 0.02), 0.4 * exp(-dot(r, r) * 3.0));
        wood = mix(wood, c, rug);
        gloss = 1.0 - rug;
    }
    return wood;
}

// Where along a shelf x falls, in books: the spines are of uneven widths, thin and thick mixed.
float bookRun(float x, float shelf) {
    return x * 19.0 + 0.6 * sin(x * 9.1 + shelf * 2.0) + 0.25 * sin(x * 23.7 + shelf * 4.1) + shelf * 5.3;
}

// Books on one shelf between y0 and y1: colour of the spine at x and height y (no light yet),
// the book's height, how far the spine stands out, where across its width x lies (-1...1), and
// its random numbers (`look`: its bands and label). A book beside a gap leans over into it.
vec3 bookSpine(float x, float y, float shelf, float y0, float y1, out float height, out float across, out float gap,
               out vec3 look) {
    float u = bookRun(x, shelf);
    float cell = floor(u);
    // The leaning one: its foot stays in place, its top falls toward the gap on its left.
    float leant = floor(bookRun(x + (y - y0) * 0.32, shelf));
    bool leans = step(0.9, hash33(vec3(leant - 1.0, shelf, 3.0)).y) > 0.5 && hash11(leant * 1.3 + shelf) < 0.6;
    bool upright = !(step(0.9, hash33(vec3(cell - 1.0, shelf, 3.0)).y) > 0.5 && hash11(cell * 1.3 + shelf) < 0.6);
    if (leans) {
        cell = leant;
        u = bookRun(x + (y - y0) * 0.32, shelf);
    }
    across = fract(u) * 2.0 - 1.0;
    vec3 h = hash33(vec3(cell, shelf, 3.0));
    look = hash33(vec3(cell, shelf, 11.0));
    height = (y1 - y0) * mix(0.5, 0.95, h.x * h.x * 0.6 + h.x * 0.4) * (leans ? 0.9 : 1.0);
    gap = max(step(0.9, h.y), (leans || upright) ? 0.0 : 1.0);
    const vec3 palette[9] = vec3[9](vec3(0.32, 0.05, 0.04), vec3(0.06, 0.16, 0.10), vec3(0.07, 0.09, 0.24),
                                    vec3(0.42, 0.27, 0.12), vec3(0.05, 0.045, 0.04), vec3(0.30, 0.20, 0.15),
                                    vec3(0.45, 0.36, 0.22), vec3(0.4, 0.35, 0.27), vec3(0.2, 0.06, 0.14));
    vec3 c = palette[int(h.z * 9.0) % 9] * (0.6 + 0.6 * hash11(cell * 3.7 + shelf));
    // Each binding faded or dyed its own way.
    c *= mix(vec3(1.0), vec3(0.8, 0.95, 1.15) * (0.9 + 0.2 * look.z), look.x * 0.6);
    return c;
}

// ---- The window ---------------------------------------------------------------------------------------

// The view out: sky, a far line of hills and near trees in the rain's haze, falling rain.
vec3 outsideView(vec3 rd, RoomLight l, float rain, float t) {
    float up = rd.y;
    vec3 night = vec3(0.012, 0.018, 0.04);
    vec3 sky = mix(l.outside * vec3(0.95, 0.95, 0.95) * 1.1, l.outside * vec3(0.55, 0.72, 1.1) * 0.95, saturate(up * 5.0)) + night;
    // On a rainy night the low clouds glow with the town's lights, brightest low down.
    night += vec3(0.045, 0.03, 0.022) * smoothstep(0.0, 0.8, rain) * l.night * (1.0 - 0.7 * saturate(up * 3.0));
    sky += night - vec3(0.012, 0.018, 0.04);
    sky += l.twilight * (0.35 * (1.0 - saturate(up * 2.5)) + 0.08);
    // The sun's glow low in the sky.
    float sunGlow = pow(saturate(dot(rd, l.toSun)), 8.0) * (1.0 - smoothstep(0.0, 0.6, rain));
    sky += vec3(1.0, 0.7, 0.45) * sunGlow * u.light.y * 0.8;
    if (l.night > 0.0) {
        float stars = starField(rd, 0.08, 0.0) * (1.0 - smoothstep(0.0, 0.3, rain)) * l.night;
        sky += vec3(0.8, 0.85, 1.0) * stars * 0.6;
    }
    float x = atan(rd.x, rd.z);
    float hills = 0.12 + 0.08 * fbm(vec2(x * 3.0, 1.0), 3);
    // Round crowns of garden trees: overlapping bumps, ragged at the edge with leaves.
    float crowns = 0.0;
    for (int k = 0; k < 3; ++k) {
        float w = 6.0 + 4.0 * float(k);
        float cell = floor(x * w + float(k) * 0.37);
        float c = fract(x * w + float(k) * 0.37) - 0.5;
        crowns = max(crowns, (0.04 + 0.1 * hash11(cell + float(k) * 17.0)) * sqrt(saturate(1.0 - 4.0 * c * c)));
    }
    float leafy = fbm(vec2(x * 90.0, up * 90.0), 3);
    float trees = 0.02 + crowns + 0.02 * (leafy - 0.5);
    vec3 haze = mix(sky, vec3(0.5, 0.52, 0.55) * l.outside + night, 0.4 + 0.4 * rain);
    vec3 hillColour = mix(vec3(0.16, 0.2, 0.2) * l.outside, haze, 0.6 + 0.3 * rain);
    vec3 treeColour = mix(vec3(0.05, 0.10, 0.035) * (0.5 + leafy) * l.outside * 1.6 + night * 0.4, haze, 0.06 + 0.5 * rain);
    vec3 c = sky;
    c = mix(c, hillColour, smoothstep(0.003, -0.003, up - hills));
    // Houses on the far slope: their windows lit through the evening.
    float house = floor(x * 150.0);
    vec2 hw = vec2(fract(x * 150.0) - 0.5, (up - hills + 0.004 + 0.008 * hash11(house + 4.0)) * 150.0);
    c += vec3(1.0, 0.7, 0.35) * 1.5 * l.evening * step(0.7, hash11(house)) * (1.0 - smoothstep(0.15, 0.35, length(hw * vec2(1.0, 1.4))));
    c = mix(c, treeColour, smoothstep(0.004, -0.004, up - trees));
    // Rain falling outside: fine streaks.
    if (rain > 0.0) {
        // Streaks repeat every 64 rows and fall a whole number of 64 rows an hour.
        vec2 g = vec2(x * 160.0, up * 14.0 + t * 64.0 * 150.0 / 3600.0);
        float streak = step(1.0 - rain * 0.25, hash21(vec2(floor(g.x), mod(floor(g.y), 64.0)))) *
                       (1.0 - smoothstep(0.0, 0.25, abs(fract(g.x) - 0.5)));
        c += (l.outside * 0.25 + vec3(0.02)) * streak;
    }
    return c;
}

// Rain on the glass at q (metres across the pane): drops that bead and slide down leaving
// trails, the outside bent through them. Returns the outside's offset and how wet the glass is.
// Each column of drops slides at its own speed; the drops repeat every 64 rows and every speed
// moves a whole number of 64 rows an hour, so the glass never jumps when the clock wraps.
vec3 rainOnGlass(vec2 q, float rain, float t, float aa) {
    vec2 bend = vec2(0.0);
    float wet = 0.0;
    for (int layer = 0; layer < 2; ++layer) {
        // Tall cells: in some, one drop of its own size somewhere across the cell, trailing a
        // thin runnel that wanders, thins and breaks above it.
        float scale = layer == 0 ? 15.0 : 8.5;
        float stretch = 0.3;
        vec2 g = q * vec2(scale, scale * stretch);
        float column = floor(g.x);
        float laps = 30.0 + floor(50.0 * hash11(column + float(layer) * 7.0));
        float y = g.y + t * laps * 64.0 / 3600.0;
        vec2 cell = vec2(column, mod(floor(y), 64.0));
        vec3 h = hash13(hash21(cell + float(layer) * 13.0) * 311.0 + 5.0);
        float has = step(1.0 - rain * (layer == 0 ? 0.55 : 0.8), hash21(cell + float(layer) * 13.0 + 0.5));
        vec2 f = vec2(fract(g.x), fract(y));
        float wander = 0.09 * sin(f.y * 6.0 + h.x * 20.0) + 0.04 * sin(f.y * 15.0 + h.y * 9.0);
        float cx = 0.3 + 0.4 * h.x + wander;
        float cy = 0.12 + 0.3 * h.y;
        float r = (0.006 + 0.009 * h.z) * (layer == 0 ? 1.0 : 1.4);
        // Metres from the drop's middle; a drop is round below and drawn out a little above.
        vec2 m = vec2((f.x - cx) / scale, (f.y - cy) / (scale * stretch));
        vec2 d = vec2(m.x, m.y * (m.y > 0.0 ? 0.55 : 1.0)) / r;
        float drop = has * (1.0 - smoothstep(0.75, 1.0 + aa / r, length(d)));
        float above = (f.y - cy) / max(1.0 - cy, 0.01);
        float width = r * (0.25 + 0.3 * valueNoise(vec2(h.z * 40.0, (cell.y + f.y) * 9.0))) * (1.0 - 0.7 * above);
        float broken = smoothstep(0.3, 0.45, valueNoise(vec2(column * 3.7 + h.x * 11.0, (cell.y + f.y) * 5.0)));
        float trail = has * (1.0 - smoothstep(width, width + aa, abs(m.x))) * step(0.0, m.y) *
                      (1.0 - smoothstep(0.2 + 0.6 * h.y, 1.0, above)) * broken * 0.55;
        bend += d * r * 12.0 * drop + vec2(sign(m.x), 0.0) * trail * 0.2;
        wet = max(wet, max(drop, trail));
    }
    // Small beads that stay put.
    vec2 bq = q * 30.0;
    vec2 bc = floor(bq);
    vec2 bo = fract(bq) - 0.5 - 0.3 * (hash22(bc) - 0.5);
    float bead = step(1.0 - rain * 0.3, hash21(bc + 2.0)) * (1.0 - smoothstep(0.12, 0.3, length(bo))) * saturate(0.02 / aa - 0.5);
    bend += bo * bead * 0.5;
    wet = max(wet, bead * 0.5);
    return vec3(bend * 0.06, wet);
}

// ---- The fire ------------------------------------------------------------------------------------------

// The flames at q (metres across the firebox from the hearth's middle, y up from the logs): three
// sheets of flame one before the other, each in its own tongues: a tall, dim red one at the back
// reaching up the firebox, an orange one, and a low white-hot core over the embers.
vec4 flames(vec2 q, float breath) {
    vec3 c = vec3(0.0);
    float cover = 0.0;
    for (int i = 0; i < 3; ++i) {
        float fi = float(i);
        float width = 0.48 - 0.08 * fi, tall = (0.74 - 0.18 * fi) * breath;
        float n = loopingNoise(vec2(q.x * (9.0 + 2.0 * fi) + fi * 3.7, q.y * 6.0), vec2(0.0, -2.4 - 0.4 * fi), 5.0, 3);
        // Several tongues across the fire, each licking up on its own.
        float tongues = 0.5 + 0.5 * sin(q.x * (21.0 + 5.0 * fi) + n * 4.0 + fi * 1.9);
        float shape = width - abs(q.x) * (0.9 + q.y * 1.6);
        float h = q.y / tall;
        float heat = saturate(shape * 2.4 + (n - 0.5) * 1.5 + tongues * (0.35 + 0.25 * h) - h * 1.3);
        heat *= smoothstep(-0.02, 0.03, q.y);
        float hot = heat * (0.62 + 0.19 * fi);
        vec3 layer = blackbody(850.0 + 2700.0 * hot) * (0.35 + 5.0 * hot * hot);
        float a = smoothstep(0.04, 0.3, heat) * (0.75 + 0.125 * fi);
        c = c * (1.0 - a) + layer * a;
        cover = cover + a * (1.0 - cover);
    }
    return vec4(c / max(cover, 1e-3), cover);
}

// A log lying across the fire: a capsule from a to b of radius r. Coverage, across (-1...1)
// and along (0...1).
float logShape(vec2 p, vec2 a, vec2 b, float r, float aa, out float across, out float along) {
    vec2 ab = b - a;
    along = saturate(dot(p - a, ab) / dot(ab, ab));
    vec2 off = p - a - ab * along;
    across = clamp((ab.x * off.y - ab.y * off.x) / length(ab) / r, -1.0, 1.0);
    return fill(length(off) - r, aa);
}

// ---- The lamp --------------------------------------------------------------------------------------------

// The floor lamp seen along the eye's ray: its shade, pole and round weighted base. Returns the
// colour and coverage; `depth` is the distance to it.
vec4 floorLamp(vec3 ro, vec3 rd, RoomLight l, float pxAt1, out float depth) {
    // The lamp stands upright facing the eye: the shade and the pole are drawn in the vertical
    // plane through it, the base's top where the ray meets it.
    depth = (lampAt.z - ro.z) / rd.z;
    vec3 P = ro + rd * depth;
    float aa = pxAt1 * depth;
    vec2 q = vec2(P.x - lampAt.x, P.y);
    vec4 out_ = vec4(0.0);
    if (abs(q.x) > 0.3 || q.y > shadeHigh + 0.08) return out_;
    vec3 around = lightAt(P, vec3(0.0, 0.0, -1.0), l, 1.0);
    // The shade: a drum narrowing to the top, glowing through when lit, darker toward its sides
    // where the cloth turns away; thin bands of trim at its top and foot.
    float s = saturate((q.y - shadeLow) / (shadeHigh - shadeLow));
    float halfW = mix(0.2, 0.13, s);
    float shade = fill(abs(q.x) - halfW, aa) * fill(abs(q.y - 0.5 * (shadeLow + shadeHigh)) - 0.5 * (shadeHigh - shadeLow), aa);
    float across = saturate(abs(q.x) / halfW);
    float turned = sqrt(max(1.0 - across * across, 0.0));
    vec3 fabric = vec3(0.85, 0.72, 0.52) * (0.94 + 0.06 * sin(q.y * 300.0 + q.x * 20.0));
    float glow = l.lamp * (0.55 + 0.75 * turned) * (0.75 + 0.5 * (1.0 - s));
    vec3 shadeColour = fabric * (vec3(1.0, 0.66, 0.36) * 1.6 * glow + around * (0.35 + 0.4 * turned));
    float trim = max(fill(abs(q.y - shadeHigh + 0.012) - 0.01, aa), fill(abs(q.y - shadeLow - 0.012) - 0.01, aa));
    shadeColour = mix(shadeColour, shadeColour * 0.55 + vec3(0.05, 0.03, 0.01), trim);
    // The shade's lower rim, seen from just below: the bright inside and the bulb.
    float rim = fill(length(vec2(q.x / halfW, (q.y - shadeLow) / 0.03)) - 1.0, 0.12) * step(q.y, shadeLow);
    shadeColour = mix(shadeColour, vec3(1.0, 0.85, 0.6) * (0.4 + 3.0 * l.lamp), rim);
    out_ = vec4(shadeColour, max(shade, rim));
    // The brass pole, round, with a light line down it; a finial above the shade.
    vec3 brass = vec3(0.5, 0.36, 0.16);
    float poleR = max(0.011, aa * 0.6);
    float pole = fill(abs(q.x) - poleR, aa) * step(0.03, q.y) * step(q.y, shadeHigh + 0.03);
    float finial = fill(length(vec2(q.x, q.y - shadeHigh - 0.04) / vec2(1.0, 1.4)) - 0.02, aa);
    float roundX = saturate(abs(q.x) / poleR);
    vec3 metalColour = brass * around * (0.45 + 0.6 * sqrt(1.0 - roundX * roundX)) +
                       vec3(1.0, 0.8, 0.5) * (0.12 + 0.5 * l.lamp) * exp(-pow((q.x / poleR + 0.35) * 3.0, 2.0)) * pole;
    float metal = max(pole, finial);
    out_ = mix(out_, vec4(metalColour, 1.0), metal * (1.0 - out_.a));
    // The base: a low brass drum whose top the ray meets from above, its rim facing the eye.
    const float baseR = 0.15, baseH = 0.035;
    float tb = (baseH - ro.y) / rd.y;
    vec3 B = ro + rd * tb;
    vec2 fromPole = B.xz - lampAt.xz;
    float rB = length(fromPole);
    float top = fill(rB - baseR, pxAt1 * tb);
    float side = fill(abs(q.x) - baseR, aa) * fill(abs(q.y - 0.5 * baseH) - 0.5 * baseH, aa);
    // Its top, domed a little, takes the room's light and the lamp's from straight above.
    vec3 bronze = brass * 0.45;
    vec3 topColour = bronze * (around * 0.8 + vec3(1.0, 0.68, 0.4) * l.lamp * 1.5) * (0.7 + 0.5 * smoothstep(baseR, 0.0, rB));
    vec3 sideColour = bronze * around * 0.6 * (0.6 + 0.4 * sqrt(max(1.0 - pow(q.x / baseR, 2.0), 0.0)));
    top *= step(rd.y, 0.0);
    vec3 baseColour = mix(sideColour, topColour, top);
    float base = max(top, side);
    out_ = mix(out_, vec4(baseColour, 1.0), base * (1.0 - out_.a));
    return out_;
}

void sceneFragment() {
    vec4 params = u.sceneParameters[0];
    vec2 p = sceneCoord(uv);
    float aspect = u.viewSize.x * u.viewSize.w;
    float t = u.time.x;
    float rain = params.w;
    RoomLight l = roomLight(rain);

    // The eye: in the middle of the room, a little to one side per display, moved by the parallax.
    float focal = min(1.85, max(aspect * backWall / 2.45, 1.08));
    vec3 ro = vec3(params.z * 1.4 + params.x * 0.12, eyeY + params.y * 0.06, 0.0);
    // Tall screens look a little to the right, so that the fire, the armchair and the lamp all stay
    // in view.
    float pan = max(0.3 * (1.0 - smoothstep(0.8, 1.3, aspect)), 0.12 * (1.0 - smoothstep(1.4, 1.65, aspect)));
    vec3 rd = normalize(vec3(p + vec2(pan + 1e-5, 0.0), focal));
    float pxAt1 = 2.0 * u.viewSize.w / focal;   // one pixel, in metres, one metre from the eye

    // ---- The room's shell: back wall, floor, ceiling ----
    float t0 = (backWall - ro.z) / rd.z;
    int kind = 0;            // 0 wall, 1 floor, 2 ceiling, 3 chimney breast, 4 mantel, 5 bookcase, 6 hearth
    vec3 N = vec3(0.0, 0.0, -1.0);
    if (rd.y < 0.0 && -ro.y / rd.y < t0) { t0 = -ro.y / rd.y; kind = 1; N = vec3(0.0, 1.0, 0.0); }
    if (rd.y > 0.0 && (ceilingY - ro.y) / rd.y < t0) { t0 = (ceilingY - ro.y) / rd.y; kind = 2; N = vec3(0.0, -1.0, 0.0); }
    vec3 bn;
    float tb = boxHit(ro, rd, breastLo, breastHi, bn);
    if (tb < t0) { t0 = tb; kind = 3; N = bn; }
    tb = boxHit(ro, rd, vec3(-0.93, 1.22, 3.48), vec3(0.93, 1.3, backWall), bn);
    if (tb < t0) { t0 = tb; kind = 4; N = bn; }
    tb = boxHit(ro, rd, vec3(-6.0, 0.0, 3.62), vec3(-2.0, 2.55, backWall), bn);
    if (tb < t0) { t0 = tb; kind = 5; N = bn; }
    tb = boxHit(ro, rd, vec3(1.05, 0.0, 3.62), vec3(6.0, 2.55, backWall), bn);
    if (tb < t0) { t0 = tb; kind = 5; N = bn; }
    tb = boxHit(ro, rd, vec3(-1.05, 0.0, 3.15), vec3(1.05, 0.05, 3.62), bn);
    if (tb < t0) { t0 = tb; kind = 6; N = bn; }
    vec3 P = ro + rd * t0;
    float aa = pxAt1 * t0;

    // One grain of wood or stone for whichever surface the ray met, at that surface's scale: every
    // pixel pays for the shading of every surface on a software rasteriser, so they share it.
    vec2 grainAt = kind == 0 ? vec2(P.x * 2.0, P.y * 40.0)
                 : kind == 1 ? vec2(P.x * 60.0, P.z * 3.0) + floor(P.x / 0.15) * 3.1
                 : kind == 2 ? vec2(P.x * 30.0, P.z * 2.0)
                 : kind == 3 ? vec2(abs(N.x) > 0.5 ? P.z : P.x, P.y) * 18.0
                 : kind == 4 ? vec2(P.x * 4.0, (P.z + P.y) * 60.0)
                 : kind == 5 ? vec2(P.x * 3.0, P.y * 50.0) : P.xz * 8.0;
    float grain = fbm(grainAt, 3);
    vec3 albedo = vec3(0.1);
    vec3 emitted = vec3(0.0);
    float gloss = 0.0;
    float shadow = 1.0;
    float occlusion = 1.0;  // how much of the room's glow reaches the point
    bool lit = true;

    if (kind == 0) {
        vec3 bump;
        albedo = wallColour(P.xy, aa, grain, bump);
        N = normalize(N + bump);
        // The window: the reveal of the thick wall, the sill, the glass with the view and the rain.
        vec2 wq = (P.xy - windowLo) / (windowHi - windowLo);
        float frame = 0.06;
        if (P.x > windowLo.x - frame && P.x < windowHi.x + frame && P.y > windowLo.y - frame && P.y < windowHi.y + frame) {
            // The architrave round the opening.
            albedo = vec3(0.24, 0.14, 0.075) * (0.8 + 0.3 * grain);
            N = vec3(0.0, 0.0, -1.0);
            if (wq.x > 0.0 && wq.x < 1.0 && wq.y > 0.0 && wq.y < 1.0) {
                // Into the reveal: its sides, sill and head, then the glass.
                float tg = (glassZ - ro.z) / rd.z;
                vec3 G = ro + rd * tg;
                vec2 gq = (G.xy - windowLo) / (windowHi - windowLo);
                if (gq.x < 0.0 || gq.x > 1.0 || gq.y < 0.0 || gq.y > 1.0) {
                    // The reveal: plaster, lit by the daylight from the glass beside it.
                    albedo = vec3(0.36, 0.31, 0.25);
                    N = gq.y < 0.0 ? vec3(0.0, 1.0, 0.0) : (gq.y > 1.0 ? vec3(0.0, -1.0, 0.0) : vec3(sign(0.5 - gq.x), 0.0, 0.0));
                    emitted = l.outside * 0.28 * albedo;
                } else {
                    vec3 wetGlass = rainOnGlass(G.xy, rain, t, aa);
                    vec3 view = outsideView(normalize(rd + vec3(wetGlass.xy, 0.0)), l, rain, t);
                    // Drops gather light from the room and the sky: by night a cool sheen of the
                    // night sky on their lower rims and only a faint warm glint, the dark beyond
                    // showing through them.
                    float glint = wetGlass.z * saturate(0.5 + 20.0 * wetGlass.y / 0.06);
                    // The cool, wet pane mists over in patches, most toward its foot and corners;
                    // the drops and their runnels wipe clear tracks through the mist.
                    float patches = fbm(G.xy * vec2(7.0, 5.0) + 3.0, 3);
                    float corner = max(abs(gq.x - 0.5) * 2.0, 0.0);
                    float mist = smoothstep(0.0, 0.8, rain) * saturate(0.25 + 0.45 * (1.0 - gq.y) + 0.25 * corner * corner + 0.6 * (patches - 0.5));
                    mist *= 1.0 - wetGlass.z;
                    vec3 misted = vec3(luminance(view)) * vec3(0.95, 0.98, 1.02) * 1.1 + vec3(0.06, 0.035, 0.016) * (l.breath + l.lamp) * l.night;
                    view = mix(view, misted, mist * 0.75);
                    view = mix(view, view * 1.25 + vec3(0.03, 0.02, 0.01), wetGlass.z * 0.7 * (1.0 - l.night));
                    view *= 1.0 - 0.5 * l.night;
                    view += (vec3(0.03, 0.04, 0.06) + vec3(0.025, 0.015, 0.008) * l.breath) * glint * l.night;
                    // By night the dark glass mirrors the room faintly: the fire's glow low on the
                    // right, the lamp a soft spot.
                    vec2 mirrored = G.xy - vec2(-1.44, 1.1);
                    view += (vec3(0.05, 0.025, 0.01) * l.breath * exp(-dot(mirrored - vec2(0.25, -0.1), mirrored - vec2(0.25, -0.1)) * 8.0) +
                             vec3(0.04, 0.03, 0.015) * l.lamp * exp(-dot(mirrored - vec2(0.3, 0.45), mirrored - vec2(0.3, 0.45)) * 60.0)) * l.night;
                    // The glazing bars and the sash, the room's fire mirrored faintly at night.
                    float bars = max(fill(abs(gq.x - 0.5) * (windowHi.x - windowLo.x) - 0.018, aa),
                                     fill(abs(fract(gq.y * 3.0 + 0.5) - 0.5) * (windowHi.y - windowLo.y) / 3.0 - 0.016, aa));
                    float sash = fill(min(min(gq.x, 1.0 - gq.x) * (windowHi.x - windowLo.x), min(gq.y, 1.0 - gq.y) * (windowHi.y - windowLo.y)) - 0.035, aa);
                    float wood = max(bars, sash);
                    emitted = view * (1.0 - wood);
                    emitted += vec3(1.0, 0.5, 0.2) * 0.015 * l.breath * l.night * (1.0 - wood);
                    albedo = vec3(0.3, 0.18, 0.1) * wood;
                    N = vec3(0.0, 0.0, -1.0);
                    P = G;
                    if (wood < 0.01) lit = false;
                }
            }
        }
    } else if (kind == 1) {
        albedo = floorColour(P.xz, vec2(aa, aa / max(-rd.y, 0.05)), grain, gloss);
        // Close below the eye the boards are seen too steeply to mirror the lamp as a streak.
        gloss *= smoothstep(1.4, 2.6, P.z);
        // Soft shadows of the chair on the floor, from the fire, and the dark under it.
        shadow = 1.0 - 0.8 * chairShadow(P, fireAt);
        vec3 under = toChair(P);
        shadow *= 1.0 - 0.8 * (1.0 - smoothstep(0.0, 0.35, length(max(abs(under.xz) - vec2(0.34, 0.3), 0.0))));
        // The chair's body stands low over the floor and hides it from the room's glow too: a
        // soft pool of shade under it that spreads a little beyond its footprint.
        float pool = length(max(abs(under.xz) - vec2(0.36, 0.32), 0.0));
        occlusion = 1.0 - 0.75 * (1.0 - smoothstep(0.0, 0.45, pool)) * (0.6 + 0.4 * (1.0 - smoothstep(0.0, 0.08, pool)));
        // The lamp's base stands in a small soft shadow of its own.
        vec2 fromLamp = P.xz - lampAt.xz;
        shadow *= 1.0 - 0.6 * exp(-dot(fromLamp, fromLamp) / 0.04);
        // Each foot presses a small dark ring of contact into the floor.
        vec2 foot = abs(under.xz) - vec2(0.36, 0.32);
        shadow *= 1.0 - 0.6 * exp(-dot(foot, foot) / 0.004);
    } else if (kind == 2) {
        // Ceiling: plaster between dark beams running away from the eye.
        float beam = fract(P.x / 0.9 + 0.5);
        float onBeam = fill(abs(beam - 0.5) * 0.9 - 0.09, aa);
        albedo = mix(vec3(0.34, 0.3, 0.25), vec3(0.16, 0.09, 0.05) * (0.8 + 0.3 * grain), onBeam);
    } else if (kind == 3) {
        // The chimney breast: dressed stone, the firebox opening, a painting over the mantel.
        vec2 s = vec2(abs(N.x) > 0.5 ? P.z : P.x, P.y);
        vec2 g = s / vec2(0.26, 0.13);
        g.x += 0.5 * floor(g.y) + 0.2 * hash11(floor(g.y));
        vec2 f = fract(g);
        float mortar = min(min(f.x, 1.0 - f.x) * 0.26, min(f.y, 1.0 - f.y) * 0.13);
        float tone = hash21(floor(g));
        albedo = mix(vec3(0.20, 0.16, 0.12), vec3(0.34, 0.28, 0.21), tone) * (0.75 + 0.4 * grain);
        albedo = mix(vec3(0.1, 0.09, 0.08), albedo, smoothstep(0.003, 0.01, mortar));
        // Each stone bulges a little: lighter toward its middle.
        albedo *= 0.8 + 0.25 * smoothstep(0.0, 0.05, mortar);
        if (N.z < -0.5) {
            // Smoke has blackened the stone over the opening, in a plume narrowing upward.
            float plume = smoothstep(0.62 - 0.25 * saturate(P.y - fireboxHi.y), 0.2, abs(P.x)) *
                          smoothstep(fireboxHi.y + 0.45, fireboxHi.y - 0.02, P.y) * step(fireboxHi.y - 0.005, P.y);
            albedo *= 1.0 - 0.75 * plume * (0.6 + 0.5 * grain);
            // The firebox: in through the opening to its sooty back, sides and floor.
            if (P.x > fireboxLo.x && P.x < fireboxHi.x && P.y > fireboxLo.y && P.y < fireboxHi.y) {
                float tBack = (fireboxBack - ro.z) / rd.z;
                float tSide = (sign(rd.x) * fireboxHi.x - ro.x) / rd.x;
                float tTop = rd.y > 0.0 ? (fireboxHi.y - ro.y) / rd.y : 1e9;
                float tBottom = rd.y < 0.0 ? (fireboxLo.y - ro.y) / rd.y : 1e9;
                float ti = tBack;
                int face = 0;                       // 0 back, 1 side, 2 lintel, 3 floor
                if (tSide < ti) { ti = tSide; face = 1; }
                if (tTop < ti) { ti = tTop; face = 2; }
                if (tBottom < ti) { ti = tBottom; face = 3; }
                vec3 I = ro + rd * ti;
                N = face == 0 ? vec3(0.0, 0.0, -1.0) : (face == 1 ? vec3(-sign(rd.x), 0.0, 0.0) : (face == 2 ? vec3(0.0, -1.0, 0.0) : vec3(0.0, 1.0, 0.0)));
                // Firebrick at the back; the sides, seen edge-on, are plain soot where bricks would
                // only shimmer.
                vec2 bq = I.xy / vec2(0.22, 0.075);
                bq.x += 0.5 * floor(bq.y);
                float brickMortar = min(min(fract(bq.x), 1.0 - fract(bq.x)) * 0.22, min(fract(bq.y), 1.0 - fract(bq.y)) * 0.075);
                albedo = mix(vec3(0.04, 0.03, 0.025), vec3(0.16, 0.09, 0.06) * (0.6 + 0.6 * hash21(floor(bq))), smoothstep(0.002, 0.006, brickMortar));
                if (face != 0) albedo = vec3(0.06, 0.035, 0.025);
                // The box is deep: its inner corners and the top under the lintel fall into shadow.
                float open = smoothstep(0.0, 0.16, fireboxHi.x - abs(I.x)) * smoothstep(0.0, 0.3, fireboxHi.y - I.y);
                albedo *= mix(0.2, 1.0, open);
                float soot = saturate(smoothstep(0.15, 0.7, I.y) * (0.7 + 0.6 * fbm(I.xy * vec2(6.0, 3.0), 2)) +
                                      0.3 * (1.0 - smoothstep(0.1, 0.3, abs(I.x) * 0.8)) * smoothstep(0.1, 0.35, I.y));
                albedo *= 1.0 - 0.92 * soot;
                P = I;
                aa = pxAt1 * ti;
                // The flames' own glow on the brick behind and round them, wavering as they do.
                vec2 gq = vec2(I.x / 0.26, (I.y - 0.16) / 0.24);
                float dance = 0.7 + 0.3 * loopingNoise(vec2(I.x * 3.0, I.y * 2.0), vec2(0.0, -0.8), 5.0, 2);
                emitted += albedo * vec3(1.0, 0.45, 0.12) * 6.0 * l.breath * dance * exp(-dot(gq, gq));
                // The fire: the embers' bed, two logs, the flames in front and the grate.
                vec3 F = ro + rd * ((fireAt.z - ro.z) / rd.z);
                vec2 fq = vec2(F.x - fireAt.x, F.y - 0.08);
                float emberBed = fill(abs(fq.y - 0.015) - 0.03 - 0.015 * valueNoise(vec2(fq.x * 30.0, 0.0)), aa) * fill(abs(fq.x) - 0.36, aa);
                float cracks = 1.0 - smoothstep(0.0, 0.08, cellDistance(fq * 55.0));
                float flick = 0.7 + 0.3 * loopingNoise(fq * 20.0, vec2(0.3, 0.0), 3.0, 2);
                vec3 ember = mix(vec3(0.05, 0.02, 0.015), vec3(1.0, 0.28, 0.04) * 2.5 * flick, saturate(0.25 + cracks * 0.9) * l.breath);
                emitted = mix(emitted, ember, emberBed);
                albedo *= 1.0 - emberBed;
                vec3 logColour = vec3(0.0);
                float logCover = 0.0;
                for (int k = 0; k < 2; ++k) {
                    vec2 a = k == 0 ? vec2(-0.38, 0.125) : vec2(-0.06, 0.165);
                    vec2 b = k == 0 ? vec2(0.30, 0.15) : vec2(0.40, 0.12);
                    float r = k == 0 ? 0.075 : 0.065;
                    float across, along;
                    float cover = logShape(fq, a, b, r, aa, across, along);
                    float nzLog = sqrt(saturate(1.0 - across * across));
                    float bark = fbm(vec2(along * 30.0, across * 3.0 + float(k) * 7.0), 3);
                    // Bark in rough plates, split by charred cracks across it.
                    float ridges = smoothstep(0.05, 0.35, cellDistance(vec2(along * 16.0 + float(k) * 5.0, across * 2.2 + bark * 1.5)));
                    float split = 1.0 - smoothstep(0.0, 0.12, cellDistance(vec2(along * 9.0 + float(k) * 3.0, across * 1.6)));
                    vec3 wood = mix(vec3(0.03, 0.018, 0.012), vec3(0.12, 0.065, 0.03), ridges * (0.4 + 0.6 * bark)) * (0.35 + 0.65 * nzLog);
                    // The sawn end, paler with its rings, on the log's near end.
                    float end = smoothstep(0.9, 0.97, k == 0 ? 1.0 - along : along) * step(-0.85, across);
                    // The log's end, seen from the side: charred black, glowing along its rim.
                    vec3 sawn = vec3(0.03, 0.018, 0.012) * (0.6 + 0.8 * bark) + vec3(1.0, 0.3, 0.05) * smoothstep(0.5, 0.95, abs(across)) * 0.5 * l.breath;
                    wood = mix(wood, sawn, end * 0.9);
                    // Charred and glowing on the underside and in the cracks of the bark.
                    float glowing = smoothstep(0.1, 0.9, -across) * (0.35 + 0.65 * smoothstep(0.55, 0.75, bark)) + split * smoothstep(0.3, -0.6, across);
                    vec3 logLit = wood * (0.12 + 0.4 * l.breath * (0.5 + 0.5 * nzLog)) + vec3(1.0, 0.25, 0.04) * saturate(glowing) * 2.4 * l.breath;
                    logColour = mix(logColour, logLit, cover * (1.0 - logCover));
                    logCover = max(logCover, cover);
                }
                albedo *= 1.0 - logCover;
                vec4 fire = flames(fq - vec2(0.0, 0.06), l.breath);
                emitted = emitted * (1.0 - fire.a * 0.9) + fire.rgb * fire.a * l.breath;
                // The logs lie in front of the flames' roots: the flames rise from behind and
                // between them, and only thin tongues lick across their tops.
                float lick = fire.a * 0.3 * smoothstep(0.14, 0.26, fq.y);
                emitted = mix(emitted, logColour * (1.0 - lick) + fire.rgb * lick * l.breath, logCover);
                // Sparks rising from the logs, each on its own short loop.
                for (int k = 0; k < 6; ++k) {
                    vec3 h = hash13(float(k) * 7.3 + 1.0);
                    float period = 1.5 + 0.5 * floor(h.x * 4.0);   // 1.5, 2, 2.5 or 3 s: each divides an hour
                    float phase = fract(t / period + h.y);
                    vec2 spark = vec2((h.z - 0.5) * 0.4 + 0.05 * sin(phase * 9.0 + h.x * 6.0), 0.1 + phase * 0.55);
                    float size = 0.004 * (1.0 - phase);
                    emitted += vec3(1.0, 0.55, 0.15) * 3.0 * fill(length(fq - spark) - size, aa * 0.7) * (1.0 - phase);
                }
                // The grate's bars in front of the fire.
                float grate = fill(abs(fq.y - 0.02) - 0.008, aa) * fill(abs(fq.x) - 0.4, aa);
                grate = max(grate, fill(abs(fract(fq.x / 0.09 + 0.5) - 0.5) * 0.09 - 0.006, aa) * step(fq.y, 0.09) * step(-0.02, fq.y) * fill(abs(fq.x) - 0.38, aa));
                emitted *= 1.0 - grate;
                albedo = mix(albedo, vec3(0.04), grate);
            }
            // A painting in a gilt frame over the mantel.
            vec2 pc = (P.xy - vec2(0.0, 1.92)) / vec2(0.56, 0.36);
            vec2 ap = abs(pc);
            if (max(ap.x, ap.y) < 1.0 && P.z < 3.63) {
                float inFrame = step(0.86, max(ap.x * 1.0, ap.y * 0.92 + 0.08));
                vec2 art = pc * vec2(1.0, 1.0);
                // An evening landscape in oils: a glowing sky over blue far hills, a green rise
                // with a dark tree, a lake holding the light; brushwork over it all.
                vec3 sky = mix(vec3(0.75, 0.5, 0.25), vec3(0.2, 0.3, 0.42), saturate(art.y * 0.9 + 0.3));
                sky += vec3(0.35, 0.22, 0.08) * exp(-dot(art - vec2(0.35, 0.0), art - vec2(0.35, 0.0)) * 6.0);
                sky = mix(sky, vec3(0.62, 0.5, 0.42), smoothstep(0.55, 0.75, fbm(vec2(art.x * 2.5, art.y * 7.0), 2)) * 0.5);
                float farHill = 0.02 + 0.07 * fbm(vec2(art.x * 3.0, 3.0), 2);
                float hill = 0.05 * sin(art.x * 3.0 + 1.0) - 0.16 + 0.08 * fbm(vec2(art.x * 4.0, 0.0), 2);
                vec3 canvas = mix(vec3(0.22, 0.26, 0.34), sky, smoothstep(-0.01, 0.01, art.y - farHill));
                canvas = mix(vec3(0.14, 0.2, 0.07) * (0.8 + 0.5 * saturate(art.y - hill + 0.3)), canvas, smoothstep(-0.01, 0.01, art.y - hill));
                vec2 tr = art - vec2(-0.55, -0.05);
                float tree = max(fill(length(tr * vec2(1.0, 0.8)) - 0.17 - 0.04 * fbm(tr * 14.0, 2), 0.01),
                                 fill(abs(tr.x) - 0.015, 0.005) * step(tr.y, 0.0) * step(-0.2, tr.y));
                canvas = mix(canvas, mix(vec3(0.06, 0.1, 0.035), vec3(0.26, 0.3, 0.1), saturate(0.5 + tr.x * 2.0 + tr.y * 2.5) * (0.5 + 0.6 * fbm(tr * 30.0, 2))), tree);
                float lake = step(art.y, -0.4 + 0.03 * sin(art.x * 5.0));
                canvas = mix(canvas, mix(vec3(0.25, 0.3, 0.36), vec3(0.7, 0.5, 0.28), exp(-pow(art.x - 0.35, 2.0) * 20.0)), lake * 0.85);
                canvas *= 0.85 + 0.15 * fbm(art * vec2(40.0, 25.0), 2);
                float bevel = smoothstep(0.86, 1.0, max(ap.x, ap.y * 0.92 + 0.08));
                vec3 gilt = vec3(0.55, 0.38, 0.12) * (0.6 + 0.8 * abs(sin(bevel * 9.0)));
                albedo = mix(canvas, gilt, inFrame);
                gloss = inFrame * 0.6;
            }
        }
    } else if (kind == 4) {
        // The mantel shelf.
        albedo = vec3(0.2, 0.1, 0.05) * (0.8 + 0.35 * grain);
        gloss = 0.5;
    } else if (kind == 5) {
        // The bookcases: posts and shelves of dark walnut, and books in each bay.
        vec3 walnut = vec3(0.14, 0.075, 0.04);
        albedo = walnut * (0.8 + 0.35 * grain);
        if (N.z < -0.5) {
            float bayW = 0.86;
            float bx = P.x < 0.0 ? (-2.0 - P.x) : (P.x - 1.05);
            float inBay = fract(bx / bayW) * bayW;
            float shelfH = 0.37;
            float sy = P.y - 0.12;
            float inShelf = fract(sy / shelfH) * shelfH;
            float shelf = floor(sy / shelfH);
            bool open = inBay > 0.035 && inBay < bayW - 0.035 && inShelf > 0.03 && sy > 0.0 && P.y < 2.47;
            if (open) {
                float y0 = 0.12 + shelf * shelfH + 0.03, y1 = 0.12 + (shelf + 1.0) * shelfH;
                float x0 = P.x - inBay + 0.035, x1 = P.x - inBay + bayW - 0.035;
                // Into the bay: the books' spines just behind the front, above them the bay's back.
                float zs = 3.655;
                float ts = (zs - ro.z) / rd.z;
                vec3 S = ro + rd * ts;
                float height, across, gap;
                vec3 look;
                vec3 spine = bookSpine(S.x, S.y, shelf + (P.x < 0.0 ? 31.0 : 0.0), y0, y1, height, across, gap, look);
                float tTop = rd.y < 0.0 ? (y0 + height - ro.y) / rd.y : 1e9;
                float tBoard = rd.y < 0.0 ? (y0 - ro.y) / rd.y : (y1 - ro.y) / rd.y;
                float tBackPanel = (backWall - 0.02 - ro.z) / rd.z;
                // How much of the pixel the spine covers: its top and its sides are drawn with
                // the pixel they cross partly covered, so that the tops and the leaning books
                // have clean edges rather than steps.
                float aaS = pxAt1 * ts;
                float spineCover = step(y0, S.y) * step(gap, 0.5) * saturate((y0 + height - S.y) / aaS + 0.5) *
                                   saturate((1.0 - abs(across)) * 0.026 / aaS + 0.5);
                vec3 spineAlbedo = vec3(0.0), spineN = vec3(0.0, 0.0, -1.0);
                float spineShadow = 1.0;
                if (spineCover > 0.0) {
                    // A spine: rounded, with gilt bands and a label.
                    float v = (S.y - y0) / height;
                    // Bindings differ: gilt bands at the head or at both ends, a dark band, or
                    // none; a label at its own height on some.
                    float top = 0.82 + 0.1 * look.y;
                    float bands = look.x < 0.3 ? step(abs(v - top), 0.012) + step(abs(v - top + 0.05), 0.006) + step(abs(v - 0.1), 0.012)
                                : look.x < 0.55 ? step(abs(v - top), 0.03)
                                : look.x < 0.7 ? step(abs(v - top), 0.008) + step(abs(v - top + 0.04), 0.008) + step(abs(v - top + 0.08), 0.008)
                                : 0.0;
                    float label = step(abs(v - 0.55 - 0.2 * look.z), 0.05) * step(abs(across), 0.6) * step(0.55, look.y);
                    vec3 gilt = look.x > 0.3 && look.x < 0.55 ? spine * 0.35 : vec3(0.55, 0.42, 0.16);
                    spineAlbedo = mix(spine, gilt, saturate(bands) * 0.85);
                    spineAlbedo = mix(spineAlbedo, spine * 0.55 + vec3(0.05, 0.04, 0.02), label);
                    spineN = normalize(vec3(across * 0.8, 0.0, -1.0));
                    spineShadow = 0.55 + 0.45 * smoothstep(0.0, 0.12, y1 - S.y);
                }
                {
                    float tb2 = min(min(tBackPanel, tBoard), tTop > ts ? tTop : 1e9);
                    vec3 B = ro + rd * tb2;
                    if (tb2 == tTop) {
                        // The tops of the books, in the shade of the shelf above.
                        albedo = spine * 0.45 + vec3(0.03, 0.027, 0.02);
                        N = vec3(0.0, 1.0, 0.0);
                    } else if (tb2 == tBoard) {
                        albedo = walnut * 0.9;
                        N = vec3(0.0, rd.y < 0.0 ? 1.0 : -1.0, 0.0);
                    } else {
                        albedo = walnut * 0.55;
                    }
                    shadow = 0.35 + 0.65 * smoothstep(0.0, 0.2, y1 - B.y) * smoothstep(3.98, 3.7, B.z);
                    P = B;
                }
                albedo = mix(albedo, spineAlbedo, spineCover);
                N = normalize(mix(N, spineN, spineCover));
                shadow = mix(shadow, spineShadow, spineCover);
                gloss = 0.15 * spineCover;
                if (spineCover > 0.5) P = S;
            }
        }
    } else if (kind == 6) {
        // The hearth: three flags of dark slate with a paler dressed front edge and ash spilt
        // before the grate.
        float flag = floor((P.x + 1.05) / 0.7);
        float jointX = abs(fract((P.x + 1.05) / 0.7 + 0.5) - 0.5) * 0.7;
        albedo = vec3(0.10, 0.10, 0.11) * (0.7 + 0.5 * grain) * (0.85 + 0.3 * hash11(flag + 3.0));
        albedo *= mix(0.35, 1.0, smoothstep(0.0, max(aa, 0.004), jointX));
        if (N.z < -0.5) albedo = vec3(0.2, 0.19, 0.18) * (0.7 + 0.4 * grain);
        float ash = (1.0 - smoothstep(0.35, 0.6, abs(P.x))) * smoothstep(3.3, 3.6, P.z) * step(0.5, N.y);
        albedo = mix(albedo, vec3(0.22, 0.2, 0.19) * (0.8 + 0.4 * grain), ash * 0.6);
        gloss = 0.4 * (1.0 - ash);
    }

    vec3 col = emitted;
    if (lit) {
        vec3 light = lightAt(P, N, l, shadow);
        col += albedo * light * occlusion;
        // A polished floor and mantel catch the fire and the lamp.
        if (gloss > 0.0) {
            vec3 V = -rd;
            vec3 Hf = normalize(normalize(fireAt - P) + V);
            vec3 Hl = normalize(normalize(vec3(lampAt.x, shadeLow, lampAt.z) - P) + V);
            col += gloss * (vec3(1.0, 0.45, 0.15) * l.breath * pow(saturate(dot(N, Hf)), 90.0) * 0.6 +
                            vec3(1.0, 0.7, 0.4) * l.lamp * pow(saturate(dot(N, Hl)), 90.0) * 0.4);
        }
    }

    // ---- The armchair, marched as a distance field where its box is seen ----
    {
        vec3 lo = chairAt - vec3(0.62, 0.0, 0.62), hi = chairAt + vec3(0.62, 1.3, 0.62);
        vec3 entryFace;
        float enter = boxHit(ro, rd, lo, hi, entryFace);
        if (enter < t0) {
            float tc = enter;
            int part = 0;
            float hitT = -1.0;
            // The nearest the ray passes to the chair, in pixels, and where: the silhouette is
            // drawn with the pixels it grazes partly covered, not as a stair of whole pixels.
            float nearest = 1e9, nearestT = tc;
            for (int i = 0; i < 48; ++i) {
                vec3 q = toChair(ro + rd * tc);
                float d = chairDistance(q, part) * chairScale;
                float inPixels = d / (pxAt1 * tc);
                if (inPixels < nearest) { nearest = inPixels; nearestT = tc; }
                if (inPixels < 0.2) { hitT = tc; break; }
                tc += d * 0.85;   // the arched back's field runs a little fast
                if (tc > enter + 2.0) break;
            }
            float coverage = hitT > 0.0 ? 1.0 : saturate(1.1 - nearest);
            if (hitT < 0.0 && coverage > 0.0) hitT = nearestT;
            if (hitT > 0.0 && hitT < t0) {
                vec3 C = ro + rd * hitT;
                vec3 q = toChair(C);
                // The normal from four probes round the hit (a loop, so that pixels away from the
                // chair pay for one probe and not four).
                int dp;
                vec3 nq = vec3(0.0);
                for (int k = 0; k < 4; ++k) {
                    vec3 e = 0.003 * (2.0 * vec3((k + 3) >> 1 & 1, k >> 1 & 1, k & 1) - 1.0);
                    nq += e * chairDistance(q + e, dp);
                }
                nq = normalize(nq);
                vec3 Nc = fromChairNormal(nq);
                // Buttoned tufting on the back's face, piping along the edges.
                vec3 leather = vec3(0.19, 0.04, 0.025);
                if (q.z < -0.12 && q.y > 0.55 && abs(q.x) < 0.34) {
                    // Diamond tufting: the leather swells in soft pillows between buttons sunk
                    // on a diagonal lattice, gently creased from button to button; it fades out
                    // toward the back's edges.
                    vec2 dq = vec2(q.x + (q.y - 0.58), q.x - (q.y - 0.58)) / 0.17;
                    vec2 ph = dq * TAU;
                    vec2 slope = vec2(sin(ph.x), sin(ph.y)) * 0.5;
                    float fade = smoothstep(0.34, 0.26, abs(q.x)) * smoothstep(0.55, 0.62, q.y) * smoothstep(-0.12, -0.24, q.z);
                    vec3 tilt = vec3(slope.x + slope.y, slope.x - slope.y, 0.0) * 0.22 * fade;
                    Nc = normalize(Nc - tilt.x * chairSide - vec3(0.0, tilt.y, 0.0));
                    vec2 nearestButton = (fract(dq + 0.5) - 0.5) * 0.17;
                    float button = length(nearestButton);
                    float crease = min(abs(fract(dq.x + 0.5) - 0.5), abs(fract(dq.y + 0.5) - 0.5));
                    leather *= 1.0 - fade * (0.5 * (1.0 - smoothstep(0.004, 0.02, button)) + 0.15 * (1.0 - smoothstep(0.0, 0.12, crease)));
                }
                leather *= 0.85 + 0.25 * fbm(q.xy * 40.0, 2);
                vec3 chairAlbedo = part == 1 ? vec3(0.08, 0.04, 0.02) : leather;
                // Occlusion where the chair folds into itself.
                int ap;
                float ao = saturate(0.4 + 0.6 * chairDistance(q + nq * 0.06, ap) / 0.06);
                vec3 chairCol = chairAlbedo * lightAt(C, Nc, l, 1.0) * ao;
                // Leather's soft sheen from the lamp and the fire.
                vec3 V = -rd;
                vec3 Hl = normalize(normalize(vec3(lampAt.x, shadeLow, lampAt.z) - C) + V);
                vec3 Hf = normalize(normalize(fireAt - C) + V);
                chairCol += (vec3(1.0, 0.7, 0.4) * l.lamp * 0.3 * pow(saturate(dot(Nc, Hl)), 12.0) +
                             vec3(1.0, 0.45, 0.15) * l.breath * 0.2 * pow(saturate(dot(Nc, Hf)), 12.0)) * ao;
                // By day the window's cool light glances off the leather's curves.
                vec3 Hw = normalize(normalize(vec3(0.5 * (windowLo + windowHi), backWall) - C) + V);
                chairCol += l.daylight * 1.2 * pow(saturate(dot(Nc, Hw)), 12.0) * ao;
                col = mix(col, chairCol, coverage);
                if (coverage > 0.5) t0 = hitT;
            }
        }
    }

    // ---- The floor lamp, the candles and the clock on the mantel ----
    {
        float lampDepth;
        vec4 lamp = floorLamp(ro, rd, l, pxAt1, lampDepth);
        if (lampDepth < t0) col = mix(col, lamp.rgb, lamp.a);
        // The lamp's halo in the air round its shade.
        vec3 sh = vec3(lampAt.x, 0.5 * (shadeLow + shadeHigh), lampAt.z);
        vec3 toShade = sh - ro;
        float along = dot(toShade, rd);
        float off = length(toShade - rd * along);
        col += vec3(1.0, 0.62, 0.3) * l.lamp * 0.05 / (0.02 + off * off * 6.0) * 0.1;

        float tm = (3.62 - 0.14 - ro.z) / rd.z;
        vec3 M = ro + rd * tm;
        if (tm < t0 + 0.2 && M.y > 1.29 && M.y < 1.6 && abs(M.x) < 0.8) {
            float aam = pxAt1 * tm;
            vec3 lightM = lightAt(M, vec3(0.0, 0.0, -1.0), l, 1.0);
            for (int i = 0; i < 2; ++i) {
                float cx = i == 0 ? -0.62 : 0.62;
                float candle = fill(max(abs(M.x - cx) - 0.022, abs(M.y - 1.37) - 0.07), aam);
                vec3 wax = vec3(0.85, 0.8, 0.68) * (lightM + vec3(1.0, 0.6, 0.3) * 0.3);
                col = mix(col, wax, candle);
                vec2 fq = (M.xy - vec2(cx, 1.475)) / vec2(0.011, 0.026);
                float flicker = 1.0 + 0.12 * sin(t * TAU / 0.5 + float(i) * 2.0) + 0.06 * sin(t * TAU / 0.16 + float(i));
                col += vec3(1.0, 0.72, 0.35) * fill(length(fq) - 1.0, 0.4) * 2.5 * flicker * l.candles;
                col += vec3(1.0, 0.6, 0.28) * 0.015 / (0.0015 + dot(M.xy - vec2(cx, 1.475), M.xy - vec2(cx, 1.475))) * 0.02 * l.candles;
                // A snuffed wick: a black tip.
                col = mix(col, vec3(0.02), fill(max(abs(M.x - cx) - 0.002, abs(M.y - 1.448) - 0.008), aam) * (1.0 - l.candles));
            }
            // A carriage clock between them.
            vec2 cq = M.xy - vec2(0.0, 1.38);
            float body = fill(max(abs(cq.x) - 0.08, abs(cq.y) - 0.08), aam);
            float face = fill(length(cq - vec2(0.0, 0.01)) - 0.055, aam);
            col = mix(col, vec3(0.45, 0.3, 0.1) * lightM * 1.2, body);
            col = mix(col, vec3(0.8, 0.75, 0.62) * lightM, face);
            // Its hands keep the room's time: the hour hand creeps round with the minutes, so
            // neither jumps when the hour or the day turns over.
            float hour = u.light.x;
            vec2 hc = cq - vec2(0.0, 0.01);
            float hands = 0.0;
            for (int k = 0; k < 2; ++k) {
                float turn = k == 0 ? fract(hour / 12.0) : fract(hour);
                float len = k == 0 ? 0.03 : 0.045;
                vec2 dir = vec2(sin(turn * TAU), cos(turn * TAU));
                float along = clamp(dot(hc, dir), -0.006, len);
                float width = max(k == 0 ? 0.0035 : 0.0025, aam * (k == 0 ? 0.6 : 0.45));
                hands = max(hands, fill(length(hc - dir * along) - width, aam * 0.7));
            }
            hands = max(hands, fill(length(hc) - 0.005, aam));
            col = mix(col, vec3(0.05), hands * face);
        }
    }

    // ---- Sunbeams through the window, with dust in them, when the sun is out ----
    // A point's image on the window along the sun's rays moves linearly along the eye's ray, so
    // the stretch of the ray inside the beam is found exactly, with no sampling to show grain.
    if (l.sun.r > 0.0 && l.toSun.z > 0.05) {
        vec2 w0 = ro.xy + l.toSun.xy * (glassZ - ro.z) / l.toSun.z;
        vec2 w1 = rd.xy - l.toSun.xy * rd.z / l.toSun.z;
        vec2 ta = (windowLo - w0) / w1, tb = (windowHi - w0) / w1;
        vec2 tin = min(ta, tb), tout = max(ta, tb);
        float enter = max(max(tin.x, tin.y), 0.0);
        float leave = min(min(tout.x, tout.y), min(t0, (backWall - 0.25 - ro.z) / rd.z));
        float inside = max(leave - enter, 0.0);
        vec2 drift = vec2(cos(t * TAU / 600.0), sin(t * TAU / 600.0)) * 0.5;
        float dust = 0.6 + 0.8 * fbm(p * 5.0 + drift, 3);
        col += l.sun * inside * 0.016 * dust;
    }

    // The fire's glow hangs in the air before the opening.
    {
        float tf = (3.62 - ro.z) / rd.z;
        vec2 g = (ro + rd * tf).xy - vec2(0.0, 0.32);
        col += vec3(1.0, 0.42, 0.12) * l.breath * 0.012 / (0.03 + dot(g * vec2(1.0, 1.4), g * vec2(1.0, 1.4)) * 3.0);
    }

    // A warm vignette and the camera's exposure: the room darker than the day outside.
    col *= 1.0 - 0.35 * smoothstep(0.7, 1.8, length(p * vec2(0.6, 0.9)));
    color = vec4(finishColor(col, 1.15, scenePixel(uv)), 1.0);
}
#endif
