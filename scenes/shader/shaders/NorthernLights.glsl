// Northern Lights Cabin: a log cabin in deep snow by a frozen lake, snowy peaks beyond, the
// northern lights dancing over them. The aurora is drawn into the half-size layer (layerFragment)
// and read by the main pass for the sky, its mirror on the ice and its glow on the snow.
//
// The main pass is a small world in metres, looking north from 2.8 m above a hillside that falls
// to the lake: the cabin (convex pieces met by the ray exactly), spruces (each a ragged silhouette
// on the upright plane through its trunk, shaded as a cone of branch tiers), boulders, the drifted
// snow and the lake's ice (a gentle height field), the far shore's forest, and the peaks beyond
// (an eroded height field marched from 1.5 km). The nearest surface is lit once: the sun or moon
// casts the cabin's, the spruces' and the boulders' shadows, and the sky lights what they hide, so
// shadows by day are blue.
//
// sceneParameters:
//   0 (aurora strength, snowfall 0...2, display offset, aurora clock mod 3600)
//   1 (sideways shift of the eye from the pointer, eye height (2.8 at rest), 0, 0.06: not used here)

#define CABIN_ZOOM 0.5
#define CABIN_PITCH 0.05
// The peaks stand between PEAKS_NEAR and PEAKS_FAR metres off, no higher than PEAKS_TOP.
#define PEAKS_NEAR 1500.0
#define PEAKS_FAR 8000.0
#define PEAKS_TOP 1800.0
#define ICE_LEVEL -6.6
#define FAR_SHORE 420.0

#if defined(STAGE_FRAGMENT)
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;

// The screen row of the horizon (0 at the top).
float horizonRow() { return 0.5 + 0.5 * CABIN_PITCH / CABIN_ZOOM; }

// How deep in the blue hour the sky is (0...1), from the sun's height.
float blueHour() { return smoothstep(-20.0, -8.0, u.light.z) * smoothstep(2.0, -4.0, u.light.z); }

// The warm afterglow on the sun's side of the sky (0...1): after sunset it fades slowly until the
// sky is fully dark; before sunrise it only comes up in the last hour.
float afterglow() {
    float evening = smoothstep(0.2, -0.2, normalize(u.sunDirection.xyz).x);
    float fade = mix(smoothstep(-14.0, -5.0, u.light.z) * 0.35, pow(saturate((u.light.z + 18.0) / 13.0), 0.6), evening);
    return fade * smoothstep(3.0, -2.0, u.light.z);
}

// Each display looks a little further round; the point in the aurora's sky-plane for a fragment.
vec2 northernCoord(vec2 uvIn) {
    vec2 p = sceneCoord(uvIn);
    return vec2(p.x + u.sceneParameters[0].z + u.sceneParameters[1].x * 0.05, p.y + 0.08);
}

// Noise drifting round a loop of `period` aurora seconds (a divisor of an hour).
vec2 auroraDrift(float period, float radius) {
    float a = u.sceneParameters[0].w * TAU / period;
    return vec2(cos(a), sin(a)) * radius;
}

// The aurora's light at p: a few curtains hung across the sky, each a ribbon whose lower hem
// winds and folds, bright green along the hem with rays fading upward and a faint violet-red
// fringe only along their tops. Where a curtain folds back on itself it is seen edge-on: its rays
// crowd together and it glows brightest. `strength` 1 a bright, lively display, less a softer one
// with fainter, shorter rays that stays lower in the sky.
vec3 aurora(vec2 p, float strength) {
    vec3 light = vec3(0.0);
    // Over the night the display changes its whole shape: a slow wander that follows the sun's
    // bearing round the sky (a full turn a day, so it never jumps). In the evening it is a quiet
    // arc low over the hills, round midnight a high, bright display in deep folds, and toward
    // morning it breaks up into faint, drifting patches.
    float bearing = atan(u.sunDirection.x, u.sunDirection.z);
    vec2 night = vec2(cos(bearing), sin(bearing)) * 2.5;
    float deep = 0.5 - 0.5 * cos(bearing);
    float waning = saturate(1.6 - 1.6 * deep);
    float evening = saturate(-sin(bearing)) * waning, morning = saturate(sin(bearing)) * waning;
    // A gentle display is a quiet one: a single smooth arc, hardly rayed, in plain green, with the
    // higher curtains barely there.
    float calm = saturate((1.0 - strength) * 2.2);
    for (int i = 0; i < 3; ++i) {
        float fi = float(i);
        vec2 d = auroraDrift(600.0 + 300.0 * fi, 1.2) + night;
        // The ribbon's path: it crosses the sky on a slant, sweeping up and down in broad bends.
        float slant = (i == 1 ? -0.09 : 0.07) * (1.0 + deep);
        float sweep = fbm(vec2(p.x * 0.45 + fi * 3.7, fi) + d * 0.5, 3) - 0.5;
        // Folds: the curtain's own length runs along w, which races ahead of the screen's x where
        // the ribbon turns toward the eye (pleat > 1) and nearly stalls where it turns away.
        float k = 2.3 + 0.7 * fi;
        float phase = k * p.x + 2.1 * fi + d.x * 1.3 + 0.8 * sin(p.x * 0.9 + d.y);
        float depth = (0.5 + 0.4 * deep - 0.1 * evening) * strength;
        float pleat = 1.0 + depth * cos(phase);
        float w = p.x + depth / k * sin(phase);
        // Seen edge-on, a fold's hem also hangs a little lower.
        float hem = 0.16 + 0.17 * fi - 0.1 * evening + 0.1 * morning + slant * p.x + 0.32 * sweep * (0.8 + 0.6 * deep + 0.7 * evening) -
                    0.035 * (pleat - 1.0) + 0.12 * (1.0 - strength) + 0.06 * evening * sin(p.x * 2.4 + fi * 2.0 + d.y);
        float above = p.y - hem;
        if (above < -0.25 || above > 0.9) continue;
        // Rays along the curtain, crowding in the folds, bundled in groups, drifting along it.
        float rays = fbm(vec2(w * 16.0 + d.x * 3.0, fi * 7.0 + d.y * 1.5), 3);
        float bundle = smoothstep(0.3, 0.7, fbm(vec2(w * 3.0 + fi * 1.3, d.y), 2));
        float streak = mix(smoothstep(0.35, 0.8, rays) * (0.5 + 0.5 * bundle), 0.3 + 0.15 * bundle, 0.75 * calm);
        // The hem itself is ragged with the rays on a fine scale only.
        float edge = above + 0.025 * (rays - 0.5);
        // A sharp lower edge with a short, faint fall of light below it.
        float lower = smoothstep(-0.018, 0.008, edge);
        float below = 0.12 * exp(min(edge, 0.0) * 14.0) * (1.0 - lower);
        // Up from the hem the light fades fast, the rays carrying it higher than the sheet between
        // them; all of it is gone well below the top of the sky.
        float reach = (0.05 + 0.15 * streak * strength) * (1.0 - 0.4 * evening) * (1.0 - 0.2 * fi);
        float up = max(edge, 0.0);
        float body = exp(-up / reach);
        // The hem: a bright band right along the foot of the curtain.
        float band = exp(-up * 45.0) * (1.1 + 0.8 * bundle);
        // Where the ribbon runs out, the curtain thins away along its length.
        float along = smoothstep(0.25, 0.55, fbm(vec2(p.x * 0.7 + fi * 5.0, fi * 2.0) + d * 0.6, 3));
        along = mix(along, 1.0, i == 0 ? 0.35 : 0.0);
        float glow = along * pleat * (lower * (0.25 * body + 0.75 * body * streak + band) + below);
        // The evening arc is the lowest curtain alone; the morning's light lies in patches.
        glow *= 1.0 - 0.8 * max(evening, calm) * min(fi, 1.0);
        glow *= mix(1.0, smoothstep(0.4, 0.6, fbm(p * vec2(2.0, 3.0) + d * 0.8 + fi * 4.0, 3)) * 1.3, 0.6 * morning);
        // Far curtains, higher in the sky, are fainter.
        glow *= 1.0 - 0.28 * fi;
        // Green along the hem and in the body, fading to violet and then a deep red only in the
        // faint top of the tallest rays.
        vec3 tint = mix(vec3(0.12, 1.0, 0.42), vec3(0.1, 0.85, 0.6), smoothstep(0.02, 0.12, up));
        tint = mix(tint, vec3(0.55, 0.22, 0.75), smoothstep(0.12, 0.3, up) * (1.0 - 0.7 * calm));
        tint = mix(tint, vec3(0.8, 0.12, 0.32), smoothstep(0.28, 0.45, up) * (1.0 - 0.7 * calm));
        // The brightest part of the hem runs almost white-green.
        tint += vec3(0.35, 0.2, 0.3) * band * lower * pleat * 0.3;
        light += tint * glow;
    }
    // Nothing of it reaches the top of the sky.
    return light * 0.5 * strength * smoothstep(1.1, 0.55, p.y);
}

#if defined(FRAGMENT_layerFragment)
void layerFragment() {
    vec2 p = northernCoord(uv);
    // The lights come out only once the sky is dark enough to show them.
    float dark = 1.0 - smoothstep(0.03, 0.4, u.light.y);
    // In the blue hour before dawn they are already fading.
    dark *= 1.0 - 0.88 * smoothstep(-16.0, -6.0, u.light.z) * smoothstep(0.0, 0.3, normalize(u.sunDirection.xyz).x);
    // ...and not while the last of the sun's light is still on the peaks.
    dark *= smoothstep(-2.0, -6.0, u.light.z);
    color = vec4(aurora(p, u.sceneParameters[0].x) * dark, 1.0);
}
#endif

#if defined(FRAGMENT_sceneFragment)

// ---- The view and the light --------------------------------------------------------------------

vec3 cabinEye() { return vec3(u.sceneParameters[1].x, u.sceneParameters[1].y, 0.0); }

vec3 cabinRay(vec2 p) {
    vec3 d = normalize(vec3(p.x * CABIN_ZOOM, p.y * CABIN_ZOOM + CABIN_PITCH, -1.0));
    // Each display looks a little further round; a narrow screen turns toward the cabin.
    float aspect = u.viewSize.x * u.viewSize.w;
    float yaw = -u.sceneParameters[0].z * CABIN_ZOOM + 0.13 * (1.0 - smoothstep(0.6, 1.4, aspect));
    d.xz = rotate2(yaw) * d.xz;
    return d;
}

struct Light {
    vec3 dir;      // toward the sun, or the moon by night
    vec3 color;    // its light on a surface facing it
    vec3 sky;      // the sky's light on a surface facing up
    vec3 aurora;   // the aurora's glow on the land
    float night;   // 0 by day ... 1 at night
};

Light cabinLight(vec3 auroraGlow) {
    Light l;
    float elevation = u.light.z;
    float daylight = SCENE_DAYLIGHT;
    l.night = 1.0 - daylight;
    // A sun straight behind the viewer lights every face head-on and hides the shadows behind
    // what casts them: its bearing is kept at least 63 degrees to one side of that.
    vec3 sun = normalize(u.sunDirection.xyz);
    float bearing = atan(sun.x, sun.z);
    float turned = (bearing >= 0.0 ? 1.0 : -1.0) * max(abs(bearing), 1.1);
    sun.xz = vec2(sin(turned), cos(turned)) * length(sun.xz);
    vec3 moon = normalize(u.moonDirection.xyz);
    float moonUp = smoothstep(-0.02, 0.08, moon.y);
    float sunUp = smoothstep(-0.06, 0.01, sun.y);
    // The sun warms as it nears the horizon; once it is down the moon takes over.
    vec3 sunColor = mix(vec3(1.0, 0.45, 0.18) * 1.2, vec3(1.0, 0.93, 0.85), smoothstep(0.0, 25.0, elevation)) * 1.6;
    vec3 moonColor = vec3(0.55, 0.65, 0.9) * 0.16 * (0.3 + 0.7 * u.light.w) * moonUp;
    float useSun = smoothstep(-4.0, 1.0, elevation);
    // A sun on the horizon still rakes the snow: it is lit as from a little higher, so the drifts
    // catch its warm light and the trees, rocks and cabin throw long shadows across them.
    l.dir = normalize(mix(moon.y > 0.0 ? moon : normalize(vec3(0.3, 0.6, 0.5)), vec3(sun.x, max(sun.y, 0.13), sun.z), useSun));
    l.color = mix(moonColor, sunColor * sunUp, useSun);
    // The sky's blue by day, deep twilight blue, and a night lit by the stars and the snow itself.
    l.sky = mix(vec3(0.006, 0.011, 0.03), vec3(0.15, 0.24, 0.5), daylight) + vec3(0.05, 0.035, 0.06) * (1.0 - abs(2.0 * daylight - 1.0)) * (1.0 - daylight);
    // The blue hour lights the snow a deep blue.
    l.sky += vec3(0.006, 0.02, 0.06) * blueHour() * l.night;
    l.aurora = auroraGlow;
    return l;
}

