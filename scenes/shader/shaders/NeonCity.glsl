// Neon City Rain: a narrow street at night in the rain, neon signs on the walls and hanging over
// the street, their colours smeared across the wet road; by day (the "clock" time) a grey rainy day
// with the signs still lit.
//
// Street frame: walls at x = -7 and +7, y up from the road, z along the street (negative ahead).
//   fragment texture 1  the sign atlas (r8, mipmapped): lettering white, its fill dark grey
//   extraData           four vectors per sign: (x, bottom, z, mount), (width, height, flicker,
//                       vertical), atlas rectangle (left, top, right, bottom), (colour, 1);
//                       mount 0 a blade across the street (x its left end), 1 the left wall,
//                       2 the right wall (a wall sign runs from z toward the far end)
//   sceneParameters[0]  eye x, eye height, eye z, rain (0.45 light ... 1 heavy)
//   sceneParameters[1]  number of signs

#if defined(FRAGMENT_sceneFragment)
layout(binding = BIND_FRAGMENT_TEXTURE_1) uniform texture2D signAtlas;
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 outColor;

#define STREET_HALF 7.0
#define STREET_FAR 160.0
#define STREET_ZOOM 0.72

struct Sign {
    vec3 origin;   // x, bottom, z
    float mount;
    vec2 size;
    float flicker;
    vec4 rect;
    vec3 color;
};

// Signs are drawn a third larger than the street plan gives them, so their lettering reads from
// the pavement; a blade sign still hangs from its own wall.
#define SIGN_SCALE 1.3

Sign signAt(int i) {
    vec4 a = extraData[i * 4], b = extraData[i * 4 + 1];
    Sign s = Sign(a.xyz, a.w, b.xy * SIGN_SCALE, b.z, extraData[i * 4 + 2], extraData[i * 4 + 3].rgb);
    if (s.mount < 0.5 && s.origin.x > 0.0) s.origin.x = STREET_HALF - s.size.x;
    return s;
}

// A flickering tube's brightness now: steady signs are 1; the others buzz and drop out briefly.
// The beats come a whole number of times an hour and are counted round the hour, so the beat
// under way when the clock wraps goes on after it.
float signPower(Sign s, int i) {
    if (s.flicker <= 0.0) return 1.0;
    float rate = floor((3.0 + 9.0 * s.flicker) * 4.0 + 0.5) / 4.0;
    float beat = mod(floor(SCENE_TIME * rate + float(i) * 7.7), rate * 3600.0);
    // A tube that drops out still glows faintly: its gas never goes quite dark between beats.
    float out1 = step(0.88, hash11(beat * 0.137 + float(i)));
    float hum = 0.9 + 0.1 * sin(SCENE_TIME * TAU * 30.0 + float(i));
    return mix(hum, 0.3, out1);
}

// Where a ray meets a sign's face: (distance, u across the face from its start, v up), or none
// (distance negative).
vec3 signHit(Sign s, vec3 o, vec3 d) {
    if (s.mount < 0.5) {
        if (abs(d.z) < 1e-5) return vec3(-1.0);
        float t = (s.origin.z - o.z) / d.z;
        vec3 p = o + d * t;
        return vec3(t, (p.x - s.origin.x) / s.size.x, (p.y - s.origin.y) / s.size.y);
    }
    if (abs(d.x) < 1e-5) return vec3(-1.0);
    float t = (s.origin.x - o.x) / d.x;
    vec3 p = o + d * t;
    // Text reads toward the far end on the left wall, toward the viewer on the right wall.
    float along = s.mount < 1.5 ? (s.origin.z - p.z) / s.size.x : (p.z - (s.origin.z - s.size.x)) / s.size.x;
    return vec3(t, along, (p.y - s.origin.y) / s.size.y);
}

float atlasAt(Sign s, vec2 face, float lod) {
    vec2 q = vec2(mix(s.rect.x, s.rect.z, face.x), mix(s.rect.w, s.rect.y, face.y));
    return textureLod(sampler2D(signAtlas, mipmappedRepeat), q, lod).r;
}

// A box from a to b along x, its edges softened over `blur` (the width of a pixel there).
float softBox(float x, float a, float b, float blur) {
    return smoothstep(a - blur, a + blur, x) * (1.0 - smoothstep(b - blur, b + blur, x));
}

// The rainy air's veil over what lies `dist` metres off: thicker in heavier rain, and whole by the
// far end of the street, so that it fades into the glow rather than ending.
float streetFog(float dist) {
    float rain = u.sceneParameters[0].w;
    return max(1.0 - exp(-dist * 0.022 * (0.15 + 1.7 * rain * rain)), smoothstep(60.0, 150.0, dist));
}

// The signs seen along a ray up to distance `limit`: their faces (tubes and glowing boards) and
// the glow of every sign in the wet air. `smear` > 0 for the road's reflection: the faces blur
// and stretch along the street.
vec3 signsAlong(vec3 o, vec3 d, float limit, float smear, inout float nearest) {
    vec3 light = vec3(0.0);
    int count = min(int(u.sceneParameters[1].x + 0.5), 64);
    for (int i = 0; i < count; ++i) {
        Sign s = signAt(i);
        float power = signPower(s, i);
        vec3 hit = signHit(s, o, d);
        vec3 tube = s.color * power;
        // (A wall sign lies on its wall's plane: allow for the rounding of the two distances. The
        // road's blurred image of a sign spills past the wall it hangs from.)
        if (hit.x > 0.0 && hit.x < limit + 0.05 + smear * 4.0) {
            vec2 face = hit.yz;
            vec2 outside = max(max(-face, face - 1.0), 0.0) * s.size;
            if (smear > 0.0) {
                // Blurred lettering, feathered at its sides but never drawn out along the street:
                // the wet road stretches a light straight down the picture under it, into a long
                // column that the ripples break up.
                float a = atlasAt(s, clamp(face, 0.0, 1.0), 6.0);
                float fall = exp(-outside.x * outside.x * 3.0 - outside.x * 2.0 - outside.y * (0.45 / smear));
                light += tube * (0.4 + 3.0 * a) * fall * 0.55;
            } else if (outside.x == 0.0 && outside.y == 0.0) {
                // The lettering read at the pixel's own footprint on the atlas, so it stays crisp
                // near and smooths into its average rather than breaking into blocks far off. On a
                // board facing the street a pixel spans the same at every point of it (its depth,
                // not the ray's length), so a sign turns from lettering to glow all at once.
                float pixel = hit.x * (s.mount < 0.5 ? abs(d.z) : 1.0) * 2.0 * STREET_ZOOM * u.viewSize.w;
                float slant = s.mount < 0.5 ? 1.0 : 1.0 / max(abs(d.x), 0.05);
                vec2 texels = (s.rect.zw - s.rect.xy) * 2048.0 / s.size;
                float footprint = max(pixel * slant * texels.x, pixel * texels.y);
                // How far off a sign is judged as on a screen at least 540 pixels tall, so a small
                // picture (a preview tile) keeps the same signs lettered as a full screen does.
                float distanceLod = log2(max(footprint * min(u.viewSize.y / 540.0, 1.0), 1.0));
                // On a small picture the atlas is read a little finer than a pixel's footprint:
                // the strokes stay apart (slightly sharp) rather than merging into a lit bar.
                // Far signs are seen through the rain's veil, softened like the walls round them.
                float lod = min(log2(max(footprint, 1.0)), distanceLod + 0.6) + 1.5 * smoothstep(15.0, 45.0, hit.x);
                float lit = atlasAt(s, face, lod);
                float halo = atlasAt(s, face, lod + 3.0);
                // Further off the strokes thin and dim in the averaged atlas: the threshold follows
                // them down, so a letter keeps its strokes (an N its diagonal) until the sign fades
                // into a glow.
                float thin = saturate(lod - 1.0) * 0.22;
                float core = smoothstep(0.45 - thin, 0.95 - 1.6 * thin, lit);
                // The board: a dark metal frame round it, and a tube bent round just inside the
                // frame; the lettering's light glows on the board behind it.
                vec2 inMetres = min(face, 1.0 - face) * s.size;
                float rim = min(inMetres.x, inMetres.y);
                float frame = 1.0 - smoothstep(0.06 - pixel, 0.06 + pixel, rim);
                float border = 1.0 - smoothstep(0.0, 0.022 + pixel, abs(rim - 0.13));
                vec3 board = vec3(0.012, 0.012, 0.016) + tube * (0.05 + halo * 0.9 + 0.25 * exp(-abs(rim - 0.13) * 12.0));
                // (The tube's white-hot middle dims with it, so a sign caught dropping out shows
                // dim colour, never grey letters.)
                vec3 c = board + (tube * 3.0 + vec3(core * 0.8 * power)) * core + tube * smoothstep(0.1, 0.3, lit) * 0.25;
                c = mix(c, tube * 2.2 + vec3(0.25), border * (1.0 - frame));
                c = mix(c, vec3(0.03, 0.03, 0.035) + tube * 0.12 * (1.0 - rim / 0.06), frame);
                // Far off, where a letter would span a pixel or two, a sign is only a soft glow of
                // its colour in the rain, brightest along its words and feathered at its sides,
                // rather than a block of text too small to read (the wetter the air, the brighter
                // it glows); it hides nothing behind it.
                float far = smoothstep(2.9, 3.5, distanceLod);
                vec2 feather = smoothstep(vec2(0.0), vec2(0.3), min(face, 1.0 - face));
                vec3 haze = tube * (0.15 + 1.4 * halo) * feather.x * feather.y * (0.45 + 0.8 * u.sceneParameters[0].w);
                light += mix(c, haze, far) * (1.0 - 0.5 * streetFog(hit.x));
                if (far < 0.5) {
                    nearest = min(nearest, hit.x);
                    limit = min(limit, hit.x);
                }
            } else if (s.mount < 0.5 && outside.y == 0.0) {
                // A blade sign hangs off the wall on two arms at its top and bottom.
                float wallward = s.origin.x < 0.0 ? face.x : 1.0 - face.x;
                float toWall = s.origin.x < 0.0 ? s.origin.x + STREET_HALF : STREET_HALF - s.origin.x - s.size.x;
                float y = face.y * s.size.y;
                // The arms are stout steel, lit by the sign's own glow, so the sign reads as held
                // from its wall even far down the street.
                float arm = max(step(abs(y - 0.1), 0.08), step(abs(y - s.size.y + 0.1), 0.08));
                float armSeen = 1.0 - smoothstep(25.0, 40.0, hit.x);
                if (wallward < 0.0 && -wallward * s.size.x < toWall && arm * armSeen > 0.0) {
                    light += (vec3(0.04, 0.04, 0.05) + tube * 0.3) * armSeen;
                    nearest = min(nearest, hit.x);
                    limit = min(limit, hit.x);
                }
            } else if (s.mount < 0.5 && smear == 0.0 && outside.y > 0.0 && outside.y < 0.35) {
                // Above it, the bracket it hangs from: a steel bar run out from a plate on the
                // wall over the sign's whole width, and two short rods down to the sign's top.
                float pixel = hit.x * 2.0 * STREET_ZOOM * u.viewSize.w;
                float x = face.x * s.size.x;
                float wallX = s.origin.x < 0.0 ? -(s.origin.x + STREET_HALF) : STREET_HALF - s.origin.x;
                float y = outside.y;
                float bar = softBox(y, 0.18, 0.28, pixel) * softBox(x, min(wallX, 0.0) - pixel, max(wallX, s.size.x) + pixel, pixel);
                float rods = max(softBox(x, 0.15 * s.size.x - 0.03, 0.15 * s.size.x + 0.03, pixel),
                                 softBox(x, 0.85 * s.size.x - 0.03, 0.85 * s.size.x + 0.03, pixel)) * softBox(y, 0.0, 0.2, pixel);
                float plate = softBox(abs(x - wallX), 0.0, 0.1, pixel) * softBox(y, 0.05, 0.34, pixel);
                // (Far down the street, where the sign is only a glow, its bracket is lost in the rain.)
                float steel = saturate(max(max(bar, rods), plate)) * (1.0 - smoothstep(25.0, 40.0, hit.x));
                if (steel > 0.0) {
                    // Dark steel, its underside lit by the sign below it.
                    light += (vec3(0.03, 0.03, 0.035) + tube * (0.12 + 0.25 * (1.0 - smoothstep(0.0, 0.3, y)))) * steel;
                    if (steel > 0.5) {
                        nearest = min(nearest, hit.x);
                        limit = min(limit, hit.x);
                    }
                }
            }
        }
        // The glow in the rainy air around the sign, seen wherever the ray passes near it, the
        // stronger the heavier the rain.
        vec3 centre = vec3(s.mount < 0.5 ? s.origin.x + 0.5 * s.size.x : s.origin.x * 0.93, s.origin.y + 0.5 * s.size.y,
                           s.mount < 0.5 ? s.origin.z : s.origin.z - 0.5 * s.size.x);
        vec3 toCentre = centre - o;
        float along = dot(toCentre, d);
        if (along > 0.0) {
            // (In the road's mirror the glow is drawn out up and down, so that it hangs in a
            // column under its sign rather than lying on the road as a round pool.)
            float off = length((toCentre - d * along) * vec3(1.0, smear > 0.0 ? 0.3 : 1.0, 1.0));
            float reach = 0.6 + 0.5 * max(s.size.x, s.size.y);
            float hidden = exp(-max(along - limit, 0.0) * 0.8);  // fades behind what the ray met
            light += tube * (0.006 + 0.048 * u.sceneParameters[0].w) * reach * reach / (off * off + reach * reach * 0.5) * exp(-along * 0.02) * hidden;
        }
    }
    return light;
}

