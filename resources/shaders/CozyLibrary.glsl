// Cozy Fireplace Library: a fire crackling in a stone fireplace between tall bookshelves, a
// window where rain runs down the glass (the outside dark or light by the clock), an armchair
// by a floor lamp. The fire and the lamp light the room; the daylight through the window adds
// a cool fill by day.
//
// sceneParameters[0] = (parallax x, parallax y, display offset, rain 0...0.8).

#if defined(FRAGMENT_sceneFragment)
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;

const float floorY = -0.62;
const vec2 hearth = vec2(0.12, -0.46);   // the fire's heart
const vec2 lampAt = vec2(1.02, 0.22);    // the lamp's shade

float box(vec2 p, vec2 lo, vec2 hi) {
    vec2 d = max(lo - p, p - hi);
    return max(d.x, d.y);
}

float fill(float d, float aa) { return 1.0 - smoothstep(-aa, aa, d); }

// How brightly the fire burns now (a slow breath and a quick flicker, periods dividing an hour).
float fireBreath(float t) {
    return 0.85 + 0.1 * sin(t * TAU / 4.0) + 0.06 * sin(t * TAU / 0.9 + 1.3) + 0.04 * sin(t * TAU / 0.36);
}

// The warm light of the fire and the lamp, and the window's cool daylight, at a point of the room.
vec3 roomLight(vec2 p, float breath, float daylight) {
    float df = length((p - hearth) * vec2(0.8, 1.0));
    vec3 fire = vec3(1.0, 0.45, 0.14) * breath * 0.9 / (1.0 + 4.5 * df * df);
    float dl = length(p - lampAt - vec2(0.0, -0.15));
    vec3 lamp = vec3(1.0, 0.7, 0.38) * 0.45 / (1.0 + 8.0 * dl * dl);
    float dw = length((p - vec2(-0.68, 0.3)) * vec2(0.8, 1.0));
    vec3 window = vec3(0.55, 0.62, 0.75) * daylight * 0.5 / (1.0 + 2.0 * dw * dw);
    return fire + lamp + window + vec3(0.018, 0.015, 0.014);
}

// The flames: colour and coverage at q (relative to the hearth's floor).
vec4 flames(vec2 q) {
    float n = loopingNoise(vec2(q.x * 9.0, q.y * 6.0), vec2(0.0, -2.4), 5.0, 4);
    float shape = (0.2 - abs(q.x) * (1.2 + q.y * 3.0)) * 2.5;
    float h = q.y / 0.32;
    float heat = saturate(shape + n * 0.85 - h * 1.15 - 0.08);
    heat *= step(0.0, q.y);
    vec3 c = blackbody(1000.0 + 2400.0 * heat) * (0.5 + 3.5 * heat * heat);
    return vec4(c, smoothstep(0.05, 0.25, heat));
}

// Books on one shelf board: colour (unlit) at p, each book of its own width, height and colour.
vec3 books(vec2 p, float shelf, float shelfBottom, float shelfTop, out float present) {
    float x = p.x * 14.0;
    float cell = floor(x);
    float h = hash21(vec2(cell, shelf));
    float height = mix(0.62, 0.95, hash21(vec2(cell, shelf + 9.0))) * (shelfTop - shelfBottom);
    float gap = step(0.93, h);
    float inBook = step(p.y, shelfBottom + height) * (1.0 - gap) * step(0.06, fract(x)) * step(fract(x), 0.96);
    present = inBook;
    vec3 palette[5] = vec3[5](vec3(0.35, 0.06, 0.05), vec3(0.08, 0.18, 0.12), vec3(0.1, 0.12, 0.3),
                              vec3(0.45, 0.3, 0.12), vec3(0.3, 0.22, 0.18));
    vec3 c = palette[int(h * 5.0) % 5] * (0.7 + 0.6 * hash21(vec2(cell, shelf + 3.0)));
    float band = step(0.86, fract((p.y - shelfBottom) / height * 6.0 + h)) * 0.6;
    c = mix(c, vec3(0.75, 0.6, 0.25), band * step(0.5, hash21(vec2(cell, shelf + 5.0))));
    float roundness = 1.0 - 0.5 * pow(abs(fract(x) - 0.5) * 2.0, 2.0);
    return c * roundness;
}