// ---- The cabin -----------------------------------------------------------------------------------

// The cabin stands at CABIN_AT, turned so that its front (local +z, with the door and windows)
// faces the viewer's left and its right gable end shows too.
const vec2 CABIN_AT = vec2(3.0, -24.0);
const float CABIN_BASE = -2.6;
const float CABIN_TURN = -0.5;
const float WALL_TOP = 2.6, RIDGE = 4.6, HALF_LENGTH = 3.5, HALF_DEPTH = 2.5, PITCH = 0.8;

vec2 toCabinPlan(vec2 p) {
    vec2 d = p - CABIN_AT;
    float c = cos(CABIN_TURN), s = sin(CABIN_TURN);
    return vec2(d.x * c - d.y * s, d.x * s + d.y * c);
}

vec3 toCabin(vec3 p) {
    vec2 d = p.xz - CABIN_AT;
    float c = cos(CABIN_TURN), s = sin(CABIN_TURN);
    return vec3(d.x * c - d.y * s, p.y - CABIN_BASE, d.x * s + d.y * c);
}
vec3 fromCabinDir(vec3 d) {
    float c = cos(CABIN_TURN), s = sin(CABIN_TURN);
    return vec3(d.x * c + d.z * s, d.y, -d.x * s + d.z * c);
}

// Where the ray (o, d) is inside the convex piece bounded by planes n.p <= w: (entry, exit), the
// entry face's normal in `normal`. No meeting when entry > exit.
vec2 convexSpan(vec3 o, vec3 d, vec4 planes[7], int count, out vec3 normal) {
    float enter = -1e9, leave = 1e9;
    normal = vec3(0.0, 1.0, 0.0);
    for (int i = 0; i < count; ++i) {
        float facing = dot(planes[i].xyz, d);
        float gap = planes[i].w - dot(planes[i].xyz, o);
        if (abs(facing) < 1e-6) {
            if (gap < 0.0) return vec2(1.0, -1.0);
            continue;
        }
        float t = gap / facing;
        if (facing < 0.0) {
            if (t > enter) {
                enter = t;
                normal = planes[i].xyz;
            }
        } else {
            leave = min(leave, t);
        }
    }
    return vec2(enter, leave);
}

vec2 boxSpan(vec3 o, vec3 d, vec3 lo, vec3 hi, out vec3 normal) {
    vec4 planes[7] = vec4[7](vec4(1, 0, 0, hi.x), vec4(-1, 0, 0, -lo.x), vec4(0, 1, 0, hi.y), vec4(0, -1, 0, -lo.y),
                             vec4(0, 0, 1, hi.z), vec4(0, 0, -1, -lo.z), vec4(0.0));
    return convexSpan(o, d, planes, 6, normal);
}

// Whether the ray (o, d) in the cabin's frame passes through the box round the whole cabin (grown
// by `margin`) beyond `near`.
bool nearCabin(vec3 o, vec3 d, float near, float margin) {
    vec3 n, grow = vec3(margin);
    vec2 bound = boxSpan(o, d, vec3(-HALF_LENGTH - 0.55, -0.5, -HALF_DEPTH - 0.65) - grow,
                         vec3(HALF_LENGTH + 0.55, 6.8, HALF_DEPTH + 0.65) + grow, n);
    return bound.x <= bound.y && bound.y >= near;
}

// The cabin's pieces, met by a ray in the cabin's frame: 1 the log body (walls and gables), 2 the
// front roof slab, 3 the back one, 4 the chimney, 5 the corners' crossing logs. The nearest hit
// beyond `near` as (t, piece), its normal in `normal`; t 1e9 when none.
vec2 cabinHit(vec3 o, vec3 d, float near, out vec3 normal) {
    const float k = 1.0 / sqrt(1.0 + PITCH * PITCH);
    vec2 best = vec2(1e9, 0.0);
    vec3 n;
    // The box round the whole cabin first: most rays miss it.
    if (!nearCabin(o, d, near, 0.0)) return best;
    vec4 body[7] = vec4[7](vec4(1, 0, 0, HALF_LENGTH), vec4(-1, 0, 0, HALF_LENGTH), vec4(0, 0, 1, HALF_DEPTH),
                           vec4(0, 0, -1, HALF_DEPTH), vec4(0, -1, 0, 0.5),
                           vec4(0.0, k, PITCH * k, RIDGE * k), vec4(0.0, k, -PITCH * k, RIDGE * k));
    vec2 s = convexSpan(o, d, body, 7, n);
    if (s.x <= s.y && s.x > near && s.x < best.x) {
        best = vec2(s.x, 1.0);
        normal = n;
    }
    // The roof: 0.22 m of boards under 0.4 m of snow, reaching 0.6 m past the walls.
    const float thick = 0.62, eave = HALF_DEPTH + 0.6, verge = HALF_LENGTH + 0.5;
    for (int side = 0; side < 2; ++side) {
        float z = side == 0 ? 1.0 : -1.0;
        vec4 slab[7] = vec4[7](vec4(0.0, k, z * PITCH * k, RIDGE * k + thick), vec4(0.0, -k, -z * PITCH * k, -RIDGE * k),
                               vec4(0, 0, z, eave), vec4(0, 0, -z, 0.0), vec4(1, 0, 0, verge), vec4(-1, 0, 0, verge),
                               vec4(0.0));
        s = convexSpan(o, d, slab, 6, n);
        if (s.x <= s.y && s.x > near && s.x < best.x) {
            best = vec2(s.x, 2.0 + float(side));
            normal = n;
        }
    }
    s = boxSpan(o, d, vec3(1.55, 3.0, -1.3), vec3(2.25, 6.6, -0.6), n);
    if (s.x <= s.y && s.x > near && s.x < best.x) {
        best = vec2(s.x, 4.0);
        normal = n;
    }
    // The snow cap on the chimney, overhanging its stones a little.
    s = boxSpan(o, d, vec3(1.49, 6.5, -1.36), vec3(2.31, 6.74, -0.54), n);
    if (s.x <= s.y && s.x > near && s.x < best.x) {
        best = vec2(s.x, 4.0);
        normal = n;
    }
    // Crossing logs stand out a little past each corner.
    for (int c = 0; c < 4; ++c) {
        vec2 corner = vec2(c & 1, c >> 1) * 2.0 - 1.0;
        vec3 lo = vec3(corner.x * HALF_LENGTH - 0.2, 0.0, corner.y * HALF_DEPTH - 0.2);
        s = boxSpan(o, d, lo, lo + vec3(0.4, WALL_TOP, 0.4), n);
        if (s.x <= s.y && s.x > near && s.x < best.x) {
            best = vec2(s.x, 5.0);
            normal = n;
        }
    }
    return best;
}

// The cabin's windows and door on its front (local z = HALF_DEPTH): for a point of the wall,
// x: 0 wall, 1 glass, 2 frame, 3 door; the glass's coordinates within the pane in yz.
vec3 cabinOpening(vec3 q) {
    const vec2 windows[2] = vec2[2](vec2(-1.9, 1.45), vec2(-0.15, 1.45));
    for (int i = 0; i < 2; ++i) {
        vec2 w = (q.xy - windows[i]) / vec2(0.55, 0.48);
        if (max(abs(w.x), abs(w.y)) < 1.0) {
            bool glass = max(abs(w.x), abs(w.y)) < 0.8 && abs(w.x) > 0.05 && abs(w.y) > 0.06;
            return vec3(glass ? 1.0 : 2.0, w);
        }
    }
    vec2 door = (q.xy - vec2(1.6, 1.0)) / vec2(0.48, 1.0);
    if (abs(door.x) < 1.0 && door.y < 1.0) return vec3(abs(door.x) < 0.88 && door.y < 0.93 ? 3.0 : 2.0, door);
    return vec3(0.0);
}

// The small window in the right gable.
bool gableWindow(vec3 q) { return abs(q.z) < 0.38 && abs(q.y - 3.35) < 0.32; }

// How much of the light the cabin leaves at p: none in its shadow.
float cabinShade(vec3 p, vec3 toLight) {
    vec3 n;
    vec3 o = toCabin(p);
    vec3 d = toCabin(p + toLight) - o;
    vec2 hit = cabinHit(o, d, 0.0, n);
    return hit.x < 1e8 ? 0.0 : 1.0;
}

// ---- The snow and the ice --------------------------------------------------------------------------

// The lake's near shore: z of the ice's edge at x.
float shoreZ(float x) { return -44.0 + 5.0 * sin(x * 0.045 + 0.6) + 2.5 * sin(x * 0.13 + 2.0); }

// The hillside the view stands on, falling toward the lake (the spruces and boulders stand on it),
// and with a level place for the cabin; both without the drifts.
float hillside(vec2 p) {
    return -6.2 * smoothstep(-4.0, -46.0, p.y) + 0.8 * sin(p.x * 0.05 + 1.0) * smoothstep(-2.0, -30.0, p.y);
}

float slopeHeight(vec2 p) {
    vec2 yard = max(abs(toCabinPlan(p)) - vec2(HALF_LENGTH + 1.5, HALF_DEPTH + 2.0), 0.0);
    return mix(CABIN_BASE, hillside(p), smoothstep(0.0, 4.0, length(yard)));
}

// The trodden path from the foot of the view to the cabin's door: how far p is from its middle.
float pathOffset(vec2 p) {
    float s = saturate(p.y / -21.0);
    float middle = mix(-1.2, 4.1, s) - 1.8 * sin(s * PI) * (1.0 - 0.3 * s);
    return abs(p.x - middle) + max(p.y - 2.0, 0.0) + max(-21.0 - p.y, 0.0) * 4.0;
}

// The ground without its drifts: the hillside falling to the ice across the shore; `lake` 1 on
// the ice.
float groundBase(vec2 p, out float lake) {
    lake = smoothstep(shoreZ(p.x) + 2.5, shoreZ(p.x) - 1.0, p.y);
    return mix(slopeHeight(p), ICE_LEVEL, lake);
}

// The snow's height: soft drifts and wind ridges (within -0.95...+0.65 m) over the ground, the
// path trodden into it; the ice is flat.
float snowHeight(vec2 p) {
    vec2 wind = rotate2(0.5) * p;
    float drift = 0.7 * (fbm(p * 0.07 + 3.0, 3) - 0.5) + 0.18 * (valueNoise(wind * vec2(0.25, 0.9)) - 0.5);
    // The path: a shallow trodden lane with the two runners' grooves of a sledge along it, each a
    // soft rounded trough.
    float off = pathOffset(p), runner = smoothstep(0.26, 0.0, abs(off - 0.5));
    drift = 1.4 * drift - 0.14 * smoothstep(1.3, 0.3, off) - 0.1 * runner * runner;
    // The doorstep is dug out, down to a thin, trodden layer.
    vec2 doorway = max(abs(toCabinPlan(p) - vec2(1.6, HALF_DEPTH + 0.9)) - vec2(0.5, 0.9), 0.0);
    drift = mix(-0.2, drift, smoothstep(0.0, 1.2, length(doorway)));
    float lake;
    float base = groundBase(p, lake);
    return base + drift * (1.0 - lake);
}