#define SHOP_WIDTH 4.5
#define SHOP_TOP 3.4

// The light inside shop `shop` on wall `side`: warm lamps, cool tubes or a tinted glow, each at
// its own brightness, dimmer by day; about one shop in five is shut (black).
vec3 shopLight(float shop, float side, float night) {
    vec4 h = vec4(hash11(shop * 7.13 + side * 3.1), hash11(shop * 1.77 + side * 9.4 + 2.0),
                  hash11(shop * 4.31 + side * 5.7 + 4.0), hash11(shop * 2.93 + side * 1.3 + 6.0));
    if (h.x < 0.2) return vec3(0.0);
    vec3 tint = h.y < 0.45 ? mix(vec3(1.0, 0.36, 0.1), vec3(1.0, 0.62, 0.32), h.z)
              : h.y < 0.75 ? mix(vec3(0.72, 0.88, 1.0), vec3(0.8, 1.0, 0.9), h.z)
                           : mix(vec3(1.0, 0.42, 0.6), vec3(0.45, 0.85, 0.8), h.z);
    return tint * (0.12 + 0.45 * h.w * h.w) * (0.6 + 0.4 * night);
}

// A shop front at street level, `a` across the shop (0...1) and `y` up: a dark frame round a lit
// window with a door at one end, shelves and goods inside under ceiling lamps, a fascia above
// with a strip of light; a shut shop shows its ribbed shutter.
vec3 shopFront(float a, float y, float shop, float side, float night, vec3 ambient, float blur) {
    vec3 inside = shopLight(shop, side, night);
    float h = hash11(shop * 3.7 + side * 11.0);
    vec3 frame = mix(vec3(0.018, 0.017, 0.02), vec3(0.035, 0.03, 0.028), h) * (0.25 + ambient * 3.0);
    float aBlur = blur / SHOP_WIDTH;
    // The fascia: a dark board and, on most shops, a thin strip lit in the shop's colour.
    if (y > 2.85) {
        float strip = softBox(y, 3.02, 3.1, blur) * softBox(a, 0.06, 0.94, aBlur) * step(0.3, h);
        return frame + (shopLight(shop + 0.5, side, night) * 2.0 + inside) * strip;
    }
    if (dot(inside, inside) == 0.0) {
        // Shut: a ribbed shutter under the fascia, catching a little of the street's light.
        float ribs = 0.7 + 0.3 * smoothstep(0.3, 0.7, abs(fract(y * 7.0) - 0.5) * 2.0 + blur * 7.0);
        vec3 shutter = vec3(0.05, 0.05, 0.055) * ribs * (0.3 + ambient * 4.0);
        return mix(frame, shutter, softBox(a, 0.06, 0.94, aBlur) * softBox(y, 0.15, 2.8, blur));
    }
    bool doorLeft = h > 0.5;
    float door = doorLeft ? softBox(a, 0.07, 0.26, aBlur) : softBox(a, 0.74, 0.93, aBlur);
    float window = softBox(a, 0.07, 0.93, aBlur) * softBox(y, 0.55, 2.75, blur);
    float doorGlass = door * softBox(y, 0.12, 2.45, blur);
    // Bars: the door's frame, a transom and a mullion or two, all thin.
    float panes = 1.0 + floor(h * 3.0);
    float mullion = softBox(abs(fract(a * panes + 0.5) - 0.5), 0.0, 0.012 * panes, aBlur * panes);
    float bars = max(softBox(y, 2.28, 2.34, blur), mullion) * (1.0 - door) +
                 (doorLeft ? softBox(a, 0.25, 0.28, aBlur) : softBox(a, 0.72, 0.75, aBlur));
    // Inside, by the kind of shop: a store's shelves stacked with boxes and bottles in their own
    // colours, an eatery's pendant lamps over its tables with diners against the light, or a
    // boutique's rail of hanging clothes; each fades to its average where a pixel spans several
    // items. Lettering stands on many windows as dark silhouettes against the light.
    float detail = 1.0 - smoothstep(0.06, 0.2, blur);
    float x = a * SHOP_WIDTH;
    float kind = hash11(shop * 5.9 + side * 2.3);
    // The back wall, brighter toward the ceiling and toward the lamps' side.
    vec3 room = inside * mix(0.35, 1.0, smoothstep(0.4, 2.75, y)) * (0.8 + 0.4 * valueNoise(vec2(x * 0.6, shop)));
    // (Where a pixel spans several items, as in the road's blurred mirror, only the room's
    // average light is drawn: the rest would cost a pixel there for nothing.)
    vec3 glass = room * 0.75;
    if (detail > 0.0) {
        if (kind < 0.45) {
            // Shelves every 55 cm, each a lit board, the goods on it of many heights and colours.
            float fy = fract(y / 0.55);
            float row = floor(y / 0.55);
            float cellX = x / 0.14 + row * 0.37;
            float item = floor(cellX);
            float ih = hash21(vec2(item, row + shop * 3.0));
            float body = softBox(fract(cellX), 0.1, 0.9, blur / 0.14) * softBox(fy, 0.09, 0.12 + 0.7 * ih, blur / 0.55) * step(0.15, ih);
            vec3 ware = 0.35 + 0.9 * vec3(hash21(vec2(item, row) + 1.3), hash21(vec2(item, row) + 5.1), hash21(vec2(item, row) + 9.7));
            float board = softBox(fy, 0.0, 0.08, blur / 0.55);
            vec3 shelves = room * 0.55 * (1.0 - 0.6 * board) + inside * ware * body * (0.6 + 0.6 * fy) + inside * board * 0.9 * step(0.5, y);
            glass = mix(room * 0.8, shelves, detail * step(y, 2.2)) + room * 0.2 * step(2.2, y);
        } else if (kind < 0.75) {
            // Pendant lamps in a row, each a bright shade with a pool of light below it; tables and
            // the diners at them dark against the glow.
            float lampX = (floor(x / 1.1) + 0.5) * 1.1;
            vec2 l = vec2(x - lampX, y - 2.25);
            float shade = exp(-dot(l * vec2(1.0, 2.5), l * vec2(1.0, 2.5)) * 120.0);
            float pool = exp(-l.x * l.x * 6.0) * smoothstep(2.3, 0.9, y);
            glass = room * (0.55 + 0.6 * pool) + inside * shade * 3.0 + vec3(1.0, 0.9, 0.7) * shade * 0.3 * length(inside);
            float seat = (floor(x / 1.6) + 0.5) * 1.6 + (hash11(floor(x / 1.6) + shop) - 0.5) * 0.5;
            float someone = step(0.35, hash11(floor(x / 1.6) * 3.3 + shop + side));
            vec2 q = vec2(x - seat, y);
            float head = 1.0 - smoothstep(0.1 - blur, 0.1 + blur, length(q - vec2(0.0, 1.32)));
            float torso = 1.0 - smoothstep(-blur, blur, length(vec2(max(abs(q.x) - 0.12, 0.0), max(abs(q.y - 0.95) - 0.25, 0.0))) - 0.06);
            float table = softBox(y, 0.72, 0.78, blur) * softBox(abs(x - seat - 0.45), 0.0, 0.4, blur) + softBox(y, 0.0, 0.72, blur) * softBox(abs(x - seat - 0.45), 0.0, 0.03, blur);
            float dark = max(max(head, torso) * someone, table) * detail;
            glass = mix(glass, room * 0.12, dark);
        } else {
            // A rail of hanging clothes in many colours, and a mannequin by the window.
            // Each garment hangs on its hanger: sloping shoulders under the rail, straight sides,
            // folds shading it across, its hem at its own length.
            float fy = y - 1.95;
            float cellX = x / 0.17;
            float item = floor(cellX);
            float ih = hash11(item * 1.7 + shop * 9.0);
            float across = abs(fract(cellX) - 0.5) * 2.0;
            float shoulders = mix(0.25, 0.9, saturate(-fy / 0.12));
            float hang = softBox(across, -1.0, shoulders, blur / 0.085) * softBox(fy, -0.55 - 0.45 * ih, -0.04, blur) * step(0.2, ih);
            vec3 cloth = mix(vec3(0.15, 0.12, 0.14), 0.3 + 0.9 * vec3(hash11(item + 2.1), hash11(item + 6.3), hash11(item + 8.9)), step(0.4, ih));
            cloth *= 0.65 + 0.35 * cos(across * 1.4) * (0.8 + 0.2 * sin(fract(cellX) * 30.0));
            float hook = softBox(across, 0.0, 0.06, blur / 0.085) * softBox(fy, -0.05, 0.0, blur);
            float rail = softBox(fy, 0.0, 0.03, blur);
            glass = room * 0.7 + inside * cloth * hang * (0.5 + 0.6 * smoothstep(-1.0, 0.0, fy)) - room * 0.4 * max(rail, hook);
            vec2 q = vec2(x - SHOP_WIDTH * (0.3 + 0.4 * hash11(shop + 4.4)), y);
            float figure = 1.0 - smoothstep(0.09 - blur, 0.09 + blur, length(q - vec2(0.0, 1.62)));
            figure = max(figure, 1.0 - smoothstep(-blur, blur, length(vec2(max(abs(q.x) - 0.14 + 0.05 * q.y, 0.0), max(abs(q.y - 1.0) - 0.5, 0.0))) - 0.05));
            glass = mix(glass, room * 0.15, figure * detail);
        }
        glass = mix(room * 0.75, glass, detail);
    }
    // A counter across the front, dark, its top catching the light.
    float counterAt = 0.3 + 0.25 * h;
    float counter = softBox(a, counterAt, counterAt + 0.35, aBlur * 2.0) * softBox(y, 0.0, 1.05, blur * 2.0) * step(0.45, kind);
    glass = mix(glass, room * 0.15 + inside * 0.6 * softBox(y, 0.97, 1.05, blur * 2.0), counter);
    // The shop's name painted on the glass: a line of block letters, each an upright at both
    // sides and bars at its top, middle or foot (H, O, U, A...), dark against the light. They
    // read the same from either side of the glass, so no name ever shows backwards.
    if (detail > 0.0) {
        float cellL = x / 0.19;
        float glyph = floor(cellL);
        vec2 g = vec2((fract(cellL) - 0.15) / 0.7, (y - 1.9) / 0.3);
        float inLine = step(abs(a - 0.5 - 0.15 * (h - 0.5)), 0.22) * step(0.7, hash11(shop * 8.1 + side)) * softBox(g.y, 0.0, 1.0, blur / 0.3) * softBox(g.x, 0.0, 1.0, blur / 0.13);
        vec4 on = step(0.45, vec4(hash11(glyph * 3.1 + shop), hash11(glyph * 5.7 + shop), hash11(glyph * 7.3 + shop), hash11(glyph * 9.9 + shop)));
        float sw = 0.03 / 0.13, sh = 0.03 / 0.3;
        on.z = max(on.z, 1.0 - max(on.y, on.w));   // never two bare uprights
        float strokes = max(max(softBox(g.x, 0.0, sw, blur / 0.13), softBox(g.x, 1.0 - sw, 1.0, blur / 0.13)),
                            max(max(softBox(g.y, 1.0 - sh, 1.0, blur / 0.3) * on.y, softBox(g.y, 0.5 - sh * 0.5, 0.5 + sh * 0.5, blur / 0.3) * on.z),
                                softBox(g.y, 0.0, sh, blur / 0.3) * on.w));
        glass = mix(glass, glass * 0.45, inLine * strokes * detail);
        // Ceiling lamps, bright spots along the top of the window.
        float lampX = fract(x / 1.5) - 0.5;
        glass += inside * exp(-lampX * lampX * 180.0 - pow(y - 2.62, 2.0) * 160.0) * 2.2 * detail * (1.0 - step(0.45, kind) * step(kind, 0.75));
    }
    glass = glass * 0.75 + ambient * 0.35;
    float glazed = max(window, doorGlass);
    return mix(frame, glass, glazed * (1.0 - saturate(bars)));
}