// A bookcase between x0 and x1, from the floor to the top of the view.
vec4 bookcase(vec2 p, float x0, float x1) {
    if (p.x < x0 || p.x > x1 || p.y < floorY) return vec4(0.0);
    vec3 wood = vec3(0.2, 0.11, 0.06) * (0.8 + 0.2 * valueNoise(vec2(p.x * 4.0, p.y * 60.0)));
    float inner = step(x0 + 0.05, p.x) * step(p.x, x1 - 0.05);
    float rows = (p.y - floorY - 0.08) / 0.27;
    float shelf = floor(rows);
    float inRow = fract(rows);
    if (inner < 0.5 || rows < 0.0 || inRow < 0.1) {
        float edge = inRow < 0.1 && inner > 0.5 ? 1.0 - 0.5 * inRow / 0.1 : 0.8;
        return vec4(wood * edge, 1.0);
    }
    float present;
    float bottom = floorY + 0.08 + (shelf + 0.1) * 0.27;
    float top = floorY + 0.08 + (shelf + 1.0) * 0.27;
    vec3 b = books(p, shelf, bottom, top, present);
    vec3 back = wood * 0.35 * (0.6 + 0.4 * inRow);
    return vec4(mix(back, b, present), 1.0);
}

// The window: the outside (light by day, dark at night) behind glass running with rain.
vec3 windowView(vec2 q, float daylight, float rain) {
    // Drops and the trails they leave; a drop's lens shows the outside upside down and brighter.
    vec2 bend = vec2(0.0);
    float wet = 0.0;
    for (int layer = 0; layer < 2; ++layer) {
        float scale = layer == 0 ? 26.0 : 15.0;
        vec2 g = q * vec2(scale, scale * 0.55);
        float column = floor(g.x);
        float speed = 0.6 + 0.5 * hash11(column + float(layer) * 7.0);
        float period = layer == 0 ? 8.0 : 10.0;
        float fall = fract(SCENE_TIME / period + hash11(column * 1.7 + float(layer)));
        float y = g.y + fall * period * speed * 0.55;
        vec2 cell = vec2(column, floor(y));
        vec2 f = vec2(fract(g.x), fract(y)) - vec2(0.5, 0.5);
        float has = step(1.0 - rain * 0.55, hash21(cell + float(layer) * 13.0));
        vec2 d = f * vec2(1.0, 1.6);
        float drop = has * (1.0 - smoothstep(0.12, 0.2, length(d)));
        float trail = has * (1.0 - smoothstep(0.03, 0.07, abs(f.x))) * smoothstep(-0.1, 0.5, f.y) * 0.5;
        bend += d * drop * 0.6;
        wet = max(wet, max(drop, trail));
    }
    float beads = step(1.0 - rain * 0.35, hash21(floor(q * 60.0))) * (1.0 - smoothstep(0.15, 0.35, length(fract(q * 60.0) - 0.5)));
    wet = max(wet, beads * 0.7);
    vec2 o = q + bend * 0.08;
    // Outside: sky over a line of trees and roofs.
    vec3 sky = mix(vec3(0.012, 0.018, 0.035), mix(vec3(0.5, 0.56, 0.62), vec3(0.62, 0.74, 0.88), 1.0 - rain), daylight);
    sky *= 0.85 + 0.3 * o.y;
    float trees = 0.15 + 0.12 * fbm(vec2(o.x * 5.0, 1.0), 4);
    vec3 treeColour = mix(vec3(0.004, 0.006, 0.008), vec3(0.12, 0.16, 0.13), daylight);
    vec3 outside = mix(treeColour, sky, smoothstep(-0.01, 0.01, o.y - trees));
    float lit = step(0.8, hash21(floor(o * vec2(9.0, 16.0)))) * step(o.y, trees - 0.05) * (1.0 - daylight);
    outside += vec3(0.9, 0.6, 0.3) * lit * 0.12;
    outside *= 1.0 + wet * 0.4;
    vec3 mist = mix(vec3(0.02, 0.025, 0.03), vec3(0.45, 0.48, 0.52), daylight);
    return mix(outside, mist, 0.25 * rain);
}