// The first crossing of the view ray with the snow between `first` and `last`: the ground
// without its drifts is stepped until the ray lies below anything the drifts can raise, then the
// crossing is halved out on the full surface.
float snowHit(vec3 eye, vec3 dir, float first, float last) {
    float lo = first, hi = last, lake;
    for (int i = 1; i <= 16; ++i) {
        float t = first + (last - first) * pow(float(i) / 16.0, 2.0);
        vec3 p = eye + dir * t;
        float above = p.y - groundBase(p.xz, lake);
        if (above > 0.65) lo = t;
        if (above < -0.95) {
            hi = t;
            break;
        }
    }
    for (int i = 0; i < 7; ++i) {
        float mid = 0.5 * (lo + hi);
        vec3 p = eye + dir * mid;
        if (p.y < snowHeight(p.xz)) hi = mid;
        else lo = mid;
    }
    return 0.5 * (lo + hi);
}

// The brow of the hillside seen in the view ray's column of the screen, where the near snow ends
// against the lake and the trees beyond it: (its rise, the rise a ray needs to clear it, over the
// eye's horizontal; its horizontal distance; 1 when it is a brow that hides ground behind it, 0
// where the ground is seen on down to the ice without a break).
vec3 hillBrow(vec3 eye, vec2 across) {
    // The first high point along the column that the ground behind it falls away from.
    const float STEP = 3.0;
    float best = -1e9, at = 0.0, before = -1e9, after = -1e9, last = -1e9;
    for (int i = 0; i < 16; ++i) {
        float s = 4.0 + STEP * float(i);
        float rise = (snowHeight(eye.xz + across * s) - eye.y) / s;
        if (rise > best) {
            before = last;
            best = rise;
            at = s;
            after = -1e9;
        } else if (after < -1e8) {
            after = rise;
        }
        last = rise;
        if (rise < best - 0.012) break;
    }
    // The crest lies between the samples: a parabola through the highest and its neighbours
    // finds it, and the surface there gives its true rise.
    float brow = after > -1e8 && before > -1e8 && last < best - 0.012 ? 1.0 : 0.0;
    float curve = 2.0 * best - before - after;
    float shift = brow > 0.0 && curve > 1e-6 ? clamp(0.5 * (after - before) / curve, -0.5, 0.5) : 0.0;
    float s = at + STEP * shift;
    float rise = max((snowHeight(eye.xz + across * s) - eye.y) / s, best);
    return vec3(rise, s, brow);
}

// ---- Boulders --------------------------------------------------------------------------------------

// A few boulders half buried in the snow: centre (x, z), radius, height as a share of the radius.
const int BOULDERS = 3;
const vec4 boulders[BOULDERS] = vec4[BOULDERS](vec4(-4.8, -9.5, 0.9, 0.95), vec4(6.4, -12.5, 1.3, 0.85),
                                               vec4(-6.5, -36.0, 1.8, 0.8));

// A boulder's centre: sunk a little into the snow.
vec3 boulderCentre(int i) {
    vec4 b = boulders[i];
    return vec3(b.x, hillside(b.xy) - 0.05 * b.z * b.w, b.y);
}

// Boulder i's radius toward `toward` (in its round frame): no boulder is a true dome.
float boulderRadius(int i, vec3 toward) {
    vec3 k = normalize(toward);
    float fi = float(i);
    return boulders[i].z * (1.0 + 0.09 * sin(2.3 * k.x + 1.7 * k.z + fi * 2.1) * cos(3.1 * k.z - 1.3 * k.y + fi) + 0.05 * sin(5.0 * k.x + 4.0 * k.y + fi * 3.7));
}

// Where the ray (o, d) passes boulder i, in the boulder's own round frame: (t of the meeting or
// of the closest pass, the closest pass's distance from the surface, t back out).
vec3 boulderPass(vec3 o, vec3 d, int i) {
    vec4 b = boulders[i];
    vec3 squash = vec3(1.0, 1.0 / b.w, 1.0);
    vec3 oc = (o - boulderCentre(i)) * squash;
    vec3 dd = d * squash;
    float a = dot(dd, dd), along = -dot(oc, dd) / a;
    vec3 closest = oc + dd * along;
    float r = boulderRadius(i, closest);
    float miss = length(closest) - r;
    float inside = sqrt(max(r * r - dot(closest, closest), 0.0) / a);
    return vec3(miss < 0.0 ? along - inside : along, miss, along + inside);
}

// The nearest boulder the view ray meets before `far`: (t, index), with its cover over the pixel.
vec2 boulderHit(vec3 eye, vec3 dir, float far, float pixelSlope, out float cover) {
    vec2 best = vec2(1e9, -1.0);
    cover = 0.0;
    for (int i = 0; i < BOULDERS; ++i) {
        vec3 pass = boulderPass(eye, dir, i);
        float c = smoothstep(0.75, -0.75, pass.y / (pass.x * pixelSlope));
        if (pass.x > 0.0 && pass.x < min(best.x, far) && c > 0.0) {
            best = vec2(pass.x, float(i));
            cover = c;
        }
    }
    return best;
}

// How much light the boulders leave at p toward the light (soft with distance).
float boulderShade(vec3 p, vec3 toLight) {
    float lit = 1.0;
    for (int i = 0; i < BOULDERS; ++i) {
        vec3 pass = boulderPass(p, toLight, i);
        if (pass.z > 0.0) lit *= smoothstep(-0.1, 0.05 + 0.05 * max(pass.x, 0.0), pass.y);
    }
    return lit;
}

// ---- Spruces --------------------------------------------------------------------------------------

// Each spruce: foot (x, z), height, a seed. A stand on the left and one on the right of the lake,
// one behind the cabin, two young ones in front and a tall one close by framing the view; the lake
// stays open behind the cabin.
const int SPRUCES = 16;
const vec4 spruces[SPRUCES] = vec4[SPRUCES](
    vec4(-14.0, -31.0, 11.0, 0.1), vec4(-18.5, -26.0, 9.0, 0.7), vec4(-11.0, -37.0, 9.5, 0.3),
    vec4(-22.0, -34.0, 13.0, 0.9), vec4(-26.5, -27.0, 10.0, 0.5), vec4(-16.5, -41.0, 8.0, 0.2),
    vec4(-9.5, -13.0, 9.5, 0.6), vec4(14.5, -29.0, 10.5, 0.4), vec4(17.5, -34.0, 12.5, 0.8),
    vec4(20.5, -25.5, 8.5, 0.15), vec4(24.5, -31.5, 11.5, 0.65), vec4(11.0, -36.0, 8.0, 0.35),
    vec4(8.5, -29.5, 9.0, 0.95), vec4(-4.0, -17.0, 2.6, 0.45), vec4(9.0, -18.5, 3.2, 0.55),
    vec4(-31.0, -30.0, 12.0, 0.85));

// The spruces a view ray can meet in each tenth of a radian of its bearing (from -1.7 rad, left of
// north), six at most, packed four to a word with 255 for none: a pixel tests only these. A spruce
// is listed wherever its crown (0.4 of its height across) can reach from an eye within 0.7 m of
// the view's foot; the table follows the spruces' list above and changes with it.
const int SPRUCE_BINS = 34;
const uint spruceBins[SPRUCE_BINS * 2] = uint[SPRUCE_BINS * 2](
    0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu,
    0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu, 0xff0f0604u, 0xffffffffu,
    0xff0f0604u, 0xffffffffu, 0x06040301u, 0xffffff0fu, 0x06040301u, 0xffffff0fu, 0x06030100u, 0xffffffffu,
    0x03020100u, 0xffff0605u, 0x06050200u, 0xffffff0du, 0x0d050200u, 0xffffffffu, 0xffff0d02u, 0xffffffffu,
    0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffff0c0bu, 0xffffffffu, 0xffff0c0bu, 0xffffffffu,
    0x0c0b0807u, 0xffffff0eu, 0x0c0b0807u, 0xffffff0eu, 0x0a090807u, 0xffffff0eu, 0x0a090807u, 0xffffffffu,
    0xffff0a09u, 0xffffffffu, 0xffffff09u, 0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu,
    0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu,
    0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu);

// Each spruce's own build from its seed: (crown's half-width at its foot as a share of the height,
// the crown's profile, 1 straight and less full or more spired, the bare trunk's share at the foot,
// the spacing of its tiers). Old trees stand on a bare trunk; young ones are broad or slender.
vec4 spruceBuild(float seed) {
    return vec4(mix(0.17, 0.28, hash11(seed * 17.3)), mix(0.75, 1.5, hash11(seed * 29.1)),
                hash11(seed * 41.7) > 0.55 ? mix(0.06, 0.18, hash11(seed * 5.3)) : 0.0, mix(0.7, 1.35, hash11(seed * 11.9)));
}

// The tier a point of a spruce's crown is in (whole part) and where in it (fractional: 0 on the
// branches' upper side, 1 at the next tier's): the tiers droop from the trunk to their tips in
// clumps, come closer toward the top and are unevenly spaced. `x` is the offset across the crown.
float spruceTier(float v, float x, float h, float seed) {
    float y = v / h;
    float slope = v + 0.65 * abs(x) + 0.12 * valueNoise(vec2(x * 5.0, v * 2.0 + seed * 9.0)) +
                  0.25 * valueNoise(vec2(x * 1.6 + seed * 23.0, v * 0.8));
    return slope / ((0.6 - 0.3 * y) * spruceBuild(seed).w) + 0.7 * valueNoise(vec2(slope * 0.7, seed * 13.0)) + seed * 7.0;
}

// A spruce's half-width at height v above its foot (h its height): a spire of drooping branch
// tiers with ragged tips, each tier's own reach and droop, a little trunk at the foot. Negative
// outside the tree's height. The finest raggedness fades to its mean where it would be finer than
// `pixel` (metres), so a far tree's edge does not break into a row-by-row comb.
float spruceWidth(float v, float h, float seed, float side, float pixel) {
    float y = v / h;
    if (y < 0.0 || y > 1.0) return -1.0;
    vec4 build = spruceBuild(seed);
    float crown = build.x * h * pow(1.0 - y, build.y) * smoothstep(build.z, build.z + 0.1, y) + 0.02;
    float tiers = spruceTier(v, crown, h, seed);
    float tier = fract(tiers);
    float notch = hash11(floor(tiers) * 3.7 + seed * 19.0);
    float droop = 1.0 - (0.12 + 0.25 * notch) * (1.0 - pow(tier, 0.5));
    // Each tier's branches reach out their own length on each side, their tips ragged.
    float reach = 0.6 + 0.55 * hash11(floor(tiers) * 7.3 + side * 3.1 + seed * 41.0);
    float fine = smoothstep(0.025, 0.01, pixel), coarse = smoothstep(0.08, 0.03, pixel);
    // A tier ends in two or three sprays of its own length, so its edge is a row of drooping
    // tips and not one straight cut.
    float spray = valueNoise(vec2(tiers * 3.1, side * 5.0 + seed * 7.0));
    reach *= mix(1.0, 0.78 + 0.4 * spray * spray, smoothstep(0.15, 0.05, pixel));
    float rag = reach + mix(0.1, 0.2 * valueNoise(vec2(v * 9.0, seed * 31.0 + side * 17.0)), coarse) +
                mix(0.075, 0.15 * valueNoise(vec2(v * 27.0, seed * 5.0 + side * 9.0)), fine) - 0.15;
    float trunk = 0.04 * h * (1.0 - y);
    return max(crown * droop * rag, y < max(0.12, build.z + 0.05) ? trunk : 0.0);
}

// Where the ray (o, d) meets the upright plane through spruce i facing `across` (a horizontal unit
// vector): (distance along the ray, sideways offset, height above the foot).
vec3 spruceCut(vec3 o, vec3 d, int i, vec2 facing) {
    vec2 foot = spruces[i].xy;
    float t = dot(foot - o.xz, facing) / dot(d.xz, facing);
    vec3 p = o + d * t;
    return vec3(t, dot(p.xz - foot, vec2(-facing.y, facing.x)), p.y - hillside(foot) + 0.4);
}