// Where the night stands, from the sun's bearing below the horizon (it turns on round the clock
// even while the street keeps to the night): x the share of rooms lit upstairs, y the evening's
// last glow, z the grey before dawn, w the depth of the night.
vec4 streetHours;

void setStreetHours() {
    vec2 bearing = normalize(u.sunDirection.xz + vec2(1e-4, 0.0));
    float evening = saturate(bearing.x), morning = saturate(-bearing.x), late = saturate(bearing.y);
    streetHours = vec4(0.3 + 0.28 * evening + 0.12 * saturate(-bearing.y) - 0.12 * late, evening * evening, morning * morning, late);
}

// A tall narrow blade sign on most blocks, run out from the wall over the first floors: a dark
// board in a bent tube of one colour (pink, violet, amber, red or cyan), with a column of
// characters lit in it. Some buzz and drop out now and then; their beats come a whole number of
// times an hour and are counted round it, so none jumps at the hour.
// (z of the board, bottom, top, power; and its colour.)
vec4 bladeSign(float block, float side, out vec3 neon) {
    float h0 = hash11(block * 6.1 + side * 3.3);
    float h1 = hash11(block * 1.9 + side), h2 = hash11(block * 4.2 + side), h3 = hash11(block * 7.7 + side * 1.1);
    neon = h3 < 0.25 ? vec3(1.0, 0.18, 0.55) : (h3 < 0.45 ? vec3(0.6, 0.25, 1.0) : (h3 < 0.65 ? vec3(1.0, 0.55, 0.12)
         : (h3 < 0.8 ? vec3(1.0, 0.12, 0.08) : vec3(0.2, 0.85, 1.0))));
    float beat = mod(floor(SCENE_TIME * 4.0 + h1 * 7.0), 4.0 * 3600.0);
    float power = mix(1.0, 0.25, step(0.9, hash11(beat * 0.137 + block)) * step(0.6, h2)) * step(0.3, h0);
    float bottom = 4.3 + 0.8 * h2;
    return vec4(block * 9.0 + 1.5 + 6.0 * h1, bottom, bottom + 3.0 + 3.0 * hash11(block * 2.2 + side * 8.0), power);
}