void sceneFragment() {
    vec4 params = u.sceneParameters[0];
    vec2 p0 = sceneCoord(uv);
    float t = u.time.x;
    float daylight = u.light.y;
    float rain = params.w;
    float breath = fireBreath(t);
    // The room moves a little with the pointer; each display looks a little to its side.
    vec2 p = p0 + vec2(params.z, 0.0) + params.xy * 0.03;

    // Wall: dark green paper with a faint damask, a wood dado below.
    vec3 wall = vec3(0.09, 0.14, 0.1) * (0.85 + 0.15 * valueNoise(p * 30.0));
    float damask = smoothstep(0.6, 0.9, sin(p.x * 40.0) * sin(p.y * 40.0 + p.x * 20.0));
    wall *= 1.0 + 0.15 * damask;
    if (p.y < -0.25) wall = vec3(0.18, 0.1, 0.055) * (0.8 + 0.2 * valueNoise(vec2(p.x * 3.0, p.y * 50.0)));
    vec3 base = wall;
    float lightScale = 1.0;

    // Floor with a rug.
    if (p.y < floorY) {
        float plank = fract(p.x * 3.0 + floor((p.y - floorY) * 12.0) * 0.37);
        base = vec3(0.22, 0.12, 0.06) * (0.75 + 0.25 * smoothstep(0.0, 0.05, plank) * valueNoise(vec2(p.x * 40.0, p.y * 4.0)));
        vec2 r = (p - vec2(0.25, -0.86)) / vec2(0.95, 0.18);
        vec2 a = abs(r);
        if (max(a.x, a.y) < 1.0) {
            // A worn rug: a border, a field and a medallion, in muted reds and golds.
            float border = step(0.86, max(a.x, a.y * 0.95 + 0.02));
            float medallion = 1.0 - smoothstep(0.3, 0.34, a.x * 0.6 + a.y * 0.9);
            float motif = 0.5 + 0.5 * sin(r.x * 40.0) * sin(r.y * 18.0);
            vec3 field = mix(vec3(0.3, 0.07, 0.05), vec3(0.36, 0.12, 0.07), motif);
            base = mix(field, vec3(0.1, 0.1, 0.2), border);
            base = mix(base, vec3(0.45, 0.32, 0.12), medallion * (0.6 + 0.4 * motif));
            base *= 0.85 + 0.15 * valueNoise(p * 90.0);
        }
    }

    // Window with its frame and sill.
    vec2 wlo = vec2(-0.98, -0.12), whi = vec2(-0.38, 0.78);
    float wd = box(p, wlo, whi);
    if (wd < 0.0) {
        vec2 q = (p - wlo) / (whi - wlo);
        vec3 view = windowView(q * vec2(1.0, 1.4), daylight, rain);
        float bars = max(1.0 - smoothstep(0.006, 0.012, abs(q.x - 0.5) * (whi.x - wlo.x)),
                         1.0 - smoothstep(0.006, 0.012, abs(q.y - 0.55) * (whi.y - wlo.y)));
        base = view;
        lightScale = 0.0;
        if (bars > 0.0) {
            base = mix(base, vec3(0.16, 0.09, 0.05) * roomLight(p, breath, daylight) * 2.0, bars);
        }
    } else if (wd < 0.04) {
        base = vec3(0.22, 0.13, 0.07);
    }
    if (box(p, vec2(-1.03, -0.17), vec2(-0.33, -0.12)) < 0.0) base = vec3(0.26, 0.15, 0.08);

    // Bookcases on both sides.
    vec4 left = bookcase(p, -2.6, -1.12);
    vec4 right = bookcase(p, 1.32, 2.8);
    base = mix(base, left.rgb, left.a);
    base = mix(base, right.rgb, right.a);

    // Fireplace: a stone surround, a mantel, the dark firebox and the fire.
    vec2 fl = vec2(-0.32, floorY), fh = vec2(0.56, 0.08);
    float fd = box(p, fl, fh);
    vec3 fireGlow = vec3(0.0);
    if (fd < 0.0) {
        vec2 s = p * vec2(9.0, 14.0);
        s.x += floor(s.y) * 0.5;
        float mortar = min(smoothstep(0.0, 0.08, fract(s.x)), smoothstep(0.0, 0.1, fract(s.y)));
        base = mix(vec3(0.12, 0.11, 0.1), vec3(0.42, 0.38, 0.33) * (0.75 + 0.25 * hash21(floor(s))), mortar);
        vec2 ol = vec2(-0.14, floorY), oh = vec2(0.38, -0.2);
        float od = box(p, ol, oh);
        float arch = length((p - vec2(0.12, -0.24)) / vec2(0.26, 0.1));
        if (od < 0.0 && (p.y < -0.24 || arch < 1.0)) {
            vec2 q = p - vec2(hearth.x, floorY + 0.06);
            float depthShade = 0.3 + 0.7 * smoothstep(0.0, 0.3, -q.y + 0.3);
            base = vec3(0.05, 0.03, 0.025) * depthShade;
            // Logs and embers.
            float logs = fill(length((q - vec2(0.0, 0.0)) / vec2(0.2, 0.035)) - 1.0, 0.05);
            base = mix(base, vec3(0.12, 0.06, 0.03), logs);
            float embers = logs * pow(valueNoise(q * 60.0), 3.0);
            fireGlow += vec3(1.0, 0.3, 0.05) * embers * 2.0 * breath;
            vec4 fire = flames(q - vec2(0.0, 0.01));
            fireGlow += fire.rgb * fire.a * breath;
            lightScale = 0.4;
        }
    }
    float mantel = box(p, vec2(-0.38, 0.08), vec2(0.62, 0.13));
    if (mantel < 0.0) base = vec3(0.25, 0.14, 0.07) * (0.8 + 0.2 * valueNoise(vec2(p.x * 5.0, p.y * 90.0)));
    // A clock and candles on the mantel.
    float clock = fill(length(p - vec2(0.12, 0.24)) - 0.085, 0.004);
    base = mix(base, vec3(0.3, 0.22, 0.08), clock);
    float face = fill(length(p - vec2(0.12, 0.24)) - 0.065, 0.004);
    base = mix(base, vec3(0.75, 0.7, 0.58), face);
    for (int i = 0; i < 2; ++i) {
        float cx = i == 0 ? -0.26 : 0.5;
        float candle = fill(box(p, vec2(cx - 0.014, 0.13), vec2(cx + 0.014, 0.24)), 0.003);
        base = mix(base, vec3(0.8, 0.76, 0.66), candle);
        vec2 fq = (p - vec2(cx, 0.262)) / vec2(0.009, 0.02);
        float flicker = 1.0 + 0.15 * sin(t * TAU / 0.5 + float(i) * 2.0);
        fireGlow += vec3(1.0, 0.7, 0.3) * fill(length(fq) - 1.0, 0.3) * 3.0 * flicker;
        fireGlow += vec3(1.0, 0.6, 0.3) * 0.06 / (1.0 + 400.0 * dot(p - vec2(cx, 0.26), p - vec2(cx, 0.26)));
    }

    // The armchair and the floor lamp, in front of the wall.
    vec2 c = p - vec2(0.92, floorY);
    float chair = min(min(box(c, vec2(-0.26, 0.0), vec2(0.22, 0.3)), box(c, vec2(-0.2, 0.25), vec2(0.2, 0.62)) - 0.05),
                      min(box(c, vec2(-0.32, 0.08), vec2(-0.2, 0.4)) - 0.03, box(c, vec2(0.17, 0.08), vec2(0.29, 0.4)) - 0.03));
    if (chair < 0.0) {
        float tuft = smoothstep(0.3, 0.0, length(fract(c * 12.0) - 0.5));
        base = vec3(0.32, 0.08, 0.06) * (0.75 + 0.25 * tuft) * (0.7 + 0.3 * smoothstep(0.0, 0.3, c.y));
    }
    float pole = box(p, vec2(lampAt.x + 0.17, floorY), vec2(lampAt.x + 0.185, lampAt.y));
    if (pole < 0.0) base = vec3(0.12, 0.1, 0.06);
    vec2 sq = p - lampAt - vec2(0.18, 0.0);
    float shade = box(sq, vec2(-0.13 + sq.y * 0.5, -0.07), vec2(0.13 - sq.y * 0.5, 0.07));
    if (shade < 0.0) {
        base = vec3(0.95, 0.72, 0.42);
        fireGlow += vec3(1.0, 0.72, 0.4) * 0.45;
    }

    vec3 light = roomLight(p, breath, daylight);
    vec3 col = base * mix(vec3(1.0), light * 2.1, lightScale) + fireGlow;
    // A warm vignette.
    col *= 1.0 - 0.35 * smoothstep(0.6, 1.6, length(p0 * vec2(0.6, 0.9)));
    color = vec4(finishColor(col, 1.1, scenePixel(uv)), 1.0);
}
#endif