// The nearest spruce the view ray meets: (t, index, sideways offset, height), with coverage in
// `cover` (soft over a pixel); t 1e9 when none. Where the nearer spruce's edge crosses a farther
// one, the cover counts the farther one's too: the edge shows needles behind it, not a pale seam of
// the snow beyond both.
vec4 spruceHit(vec3 eye, vec3 dir, float pixelSlope, out float cover) {
    vec4 best = vec4(1e9, -1.0, 0.0, 0.0), behind = best;
    float coverBehind = 0.0;
    cover = 0.0;
    int bin = clamp(int(floor((atan(dir.x, -dir.z) + 1.7) * 10.0)), 0, SPRUCE_BINS - 1);
    for (int k = 0; k < 6; ++k) {
        int i = int((spruceBins[bin * 2 + k / 4] >> (8 * (k % 4))) & 255u);
        if (i == 255) continue;
        vec2 facing = normalize(spruces[i].xy - eye.xz);
        vec3 cut = spruceCut(eye, dir, i, facing);
        float h = spruces[i].z, seed = spruces[i].w, side = sign(cut.y);
        if (cut.x <= 0.0 || cut.x > behind.x || abs(cut.y) > 0.4 * h || cut.z < -0.2 || cut.z > h) continue;
        float pixel = cut.x * pixelSlope;
        float w = spruceWidth(cut.z, h, seed, side, pixel);
        // The tiers' ends are steps in the width: the edge's distance is taken across the width's
        // steepest slope over a pixel of height above or below, so the tiers' upper and lower
        // edges blend over the pixel on both sides of the step, as the sides do, instead of
        // standing in stairs.
        float wide = max(w, 0.0);
        float slope = max(abs(max(spruceWidth(cut.z + pixel, h, seed, side, pixel), 0.0) - wide),
                          abs(wide - max(spruceWidth(cut.z - pixel, h, seed, side, pixel), 0.0))) / pixel;
        float c = smoothstep(0.6 * pixel, -0.6 * pixel, (abs(cut.y) - w) / sqrt(1.0 + slope * slope));
        if (c <= 0.02) continue;
        if (cut.x < best.x) {
            behind = best;
            coverBehind = cover;
            best = vec4(cut.x, float(i), cut.y, cut.z);
            cover = c;
        } else {
            behind = vec4(cut.x, float(i), cut.y, cut.z);
            coverBehind = c;
        }
    }
    cover += (1.0 - cover) * coverBehind;
    return best;
}

// How much light the spruces (but spruce `skip`) leave at p toward the light: their shadows, soft
// with distance.
float spruceShade(vec3 p, vec3 toLight, int skip) {
    vec2 across = toLight.xz;
    if (dot(across, across) < 1e-6) return 1.0;
    across = normalize(across);
    float lit = 1.0;
    for (int i = 0; i < SPRUCES; ++i) {
        vec3 cut = spruceCut(p, toLight, i, across);
        float h = spruces[i].z, y = cut.z / h;
        if (i == skip || cut.x <= 0.0 || y < 0.0 || y > 1.0 || abs(cut.y) > 0.3 * h) continue;
        // The crown's plain outline is enough for a shadow this soft.
        float w = 0.22 * h * (1.0 - y) * step(0.05, y);
        float soft = 0.1 + 0.03 * cut.x;
        lit *= 0.15 + 0.85 * smoothstep(-soft, soft, abs(cut.y) - w);
    }
    return lit;
}

// ---- The peaks ------------------------------------------------------------------------------------

// The massifs beyond the lake, in metres (the last one left out).
const MountainRange peaks = MountainRange(
    vec4[8](vec4(-2600.0, -4200.0, 720.0, 2600.0), vec4(900.0, -5200.0, 820.0, 3000.0), vec4(-6200.0, -6000.0, 760.0, 3000.0),
            vec4(4200.0, -3600.0, 520.0, 2200.0), vec4(7600.0, -6500.0, 800.0, 3200.0), vec4(-400.0, -2600.0, 260.0, 1300.0),
            vec4(-9000.0, -3800.0, 480.0, 2400.0), vec4(0.0, 0.0, 0.0, 1.0)),
    vec3[8](vec3(1.000, 0.000, 0.6), vec3(-0.129, 0.992, 0.6), vec3(-0.967, -0.256, 0.6), vec3(0.378, -0.926, 0.6),
            vec3(0.869, 0.494, 0.6), vec3(-0.602, 0.798, 0.6), vec3(-0.714, -0.700, 0.6), vec3(1.0, 0.0, 1.0)),
    vec4(900.0, 1.8, 0.3, 2.6), vec4(150.0, -60.0, 2.3, 6.1));

// ---- The sky ------------------------------------------------------------------------------------------

vec3 cabinSky(vec3 dir, float daylight) {
    vec3 up = normalize(vec3(dir.x, max(dir.y, 0.0) * 2.2 + 0.01, dir.z));
    vec3 c = clearSky(up, normalize(u.sunDirection.xyz), daylight);
    float night = 1.0 - daylight;
    c += vec3(0.004, 0.008, 0.016) * night * (1.0 - saturate(dir.y * 3.0));  // airglow low down
    // Round sunset the sky low down warms all round, most toward the sun.
    vec3 sun = normalize(u.sunDirection.xyz);
    float low = smoothstep(-7.0, -1.0, u.light.z) * smoothstep(10.0, 1.0, u.light.z);
    float toward = 0.5 + 0.5 * dot(normalize(dir.xz), normalize(sun.xz + vec2(1e-4)));
    c += vec3(1.0, 0.4, 0.12) * 0.7 * low * exp(-max(dir.y, 0.0) * 5.0) * (0.2 + 0.8 * toward * toward * toward);
    // ...and golden right over the sun.
    c += vec3(1.0, 0.62, 0.22) * 0.6 * low * daylight * exp(-max(dir.y, 0.0) * 9.0) * pow(toward, 8.0);
    // The blue hour: with the sun a few degrees down the sky low all round holds a deep, clear
    // blue, and a thin band of dawn or dusk lies along the horizon under the sun.
    float lowSky = exp(-max(dir.y, 0.0) * 4.0);
    c += (vec3(0.012, 0.035, 0.11) * lowSky + vec3(0.02, 0.045, 0.09) * exp(-max(dir.y, 0.0) * 14.0)) * blueHour() * night;
    // The afterglow: on the sun's side a warm band fading up into green-blue; after sunset it
    // lingers for an hour or two before the lights take the sky over.
    float glowBand = afterglow() * (0.25 + 0.75 * toward * toward) * night;
    vec3 band = mix(vec3(0.4, 0.13, 0.03), vec3(0.3, 0.2, 0.06), smoothstep(0.0, 0.06, dir.y));
    c += mix(band, vec3(0.015, 0.04, 0.05), smoothstep(0.04, 0.25, dir.y)) * glowBand * exp(-max(dir.y, 0.0) * 5.0);
    return c;
}

// The air in front of the far hills and peaks: the horizon's own colour, but once the sun is down
// its warm afterglow band lies only along the sky, so the haze over the land turns a cool blue-grey
// of the same brightness instead of tinting the peaks and the shore pink.
vec3 farHaze(vec3 dir, float daylight) {
    vec3 sky = cabinSky(normalize(vec3(dir.x, 0.01, dir.z)), daylight);
    float cool = (1.0 - daylight) * smoothstep(1.0, -3.0, u.light.z);
    return mix(sky, vec3(0.7, 0.82, 1.0) * luminance(sky), 0.85 * cool);
}

// The far shore's forest: a dark band of spruce tips at the far end of the lake (x the sideways
// slope, up the rise above the shore's line, pixel one pixel's rise).
float farForest(float x, float up, float pixel) {
    // A dense stand: the crowns stand on a band of trunks and lower branches as tall as they are,
    // each crown's spire no taller than about three times its width, so the edge reads as forest
    // and not as a fence of sticks. Two rows of crowns of unlike spacing and height, with gaps and
    // clumps, rise and fall with the shore's low hills, so the edge never repeats like a comb.
    float base = 0.01 + 0.008 * valueNoise(vec2(x * 40.0, 2.0)) + 0.012 * fbm(vec2(x * 6.0, 0.5), 3);
    float line = base;
    for (int row = 0; row < 2; ++row) {
        float cell = x * (row == 0 ? 160.0 : 103.0) + float(row) * 0.37;
        float id = floor(cell);
        float grove = smoothstep(0.3, 0.6, valueNoise(vec2(x * 25.0, 7.0 + float(row))));
        float f = fract(cell) - 0.5 - 0.2 * (hash11(id * 3.1 + float(row)) - 0.5);
        float tall = hash11(id * 1.7 + float(row) * 9.0);
        float tip = (0.002 + 0.011 * tall * tall) * (0.35 + 0.65 * grove) * (row == 0 ? 1.0 : 0.8);
        line = max(line, base + tip * (1.0 - abs(f) * 2.0));
    }
    return smoothstep(pixel, -pixel, up - line);
}

// ---- Shading ----------------------------------------------------------------------------------------

// What a point of the snow, the ice, the cabin or a spruce is like; it is lit once, after the
// nearest of them is known.
struct Surface {
    vec3 p;        // the point
    vec3 n;        // its normal
    vec3 albedo;
    vec3 emit;     // light of its own: the windows, the ice's mirror, glints
    float open;    // the share of the sky that reaches it
    float direct;  // the share of the light its own shape lets in (a spruce's tiers)
};

Surface mixSurface(Surface a, Surface b, float t) {
    Surface s;
    s.p = mix(a.p, b.p, t);
    s.n = normalize(mix(a.n, b.n, t));
    s.albedo = mix(a.albedo, b.albedo, t);
    s.emit = mix(a.emit, b.emit, t);
    s.open = mix(a.open, b.open, t);
    s.direct = mix(a.direct, b.direct, t);
    return s;
}

// The light on a surface: the sun or moon (with the shadows at the point), the sky, the aurora,
// and the snow's light thrown back on faces turned down or aside.
vec3 lit(Surface s, Light l, float shade) {
    float direct = max(dot(s.n, l.dir), 0.0) * s.direct * shade;
    vec3 sky = l.sky * (0.55 + 0.45 * s.n.y) * s.open;
    // By night the moonlit, aurora-lit snow all round is the brightest thing in the scene, and
    // it lights the sides of the rocks, logs and boughs out of black.
    vec3 bounce = (l.color * max(l.dir.y, 0.0) * 0.4 + l.sky * 0.4 + l.aurora * 0.3 * l.night) * (1.0 + 3.0 * l.night) *
                  saturate(0.4 - 0.5 * s.n.y) * s.open;
    return s.albedo * (l.color * direct + sky + bounce + l.aurora * 0.35 * s.open) + s.emit;
}

const vec3 SNOW = vec3(0.86, 0.9, 0.97);

// The warm light of the cabin's windows on a point of the snow in front of them.
vec3 windowGlow(vec3 p, float lamps) {
    vec3 q = toCabin(p);
    vec3 glow = vec3(0.0);
    // The two windows, the door's panes and the lantern beside the door, which lights the snow
    // all round and not only ahead.
    const vec4 lights[4] = vec4[4](vec4(-1.9, 1.3, 0.0, 1.0), vec4(-0.15, 1.3, 0.0, 1.0), vec4(1.6, 1.5, 0.0, 0.6),
                                   vec4(2.42, 1.72, 0.15, 1.1));
    for (int i = 0; i < 4; ++i) {
        vec3 d = vec3(q.x - lights[i].x, q.y - lights[i].y, q.z - HALF_DEPTH - lights[i].z);
        float spread = saturate(d.z / max(length(d), 1e-3));
        spread = mix(spread * spread, 0.3 + 0.7 * spread, step(3.0, float(i)));
        // The light falls off faster than the bare square law: the snow's own scatter swallows it,
        // so it lies as a soft pool before the cabin and leaves the moonlit field round it blue.
        glow += vec3(1.0, 0.55, 0.22) * spread / (1.0 + dot(d, d) * 0.7) * exp(-0.05 * dot(d, d)) * lights[i].w;
    }
    // Each window throws its own lit shape out onto the snow: the room's hanging lamp seen through
    // the pane, its edges softening the further they fall.
    for (int i = 0; i < 2; ++i) {
        vec3 lamp = vec3(i == 0 ? -1.9 : -0.15, 1.9, HALF_DEPTH - 1.5);
        float t = (HALF_DEPTH - lamp.z) / max(q.z - lamp.z, 1e-3);
        vec2 onWall = lamp.xy + (q.xy - lamp.xy) * t - vec2(lamp.x, 1.45);
        float blur = 0.02 + 0.012 * (q.z - HALF_DEPTH);
        float pane = smoothstep(blur, -blur, max(abs(onWall.x) - 0.44, abs(onWall.y) - 0.38));
        // The frame's cross bars cut the patch into four.
        pane *= 1.0 - 0.6 * smoothstep(0.03 + blur, blur * 0.5, min(abs(onWall.x), abs(onWall.y)));
        float away = length(q - lamp);
        glow += vec3(1.0, 0.6, 0.28) * pane * step(HALF_DEPTH, q.z) * 1.3 / (1.0 + 0.05 * away * away) * exp(-0.012 * away * away);
    }
    return glow * lamps * 0.9;
}