// Whether the blade sign at `z` hangs clear of the street's own hanging signs: one of those
// within a few metres in front of or behind it would be seen crossing its lettering from the
// pavement, so there the blade is left out.
float bladeClear(float z) {
    int count = min(int(u.sceneParameters[1].x + 0.5), 64);
    for (int i = 0; i < count; ++i) {
        vec4 a = extraData[i * 4];
        if (a.w < 0.5 && abs(a.z - z) < 6.0) return 0.0;
    }
    return 1.0;
}

// The blade's face at `a` across it (0 at the wall, 1.1 m out) and `y` up: colour and cover.
vec4 bladeFace(float a, float y, vec4 sign, vec3 neon, float blur) {
    float halfW = 0.5, dz = a - 0.65;
    float bottom = sign.y, top = sign.z, power = sign.w;
    // The bracket: two short arms from the wall.
    float arms = softBox(a, 0.0, 0.2, blur) * max(softBox(y, top - 0.35, top - 0.27, blur), softBox(y, bottom + 0.27, bottom + 0.35, blur));
    float board = softBox(dz, -halfW, halfW, blur) * softBox(y, bottom, top, blur);
    float inner = softBox(dz, -halfW + 0.08, halfW - 0.08, blur) * softBox(y, bottom + 0.08, top - 0.08, blur);
    float tube = board * (1.0 - inner) * softBox(abs(dz), 0.0, halfW - 0.02, blur) * softBox(y, bottom + 0.02, top - 0.02, blur);
    // The characters: each a square cell of strokes, two or three bars across and an upright or
    // two, picked at random, softened to their mean once the strokes are finer than a pixel.
    float gy = (y - bottom - 0.18) / 0.66;
    float cell = floor(gy);
    vec2 g = vec2((dz + 0.3) / 0.6, fract(gy));
    float id = sign.x * 0.37;
    vec4 hs = vec4(hash11(cell * 3.1 + id), hash11(cell * 5.3 + id + 0.4), hash11(cell * 7.9 + id + 0.8), hash11(cell * 9.7 + id + 1.2));
    float sw = 0.13, bx = blur / 0.6, by = blur / 0.66;
    float strokes = max(max(softBox(g.y, 0.12, 0.12 + sw, by) * step(0.3, hs.x), softBox(g.y, 0.46, 0.46 + sw, by)),
                        softBox(g.y, 0.78, 0.78 + sw, by) * step(0.4, hs.y));
    strokes = max(strokes, softBox(g.x, 0.44, 0.44 + sw, bx) * step(0.35, hs.z));
    strokes = max(strokes, softBox(g.x, 0.06, 0.06 + sw, bx) * softBox(g.y, 0.12, 0.91, by) * step(0.5, hs.w));
    strokes = max(strokes, softBox(g.x, 0.81, 0.81 + sw, bx) * softBox(g.y, 0.3, 0.91, by) * step(hs.w, 0.6));
    strokes *= softBox(g.x, 0.0, 1.0, bx) * softBox(g.y, 0.0, 0.91, by) * step(0.0, cell) * step(y, top - 0.2);
    strokes = mix(strokes, 0.3, smoothstep(0.05, 0.2, blur));
    vec3 lit = vec3(0.012, 0.01, 0.014) + neon * power * (0.1 + 2.4 * strokes + 2.6 * tube) + vec3(0.4) * power * (strokes + tube) * 0.45;
    float cover = max(board, arms) * step(0.5, power + 0.6);
    return vec4(mix(vec3(0.02, 0.02, 0.024) + neon * power * 0.1, lit, board), cover * step(0.01, power));
}

// The light of the block's blade sign on the wall round it (it stands well inside its block, so
// its neighbours' light hardly reaches across).
vec3 bladeGlow(vec3 p, float block, float side, float night) {
    vec3 neon;
    vec4 sign = bladeSign(block, side, neon);
    float mid = 0.5 * (sign.y + sign.z), halfH = 0.5 * (sign.z - sign.y);
    vec2 off = vec2(p.z - sign.x, max(abs(p.y - mid) - halfH, 0.0));
    return neon * sign.w * 0.06 * exp(-dot(off, off) * 0.9) * (0.3 + 0.7 * night);
}

// The light the street's own signs throw on the wall at p: each tube lights the bricks round it in
// its colour, falling off with the distance from the nearest point of its board, so the walls
// glow pink, green or blue for a few metres round every sign.
vec3 signWash(vec3 p) {
    vec3 light = vec3(0.0);
    int count = min(int(u.sceneParameters[1].x + 0.5), 64);
    for (int i = 0; i < count; ++i) {
        Sign s = signAt(i);
        vec3 lo = s.mount < 0.5 ? vec3(s.origin.x, s.origin.y, s.origin.z)
                                : vec3(s.origin.x, s.origin.y, s.origin.z - s.size.x);
        vec3 hi = s.mount < 0.5 ? vec3(s.origin.x + s.size.x, s.origin.y + s.size.y, s.origin.z)
                                : vec3(s.origin.x, s.origin.y + s.size.y, s.origin.z);
        vec3 off = p - clamp(p, lo, hi);
        light += s.color * signPower(s, i) / (1.0 + dot(off, off) * 1.2 + dot(off, off) * dot(off, off) * 0.05);
    }
    return light;
}

// The height of the block of houses at `z` along wall `side` (every block is 9 m long).
float blockHeight(float block, float side) { return 10.0 + 20.0 * hash11(block * 3.1 + side); }

// How much of the wall at p the houses cover against the sky above them: their roofline, from one
// block's height to the next over a pixel's width along the street, and smooth over a pixel's
// height, so the rooflines neither step nor crawl. `blur` and `zBlur` are a pixel's height and
// width on the wall.
float roofCover(vec3 p, float side, float blur, float zBlur) {
    float block = floor(p.z / 9.0);
    float f = p.z / 9.0 - block;
    float w = max(zBlur / 9.0, 1e-4);
    float top = blockHeight(block, side);
    top = mix(top, blockHeight(block - 1.0, side), 1.0 - smoothstep(-w, w, f));
    top = mix(top, blockHeight(block + 1.0, side), smoothstep(1.0 - w, 1.0 + w, f));
    return 1.0 - smoothstep(top - blur, top + blur, p.y);
}

// Facades: rows of windows above the shop fronts, a few windows lit warm at night. `blur` is the
// width of a pixel on the wall.
vec3 facade(vec3 p, float side, float night, vec3 ambient, float blur) {
    float block = floor(p.z / 9.0);
    float height = blockHeight(block, side);
    // (Up to a pixel above the roofline the wall's colour is still asked for, to blend with the sky.)
    p.y = min(p.y, height - 0.01);
    if (p.y < SHOP_TOP) {
        float shop = floor(p.z / SHOP_WIDTH);
        return shopFront(fract(p.z / SHOP_WIDTH), p.y, shop, side, night, ambient, blur);
    }
    // Floors of sash windows in a brick or rendered wall: each window a dark frame with a sill,
    // a cross of glazing bars, and behind it a room lit warm, lit blue by a screen, or dark
    // glass catching a little of the street's glow; a cornice line at every floor.
    vec2 cell = vec2(p.z / 2.4, (p.y - 3.6) / 2.9);
    vec2 f = fract(cell);
    vec2 id = floor(cell) + vec2(side * 31.0, 0.0);
    float cBlur = blur / 2.4, vBlur = blur / 2.9;
    float window = softBox(f.x, 0.3, 0.7, cBlur) * softBox(f.y, 0.22, 0.78, vBlur) * step(3.6, p.y);
    float frame = softBox(f.x, 0.27, 0.73, cBlur) * softBox(f.y, 0.18, 0.8, vBlur) * step(3.6, p.y) - window;
    float sill = softBox(f.x, 0.25, 0.75, cBlur) * softBox(f.y, 0.14, 0.19, vBlur);
    float bars = max(softBox(f.x, 0.49, 0.51, cBlur), softBox(f.y, 0.55, 0.57, vBlur)) * (1.0 - smoothstep(0.04, 0.1, blur));
    float cornice = softBox(f.y, 0.0, 0.05, vBlur);
    float kind = hash11(block * 5.3 + side * 2.0);
    vec3 brick = kind < 0.5 ? vec3(0.11, 0.06, 0.045) : (kind < 0.8 ? vec3(0.08, 0.075, 0.07) : vec3(0.06, 0.065, 0.075));
    // Brick courses where they are bigger than a pixel.
    float course = 1.0 - 0.25 * softBox(fract(p.y / 0.3), 0.0, 0.12, blur / 0.3) * (1.0 - smoothstep(0.05, 0.15, blur));
    vec3 wall = brick * course * (0.12 + ambient * 3.0) * (0.85 + 0.3 * hash11(block + side * 7.0));
    // The signs' and the street's light washes the lower floors.
    wall += vec3(0.008, 0.005, 0.012) * night * exp(-(p.y - 3.6) * 0.15);
    // The rooms come on and go off with the hours, each at its own: many lit through the
    // evening, fewer past midnight, the first early risers before dawn.
    float roomH = hash21(id);
    // (A few more rooms keep late hours up the tall fronts, so their tops are not dead dark.)
    float lit = step(hash21(id + 13.1), streetHours.x + 0.12 * smoothstep(8.0, 20.0, p.y)) * night;
    float screen = step(0.88, roomH);
    float curtained = step(0.55, hash21(id + 2.9));
    float lamp = mix(0.6, 1.2, smoothstep(0.22, 0.78, f.y)) * (1.0 - 0.5 * smoothstep(0.3, 0.0, abs(f.x - 0.5) - 0.1));
    vec3 warmRoom = roomH < 0.2 ? vec3(1.0, 0.42, 0.55) : (roomH < 0.3 ? vec3(0.55, 1.0, 0.6) : vec3(1.0, 0.62, 0.3));
    vec3 room = mix(warmRoom, vec3(0.45, 0.6, 1.0), screen) * (0.11 + 0.2 * hash21(id + 5.0)) * lamp;
    // Curtains drawn to the sides of some, glowing thinly in the room's colour.
    float drapes = curtained * (1.0 - softBox(f.x, 0.4 - 0.08 * hash21(id + 4.4), 0.6, cBlur)) * (1.0 - smoothstep(0.05, 0.15, blur));
    room *= 1.0 - 0.55 * drapes;
    vec3 glass = ambient * 0.4 + vec3(0.006, 0.005, 0.011) * night + room * lit;
    vec3 c = mix(wall, glass * (1.0 - 0.8 * bars), window);
    c = mix(c, vec3(0.015, 0.014, 0.016) * (0.3 + ambient * 3.0), saturate(frame));
    c = mix(c, wall * 1.6 + ambient * 0.3, max(sill, cornice * 0.6));
    // Air-conditioning boxes in the foot of some windows, pale metal with a dark grille;
    // the street's neon catches their undersides.
    float boxOn = step(0.5, hash21(id + 8.3)) * step(3.6, p.y);
    float box = softBox(f.x, 0.33, 0.63, cBlur) * softBox(f.y, 0.2, 0.36, vBlur) * boxOn;
    float grille = softBox(f.x, 0.37, 0.5, cBlur) * softBox(f.y, 0.23, 0.33, vBlur) * (1.0 - 0.5 * step(0.5, fract(f.y * 60.0)));
    vec3 metal = vec3(0.13, 0.13, 0.135) * (0.25 + ambient * 3.0) * (1.0 - 0.6 * grille) + vec3(0.02, 0.012, 0.03) * night;
    c = mix(c, metal, box);
    // On some blocks an iron fire escape climbs the face: a landing at every floor with its
    // railing, and a stair slanting up between, dark against the wall, lit from below by the
    // street.
    if (hash11(block * 2.7 + side * 5.0) > 0.45 && p.y > 5.5) {
        float run = fract(p.z / 7.2);
        float landing = softBox(f.y, 0.0, 0.08, vBlur) * softBox(run, 0.05, 0.7, blur / 7.2);
        float rail = softBox(f.y, 0.33, 0.36, vBlur) * softBox(run, 0.05, 0.7, blur / 7.2);
        float posts = softBox(abs(fract(run * 9.0) - 0.5), 0.0, 0.06, blur * 9.0 / 7.2) * softBox(f.y, 0.05, 0.35, vBlur) * softBox(run, 0.05, 0.7, blur / 7.2);
        float climb = (f.y - 0.05) - (run - 0.1) * 1.6;
        float stair = softBox(climb, -0.05, 0.05, vBlur + blur / 7.2) * softBox(run, 0.1, 0.68, blur / 7.2);
        float iron = saturate(max(max(landing, rail), max(posts * 0.8, stair))) * (1.0 - smoothstep(0.12, 0.3, blur));
        // Black iron, its top edges catching a thread of the neon below.
        float edge = softBox(f.y, 0.06, 0.08, vBlur) * landing + softBox(climb, 0.02, 0.05, vBlur) * stair;
        vec3 ironC = c * 0.25 + vec3(0.004, 0.004, 0.005) + vec3(0.05, 0.03, 0.07) * night * edge * exp(-(p.y - 3.6) * 0.08);
        c = mix(c, ironC, iron);
    }
    // The neon's light on the bricks and the window glass round the signs.
    c += (brick * 1.2 + 0.008) * signWash(p) * (0.3 + 0.7 * night) * (1.0 - 0.6 * window);
    return c + bladeGlow(p, block, side, night);
}

vec3 streetSky(vec3 d, float night) {
    vec3 day = mix(vec3(0.32, 0.34, 0.37), vec3(0.45, 0.47, 0.5), saturate(d.y * 3.0));
    vec3 dark = mix(vec3(0.014, 0.008, 0.018), vec3(0.002, 0.002, 0.005), saturate(d.y * 2.0));
    return mix(day, dark, night);
}

// Over the rooftops, the sky's glow and the towers of the city beyond, half lost in the rain: the
// glow low down is the city's amber, violet with the evening's last light, grey-blue before
// dawn; the towers stand dark against it, a scatter of their windows lit, a red light on the
// tallest tops. `sky` is the rainy sky behind.
vec3 farCity(vec3 o, vec3 d, float night, vec3 sky) {
    if (d.z > -1e-3 || d.y < 0.0) return sky;
    float rain = u.sceneParameters[0].w;
    vec2 a = vec2(d.x, d.y) / -d.z;  // the view's slope across and up
    float low = exp(-max(a.y - 0.05, 0.0) * 5.0);
    vec3 glow = vec3(0.05, 0.028, 0.014) * (0.5 + 0.5 * (1.0 - streetHours.w)) + vec3(0.09, 0.025, 0.11) * streetHours.y
              + vec3(0.04, 0.055, 0.08) * streetHours.z;
    vec3 c = sky + glow * low * night * (0.6 + 0.6 * rain);
    // The towers, 400 m off: each a column of slope 0.035 (14 m) or so with its own height.
    const float far = 400.0;
    float pixel = 2.0 * STREET_ZOOM * u.viewSize.w;
    float col = floor(a.x / 0.035);
    float hc = hash11(col * 3.7 + 1.3);
    float width = 0.6 + 0.35 * hash11(col * 5.1);
    float inCol = abs(fract(a.x / 0.035) - 0.5) * 2.0;
    float top = (45.0 + 200.0 * hc * hc - o.y) / far;
    float cover = (1.0 - smoothstep(width - pixel / 0.035, width + pixel / 0.035, inCol)) * (1.0 - smoothstep(top - pixel, top + pixel, a.y));
    // A lower row of blocks in front of them, over the whole width.
    float block = floor(a.x / 0.05);
    float lowTop = (25.0 + 30.0 * hash11(block * 2.3 + 7.0) - o.y) / far;
    float front = 1.0 - smoothstep(lowTop - pixel, lowTop + pixel, a.y);
    cover = max(cover, front);
    if (cover <= 0.0) return c;
    vec2 w = vec2(a.x, a.y) * far / vec2(3.0, 3.6);
    vec2 cell = floor(w);
    float lit = step(hash21(cell + col * 7.0), streetHours.x * 0.6) * (0.3 + 0.7 * hash21(cell + 3.3)) * softBox(fract(w.x), 0.25, 0.75, pixel * far / 3.0) * softBox(fract(w.y), 0.3, 0.75, pixel * far / 3.6);
    lit = mix(lit, streetHours.x * 0.3, smoothstep(0.3, 0.8, pixel * far / 3.0));
    vec3 tower = vec3(0.006, 0.006, 0.01) + glow * 0.2 + vec3(1.0, 0.7, 0.4) * lit * 0.12 * night + vec3(0.1, 0.11, 0.13) * (1.0 - night) * 0.5;
    float beacon = step(0.6, hc) * (1.0 - smoothstep(0.0, pixel * 2.5, length(vec2((fract(a.x / 0.035) - 0.5) * 0.035, a.y - top - pixel * 2.0))))
                 * step(0.5, fract(SCENE_TIME * 0.5 + hc * 3.0));
    tower += vec3(1.0, 0.1, 0.05) * beacon * 0.8 * night;
    // Seen through the rain's veil, the heavier the rain the fainter.
    tower = mix(tower, c, 0.3 + 0.45 * rain * rain);
    return mix(c, tower, cover);
}