// The snow or the ice at p, t away along dir.
// `overhead` is the aurora's light in the sky above the point's column of the screen, smoothed.
Surface groundSurface(vec3 p, vec3 dir, float t, Light l, float lamps, vec3 eye, vec2 uvIn, float pixelSlope, vec3 overhead) {
    Surface s;
    s.p = p;
    float e = max(0.02, t * pixelSlope);
    float h = snowHeight(p.xz);
    // The drifts' slopes are shaded a little steeper than they are, so that the soft relief reads
    // under a high sun on an all-white field.
    vec3 n = normalize(vec3((h - snowHeight(p.xz + vec2(e, 0.0))) * 2.2, e, (h - snowHeight(p.xz + vec2(0.0, e))) * 2.2));
    // Wind ripples, fading out where they would be finer than a pixel.
    float ripple = valueNoise(p.xz * vec2(1.2, 3.5) + fbm(p.xz * 0.3, 2) * 2.0);
    s.n = normalize(n + vec3(0.0, 0.0, (ripple - 0.5) * 0.25) * (1.0 - smoothstep(0.02, 0.1, e)));
    s.albedo = SNOW;
    s.direct = 1.0;
    // Open sky over the point: less near the cabin's walls and at the trees' feet.
    vec3 q = toCabin(p);
    vec2 outside = max(abs(q.xz) - vec2(HALF_LENGTH, HALF_DEPTH), 0.0);
    s.open = 0.45 + 0.55 * smoothstep(0.0, 2.5, length(outside));
    for (int i = 0; i < SPRUCES; ++i) s.open *= 0.25 + 0.75 * smoothstep(0.0, 0.4 * spruces[i].z, length(p.xz - spruces[i].xy));
    // The snow round a boulder's foot lies in its shade.
    for (int i = 0; i < BOULDERS; ++i) s.open *= 0.35 + 0.65 * smoothstep(0.85, 1.5, length(p.xz - boulders[i].xy) / boulders[i].z);
    // The hollows between the drifts see less of the sky and hold a bluer shade; wind-packed
    // crusts are a shade greyer than the fresh powder round them.
    float lakeSide;
    float drift = h - groundBase(p.xz, lakeSide);
    s.open *= 0.6 + 0.4 * smoothstep(-0.7, 0.3, drift);
    s.albedo *= 0.9 + 0.1 * smoothstep(0.3, 0.7, fbm(p.xz * 0.15 + 11.0, 3));
    s.emit = windowGlow(p, lamps) * (0.35 + 0.65 * s.n.y);
    // Glints of the sun on the crystals, by day, fixed to the snow.
    float lake = smoothstep(shoreZ(p.x) + 1.0, shoreZ(p.x) - 1.5, p.z);
    float glint = step(0.9985, hash21(floor(p.xz * 40.0))) * (1.0 - lake);
    s.emit += l.color * glint * smoothstep(30.0, 5.0, t) * 0.9 * (1.0 - l.night);
    // By night the crystals near by glitter faintly with the moon and the lights, and the snow
    // takes a pale tint of the curtains over it, moving as they do.
    overhead = mix(overhead, vec3(0.35, 1.0, 0.8) * luminance(overhead), 0.5);
    s.emit += SNOW * overhead * 0.12 * (1.0 - 0.75 * lake) * (0.5 + 0.5 * s.n.y);
    s.emit += (vec3(0.25, 0.3, 0.4) + overhead * 2.0) * glint * smoothstep(16.0, 4.0, t) * l.night * 0.6;

    // The ice: a thin skin of snow blown into soft-edged drifts, and between them patches of dark,
    // clear ice, glossy with the sky overhead, the lights and the far shore's forest. The
    // patches' edges blur over the pixel's reach along the ice, which at the far end of the lake
    // is many metres deep.
    float deep = e / max(abs(dir.y), 0.01);
    vec2 ice = p.xz * vec2(0.05, 0.07) + 1.6 * vec2(fbm(p.xz * 0.013, 2), fbm(p.xz * 0.013 + 5.0, 2));
    float sweep = fbm(ice, deep < 6.0 ? 4 : 3);
    float soft = 0.035 + 0.05 * deep * 0.07;
    // Far off, where the patches would close up into streaks, they merge into an even sheen.
    float bare = mix(smoothstep(0.5 - soft, 0.5 + soft, sweep), 0.3 + 0.2 * sweep, smoothstep(2.0, 9.0, deep));
    // The wind sweeps the ice clear along the shore, under the lee of the bank, so the lake's
    // edge shows as a dark glossy rim against the snow of the land.
    float shore = shoreZ(p.x);
    float rim = smoothstep(shore - 0.5, shore - 2.5, p.z) * smoothstep(shore - 14.0, shore - 5.0, p.z);
    if (lake > 0.0) {
        bare = max(bare, rim * (0.75 + 0.25 * valueNoise(p.xz * vec2(0.12, 0.4))));
        // Wind-swept streaks of snow, long across the view, lie over it.
        float streak = smoothstep(0.55, 0.8, valueNoise(vec2(p.x * 0.04, p.z * 0.9) + fbm(p.xz * 0.05, 2) * 3.0)) * smoothstep(3.0, 0.6, deep);
        bare *= 1.0 - 0.7 * streak;
    }
    bare *= lake;
    // The snow skin on the ice is wind-packed and thinner than the drifts ashore: a shade greyer
    // and bluer, so that the lake lies as one sheet apart from the land.
    s.albedo *= mix(vec3(1.0), vec3(0.84, 0.89, 0.96), lake);
    // Frost and a dusting of snow lie lighter over parts of the clear ice.
    float dust = smoothstep(0.35, 0.75, valueNoise(p.xz * vec2(0.18, 0.25))) * smoothstep(8.0, 1.0, deep);
    // The gloss blurs what it mirrors, so it shows more of the deeper sky above the horizon.
    vec3 reflected = cabinSky(normalize(vec3(dir.x, -dir.y * 4.0 + 0.08, dir.z)), SCENE_DAYLIGHT) * 0.8;
    float up = dir.y / length(dir.xz), shoreDip = (ICE_LEVEL - eye.y) / FAR_SHORE;
    float trees = farForest(dir.x / -dir.z, shoreDip - up, pixelSlope * 3.0);
    reflected = mix(reflected, vec3(0.01, 0.015, 0.014) * (l.sky + l.color * 0.2), trees * 0.85);
    float fresnel = 0.05 + 0.45 * pow(1.0 - abs(dir.y), 5.0);
    // Even the clearest ice is frosted and dusted over: a matte grey-blue, not the black of open
    // water, and it mirrors only a soft, dim share of the sky.
    s.albedo = mix(s.albedo, mix(vec3(0.1, 0.14, 0.2), vec3(0.45, 0.52, 0.6), dust * 0.5), bare);
    s.n = normalize(mix(s.n, vec3(0.0, 1.0, 0.0), bare));
    s.emit += reflected * fresnel * 0.6 * (1.0 - 0.5 * dust) * bare;
    // The aurora on the ice: the curtains above mirrored in it, each under its own curtain but
    // drawn down in soft streaks by the ice's roughness; clearest in the glossy patches, a dim
    // sheen on the snow over the rest, strongest far out and fading toward the near shore.
    vec2 muv = vec2(uvIn.x, 2.0 * horizonRow() - uvIn.y);
    float wobble = 0.004 * (valueNoise(vec2(p.z * 0.5, p.x * 0.05)) - 0.5);
    vec3 sheen = vec3(0.0);
    for (int k = 0; k < 3; ++k) {
        vec2 at = vec2(muv.x + wobble, max(muv.y, 0.0) - 0.02 * float(k));
        sheen += textureLod(sampler2D(sceneLayer, linearClamp), at, 0.0).rgb;
    }
    float offshore = smoothstep(shoreZ(p.x) - 2.0, shoreZ(p.x) - 30.0, p.z);
    sheen = mix(sheen, vec3(0.5, 0.9, 0.85) * luminance(sheen), 0.4);
    s.emit += sheen * (offshore * lake * mix(0.02, 0.04, bare)) * (1.0 - 0.85 * saturate(u.sceneParameters[0].y - 1.0));
    // Pale cracks in the clear ice, gone where they would be finer than a pixel.
    float crack = 1.0 - smoothstep(0.0, 0.02 + 0.02 * deep, abs(valueNoise(p.xz * 0.35 + 7.0) - 0.5));
    s.albedo = mix(s.albedo, vec3(0.55, 0.62, 0.7), crack * bare * smoothstep(3.0, 0.5, deep) * 0.6);
    // By night the open lake is the widest field of snow in the view: lying flat, it takes little
    // of a low moon, but it gathers the whole sky's light and holds a cool pale grey, so that it
    // reads as ice under snow and not as dark water.
    s.emit += SNOW * (vec3(0.4, 0.5, 0.7) * luminance(l.sky) * 2.5 + l.color * 0.35 + vec3(0.009, 0.012, 0.02)) * lake * (1.0 - 0.7 * bare) * l.night;
    return s;
}