// Everything above the road along a ray: walls, sky, signs and the misty air.
vec3 aboveRoad(vec3 o, vec3 d, float smear, float night, vec3 ambient, vec3 mist, out float dist, out vec3 glow) {
    float side = d.x >= 0.0 ? 1.0 : -1.0;
    float tWall = abs(d.x) > 1e-5 ? (side * STREET_HALF - o.x) / d.x : STREET_FAR;
    tWall = min(max(tWall, 0.0), STREET_FAR);
    // The sky, the walls and the building across the end of the street, each seen through the
    // rain's veil at its own distance, the nearer laid over the further by how much of the pixel
    // it covers (a roofline covers part of a pixel).
    vec3 color = mix(streetSky(d, night), mist, streetFog(STREET_FAR));
    color = farCity(o, d, night, color);
    dist = STREET_FAR;
    float pixelAt = 2.0 * STREET_ZOOM * u.viewSize.w * (1.0 + smear);
    vec4 wall = vec4(0.0);
    if (tWall < STREET_FAR) {
        // A pixel's width on the wall: wider where the wall is seen slanting, and in the rippled road.
        vec3 at = o + d * tWall;
        float blur = tWall * pixelAt / max(abs(d.x), 0.08);
        wall.a = roofCover(at, side, tWall * pixelAt, blur);
        if (wall.a > 0.0) wall.rgb = mix(facade(at, side, night, ambient, blur), mist, streetFog(tWall));
    }
    // The street ends at a crossing: a building across it, its windows and shops lit, and the
    // crossing's street lamps glowing at its foot, a row of them, lighting the haze over it.
    float tEnd = d.z < -1e-4 ? (-80.0 - o.z) / d.z : 1e9;
    vec4 end = vec4(0.0);
    vec3 lamps = vec3(0.0);
    if (tEnd < STREET_FAR && (tEnd < tWall || wall.a < 1.0)) {
        vec3 q = o + d * tEnd;
        float blur = tEnd * pixelAt;
        vec3 across = vec3(0.0, q.y, q.x + 200.0);
        end.a = roofCover(across, 1.0, blur, blur);
        // Its lights carry through the rain better than the dark walls do.
        if (end.a > 0.0) end.rgb = mix(facade(across, 1.0, night, ambient, blur) * 2.5, mist, streetFog(tEnd));
        float lampRow = exp(-pow(q.y - 5.0, 2.0) * 2.5) * (0.4 + 0.6 * exp(-pow(fract(q.x / 6.0 + 0.5) - 0.5, 2.0) * 80.0));
        lamps = vec3(1.0, 0.6, 0.3) * (0.12 * exp(-pow(q.y - 4.5, 2.0) * 0.08) + 0.35 * lampRow) * (0.3 + 0.7 * night);
        lamps += vec3(0.5, 0.3, 0.55) * 0.05 * exp(-max(q.y, 0.0) * 0.08) * night;
        lamps *= 1.0 - streetFog(mix(STREET_FAR, tEnd, end.a));
    }
    if (tEnd < tWall) {
        color = mix(color, wall.rgb, wall.a);
        color = mix(color, end.rgb, end.a) + lamps;
    } else {
        color = mix(color, end.rgb, end.a) + lamps;
        color = mix(color, wall.rgb, wall.a);
    }
    if (wall.a > 0.5) dist = tWall;
    if (end.a > 0.5) dist = min(dist, tEnd);
    // The blade signs off the walls: the ray meets at most the one of the block where it comes
    // within their reach of the wall or the one where it meets the wall.
    if (abs(d.x) > 1e-4 && abs(d.z) > 1e-4) {
        float tIn = (side * (STREET_HALF - 1.15) - o.x) / d.x;
        if (tIn > 0.0 && tIn < dist) {
            float blockIn = floor((o.z + d.z * tIn) / 9.0), blockOut = floor((o.z + d.z * min(tWall, dist)) / 9.0);
            int blocks = blockIn == blockOut ? 1 : 2;
            for (int k = 0; k < blocks; ++k) {
                vec3 neon;
                vec4 sign = bladeSign(k == 0 ? blockIn : blockOut, side, neon);
                float t = (sign.x - o.z) / d.z;
                if (t <= 0.0 || t >= dist) continue;
                vec3 q = o + d * t;
                float a = STREET_HALF - side * q.x;
                vec4 face = bladeFace(a, q.y, sign, neon, t * pixelAt);
                // (None hangs right over the eye, where only a sliver of it would show at the
                // picture's edge.)
                face.a *= step(-0.01, a) * step(a, 1.2) * (1.0 - smoothstep(60.0, 90.0, t)) * step(12.0, t);
                if (face.a <= 0.0) continue;
                face.a *= bladeClear(sign.x);
                if (face.a <= 0.0) continue;
                color = mix(color, mix(face.rgb, mist + face.rgb * 0.4, streetFog(t)), face.a);
                if (face.a > 0.5) dist = t;
            }
        }
    }
    // A car comes up the street toward the eye every 40 s (a whole number of times an hour), in
    // the far lane: a dark body, its windscreen catching the neon, its headlamps blazing in the
    // rain. In the road's mirror only its lamps show, stretched into long streaks.
    float eyeZ = u.sceneParameters[0].z;
    float run = fract(SCENE_TIME / 40.0 + 0.5);
    float carZ = eyeZ - 4.0 - 110.0 * (1.0 - run);
    vec3 headlamps = vec3(0.0);
    if (abs(d.z) > 1e-4) {
        float t = (carZ - o.z) / d.z;
        if (t > 0.0 && t < dist && smear == 0.0) {
            vec3 q = o + d * t;
            float pixel = t * pixelAt;
            vec2 f = vec2(q.x + 2.0, q.y);
            float body = 1.0 - smoothstep(-pixel, pixel, length(vec2(max(abs(f.x) - 0.78, 0.0), max(abs(f.y - 0.62) - 0.3, 0.0))) - 0.12);
            float cabinW = 0.72 - (f.y - 0.95) * 0.35;
            float cabin = softBox(abs(f.x), -1.0, cabinW, pixel) * softBox(f.y, 0.9, 1.42, pixel);
            float screen = softBox(abs(f.x), -1.0, cabinW - 0.08, pixel) * softBox(f.y, 1.0, 1.36, pixel);
            float wheels = softBox(abs(f.x), 0.55, 0.86, pixel) * softBox(f.y, 0.0, 0.3, pixel);
            vec2 lampAt = vec2(abs(f.x) - 0.6, f.y - 0.68) / vec2(0.14, 0.07);
            float lampFace = 1.0 - smoothstep(1.0 - pixel / 0.07, 1.0 + pixel / 0.07, length(lampAt));
            float car = saturate(max(max(body, cabin), wheels));
            vec3 paint = vec3(0.012, 0.012, 0.015) * (0.3 + ambient * 3.0) + vec3(0.02, 0.01, 0.03) * night * smoothstep(0.9, 0.4, f.y);
            paint = mix(paint, vec3(0.02, 0.03, 0.04) + vec3(0.05, 0.02, 0.07) * night * (0.5 + 0.5 * f.x), screen);
            paint = mix(paint, vec3(0.004), wheels);
            paint = mix(paint, vec3(2.2, 2.1, 1.9), lampFace);
            float seen = 1.0 - streetFog(t);
            color = mix(color, mix(mist, paint, seen), car * seen);
            if (car > 0.5) dist = t;
        }
        // The lamps' glare in the wet air round them, the wider the heavier the rain.
        vec3 toLamp = vec3(-2.0, 0.68, carZ) - o;
        float along = dot(toLamp, d);
        if (along > 0.0) {
            vec3 across = toLamp - d * along;
            float spread = 0.0025 + 0.004 * u.sceneParameters[0].w;
            // (In the road's mirror each lamp is drawn out into a long streak toward the eye.)
            float r2 = (pow(abs(across.x) - 0.6, 2.0) + pow(across.y / (1.0 + 4.0 * smear), 2.0)) / (along * along * spread * spread + 0.002);
            headlamps = vec3(0.9, 0.88, 0.8) * (exp(-r2) * 0.8 + 0.025 / (1.0 + r2 * 0.05)) * (1.0 - 0.7 * streetFog(along)) * (1.0 + 3.0 * smear);
        }
    }
    color += headlamps;
    float nearest = dist;
    vec3 signs = signsAlong(o, d, dist, smear, nearest);
    if (nearest < dist) {
        color = mist * streetFog(nearest);
        dist = nearest;
    }
    glow = signs;
    color += signs;
    // People walking away down the pavements under umbrellas, dark against the lit shop windows,
    // the umbrellas' tops catching the neon. Each walks the length of the street in a minute (a
    // whole number of times an hour) and fades into the rain's veil far off.
    // (Not in the road's blurred mirror, where they would be lost anyway.)
    if (smear == 0.0 && abs(d.z) > 1e-4) {
        for (int k = 0; k < 3; ++k) {
            float walk = fract(SCENE_TIME / 60.0 + float(k) * 0.37);
            float side = k == 1 ? 1.0 : -1.0;
            vec2 at = vec2(side * (5.7 + 0.5 * hash11(float(k) + 0.7)), o.z + 2.0 - 70.0 * walk);
            float t = (at.y - o.z) / d.z;
            if (t <= 0.0 || t >= dist) continue;
            vec3 q = o + d * t;
            float pixel = t * 2.0 * STREET_ZOOM * u.viewSize.w;
            float step_ = sin(walk * 70.0 * TAU / 1.4 + float(k));  // a stride every 1.4 m
            vec2 f = vec2(q.x - at.x + 0.03 * step_, q.y);
            float body = 1.0 - smoothstep(-pixel, pixel, length(vec2(max(abs(f.x) - 0.16 + 0.06 * saturate(1.0 - f.y), 0.0), max(abs(f.y - 0.97) - 0.45, 0.0))) - 0.07);
            float legs = softBox(f.y, 0.0, 0.5, pixel) * max(softBox(f.x, -0.14 + 0.06 * step_, -0.03 + 0.06 * step_, pixel), softBox(f.x, 0.03 - 0.06 * step_, 0.14 - 0.06 * step_, pixel));
            float head = 1.0 - smoothstep(-pixel, pixel, length((f - vec2(0.0, 1.63)) / vec2(0.85, 1.0)) - 0.1);
            vec2 canopy = (f - vec2(0.0, 1.78)) / vec2(0.55, 0.28);
            float umbrella = (1.0 - smoothstep(-pixel / 0.3, pixel / 0.3, length(canopy) - 1.0)) * smoothstep(-pixel / 0.28, pixel / 0.28, canopy.y);
            float figure = saturate(max(max(body, legs), max(head, umbrella)));
            if (figure <= 0.0) continue;
            vec3 canopyColour = k == 0 ? vec3(0.5, 0.05, 0.08) : (k == 1 ? vec3(0.03, 0.03, 0.035) : vec3(0.25, 0.3, 0.35));
            // A pale coat lit by the street's neon and the shop windows, brighter on its side
            // toward the middle of the street, over dark trousers and shoes, so the walker reads
            // against the shutters and stands on the pavement.
            vec3 coat = k == 0 ? vec3(0.42, 0.36, 0.27) : (k == 1 ? vec3(0.22, 0.25, 0.34) : vec3(0.36, 0.16, 0.12));
            float litSide = 0.45 + 0.55 * smoothstep(-0.16, 0.16, -side * f.x);
            vec3 person = coat * (vec3(0.16, 0.14, 0.18) * night + ambient * 2.5 + signs * 0.8) * litSide;
            float trousers = softBox(f.y, -1.0, 0.55, pixel) * (1.0 - head);
            person = mix(person, vec3(0.006, 0.006, 0.008) + signs * 0.08, trousers);
            // A head over the collar, its face and hair catching the same light as the coat.
            person = mix(person, vec3(0.3, 0.2, 0.16) * (vec3(0.16, 0.14, 0.18) * night + ambient * 2.5 + signs * 0.8) * litSide, head);
            person = mix(person, canopyColour * (0.05 + ambient * 3.0) + signs * 0.5 * (0.5 + canopy.y), umbrella);
            float seen = (1.0 - streetFog(t)) * smoothstep(0.0, 0.05, 1.0 - walk);
            color = mix(color, mix(mist, person, 1.0 - streetFog(t)), figure * seen);
        }
    }
    // Cables slung across the street between the walls, each sagging a little, dark against the
    // glow of the sky and the far end, their undersides catching the neon.
    if (smear == 0.0 && abs(d.z) > 1e-4) {
        for (int k = 0; k < 4; ++k) {
            float zc = o.z - 9.0 - 13.0 * float(k) - 3.0 * hash11(float(k) + 0.3);
            float t = (zc - o.z) / d.z;
            if (t <= 0.0 || t >= dist) continue;
            vec3 q = o + d * t;
            float across = q.x / STREET_HALF;
            float sag = 8.0 + 2.5 * hash11(float(k) + 1.7) + 0.6 * across - (0.8 + 0.6 * hash11(float(k) + 4.1)) * (1.0 - across * across);
            float pixel = t * 2.0 * STREET_ZOOM * u.viewSize.w;
            float width = 0.025;
            float cable = (1.0 - smoothstep(0.0, pixel + width, abs(q.y - sag))) * min(2.0 * width / pixel, 1.0) * step(abs(across), 1.0);
            color = mix(color, vec3(0.006, 0.006, 0.008) + signs * 0.4, cable);
        }
    }
    return color;
}