// A point of the cabin: `nLocal` its face's normal in the cabin's frame, `piece` as cabinHit.
Surface cabinSurface(vec3 p, vec3 nLocal, float piece, float lamps, vec3 dir, float footprint) {
    vec3 q = toCabin(p);
    Surface s;
    s.p = p;
    s.n = fromCabinDir(nLocal);
    s.emit = vec3(0.0);
    s.open = 1.0;
    s.direct = 1.0;
    vec3 logs = vec3(0.13, 0.075, 0.042);
    float rough = fbm(vec2(q.x * 1.5 + q.z * 1.5, q.y * 12.0), 3);
    if (piece < 1.5 || piece > 4.5) {
        // Log walls: round courses 0.28 m high, darker in the chinks between them.
        float course = q.y / 0.28;
        float f = fract(course);
        s.n = normalize(s.n + vec3(0.0, (f - 0.5) * 1.6, 0.0) * (1.0 - abs(s.n.y)));
        float chink = smoothstep(0.0, 0.12, f) * smoothstep(1.0, 0.88, f);
        s.albedo = logs * (0.7 + 0.5 * rough) * (0.45 + 0.55 * chink);
        // The logs' sawn ends at the corners: paler end grain.
        if (piece > 4.5) s.albedo = logs * 1.7 * (0.7 + 0.3 * rough) * chink;
        vec3 o = cabinOpening(q);
        bool front = piece < 1.5 && nLocal.z > 0.5;
        bool glass = front ? o.x > 0.5 && o.x < 1.5 : piece < 1.5 && nLocal.x > 0.5 && gableWindow(q);
        if (front && o.x > 2.5) {
            // A plank door painted a deep red, with four panes in its upper half (lit from the room
            // by night) and an iron handle.
            float plank = smoothstep(0.0, 0.08, abs(fract(o.y * 3.0) - 0.5));
            s.albedo = vec3(0.22, 0.05, 0.035) * (0.7 + 0.3 * plank) * (0.8 + 0.4 * rough);
            s.albedo *= 1.0 - 0.7 * (1.0 - smoothstep(0.0, 0.06, length((o.yz - vec2(-0.62, 0.05)) * vec2(1.0, 0.5))));
            s.open = 0.75;
            vec2 pane = vec2(abs(o.y) / 0.6, abs(o.z - 0.45) / 0.33);
            float edge = footprint / 0.48;
            float inPane = smoothstep(1.0 + edge, 1.0 - edge, max(pane.x, pane.y)) *
                           smoothstep(0.06, 0.06 + 2.0 * edge, abs(o.y)) * smoothstep(0.05, 0.05 + edge, abs(o.z - 0.45));
            vec3 room = vec3(1.0, 0.6, 0.27) * (0.85 + 0.3 * smoothstep(0.8, -0.5, o.z));
            s.albedo = mix(s.albedo, vec3(0.02, 0.025, 0.03), inPane);
            s.emit += (room * lamps * 2.4 + cabinSky(reflect(dir, s.n), SCENE_DAYLIGHT) * 0.08) * inPane;
        }
        // The frames: pale weathered trim round the door, dark round the windows.
        if (front && o.x > 1.5 && o.x < 2.5) s.albedo = q.x > 1.0 ? vec3(0.3, 0.22, 0.15) * (0.8 + 0.4 * rough) : vec3(0.06, 0.04, 0.025);
        if (front) {
            // The lantern beside the door: a dark iron box with warm glass, bright by night and
            // lighting the logs round it.
            vec2 at = q.xy - vec2(2.42, 1.72);
            float box = max(abs(at.x) / 0.11, abs(at.y) / 0.16);
            float body = smoothstep(1.0 + footprint * 8.0, 1.0 - footprint * 8.0, box);
            float flame = smoothstep(0.75, 0.45, box);
            s.albedo = mix(s.albedo, vec3(0.03), body);
            s.emit += vec3(1.0, 0.72, 0.38) * (0.15 + 0.85 * lamps) * 3.0 * flame * body;
            s.emit += vec3(1.0, 0.5, 0.2) * lamps * 0.6 * exp(-length(at) * 3.5) * (1.0 - body);
        }
        if (front && !glass) {
            // The lit rooms' light spills through the panes onto the logs and frames round them.
            float spill = 0.0;
            for (int i = 0; i < 2; ++i) {
                vec2 w = max(abs(q.xy - vec2(i == 0 ? -1.9 : -0.15, 1.45)) - vec2(0.44, 0.38), 0.0);
                spill += exp(-length(w) * 4.5);
            }
            s.emit += vec3(1.0, 0.5, 0.2) * lamps * 0.22 * spill;
        }
        if (glass) {
            // The room's warm light by night, brightest round the lamp low in the middle, with
            // curtains drawn back at the sides; by day a dark room behind the sky's reflection.
            float curtain = smoothstep(0.45, 0.75, abs(o.y)) * 0.6;
            float lamp = exp(-dot(o.yz - vec2(0.0, -0.35), o.yz - vec2(0.0, -0.35)) * 3.0);
            vec3 room = mix(vec3(1.0, 0.58, 0.25), vec3(0.75, 0.22, 0.1), curtain) * (1.0 - 0.5 * curtain) *
                        (0.8 + 0.6 * lamp + 0.25 * (valueNoise(o.yz * 2.0) - 0.5));
            s.emit = room * lamps * 2.2 * (1.0 - 0.3 * length(o.yz)) + cabinSky(reflect(dir, s.n), SCENE_DAYLIGHT) * 0.08;
            s.albedo = vec3(0.02, 0.025, 0.03);
        }
        // Snow banked against the foot of the walls.
        float bank = 0.12 + 0.38 * valueNoise(vec2((q.x + q.z) * 0.7, 2.0)) + 0.05 * valueNoise(vec2((q.x + q.z) * 2.0, 5.0));
        // ...but swept from the doorstep.
        if (front) bank *= mix(0.08, 1.0, smoothstep(0.45, 0.9, abs(q.x - 1.6)));
        float banked = smoothstep(footprint, -footprint, q.y - bank);
        s.albedo = mix(s.albedo, SNOW, banked);
        s.emit *= 1.0 - banked;
        s.n = normalize(s.n + vec3(0.0, 1.2 * saturate(1.0 - q.y / bank), 0.0) * banked);
    } else if (piece < 3.5) {
        // The roof slab: snow on top and over its edge, the boards' dark edge beneath.
        float z = piece < 2.5 ? 1.0 : -1.0;
        float below = (RIDGE + 0.62 - q.y - z * PITCH * q.z) / sqrt(1.0 + PITCH * PITCH);
        // The snow's edge over the boards is uneven, slumped lower here and there, with a few
        // short icicles under it.
        float lip = 0.36 + 0.09 * valueNoise(vec2(q.x * 1.7, 1.0 + z)) + 0.03 * valueNoise(vec2(q.x * 7.0, 4.0 + z));
        float snowy = nLocal.y > 0.5 ? 1.0 : smoothstep(-footprint, footprint, lip - below);
        float icicle = step(0.0, nLocal.y) * smoothstep(0.6, 0.9, valueNoise(vec2(q.x * 6.0, z))) *
                       smoothstep(0.3, 0.0, abs(fract(q.x * 6.0) - 0.5) * 2.0) * smoothstep(lip + 0.2, lip, below);
        s.albedo = mix(vec3(0.07, 0.045, 0.03) * (0.7 + 0.5 * rough) * (nLocal.y < -0.3 ? 0.7 : 1.0), SNOW * 0.97, max(snowy, icicle * 0.7));
        if (nLocal.y > 0.5) {
            // The snow on the roof lies in soft drifts and wind ripples, deeper over the ridge,
            // thinner and a shade bluer toward the eaves where the sky reaches less of it, with
            // a few slides and a crust greyer than the fresh powder.
            float wave = fbm(vec2(q.x * 0.9, q.z * 1.6), 3) - 0.5;
            float drift = fbm(vec2(q.x * 2.2 + 5.0, q.z * 2.8), 3) - 0.5;
            float ripple = (valueNoise(vec2(q.x * 1.5 + 2.0 * wave, q.z * 9.0)) - 0.5) * smoothstep(0.06, 0.02, footprint);
            s.n = normalize(s.n + fromCabinDir(vec3(drift * 0.25, 0.0, wave * 0.3 + ripple * 0.15)));
            float eaveward = smoothstep(0.5, HALF_DEPTH + 0.6, abs(q.z));
            s.albedo = SNOW * (0.9 + 0.06 * fbm(vec2(q.x * 0.8, q.z * 1.2) + 9.0, 2)) * mix(vec3(1.0), vec3(0.88, 0.94, 1.03), eaveward);
            s.open = 1.0 - 0.2 * eaveward;
        }
    } else {
        // The chimney: stones, snow on its cap.
        vec2 st = vec2(q.x + q.z, q.y) * vec2(3.0, 4.5);
        st.x += 0.5 * floor(st.y);
        float joint = smoothstep(0.0, 0.1, abs(fract(st.x) - 0.5) * 2.0 - 0.1) * smoothstep(0.0, 0.1, abs(fract(st.y) - 0.5) * 2.0 - 0.1);
        s.albedo = vec3(0.2, 0.19, 0.18) * (0.6 + 0.6 * hash21(floor(st))) * (0.4 + 0.6 * joint);
        // The cap: a cushion of snow, rounded over its edges and hanging lumpy below them.
        float hang = 6.5 - 0.06 * valueNoise(vec2((q.x - q.z) * 9.0, 3.0));
        float cap = smoothstep(hang - footprint, hang + footprint, q.y);
        s.albedo = mix(s.albedo, SNOW, cap);
        // Its sides are the cushion's rounded shoulders: they face mostly up and see the light
        // over the cap, so they do not stand out as a flat shaded box.
        if (nLocal.y < 0.5) {
            s.n = normalize(mix(s.n, vec3(0.0, 1.0, 0.0), (0.65 + 0.3 * smoothstep(6.5, 6.74, q.y)) * cap));
            s.p.y += 0.3 * cap;
        }
        s.open = 1.0 - 0.4 * (1.0 - cap);
    }
    // The eaves keep some of the sky off the top of the walls.
    if (piece < 1.5 && abs(nLocal.y) < 0.5) {
        float eaves = smoothstep(WALL_TOP - 0.8, WALL_TOP - 0.05, q.y) * step(abs(nLocal.x), 0.5);
        s.open *= 0.55 + 0.45 * smoothstep(WALL_TOP, WALL_TOP - 1.0, q.y);
        // Under the overhang the wall's top lies in the eaves' shadow.
        s.direct *= 1.0 - 0.8 * eaves;
        s.open *= 1.0 - 0.4 * eaves;
    }
    return s;
}

// A point of boulder i: lichen-dark rock, lumpy, with snow lying on its top.
Surface boulderSurface(vec3 p, int i) {
    vec4 b = boulders[i];
    vec3 centre = boulderCentre(i);
    Surface s;
    s.p = p;
    vec3 n = normalize((p - centre) * vec3(1.0, 1.0 / (b.w * b.w), 1.0));
    float lumps = fbm(p * 2.5, 3);
    vec3 bump = vec3(fbm(p * 2.5 + vec3(0.15, 0.0, 0.0), 3), fbm(p * 2.5 + vec3(0.0, 0.15, 0.0), 3), fbm(p * 2.5 + vec3(0.0, 0.0, 0.15), 3)) - lumps;
    // Broad faces of the block under the lumps: the normal tilts by a coarse field, so the rock
    // shows a few lit and shaded planes and not a smooth blob.
    vec3 fq = p * 1.8 + float(i) * 3.1;
    vec3 facet = vec3(valueNoise(fq.yz + 0.5), valueNoise(fq.xz + 7.5), valueNoise(fq.xy + 3.5)) - 0.5;
    s.n = normalize(n + facet * 0.9 - bump * 1.8);
    // The snow cap follows the block's top, thinning at its rim into snow caught in the cracks.
    float cap = n.y + 0.3 * (lumps - 0.5) + 0.15 * facet.y;
    float snow = smoothstep(0.6, 0.76, cap);
    snow = max(snow, 0.6 * smoothstep(0.6, 0.66, lumps) * smoothstep(0.25, 0.5, n.y));
    // Grey granite, paler where the weather bleaches its upper faces, with rusty and pale lichen
    // in patches and dark wet stone at its foot.
    float lichen = smoothstep(0.55, 0.7, fbm(p.xz * 1.7 + p.y * 2.0 + 13.0, 3));
    vec3 rock = vec3(0.25, 0.245, 0.235) * (0.7 + 0.6 * lumps) * (0.85 + 0.3 * saturate(s.n.y));
    rock = mix(rock, lumps > 0.5 ? vec3(0.27, 0.27, 0.21) : vec3(0.22, 0.13, 0.07), lichen * 0.55);
    rock *= 0.6 + 0.4 * smoothstep(-0.6, 0.0, n.y);
    s.albedo = mix(rock, SNOW, snow);
    s.n = normalize(mix(s.n, n, snow));
    s.emit = vec3(0.0);
    s.open = 0.7 + 0.3 * n.y;
    s.direct = 1.0;
    return s;
}