// Falling rain: streaks in four depths, lit by the street's light: the nearest few long, broad
// and soft (out of focus), the furthest fine and dense. Each layer falls 4 to 7 cells a second and
// its streaks repeat every 5 s of fall (more cells than the picture is tall), so the rain runs on
// unbroken when the clock wraps at the hour.
float rainStreaks(vec2 p, float rain) {
    float sum = 0.0;
    for (int layer = 0; layer < 4; ++layer) {
        float scale = layer == 0 ? 9.0 : 6.0 + 22.0 * float(layer);
        float repeat = 5.0 * (4.0 + float(layer));  // cells fallen in 5 s
        vec2 q = vec2(p.x * scale + p.y * 1.5, p.y * scale * (layer == 0 ? 0.2 : 0.12) + fract(SCENE_TIME / 5.0) * repeat);
        vec2 cell = floor(q);
        cell.y = mod(cell.y, repeat);
        float h = hash21(cell + float(layer) * 13.0);
        // (Never every cell, even in a downpour: a full grid of streaks reads as static.)
        // (A light shower thins out much faster than the steady rain: only a scatter of streaks.)
        if (h > min(rain * rain * rain * (layer == 0 ? 0.175 : 0.8), layer == 0 ? 0.12 : 0.55)) continue;
        vec2 f = fract(q);
        float x = abs(f.x - 0.5 - (hash21(cell + 3.0) - 0.5) * 0.6);
        float width = layer == 0 ? 0.1 : 0.07;
        float streak = smoothstep(width, 0.0, x) * smoothstep(0.0, 0.3, f.y) * smoothstep(1.0, 0.6, f.y);
        // Each streak its own brightness, so the rain is not an even scratched film.
        sum += streak * (layer == 0 ? 0.45 : 0.35 + 0.45 * float(3 - layer) / 2.0) * (0.4 + 0.9 * hash21(cell + 7.0));
    }
    return sum;
}

// A few big drops close to the eye, falling past the signs: a bead of light where the neon catches
// one, with a short tail above it, slanting no more than the fine rain does. They fall 30 cells
// in 5 s and repeat as the streaks do, so they too run on across the hour.
float rainDrops(vec2 p, float rain) {
    vec2 q = vec2(p.x * 7.0 + p.y * 0.2, p.y * 2.2 + fract(SCENE_TIME / 5.0) * 30.0);
    vec2 cell = floor(q);
    cell.y = mod(cell.y, 30.0);
    float h = hash21(cell + 91.0);
    if (h > 0.03 * rain * rain) return 0.0;
    vec2 f = fract(q);
    float x = abs(f.x - 0.5 - (hash21(cell + 5.0) - 0.5) * 0.6);
    float pixelX = 7.0 * 2.0 * u.viewSize.w;
    float streak = smoothstep(0.03 + pixelX, 0.0, x) * smoothstep(0.5, 0.6, f.y) * smoothstep(0.66, 0.62, f.y);
    float bead = smoothstep(0.05 + pixelX, 0.0, length(vec2(x, (f.y - 0.64) * 0.45)));
    return streak * 0.25 + bead * 0.7;
}