// A point of spruce `hit` (as spruceHit gives it).
Surface spruceSurface(vec4 hit, vec3 eye, vec3 dir, float pixelSlope, Light l) {
    int i = int(hit.y);
    float h = spruces[i].z, seed = spruces[i].w;
    float v = hit.w, y = v / h, x = hit.z;
    float w = max(spruceWidth(v, h, seed, sign(x), hit.x * pixelSlope), 1e-3);
    vec2 toward = normalize(eye.xz - spruces[i].xy);
    vec3 right = vec3(toward.y, 0.0, -toward.x), front = vec3(toward.x, 0.0, toward.y);
    // A cone of branches: the normal turns with the offset across the crown; each tier's upper
    // side slopes down and out from the trunk.
    float across = clamp(x / w, -1.0, 1.0);
    float tiers = spruceTier(v, x, h, seed);
    float tier = fract(tiers);
    vec3 n = normalize(right * across + front * sqrt(1.0 - across * across) + vec3(0.0, 0.9 - 0.9 * tier, 0.0) +
                       right * across * 0.3 * (1.0 - tier));
    // Snow lies in patches along each tier's upper side, more of it higher up and on the tips;
    // under each tier the next one lies in its shade.
    float patches = fbm(vec2(x * 4.0 + floor(tiers) * 5.3, v * 2.5 + seed * 11.0), 3);
    // Each tree holds its own load of snow, less of it in against the trunk under the tiers above.
    float load = 0.16 * (hash11(seed * 7.7) - 0.5) - 0.12 * smoothstep(0.35, 0.0, abs(across));
    // The tiers' bands blur over the share of a tier one pixel spans, so that on a far tree the
    // snow's lines do not break into steps.
    float perPixel = hit.x * pixelSlope / ((0.6 - 0.3 * y) * spruceBuild(seed).w);
    float band = 0.05 + perPixel;
    float snow = smoothstep(0.61 - band, 0.61 + band, patches + 0.3 * smoothstep(0.4, 0.05, tier) + 0.12 * y + 0.1 * abs(across) - 0.2 + load);
    snow *= smoothstep(0.45 + perPixel, 0.2 - perPixel, tier) * smoothstep(0.06, 0.18, y);
    // The snow sits in clumps along a tier, lumpy at its rim, with gaps between them, not in one
    // even band.
    snow *= smoothstep(0.28, 0.5, valueNoise(vec2(x * 2.2 + seed * 13.0, floor(tiers) * 1.7)) +
                                      0.2 * (valueNoise(vec2(x * 9.0, tiers * 4.0 + seed)) - 0.5));
    // Where one tier ends over the next the pattern jumps from the lower tier's shaded underside
    // to the upper one's snowy top: over the first pixels of the tier the snow and the light
    // come in gradually, so the line between them is drawn soft and not in steps.
    float tierTop = smoothstep(0.0, 1.5 * perPixel + 0.01, tier);
    snow *= tierTop;
    float under = max(smoothstep(0.45, 0.95, tier), 1.0 - tierTop);
    // The needles hang in sprays off each branch: darker gaps between them, deeper in toward the
    // trunk, and a few lighter, yellower shoots at the tips.
    float sprays = valueNoise(vec2(abs(x) * 5.0 + floor(tiers) * 3.3, (tier + 0.4 * abs(x)) * 5.0 + seed * 9.0));
    sprays = mix(smoothstep(0.2, 0.8, sprays), 0.5, smoothstep(0.03, 0.12, hit.x * pixelSlope));
    float depth = (0.55 + 0.45 * smoothstep(0.1, 0.8, abs(across))) * (0.75 + 0.5 * hash11(floor(tiers) * 2.9 + seed));
    vec3 needles = vec3(0.02, 0.045, 0.03) * (0.45 + 0.4 * patches + 0.8 * sprays) * depth * mix(vec3(0.85, 1.0, 1.2), vec3(1.2, 1.05, 0.75), hash11(seed * 3.7));
    needles = mix(needles, vec3(0.05, 0.07, 0.03), 0.35 * smoothstep(0.85, 1.0, abs(across)) * sprays);
    bool trunk = y < max(0.12, spruceBuild(seed).z + 0.05) && w < 0.045 * h;
    Surface s;
    s.p = eye + dir * hit.x;
    s.albedo = trunk ? vec3(0.05, 0.035, 0.025) : mix(needles, SNOW, snow);
    s.n = normalize(mix(n, vec3(0.0, 1.0, 0.0), snow * 0.5));
    // By night the needles keep a little green from the aurora and the snow's light, and the
    // crown's rim catches the curtains' glow behind it.
    float rim = smoothstep(0.55, 1.0, abs(across)) * (0.4 + 0.6 * sprays);
    s.emit = trunk ? vec3(0.0) : (needles * 0.35 * (1.0 - snow) + vec3(0.15, 0.8, 0.6) * 0.06 * rim) * luminance(l.aurora) * 6.0 +
                                 vec3(0.001, 0.004, 0.0025) * l.night * (1.0 - snow) * (0.5 + sprays);
    s.direct = 1.0 - 0.6 * under;
    s.open = (0.65 + 0.35 * y) * (1.0 - 0.5 * under);
    return s;
}

void sceneFragment() {
    vec4 look = u.sceneParameters[0];
    vec2 sc = sceneCoord(uv);
    vec3 eye = cabinEye();
    vec3 dir = cabinRay(sc);
    float pixelSlope = 2.0 * CABIN_ZOOM * u.viewSize.w;
    float daylight = SCENE_DAYLIGHT;
    float night = 1.0 - daylight;
    // The lamps are lit from late afternoon to morning; by day a lamp or the stove still glows
    // warm in the room, more on a grey day of heavy snow.
    float lamps = 0.16 + 0.84 * smoothstep(0.45, 0.1, daylight);
    lamps = max(lamps, 0.45 * saturate(look.y - 1.0));

    // The aurora's glow over the land: its light across the sky, averaged, and the light of the
    // part of the sky over this column of the screen, blurred wide so that the rays do not show.
    vec3 glow = vec3(0.0), overhead = vec3(0.0);
    float weights = 0.0;
    for (int i = 0; i < 8; ++i) {
        float x = (float(i) + 0.5) / 8.0;
        vec3 part = (texture(sampler2D(sceneLayer, linearClamp), vec2(x - 0.025, 0.3)).rgb +
                      texture(sampler2D(sceneLayer, linearClamp), vec2(x + 0.025, 0.36)).rgb +
                      texture(sampler2D(sceneLayer, linearClamp), vec2(x, 0.42)).rgb) / 3.0;
        float w = exp(-(uv.x - x) * (uv.x - x) * 100.0);
        glow += part / 8.0;
        overhead += part * w;
        weights += w;
    }
    overhead /= weights;
    // Heavy snow falls from a closed, low sky: the lights, the stars and the moon are lost behind it.
    float heavy = saturate(look.y - 1.0);
    float skyOpen = 1.0 - heavy;
    glow *= 1.0 - 0.85 * heavy;
    // On the snow the lights' glow keeps the low curtains' green; their red tops mix to a muddy
    // mauve once averaged, so little of it is left. Under a clear night the snow is a cool moonlit
    // blue-white.
    Light l = cabinLight(mix(glow, vec3(0.35, 1.0, 0.8) * luminance(glow), 0.65) * 0.35);
    l.sky += vec3(0.002, 0.010, 0.026) * night;
    // Heavy snow comes from a thicker sky: the sun is veiled.
    l.color *= 1.0 - mix(0.35, 0.7, night) * heavy;

    // The sky, the moon and the stars, the peaks and the far forest.
    // Few stars and mostly faint ones, so that they read as a sky and not as falling snow.
    vec3 c = cabinSky(dir, daylight);
    c += vec3(0.85, 0.9, 1.0) * pow(hourlyStarField(dir, 0.018, SCENE_TIME), 1.6) * night * night * 0.8 * smoothstep(0.0, 0.05, dir.y) * skyOpen;
    c += vec3(0.9, 0.92, 1.0) * moonDisc(dir, normalize(u.moonDirection.xyz), 0.03, u.sunDirection.w) * 1.6 * skyOpen;
    c += texture(sampler2D(sceneLayer, linearClamp), uv).rgb * (1.0 - 0.85 * heavy);
    // The snow cloud's underside by night: a dim blue-grey, faintly lit from the snow below.
    c = mix(c, l.sky * 2.2 + vec3(0.012, 0.014, 0.02), heavy * night * smoothstep(-0.01, 0.12, dir.y) * 0.9);
    // By day, soft clouds drift over, more and greyer the more it snows (none when it does not,
    // and gone by night, when the lights need a clear sky).
    if (dir.y > 0.0 && daylight > 0.0) {
        vec2 deck = dir.xz / (dir.y + 0.08) * 0.9;
        float cloud = loopingNoise(deck + vec2(3.0, 7.0), vec2(0.004, 0.0015), 900.0, 5);
        float fall = look.y;
        float cover = smoothstep(0.66 - 0.14 * fall, 0.84 - 0.12 * fall, cloud) * smoothstep(0.0, 0.08, dir.y) * daylight * min(fall * 2.0, 1.0);
        float thick = smoothstep(0.5, 0.9, cloud) * (0.6 + 0.2 * fall);
        vec3 lit = vec3(1.0, 0.97, 0.94) * (l.sky * 0.9 + l.color * 0.45) * (1.0 - 0.45 * thick);
        c = mix(c, lit, cover * 0.9);
    }

    float up = dir.y / length(dir.xz);
    float shoreDip = (ICE_LEVEL - eye.y) / FAR_SHORE;
    // Low wooded hills far beyond the lake, blue with the haze, run along the whole horizon
    // behind the shore's forest, so that no strip of the lit sky shows between it and the peaks
    // on a wide screen.
    {
        float ridge = shoreDip + 0.022 + 0.02 * fbm(vec2(dir.x / -dir.z * 3.0, 4.0), 3) + 0.006 * valueNoise(vec2(dir.x / -dir.z * 60.0, 1.0));
        float hills = smoothstep(pixelSlope, -pixelSlope, up - ridge);
        vec3 haze = farHaze(dir, daylight);
        vec3 woods = vec3(0.03, 0.045, 0.045) * (l.sky * 1.2 + l.color * 0.25 + l.aurora * 0.3);
        c = mix(c, mix(woods, haze, 0.55 + 0.25 * smoothstep(shoreDip, ridge, up)), hills);
    }
    if (up > -0.03 && up < 0.32) {
        // The peaks, marched from 1.5 km.
        vec2 hit = rangeMarch(peaks, eye, dir, PEAKS_NEAR, PEAKS_FAR, PEAKS_TOP, pixelSlope);
        float tBest = hit.x, cover = hit.y;
        if (cover > 0.0) {
            vec3 p = eye + dir * tBest;
            float footprint = tBest * pixelSlope;
            int octaves = clamp(int(log2(450.0 / footprint)) + 2, 4, 9);
            vec3 n = rangeNormal(peaks, p.xz, footprint, octaves);
            vec3 form = rangeNormal(peaks, p.xz, 4.0 * footprint, octaves - 2);
            float grain = fbm(p.xz * 0.01, 3);
            // Snow on the gentler slopes, ledges and hollows; rock on the steep faces and crests.
            float snow = smoothstep(0.64, 0.78, form.y + 0.0002 * (p.y - 300.0) + 0.07 * (grain - 0.5) + 0.35 * (n.y - form.y));
            vec3 albedo = mix(vec3(0.05, 0.047, 0.045) * (0.7 + 0.6 * grain), vec3(0.86, 0.9, 0.97), snow);
            n = cragged(n, p, 0.03, 6.0 * (1.0 - snow));
            float direct = max(dot(n, l.dir), 0.0);
            // Around sunset the summits keep a rosy light after the lake has lost the sun.
            // It comes from the sun's side, low: the faces turned toward it glow, those turned away
            // stay in the blue shade, and it is gone before the sky is dark enough for stars.
            vec3 sunLow = normalize(vec3(u.sunDirection.x, 0.0, u.sunDirection.z) + vec3(0.0, 0.35, 0.0));
            float alpenglow = smoothstep(-3.0, -0.5, u.light.z) * smoothstep(7.0, 1.0, u.light.z);
            vec3 glowLight = vec3(1.0, 0.42, 0.32) * 2.6 * alpenglow * smoothstep(0.0, 600.0, p.y) * pow(max(dot(n, sunLow), 0.0), 1.5);
            vec3 face = albedo * (l.color * direct + glowLight + l.sky * (0.5 + 0.5 * n.y) + l.aurora * 0.4);
            // The air between: the far faces fade into the sky's haze at the horizon.
            vec3 haze = farHaze(dir, daylight);
            face = mix(face, haze, (1.0 - exp(-tBest / 9000.0)) * (0.85 - 0.35 * alpenglow));
            c = mix(c, face, cover);
        }
    }
    // The far shore's forest along the lake's end.
    float pixel = pixelSlope;
    float forest = farForest(dir.x / -dir.z, up - shoreDip, pixel);
    vec3 forestColor = vec3(0.02, 0.035, 0.03) * (l.sky * 1.2 + l.color * 0.25 + l.aurora * 0.3);
    // The stand's tips stand in the haze; its foot, nearer the ice, is darker, with lighter
    // snowy gaps along it.
    float inStand = saturate((up - shoreDip) / 0.03);
    float along = dir.x / -dir.z;
    forestColor *= 0.8 + 0.5 * valueNoise(vec2(along * 90.0, inStand * 3.0));
    // Crown by crown the stand is darker and lighter, and snow lies on some of the crowns' sunlit
    // tiers, so the band reads as trees standing one behind another and not as a painted strip.
    forestColor *= 0.65 + 0.7 * valueNoise(vec2(along * 230.0, inStand * 2.0 + 5.0));
    float dusted = smoothstep(0.55, 0.8, valueNoise(vec2(along * 420.0, inStand * 9.0 + 3.0))) * smoothstep(0.15, 0.6, inStand);
    forestColor = mix(forestColor, SNOW * (l.sky * 0.9 + l.color * 0.45) * 0.55, dusted * 0.35);
    forestColor = mix(forestColor, farHaze(dir, daylight), 0.1 + 0.45 * inStand);
    c = mix(c, forestColor, forest * step(shoreDip - 0.002, up));

    // The nearest of the snow, the cabin and the spruces, lit once; a spruce's ragged edge is
    // covered in part, over the surface behind it or the sky.
    Surface near;
    float solid = 0.0, tNear = 1e9, crestCover = 0.0, tCrest = 1e9;
    if (dir.y < 0.0 && (ICE_LEVEL - eye.y) / dir.y < FAR_SHORE) {
        // Where the ray passes within a pixel of the hillside's brow, the snow covers the pixel
        // in part: the ground beyond the brow is found, and the brow's snow laid over it by how
        // much of the pixel lies below the brow's line.
        vec2 across = normalize(dir.xz);
        vec3 brow = hillBrow(eye, across);
        float pixelRise = pixelSlope / sqrt(1.0 + sc.x * sc.x * CABIN_ZOOM * CABIN_ZOOM);
        crestCover = smoothstep(0.7, -0.7, (dir.y / length(dir.xz) - brow.x) / pixelRise);
        // Round the cabin the drifts banked against it and its dug-out doorstep make brows of
        // their own that its walls hide: the cabin's edges are softened where it is drawn.
        vec3 o = toCabin(eye);
        brow.z *= nearCabin(o, toCabin(eye + dir) - o, 0.0, 1.5) ? 0.0 : 1.0;
        bool edge = crestCover > 0.0 && crestCover < 1.0 && brow.z > 0.0;
        crestCover *= brow.z;
        float last = (ICE_LEVEL - 1.0 - eye.y) / dir.y;
        tNear = snowHit(eye, dir, edge ? min((brow.y + 1.5) / length(dir.xz), last) : 0.0, last);
        near = groundSurface(eye + dir * tNear, dir, tNear, l, lamps, eye, uv, pixelSlope, overhead);
        for (int k = 0; k < (edge ? 1 : 0); ++k) {
            vec3 top = eye + vec3(across.x, 0.0, across.y) * brow.y;
            top.y = snowHeight(top.xz);
            tCrest = length(top - eye);
            near = mixSurface(near, groundSurface(top, dir, tCrest, l, lamps, eye, uv, pixelSlope, overhead), crestCover);
            // The shadows across the pixel are taken at the brow: a point between the brow and
            // the ground far behind it would hang in the air and miss them.
            near.p = top;
        }
        solid = 1.0;
    }
    // The cabin's edges: four rays across the pixel on a turned grid (so that near-level and
    // near-upright edges both get four steps), each shaded; its cover the share that meets it
    // first. The eaves, the gables and the door's and windows' edges inside it blend the same way.
    vec3 o = toCabin(eye);
    float cabinCover = 0.0, tCabin = 1e9;
    Surface walls;
    bool nearby = nearCabin(o, toCabin(eye + dir) - o, 0.0, 0.1);
    const vec2 grid[4] = vec2[4](vec2(0.125, 0.375), vec2(0.375, -0.125), vec2(-0.125, -0.375), vec2(-0.375, 0.125));
    for (int k = 0; k < (nearby ? 4 : 0); ++k) {
        vec3 d = cabinRay(sc + grid[k] * 2.0 * u.viewSize.w);
        vec3 n;
        vec2 hit = cabinHit(o, toCabin(eye + d) - o, 0.0, n);
        if (hit.x < tNear) {
            Surface here = cabinSurface(eye + d * hit.x, n, hit.y, lamps, d, hit.x * pixelSlope);
            walls = cabinCover > 0.0 ? mixSurface(walls, here, 0.25 / (cabinCover + 0.25)) : here;
            cabinCover += 0.25;
            tCabin = min(tCabin, hit.x);
        }
    }
    // What stands behind the brow shows only past the brow's snow.
    cabinCover *= tCabin > tCrest ? 1.0 - crestCover : 1.0;
    if (cabinCover > 0.0) {
        near = solid > 0.0 ? mixSurface(near, walls, cabinCover) : walls;
        tNear = mix(min(tNear, 4000.0), tCabin, cabinCover);
        solid = max(solid, cabinCover);
    }
    float cover;
    vec2 boulder = boulderHit(eye, dir, tNear * 1.02 + 0.2, pixelSlope, cover);
    // Where the rock goes down into the snow the two meet over a pixel, not in steps.
    if (boulder.y >= 0.0) {
        vec3 foot = eye + dir * boulder.x;
        cover *= smoothstep(-1.5, 1.5, (foot.y - snowHeight(foot.xz)) / (boulder.x * pixelSlope));
    }
    cover *= boulder.x > tCrest ? 1.0 - crestCover : 1.0;
    if (boulder.y >= 0.0) {
        Surface rock = boulderSurface(eye + dir * boulder.x, int(boulder.y));
        near = solid > 0.0 ? mixSurface(near, rock, cover) : rock;
        tNear = mix(min(tNear, 4000.0), boulder.x, cover);
        solid = max(solid, cover);
    }
    vec4 tree = spruceHit(eye, dir, pixelSlope, cover);
    int skip = -1;
    cover *= tree.x > tCrest ? 1.0 - crestCover : 1.0;
    if (tree.x < tNear) {
        Surface needles = spruceSurface(tree, eye, dir, pixelSlope, l);
        near = solid > 0.0 ? mixSurface(near, needles, cover) : needles;
        tNear = mix(min(tNear, 4000.0), tree.x, cover);
        solid = max(solid, cover);
        skip = int(tree.y);
    }
    if (solid > 0.0) {
        float shade = cabinShade(near.p + near.n * 0.02, l.dir) * spruceShade(near.p, l.dir, skip) *
                      boulderShade(near.p + near.n * 0.05, l.dir);
        c = mix(c, lit(near, l, shade), solid);
    }
    float tGround = tNear;

    // Smoke from the chimney, drifting up and to the right.
    vec3 top = vec3(CABIN_AT.x, 6.78 + CABIN_BASE, CABIN_AT.y) + fromCabinDir(vec3(1.9, 0.0, -0.95));
    float ts = dot(top - eye, normalize(top - eye));
    vec3 sp = eye + dir * ts - top;
    vec2 s = vec2(sp.x, sp.y);
    if (s.y > -0.1 && s.y < 5.5 && ts < tGround + 2.0) {
        // It leaves the flue as one thin, dense column, then bends over in the breeze, widens,
        // wavers, breaks into puffs and thins out a few metres up; by day a shade greyer than
        // the snow behind it.
        float plume = loopingNoise(vec2(s.x * 1.2 - s.y * 0.5, s.y * 0.8), vec2(0.0, -0.5), 12.0, 3);
        float width = 0.2 + s.y * 0.3;
        float lean = s.y * (0.12 + 0.04 * s.y) + 0.2 * s.y * (plume - 0.5);
        float puffs = mix(0.9, smoothstep(0.3, 0.6, plume), smoothstep(0.5, 2.2, s.y));
        // It has thinned to nothing about five metres up. By day it is a soft grey against the
        // blue; by night the moon and the lights catch it pale against the dark sky.
        float smoke = puffs * (1.0 - smoothstep(0.0, width * 1.3, abs(s.x - lean))) * exp(-s.y * 0.25) * smoothstep(-0.08, 0.08, s.y) *
                      smoothstep(5.5, 2.0, s.y);
        vec3 smokeColor = mix(vec3(0.27, 0.28, 0.3), vec3(0.75, 0.78, 0.84), l.night) * (l.sky * 1.3 + l.color * 0.5) + l.aurora * 0.5 +
                          vec3(1.0, 0.6, 0.3) * 0.015 * lamps + vec3(0.02, 0.022, 0.03) * l.night;
        c = mix(c, smokeColor * mix(0.8, 1.3, l.night), smoke * 0.95);
    }

    // Falling snow: the air thick with it far off, and flakes at three depths in front of
    // everything, each layer falling a whole number of cells an hour (the cells repeat in height,
    // so the hourly wrap never shows); the nearer, the bigger, softer and fewer.
    float fall = look.y;
    if (fall > 0.0) {
        float depth = min(tGround, 4000.0);
        vec3 flake = vec3(0.9, 0.93, 1.0) * (l.sky * 1.1 + l.color * 0.5) + l.aurora * 0.4 + vec3(0.02, 0.025, 0.035);
        c = mix(c, flake * 0.9, (1.0 - exp(-depth / 3000.0)) * (0.12 + 0.1 * fall) * fall);
        // In a heavy fall the near air is grey with snow too, and the far shore fades first.
        c = mix(c, flake * 0.8, heavy * (0.12 + 0.25 * (1.0 - exp(-depth / 400.0))));
        float flakes = 0.0;
        for (int i = 0; i < 3; ++i) {
            float fi = float(i);
            float scale = (5.0 + fi * 5.0) * (1.0 + 0.8 * heavy);
            float rows = 96.0 + fi * 4.0;  // cells a minute
            float drop = SCENE_TIME * rows / 60.0;
            float sway = sin(TAU * (SCENE_TIME / 20.0 + fi * 0.3)) * 0.35;
            vec2 g = sc * scale + vec2(sway + fi * 13.1, drop);
            vec2 cell = floor(g);
            vec2 key = vec2(cell.x, mod(cell.y, rows * 60.0));
            if (hash21(key + fi * 11.0) > (0.1 + 0.08 * fi) * fall * (1.0 + 1.4 * heavy)) continue;
            vec2 centre = cell + 0.2 + 0.6 * hash22(key + fi);
            // Sizes from specks to a rare large flake, each with its own brightness, ragged and
            // soft at the edge (a flake is a tumbling crystal, not a disc).
            float size = hash21(key + 5.0);
            float r = (0.04 + 0.02 * fall - 0.008 * fi) * (0.45 + 0.75 * size * size * size) * (1.0 + 1.6 * heavy);
            float px = scale * 2.0 * u.viewSize.w;
            vec2 off = g - centre;
            float ragged = 1.0 + 0.15 * sin(atan(off.y, off.x) * 2.0 + size * 20.0);
            float soft = px + r * (0.5 - fi * 0.12);
            float glow = 1.0 - smoothstep(r * 0.2 - px, r + soft, length(off) * ragged);
            flakes += glow * glow * (0.45 + 0.55 * hash21(key + 9.0)) * (1.0 - 0.25 * fi);
        }
        // In a storm by day the flakes are seen as grey against the white air, the nearest
        // darkest; by night they catch the light and show pale.
        c = mix(c, flake * mix(1.0, 0.5, heavy * daylight) * (1.0 + 0.6 * heavy * night), saturate(flakes * (1.0 + 0.6 * heavy)) * 0.9);
    }
    // By day the snow is held below white, so its drifts, the roof's edge and the shade at the
    // trees' feet keep their tones; the night keeps its brighter exposure.
    color = vec4(finishColor(c, 0.88 + 1.32 * night, scenePixel(uv)), 1.0);
}
#endif
#endif