void sceneFragment() {
    setStreetHours();
    vec2 p = sceneCoord(uv);
    vec2 pixel = scenePixel(uv);
    float rain = u.sceneParameters[0].w;
    float night = 1.0 - SCENE_DAYLIGHT;
    vec3 eye = vec3(u.sceneParameters[0].x, u.sceneParameters[0].y, u.sceneParameters[0].z);
    // Narrow and tall screens see a wider view, so the signs on both walls stay whole.
    float widen = mix(1.0, 1.8, 1.0 - smoothstep(0.6, 1.4, u.viewSize.x * u.viewSize.w));
    vec3 dir = normalize(vec3(p.x * STREET_ZOOM * widen, p.y * STREET_ZOOM * widen + 0.1, -1.0));
    vec3 ambient = mix(vec3(0.3, 0.31, 0.33), vec3(0.009, 0.008, 0.012), night);
    // The night's rain haze is faint, lit only by the street, so the dark stays deep and the neon
    // carries; it thickens steeply with the rain, so a light shower leaves the air clear.
    // By day the veil is a darker blue-grey, so the street keeps its contrast rather than going milky.
    vec3 mist = mix(vec3(0.2, 0.22, 0.26) * (0.1 + 1.3 * rain * rain), vec3(0.010, 0.0075, 0.016) * (0.02 + 2.2 * rain * rain), night);
    // The wet air takes the hour's cast: violet from the evening's afterglow, a cold grey-blue
    // before dawn.
    mist += (vec3(0.012, 0.003, 0.014) * streetHours.y + vec3(0.008, 0.012, 0.018) * streetHours.z) * night * (0.4 + rain);

    float dist;
    vec3 air;
    vec3 color = aboveRoad(eye, dir, 0.0, night, ambient, mist, dist, air);
    float tRoad = dir.y < 0.0 ? -eye.y / dir.y : 1e9;
    // Where the walls stand on the pavement the road shows over a pixel's height of the wall's
    // foot, so the long edge is smooth rather than stepped.
    float footPixel = dist * 2.0 * STREET_ZOOM * widen * u.viewSize.w;
    float roadCover = dir.y < 0.0 ? 1.0 - smoothstep(-0.5 * footPixel, 0.5 * footPixel, eye.y + dir.y * dist) : 0.0;
    vec3 rainLight0 = mix(vec3(0.35, 0.36, 0.4), vec3(0.075, 0.08, 0.105), night);
    if (roadCover > 0.0) {
        vec3 hit = eye + dir * tRoad;
        // Puddles and ripples: the wet road mirrors the street, rippled by the rain.
        // Broad pools along the wheel tracks and the gutters, and small ones scattered between.
        float gutters = 0.12 * exp(-pow((abs(hit.x) - 4.6) / 0.5, 2.0)) + 0.06 * exp(-pow((abs(hit.x) - 1.9) / 0.6, 2.0));
        float puddle = smoothstep(0.5, 0.64, fbm(hit.xz * vec2(0.35, 0.18), 4) + 1.0 * (rain - 0.7) + gutters
                                  + 0.18 * (valueNoise(hit.xz * vec2(1.3, 0.9) + 11.0) - 0.5));
        // Gentle ripples: near the eye, where a fine one would warp the mirrored shop fronts into
        // squiggles, they are broad and shallow.
        vec2 ripple = (vec2(loopingNoise(hit.xz * 3.0, vec2(-3.0), 4.0, 1), loopingNoise(hit.xz * 3.0 + 9.0, vec2(2.7), 4.0, 1)) - 0.5)
                    * smoothstep(0.5, 6.0, tRoad) / (1.0 + tRoad * 0.15);
        float rough = mix(0.012, 0.006, puddle) * (0.4 + 0.8 * rain);
        // Between the puddles the asphalt's grit scatters the mirror image up and down the street:
        // each light becomes a long streak toward the eye rather than a sharp copy.
        // A rough mirror smears each light straight down the picture, not along the street: the
        // grit's pattern runs in vertical strands across the view, broken up and down by the
        // ripples, so each sign lies mirrored below itself in a broken column.
        // (The strands are a few pixels wide whatever the screen, so they never break into
        // single-pixel columns, and they calm toward the far end, where a pixel spans metres.)
        float strands = p.x * u.viewSize.y;
        // The strands are broad and change slowly along the street, so a sign's streak is smooth
        // rather than a row of spikes.
        // Across the picture they change only gently, so a sign's streak keeps its own outline
        // and is not torn into a zig-zag; along the street they break it into ripples.
        float grit = valueNoise(vec2(strands * 0.008, hit.z * 0.5)) + 0.35 * valueNoise(vec2(strands * 0.015, hit.z * 1.1) + 4.0) - 0.675;
        float scatter = (1.0 - 0.7 * puddle) * 0.09 / (1.0 + tRoad * 0.04) * (0.3 + 0.7 * smoothstep(2.0, 10.0, tRoad));
        vec3 mirrored = normalize(vec3(dir.x + ripple.x * rough, -dir.y * (1.0 + grit * scatter * 2.0) + abs(grit) * scatter * 0.6,
                                       dir.z + ripple.y * rough));
        float reflectedDist;
        vec3 reflectedGlow;
        vec3 reflection = aboveRoad(hit + vec3(0.0, 0.001, 0.0), mirrored, 1.8 + 2.0 * (1.0 - puddle), night, ambient,
                                    mist, reflectedDist, reflectedGlow);
        // Rings of the rain's ripples cross the streaks as faint darker bands.
        float bands = loopingNoise(vec2(hit.x * 0.7, hit.z * 2.6), vec2(0.0, 1.3), 4.0, 1);
        reflection *= 1.0 - (0.35 - 0.25 * puddle) * smoothstep(0.45, 0.75, bands) * (0.4 + 0.6 * rain);
        // Drops striking the road: each spot of it is hit now and then, a bright crown at the
        // instant of the strike, then a ring running out and fading that bends the mirrored
        // lights. Every spot strikes a whole number of times an hour, so none jumps at the wrap.
        float acrossRoad = tRoad * 2.0 * STREET_ZOOM * widen * u.viewSize.w;
        float splash = 0.0, crown = 0.0;
        if (acrossRoad < 0.06) {
            vec2 cell = floor(hit.xz / 0.6);
            vec2 centre = (cell + 0.35 + 0.3 * hash22(cell)) * 0.6;
            float strikes = hash21(cell + 4.2);
            float age = fract(SCENE_TIME * 1.25 + strikes * 7.0);
            float d = length((hit.xz - centre) * vec2(1.0, 1.0));
            float width = max(0.012, acrossRoad);
            float size = 0.08 + 0.1 * hash21(cell + 2.7);
            float ring = exp(-pow((d - age * size) / width, 2.0)) * (1.0 - age) * (1.0 - age);
            float hits = step(hash21(cell + 9.1), 0.05 + 0.9 * rain * rain) * (1.0 - smoothstep(0.025, 0.06, acrossRoad));
            splash = ring * hits * (0.3 + 0.7 * hash21(cell + 5.5));
            crown = exp(-d * d / (width * width * 2.0)) * (1.0 - smoothstep(0.0, 0.12, age)) * hits;
        }
        float fresnel = 0.2 + 0.8 * pow(1.0 - max(-dir.y, 0.0), 5.0);
        // A pixel's width across the street where the look meets the road.
        float across = tRoad * 2.0 * STREET_ZOOM * widen * u.viewSize.w;
        float curb = smoothstep(4.95 - across, 5.05 + across, abs(hit.x));  // the pavements reflect less than the road
        // Between the puddles the asphalt is only damp and dull; the pavements keep a wet sheen.
        float wet = mix(mix(0.12, 0.92, puddle), 0.5, curb) * fresnel;
        // Out of the puddles the wet asphalt's aggregate breaks the mirror up: the stones' wet tops
        // catch the lights and the hollows between stay dark, so a reflection there is a mottled
        // smear and the puddles stand out as clean mirrors. (The grain shows only where it is
        // bigger than a pixel along the street, which the slanting look stretches.)
        float zFoot = tRoad * tRoad / max(eye.y, 0.5) * 2.0 * STREET_ZOOM * widen * u.viewSize.w;
        float aggregate = mix(0.5, valueNoise(hit.xz * vec2(26.0, 26.0)), 1.0 - smoothstep(0.02, 0.06, zFoot)) * 0.45
                        + mix(0.5, valueNoise(hit.xz * vec2(7.0, 7.0) + 3.0), 1.0 - smoothstep(0.07, 0.22, zFoot)) * 0.55;
        float broken = (1.0 - puddle) * (1.0 - curb);
        reflection *= mix(1.0, 0.25 + 1.5 * aggregate * aggregate, broken * 0.85);
        // Asphalt: dark grit with paler stones, worn smoother and darker in the wheel tracks;
        // paving slabs on the pavements, a kerb between.
        float stones = valueNoise(hit.xz * 3.0) * 0.5 + valueNoise(hit.xz * 17.0) * 0.5;
        float tracks = exp(-pow((abs(hit.x) - 1.9) / 0.7, 2.0));
        vec3 asphalt = (0.55 + 0.6 * stones) * vec3(0.032, 0.031, 0.033) * (1.0 - 0.3 * tracks);
        vec2 slab = fract(vec2(hit.x, hit.z) / vec2(1.0, 1.0));
        float joint = max(softBox(slab.x, 0.0, 0.04, tRoad * 0.004), softBox(slab.y, 0.0, 0.04, tRoad * 0.004));
        vec3 paving = vec3(0.055, 0.052, 0.05) * (0.85 + 0.3 * hash21(floor(hit.xz))) * (1.0 - 0.5 * joint * (1.0 - smoothstep(0.1, 0.3, tRoad * 0.004)));
        asphalt = mix(asphalt, paving, curb);
        float kerb = softBox(abs(hit.x), 4.85, 5.0, max(tRoad * 0.003, across));
        asphalt = mix(asphalt, vec3(0.09, 0.088, 0.085), kerb);
        asphalt *= 0.4 + ambient * 6.0;
        wet = mix(wet, 0.15, kerb);
        // A painted line down the middle of the road.
        float dash = abs(fract(hit.z / 6.0 - 0.25) - 0.5);  // 0 mid-dash, 0.25 at its ends
        float dashBlur = min(max(tRoad * 0.004, 0.01), 0.2);
        float line = softBox(hit.x, -0.08, 0.08, across) * (1.0 - smoothstep(0.25 - dashBlur, 0.25 + dashBlur, dash))
                   * (1.0 - smoothstep(0.3, 0.6, across));
        // Solid edge lines along both kerbs, and all the paint worn thin in patches by the tyres.
        float edges = softBox(abs(hit.x), 4.45, 4.6, max(across, 0.02)) * (1.0 - smoothstep(0.3, 0.6, across));
        float worn = 0.55 + 0.45 * valueNoise(hit.xz * vec2(3.0, 0.7));
        // (Right under the eye the middle line would fill the foot of the picture: it starts a
        // few metres out.)
        float paint = max(line * smoothstep(2.5, 5.0, tRoad), edges * 0.8) * worn;
        asphalt = mix(asphalt, vec3(0.5, 0.48, 0.44) * (0.12 + ambient * 2.0), paint * 0.6);
        wet = mix(wet, wet * 0.6, paint);
        // The shop windows' light spilling onto the pavement before them.
        float side = hit.x >= 0.0 ? 1.0 : -1.0;
        float spill = exp(-(STREET_HALF - abs(hit.x)) * 0.6) * 0.35;
        // (Blended from one shop's middle to the next, so no line marks where a shop ends.)
        float shopAt = hit.z / SHOP_WIDTH - 0.5;
        vec3 shopGlow = mix(shopLight(floor(shopAt), side, night), shopLight(floor(shopAt) + 1.0, side, night), smoothstep(0.0, 1.0, fract(shopAt)));
        asphalt += shopGlow * spill;
        // The air's glow of the signs lights the wet ground beneath them too.
        // By day the neon's image in the road is weaker against the bright sky's.
        reflectedGlow *= mix(0.5, 1.0, night);
        reflection = mix(reflection * 0.7, reflection, night);
        vec3 road = asphalt * (1.0 - wet) + reflection * wet + reflectedGlow * (1.0 - wet) * 0.14;
        road += (reflection * 0.7 + reflectedGlow * 0.4 + rainLight0 * 0.15) * splash + (reflectedGlow * 0.6 + rainLight0 * 0.3) * crown;
        color = mix(color, mix(road, mist, streetFog(tRoad)) + air * 0.5, roadCover);
    }
    // The rain itself: streaks catching the neon and the street light.
    vec3 rainLight = rainLight0;
    // (The drops near a sign catch its colour.)
    color += (rainLight + air * 1.5) * rainStreaks(p, rain) * (0.02 + 0.45 * rain * rain);
    color += (rainLight * 2.5 + air * 6.0) * rainDrops(p, rain) * (0.1 + 0.5 * rain);
    outColor = vec4(finishColor(color, mix(1.0, 1.4, night), pixel), 1.0);
}
#endif
