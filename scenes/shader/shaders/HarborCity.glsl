// Harbor City Lights: a skyline across the water, looking west. Three rows of buildings stand on
// the far shore, a suspension bridge crosses the harbour's mouth to a wooded headland, ferries
// cross; clouds, rain, snow and fog follow the weather's look. The water mirrors all of it.
//
// sceneParameters:
//   0 (parallax x, parallax y, display offset, lit windows)
//   1 (cloud cover, rain, snow, fog)
//   2 (cloud darkness, wind, motion scale, low power)
//   3 (cloud drift, snow drift, exposure, 0): the drifts come reduced by their patterns' periods
//     (32 for the clouds, 128 for the snow), which the patterns below repeat by.
//
// The picture is drawn through a lens of focal length `focal` (in half-heights of the picture) at
// `eyeHeight` metres above the water; everything is placed in metres, and each layer (a row of
// buildings, the bridge, a ferry) is a flat cut-out at its own distance, so one pixel looks each
// layer up once, straight or in the mirror of the water.

#if defined(FRAGMENT_sceneFragment)
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;

const float focal = 6.6;
const float eyeHeight = 30.0;
const float horizonY = -0.3;

// Distances from the eye, in metres.
const float farRowZ = 3400.0;
const float midRowZ = 2000.0;
const float nearRowZ = 1400.0;
const float bridgeZ = 2600.0;
const float headlandZ = 2400.0;
const float hillsZ = 16000.0;

// The bridge and the headland are laid out in the picture's units (x at 16:9 runs -1.78...1.78).
const float bridgeLeft = 0.40 * bridgeZ / focal, towerA = 0.72 * bridgeZ / focal;
// The shore the bridge's anchorage stands on runs out this far (picture units) past the city.
const float anchorEnd = 0.47;
const float towerB = 1.36 * bridgeZ / focal, bridgeRight = 1.66 * bridgeZ / focal;

// What every layer's shading shares, worked out once per pixel.
struct Light {
    vec3 sun;        // toward the sun (y up, the picture looks toward -z)
    vec3 moon;
    vec3 sunInSky;   // where the sun's disc is drawn (see skyward)
    vec3 moonInSky;
    float elevation; // the sun's, degrees
    float day;       // daylight 0...1
    float night;
    vec3 sunLight;   // the sun's light on the city, after the air and the clouds
    vec3 moonLight;
    vec3 ambient;    // the sky's light on an upright face
    vec3 haze;       // the air toward the horizon
    vec3 zenith;     // the clear sky overhead
    vec3 glass;      // the sky an upright pane of glass mirrors
    vec3 sunward;    // the sky low under the sun
    float visibility;
    float cover, rain, snow, fog, darkness, wind;
    float lit;       // the share of windows lit
    float pixel;     // one pixel, in the picture's units
    float time;
    float waterT;    // how far off the water is that the pixel looks at (0 for the land and sky)
    float smear;     // the tilt of the ripples too fine for the pixel: how far it smears the mirror
    float squash;    // for the layer last placed: its pixel across over its (smeared) pixel up
    float upBlur;    // for the layer last placed: how much softer its roof lines are than its sides
    float tiltStep;  // how much the water's tilt changes from one pixel to the next
};
Light L;

// ---- Small drawing helpers ---------------------------------------------------------------------

// Coverage of the span a...b at x, antialiased over `w`.
float span(float x, float a, float b, float w) {
    return saturate((x - a) / w + 0.5) * saturate((b - x) / w + 0.5);
}

// A point light `offset` metres from the point, drawn at least `size` metres and a pixel (`w`
// metres) wide: a sharp core and a halo that widens in haze. On a small target, where the light
// is much smaller than the pixel it fills, it dims in proportion, so that a row of lamps does not
// become a solid band.
// In the water's mirror a light is smeared up and down only, into a streak a pixel wide.
float lamp(vec2 offset, float w, float size, float halo) {
    offset.y *= L.squash;
    w *= L.squash;
    float d = length(offset) / max(w, size);
    return (exp(-d * d * 0.7) + halo * 0.045 * exp(-d * 0.35)) * min(1.0, 2.5 * size / w) * sqrt(L.squash);
}

// ---- The sky -----------------------------------------------------------------------------------

// The lens sees 30 degrees across and 17 up: the sun's and the moon's discs (and the glow and the
// glitter under them) are drawn at about a quarter of their angle from the middle of the view and
// three quarters of their height, so that they set and rise in the picture rather than beside it.
// The light on the city still comes from where they really are.
vec3 skyward(vec3 v, float turn, float lift) {
    float a = 0.27 * atan(v.x, -v.z) + turn, e = 0.75 * asin(clamp(v.y, -1.0, 1.0)) + lift;
    return vec3(sin(a) * cos(e), sin(e), -cos(a) * cos(e));
}

// The clear sky's light toward `d`: blue by day over a pale horizon; at sunset and dusk a warm band
// under the sun and rose and violet away from it; at night a deep blue with the city's orange
// glow low over the skyline.
vec3 skyLight(vec3 d) {
    float up = max(d.y, 0.0);
    float e = L.elevation;
    vec2 level = normalize(d.xz + vec2(1e-5, 0.0));
    vec2 sunFlat = normalize(L.sunInSky.xz + vec2(1e-5, 0.0));
    float toward = 0.5 + 0.5 * dot(level, sunFlat);

    vec3 dayC = mix(vec3(0.36, 0.52, 0.74), vec3(0.03, 0.11, 0.4), pow(up, 0.45));
    // A cloudless day's air is clean: the sky a deeper, cooler blue than under broken cloud.
    dayC *= mix(vec3(1.0), vec3(0.74, 0.89, 1.1), 1.0 - smoothstep(0.05, 0.25, L.cover));
    vec3 twilightHorizon = mix(vec3(0.26, 0.23, 0.42), vec3(1.25, 0.50, 0.16), toward * toward * toward);
    vec3 twilightC = mix(vec3(0.05, 0.08, 0.22), twilightHorizon, exp(-up * mix(5.0, 7.0, toward)));
    // Long after sunset (and long before sunrise) the sky keeps a deep blue hour: a clear cobalt
    // overhead and a faint band of dusk or dawn along the horizon under the sun.
    twilightC *= mix(0.1, 1.0, smoothstep(-12.0, 1.0, e));
    vec3 nightC = mix(vec3(0.016, 0.022, 0.045), vec3(0.003, 0.005, 0.016), pow(up, 0.35));

    vec3 c = mix(nightC, twilightC, smoothstep(-18.0, -5.0, e));
    // The blue hour lasts well into the evening: the city's windows come on under a deep cobalt
    // sky with a last pale band low along the horizon, a look of its own between the sunset's
    // gold and the night's dark.
    float blueHour = smoothstep(-18.0, -12.0, e) * smoothstep(-2.0, -8.0, e);
    c += (vec3(0.008, 0.026, 0.1) * exp(-up * 1.8) + vec3(0.03, 0.04, 0.07) * exp(-up * 9.0) +
          vec3(0.06, 0.025, 0.01) * pow(toward, 4.0) * exp(-up * 12.0)) * blueHour;
    // Before sunrise the sun comes up behind the eye: over the city ahead the sky brightens in a
    // rose band above the earth's blue shadow, and the dawn reads warm and not as the evening.
    float dawn = smoothstep(0.0, 0.4, L.sun.z) * smoothstep(-16.0, -6.0, e) * smoothstep(6.0, -1.0, e);
    c += (vec3(0.22, 0.1, 0.11) * exp(-abs(up - 0.08) * 14.0) + vec3(0.08, 0.04, 0.02) * exp(-up * 5.0)) * dawn;
    // Low along the horizon the dawn glows peach and gold, strongest on the side the sun comes up.
    float eastward = saturate(0.5 + 2.0 * d.x * sign(L.sun.x));
    c += vec3(0.62, 0.3, 0.08) * exp(-up * 8.0) * (0.3 + eastward) * dawn;
    c = mix(c, dayC, smoothstep(3.0, 20.0, e));
    // The sun's aureole, warmer when it is low.
    float cosSun = max(dot(d, L.sunInSky), 0.0);
    vec3 warm = mix(vec3(1.0, 0.55, 0.25), vec3(1.0, 0.92, 0.8), smoothstep(2.0, 25.0, e));
    c += warm * (0.35 * pow(cosSun, 10.0) + 0.9 * pow(cosSun, 180.0)) * smoothstep(-6.0, 2.0, e);
    // Moonlit sky and the city's glow.
    c += vec3(0.012, 0.017, 0.032) * u.light.w * saturate(L.moon.y * 6.0) * L.night;
    c += vec3(0.11, 0.06, 0.028) * L.night * L.night * smoothstep(-6.0, -16.0, e) * exp(-up * 16.0) * (0.5 + 0.5 * L.lit);
    // Under a closed deck of cloud the sky is grey, the darker the darker the clouds.
    float overcast = smoothstep(0.45, 1.0, L.cover);
    vec3 deck = vec3(luminance(c)) * mix(vec3(0.95, 0.98, 1.04), vec3(0.8, 0.85, 1.1), L.night) * (1.0 - 0.4 * L.darkness);
    c = mix(c, deck, overcast * 0.85);
    return c;
}

// The cloud layer toward `d`: density and colour. Its pattern sits on a plane 1200 m up, in cells
// of 1100 m, and repeats every 32 cells along x; the drift, in cells, comes reduced by 32.
vec4 cloudLayer(vec3 d, float drift) {
    float distance = 1200.0 / max(d.y, 0.01);
    vec2 q = vec2(d.x, -d.z) * distance / 1100.0;
    q.x += drift;
    // Far cells shrink to less than a pixel: there the pattern fades to its mean.
    float far = saturate((distance - 9000.0) / 30000.0);
    float warp = noiseRepeatingX(q * 0.5 + vec2(0.0, 3.7), 16.0) - 0.5;
    vec2 w = q + vec2(warp, -warp) * 0.9;
    // Five octaves, keeping the sum of the first three to compare with the same three a little
    // toward the light.
    float sum = 0.0, coarse = 0.0, weight = 0.5, period = 32.0;
    vec2 o = w;
    for (int k = 0; k < 5; ++k) {
        sum += weight * noiseRepeatingX(o + vec2(0.0, 7.31 * float(k)), period);
        if (k == 2) coarse = sum / 0.875;
        o *= 2.0;
        period *= 2.0;
        weight *= 0.5;
    }
    float n = mix((sum / 0.96875 - 0.5) * 1.7 + 0.5, 0.5, far * 0.6);
    float cover = L.cover;
    float density = smoothstep(0.8 - cover * 0.62, 0.92 - cover * 0.55, n);
    // A closed deck reaches down to the horizon, smooth but for its broadest folds.
    float deck = smoothstep(0.8, 1.0, cover);
    density = max(density, deck * (0.88 + 0.12 * coarse));
    density *= mix(smoothstep(0.01, 0.09, d.y), 1.0, deck);

    // Light from above and from the sun's side: thinning that way means a lit edge, thickening a
    // shaded base. (Farther away is higher in the picture.)
    float lowSun = smoothstep(-7.0, 1.0, L.elevation) * (1.0 - smoothstep(6.0, 22.0, L.elevation));
    vec2 toLight = normalize(mix(vec2(0.0, 1.0), normalize(vec2(L.sun.x, -L.sun.z) + vec2(1e-4, 0.0)), 0.3 + 0.5 * lowSun));
    vec2 o2 = w + toLight * 0.22;
    float ahead = 0.5 * noiseRepeatingX(o2, 32.0) + 0.25 * noiseRepeatingX(o2 * 2.0 + vec2(0.0, 7.31), 64.0) +
                  0.125 * noiseRepeatingX(o2 * 4.0 + vec2(0.0, 14.62), 128.0);
    float lit = saturate(0.45 + (coarse - ahead / 0.875) * 6.0);
    float thick = density * (0.5 + 0.5 * cover);

    vec3 skyFill = L.zenith * 0.9 + L.sunward * 0.25;
    vec3 direct = L.sunLight * mix(0.18, 1.0, lit) * (1.0 - 0.6 * thick * cover) + L.sunward * lowSun * mix(0.35, 1.4, lit);
    vec3 c = skyFill * (1.0 - 0.45 * thick) * (1.0 - 0.5 * L.darkness * cover) + direct * 0.5 * (1.0 - 0.75 * cover * cover);
    // By night: the moon on their tops and the city on their undersides.
    c += L.moonLight * (0.3 + 0.7 * lit) * 0.6;
    c += vec3(0.03, 0.024, 0.02) * L.night * (0.4 + 0.6 * L.lit) * (0.5 + 1.5 * exp(-d.y * 8.0)) * (1.0 - 0.5 * lit) * (1.0 - 0.5 * cover);
    // A deck by night: blue-grey, warm low down where the city lights it.
    vec3 nightDeck = vec3(0.011, 0.013, 0.02) + vec3(0.05, 0.032, 0.02) * (0.4 + 0.6 * L.lit) * exp(-d.y * 5.0);
    c = mix(c, nightDeck * (1.0 - 0.3 * L.darkness), deck * L.night);
    return vec4(c, density);
}

// ---- Buildings ---------------------------------------------------------------------------------

// How much city stands at a picture x (0 in the harbour's mouth and on the headland) and how
// much taller than the rest (downtown).
float cityPresence(float x) { return 1.0 - smoothstep(0.28, 0.5, x) + smoothstep(3.0, 3.4, x); }
float downtown(float x) { return exp(-pow((x + 0.25) / 0.75, 2.0)) + 0.35 * exp(-pow((x + 1.9) / 0.5, 2.0)); }

// The width of a building's plot in each row (0 far, 1 downtown, 2 the waterfront), metres.
float plotWidth(float row) { return row == 0.0 ? 95.0 : (row == 1.0 ? 78.0 : 64.0); }

struct Building {
    float x0, x1;  // the front face, metres
    float height;
    float depth;
    vec4 r;        // its random numbers
    vec2 id;
};

Building building(float index, float z, float row) {
    Building b;
    float cell = plotWidth(row);
    b.id = vec2(index, row * 17.0 + 3.0);
    vec2 h1 = hash22(b.id), h2 = hash22(b.id + 5.31);
    b.r = vec4(h1, h2);
    float centre = (index + 0.5) * cell;
    float x = centre * focal / z;
    float width = cell * mix(0.5, 0.9, b.r.x);
    float offset = (cell - width) * (b.r.y - 0.5);
    b.x0 = centre - 0.5 * width + offset;
    b.x1 = b.x0 + width;
    float tall = downtown(x);
    if (row == 0.0) b.height = mix(35.0, 80.0, b.r.z) + 210.0 * b.r.w * b.r.w * (0.35 + 0.65 * tall);
    else if (row == 1.0) b.height = mix(40.0, 110.0, b.r.z) + 380.0 * pow(b.r.w, 1.7) * tall;
    else b.height = mix(14.0, 34.0, b.r.z) + 42.0 * b.r.w * b.r.w * (0.5 + 0.5 * tall);
    b.height *= step(0.5, cityPresence(x)) * step(0.08, hash21(b.id + 2.7));
    b.depth = mix(18.0, 45.0, hash21(b.id + 8.1));
    return b;
}

// The facade's material: 0 glass, 1 pale stone, 2 warm stone, 3 brick, 4 dark glass. Tall
// towers are mostly glass, the waterfront mostly stone and brick.
float facadeKind(Building b) {
    float h = hash21(b.id + 4.4);
    if (b.height > 120.0) return h < 0.4 ? 0.0 : (h < 0.55 ? 4.0 : (h < 0.8 ? 1.0 : 2.0));
    if (b.id.y > 30.0) return h < 0.2 ? 0.0 : (h < 0.45 ? 1.0 : (h < 0.75 ? 2.0 : 3.0));
    return floor(h * 5.0);
}

// Coverage below a roof line at height `top` that rises with slope `slope` (metres up per metre
// across), antialiased across the line's true width rather than its height, so a pitched or
// slanted roof has a smooth edge and not a stair of pixels.
float under(float y, float top, float slope, float w) {
    float up = w * L.upBlur;
    return saturate((top - y) / sqrt(up * up + slope * slope * w * w) + 0.5);
}

// Coverage of a building's silhouette at (x, y) in metres, with its roof: towers end in a setback
// and a penthouse, a spire, a pyramid or a slanted crown; lower blocks in a flat roof with a plant
// room on it or a pitched roof.
float silhouette(Building b, float x, float y, float w) {
    float centre = 0.5 * (b.x0 + b.x1), halfW = 0.5 * (b.x1 - b.x0);
    float style = hash21(b.id + 6.6);
    float across = abs(x - centre);
    float body = span(x, b.x0, b.x1, w);
    float cover = body * under(y, b.height, 0.0, w);
    if (b.height > 110.0) {
        if (style < 0.6) {
            // One setback, then a plant room or a spire.
            float top2 = b.height * (style < 0.3 ? 1.07 : 1.1);
            float tier = span(x, centre - halfW * 0.72, centre + halfW * 0.72, w) * under(y, top2, 0.0, w);
            float plant = span(x, centre - halfW * 0.38, centre + halfW * 0.38, w) * under(y, top2 + 7.0, 0.0, w);
            float spire = span(x, centre - max(1.4, w * 0.5), centre + max(1.4, w * 0.5), w) *
                          under(y, b.height * 1.32, 0.0, w) * step(0.3, style);
            cover = max(cover, max(tier, max(plant * step(style, 0.3), spire * min(2.8 / w, 1.0))));
        } else if (style < 0.8) {
            // A pyramid of glass over the whole top.
            cover = max(cover, body * under(y, b.height + (halfW - across) * 1.1, 1.1, w));
        } else {
            // A crown cut on the slant, rising toward one side.
            float rise = (x - b.x0) / (b.x1 - b.x0);
            rise = b.r.x > 0.5 ? rise : 1.0 - rise;
            cover = max(cover, body * under(y, b.height + rise * halfW * 0.9, halfW * 0.9 / max(halfW * 2.0, 1.0), w));
        }
    } else if (b.height > 18.0) {
        if (style < 0.35) {
            // A plant room set back on the flat roof.
            float box = span(x, centre - halfW * (0.25 + 0.2 * b.r.y), centre + halfW * 0.3, w) * under(y, b.height + 4.5, 0.0, w);
            cover = max(cover, box);
        } else if (style > 0.8) {
            // A pitched roof, its ridge along the face.
            cover = max(cover, body * under(y, b.height + min(halfW - across, halfW * 0.5) * 0.6, 0.6, w));
        }
    }
    return cover;
}

// One window's light at night, `cell` its place in the face's grid: dark, or lit in its own
// warmth and brightness. The lights follow the rooms: an office or a flat is a block of two to
// five windows, one floor tall or two in some office towers, lit or dark on its own, so that a
// face shows a scatter of lit blocks of different widths, staggered from floor to floor, and
// never whole floors in bands. A few offices stay dark along most of a floor (closed for the
// night), which keeps some of a tower's floors quieter than others.
vec3 windowLight(Building b, vec2 cell) {
    float office = step(0.55, b.r.z);
    float tall = 1.0 + office * step(0.6, hash21(b.id + 8.8));
    float level = floor(cell.y / tall);
    float wide = 2.0 + floor(4.0 * hash21(vec2(level, b.id.x * 3.1 + 0.7)));
    vec2 room = vec2(floor((cell.x + wide * hash21(vec2(level, b.id.y + 2.3))) / wide), level);
    float quiet = mix(1.0, 0.35, step(0.8, hash21(vec2(level, b.id.x + 6.6))));
    float roomOn = step(hash21(room + b.id * 5.9), L.lit * quiet * mix(0.13 + 0.32 * b.r.w, 0.62, office));
    float on = roomOn * step(0.1, hash21(cell + b.id * 3.7));
    float warmth = hash21(room + b.id * 7.3);
    vec3 tint = warmth < 0.65 ? vec3(1.0, 0.66, 0.32) : (warmth < 0.9 ? vec3(1.0, 0.85, 0.62) : vec3(0.7, 0.82, 1.0));
    return tint * on * (0.55 + 0.45 * hash21(room + b.id * 9.9)) * (0.85 + 0.15 * hash21(cell));
}

// Windows at night on a face: (u across, y up) in metres, lit share `lit`, one pixel `w` metres.
// Each pixel shows the panes its footprint covers: the grid is box-filtered over the pixel, pane
// by pane, so a grid about as fine as the pixels reads as soft lit blocks and not as a mosaic;
// finer still, it fades to the face's mottled mean glow.
vec3 litWindows(Building b, vec2 f, float w, float kind, bool blend) {
    vec2 size = kind == 0.0 || kind == 4.0 ? vec2(3.0, 3.8) : vec2(4.2, 3.6);
    // The face's mean: the lit share of its panes, mottled by blocks and rooms left on.
    float share = step(0.55, b.r.z) > 0.5 ? L.lit * 0.6 : L.lit * (0.15 + 0.7 * b.r.w);
    float mottle = 0.55 + 0.9 * valueNoise(f / vec2(14.0, 9.0) + b.id * 5.3);
    vec3 mean = vec3(1.0, 0.72, 0.42) * min(share, 1.0) * mottle * 0.3;
    // In the water the lights of a face run together into a dim column: the mirror keeps only a
    // share of their light and none of the dark face between them.
    if (blend) return mean * 0.45;
    vec2 foot = vec2(w) / size;
    vec2 fw = min(foot, vec2(1.0));
    vec2 lo = f / size - 0.5 * fw;
    vec2 first = floor(lo);
    const vec2 paneLo = vec2(0.18, 0.22), paneHi = vec2(0.82, 0.8);
    vec3 sum = vec3(0.0);
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
            vec2 cell = first + vec2(i, j);
            vec2 cover = (clamp(lo + fw - cell, paneLo, paneHi) - clamp(lo - cell, paneLo, paneHi)) / fw;
            if (cover.x * cover.y > 0.0) sum += windowLight(b, cell) * cover.x * cover.y;
        }
    }
    // Past a pane a pixel the lit blocks and rooms, several panes long, still read as short dashes
    // of light; only a much finer grid fades to the mean.
    return mix(sum * 0.72, mean, smoothstep(2.5, 4.5, max(foot.x, foot.y)));
}

// A face of a building lit by the sky, the sun and its own windows. `n`: the face's normal;
// `f`: the point on the face (across, up) in metres. `plain` faces (the far row, and every face
// seen in the water) show their panes' mean rather than each pane.
vec3 facade(Building b, vec2 f, vec3 n, float w, float detail, float row, bool plain, bool blend) {
    float kind = facadeKind(b);
    bool curtain = kind == 0.0 || kind == 4.0;
    // Glass in blue, green, silver or bronze; stone, brick and concrete.
    vec3 tint = hash13(b.id.x * 3.1 + b.id.y);
    vec3 albedo = kind == 0.0 ? mix(vec3(0.08, 0.13, 0.16), vec3(0.12, 0.16, 0.13), tint.x)
                : kind == 1.0 ? vec3(0.50, 0.50, 0.48)
                : kind == 2.0 ? vec3(0.56, 0.46, 0.34)
                : kind == 3.0 ? vec3(0.40, 0.21, 0.15)
                              : mix(vec3(0.05, 0.06, 0.08), vec3(0.09, 0.07, 0.05), tint.y);
    albedo *= 0.8 + 0.4 * b.r.z;
    float sunOn = max(dot(n, L.sun), 0.0);
    vec3 light = L.ambient * (0.3 + 0.25 * n.z) + L.sunLight * sunOn;
    // Darker at the foot, where the neighbours shade it.
    light *= 0.55 + 0.45 * saturate(f.y / (row == 2.0 ? 25.0 : 60.0));
    vec3 c = albedo * light;
    // Floors of panes mirroring the sky, with mullions and spandrels between; softened to their
    // mean once a floor is a pixel or two tall.
    float floors = fract(f.y / 3.6), bays = fract(f.x / (curtain ? 1.5 : 3.75));
    // (In a wall of stone or brick the panes sit two by two in the deep windows drawn below: they
    // give way to their mean sooner, before their bars cross each window like an X.)
    float fine = plain ? 1.0 : (curtain ? saturate(w / 3.6 * 2.0 - 0.4) : saturate(w * 2.5 - 0.8));
    // (Each pane's edges are softened over the pixel's footprint, so a grid a few pixels fine
    // shows as even rows of panes and never beats into a pattern of crosses.)
    float floorSoft = max(0.06, w / 3.6), baySoft = max(0.1, w / (curtain ? 1.5 : 3.75));
    float glass = curtain ? mix(span(floors, 0.12, 0.9, floorSoft), 0.78, fine)
                          : mix(span(floors, 0.3, 0.85, floorSoft) * span(bays, 0.25, 0.75, baySoft), 0.3, fine);
    vec3 r = reflect(vec3(0.0, 0.0, -1.0), n);
    r = normalize(vec3(r.x, 0.12 + 0.25 * saturate(f.y / 300.0), r.z));
    vec3 reflection = mix(L.glass, L.zenith, saturate(f.y / 400.0)) * (curtain ? mix(0.35, 0.6, tint.z) : 0.25);
    // By day the glass mirrors passing clouds in soft pale patches, darker low down where it
    // faces its neighbours; each tower's glass has its own cast.
    if (!blend) {
        // Mirrored clouds lie in long level streaks; a broad sheen slants across each face,
        // as the sky it mirrors brightens toward the sun.
        float clouds = smoothstep(0.5, 0.85, valueNoise(f / vec2(110.0, 14.0) + b.id * 3.7 + n.x * 5.0));
        float sheen = 0.5 + 0.5 * sin(f.x / 30.0 + f.y / 90.0 + b.id.x * 2.3 + n.x * 1.7);
        reflection = mix(reflection, vec3(luminance(L.glass)) * 1.5, clouds * 0.3 * L.day * (1.0 - L.fog));
        reflection *= mix(1.0, 0.8 + 0.4 * sheen, L.day);
    }
    reflection *= (0.6 + 0.4 * saturate(f.y / 120.0)) * mix(vec3(1.0), mix(vec3(0.85, 1.0, 0.95), vec3(1.1, 0.95, 0.8), tint.y), L.day);
    reflection *= curtain ? mix(vec3(1.0), vec3(0.8, 1.0, 0.9), tint.x) : vec3(1.0);
    float pane = 0.5;
    if (!plain) {
        reflection += L.sunLight * pow(max(dot(r, L.sun), 0.0), 60.0) * (curtain ? 1.2 : 0.3);
        pane = hash21(floor(f / vec2(curtain ? 1.5 : 3.75, 3.6)) + b.id);
    }
    c = mix(c, reflection * (0.6 + 0.3 * pane) + albedo * 0.25 * light, glass * detail * (0.9 - 0.6 * L.night));
    // By day every building shows a lit and a shaded side, following the sun round: in the
    // morning it stands behind the eye and lights the faces turned toward it, by afternoon it
    // has swung round ahead and south, and the faces turned left take its light while the
    // rest fall into the blue of the shade.
    vec3 key = normalize(vec3(L.sun.x, 0.0, L.sun.z) + vec3(0.0, 0.0, 0.15));
    float facing = saturate(0.5 + 0.6 * dot(n, key));
    float shadeSides = L.day * (1.0 - 0.7 * L.fog) * (1.0 - 0.6 * smoothstep(0.4, 1.0, L.cover));
    c *= mix(vec3(1.0), mix(vec3(0.42, 0.48, 0.62), vec3(1.3, 1.2, 1.06), facing), shadeSides);
    // A plant floor near the top of the taller ones, a lighter parapet on every roof.
    float plant = step(80.0, b.height) * span(f.y, b.height - 9.0, b.height - 4.0, w);
    c *= 1.0 - 0.35 * plant * (1.0 - L.night);
    c += albedo * light * 0.5 * span(f.y, b.height - 1.5, b.height, w) * L.day;
    if (!plain) {
        // By day each face shows its frame: mullions between bays of panes and a spandrel every
        // two floors on glass, deep windows in the walls of stone and brick; drawn coarse enough
        // to hold at this distance and faded to their mean once finer than the pixel.
        vec2 module = curtain ? vec2(6.0, 7.2) : vec2(7.5, 7.2);
        vec2 g = f / module, soft = vec2(w) / module;
        float win = curtain ? span(fract(g.x), 0.1, 0.92, soft.x + 0.04) * span(fract(g.y), 0.16, 0.94, soft.y + 0.04)
                            : span(fract(g.x), 0.22, 0.72, soft.x + 0.04) * span(fract(g.y), 0.28, 0.82, soft.y + 0.04);
        win = mix(win, curtain ? 0.75 : 0.3, saturate(max(soft.x, soft.y) * 1.6 - 0.9));
        // A floor line through the middle of each bay of glass.
        float floorLine = curtain ? span(fract(g.y), 0.53, 0.57, soft.y + 0.04) * (1.0 - saturate(soft.y * 2.0 - 0.6)) : 0.0;
        vec3 framed = curtain ? mix(c * 1.3 + albedo * light * 0.6, c * 0.9, win) * (1.0 - 0.18 * floorLine)
                              : mix(c, c * 0.3 + reflection * 0.35, win);
        c = mix(c, framed, L.day * detail * (1.0 - plant) * (1.0 - 0.6 * L.fog));
    }
    // By night the faces keep their shape: the sky's glow lights them dimly, the faces turned
    // toward the moon's side (left) a little more than the rest, and the streets' warm light
    // washes up their lower floors.
    float skySide = saturate(0.6 - 0.8 * n.x);
    vec3 nightLight = vec3(0.022, 0.026, 0.04) * (0.6 + 0.9 * skySide) + vec3(0.05, 0.032, 0.016) * exp(-f.y / 35.0);
    c += (albedo + 0.06) * nightLight * L.night * (1.0 - 0.6 * L.fog);
    // Windows come on as the light goes: through the late afternoon and on dark wet days too.
    float dim = saturate(0.6 * smoothstep(16.0, 1.0, L.elevation) + 0.4 * smoothstep(0.5, 1.0, L.cover) +
                         0.35 * max(L.fog, max(L.rain, L.snow)));
    float windowsOn = max(L.night, dim * L.day);
    if (windowsOn > 0.02) {
        float share = L.lit;
        L.lit = max(L.lit, 0.55 * dim);
        // On a dark wet day the lit floors stand out against the grey, brighter than a pale
        // afternoon's.
        float gloom = 1.0 + 1.2 * saturate(0.4 * smoothstep(0.5, 1.0, L.cover) + max(L.fog, max(L.rain, L.snow))) * L.day;
        c += litWindows(b, f, plain ? max(w, 8.0) : w, kind, blend) * windowsOn * detail * (1.0 - plant) * gloom;
        L.lit = share;
    }
    return c;
}

// The strip of a building's side face that shows beside its front, toward the picture's middle
// (`side` +1 right of it): coverage at (x, y), and how far along the side (0 front, 1 back).
vec2 sideFace(Building b, float x, float y, float z, float side, float w) {
    float edge = side > 0.0 ? b.x0 : b.x1;
    float strip = abs(edge) * b.depth / (z + b.depth);
    float along = saturate((edge - x) * side / max(strip, 1e-3));
    float top = mix(b.height, eyeHeight + (b.height - eyeHeight) * z / (z + b.depth), along);
    float cover = span((edge - x) * side, 0.0, strip, w) * saturate((top - y) / w + 0.5);
    return vec2(cover * step(1.0, b.height) * step(0.5, strip / w) * step(b.r.z, 0.45), along);
}

// A point of the layer z metres away that the picture point p shows: x across and y up, in
// metres (y mirrored in the water, then lifted by `lift`), and one pixel's size there.
vec3 layerPoint(vec2 p, float z, bool mirrored, float lift) {
    float s = (p.y - horizonY) / focal;
    float y = mirrored ? -(eyeHeight + s * z) + lift : eyeHeight + s * z;
    // In the water every ripple within the pixel mirrors a slightly different height: the image
    // is smeared up and down by as much, softening it instead of tearing it into slivers.
    // Falling rain and snow pit the whole surface, blurring even the image of a ferry close by.
    float smear = mirrored ? L.smear * clamp(z - L.waterT, 0.0, 700.0) + 3.0 * L.rain + 1.5 * L.snow : 0.0;
    float w = L.pixel * z / focal;
    L.squash = w / (w + smear);
    // The ripples shift the mirror image up and down from row to row, so that the steps of a
    // crown or a tower's flat top, a pixel or two apart, tear into stairs; in the water they are
    // seen softened over a few rows instead.
    L.upBlur = mirrored ? 3.0 + L.tiltStep * clamp(z - L.waterT, 0.0, 700.0) / w : 1.0;
    return vec3(p.x * z / focal, y, w + smear);
}

// One row of buildings at distance z, seen at (x, y) in the picture (y mirrored for the water:
// then `lift` is the height the water's tilt adds): colour (premultiplied) and coverage. Each
// pixel shades one face: the front of its building, or the side of it or of its neighbour.
vec4 buildingRow(vec2 p, float z, float row, bool mirrored, float lift) {
    vec3 lp = layerPoint(p, z, mirrored, lift);
    float x = lp.x, y = lp.y, w = lp.z;
    if (y > 560.0 || y < -4.0) return vec4(0.0);
    float cell = plotWidth(row);
    float index = floor(x / cell);
    float side = x > 0.0 ? 1.0 : -1.0;
    Building b = building(index, z, row);
    Building n = b;
    float front = silhouette(b, x, y, w) * step(1.0, b.height);
    vec2 own = vec2(0.0), next = vec2(0.0);
    bool plain = mirrored || row == 0.0;
    if (!plain) {
        n = building(index + side, z, row);
        own = sideFace(b, x, y, z, side, w);
        next = sideFace(n, x, y, z, side, w);
    }
    bool showsNext = next.x > own.x;
    vec2 sideCover = showsNext ? next : own;
    bool isFront = front >= sideCover.x;
    Building shown = isFront || !showsNext ? b : n;
    float cover = max(front, sideCover.x);
    vec4 result = vec4(0.0);
    if (cover > 0.0) {
    // Half the buildings turn a corner toward the eye: two faces, one on each side of it.
    float corner = mix(b.x0, b.x1, 0.3 + 0.4 * b.r.y);
    bool turned = b.r.z > 0.45 || b.height > 100.0;
    vec3 normal = isFront ? (turned ? normalize(vec3(x < corner ? -0.9 : 0.9, 0.0, 1.0)) : vec3(0.0, 0.0, 1.0))
                          : vec3(-side, 0.0, 0.0);
    vec2 at = isFront ? vec2((x - b.x0) * (turned ? 1.35 : 1.0), y) : vec2(sideCover.y * shown.depth, y);
    vec3 c = facade(shown, at, normal, w, row == 0.0 ? 0.6 : 1.0, row, plain, mirrored);
    // Snow lies on the roofs, setbacks and crowns: a white cap along every top edge of the
    // building's outline, a metre or two deep and at least a pixel.
    if (L.snow > 0.01 && isFront) {
        float cap = saturate(front - silhouette(b, x, y + max(3.0, 2.0 * w), w));
        vec3 snowC = vec3(0.95, 0.97, 1.0) * (L.ambient * 1.6 + L.sunLight * 0.6 + 0.04) + vec3(0.04, 0.03, 0.02) * L.night * L.lit;
        c = mix(c, snowC, cap * saturate(L.snow * 2.0) * 0.9);
    }
    result = vec4(c * cover, cover);
    }
    // Red lights on the tallest tops, blinking every two seconds.
    float beacon = step(150.0, b.height) * step(0.5, fract(L.time * 0.5 + b.r.x));
    // The light stands on the highest point of the crown.
    float style = hash21(b.id + 6.6), halfW = 0.5 * (b.x1 - b.x0);
    float topY = style < 0.3 ? b.height * 1.07 + 7.0 : (style < 0.6 ? b.height * 1.32 : b.height + halfW * (style < 0.8 ? 1.1 : 0.9));
    float topX = style < 0.8 ? 0.5 * (b.x0 + b.x1) : (b.r.x > 0.5 ? b.x1 - 1.5 : b.x0 + 1.5);
    float red = lamp(vec2(x - topX, y - topY), w, 1.5, 0.3) * beacon * (0.05 + 0.95 * L.night);
    result += vec4(vec3(1.0, 0.06, 0.02) * red * 3.0, saturate(red) * (1.0 - result.a));
    if (row == 2.0) {
        // Two cargo cranes on the old quay at the city's west end: a gantry on two pairs of legs,
        // its boom run out level over the water, lit and shaded like the towers; a red light on
        // each top by night.
        for (int k = 0; k < 2; ++k) {
            float cx = x - (k == 0 ? -1.52 : -1.3) * z / focal;
            float legs = max(span(cx, -14.0, -12.0, w), span(cx, 12.0, 14.0, w)) * under(y, 44.0, 0.0, w);
            float brace = span(abs(cx) - (y - 4.0) * 0.28, -0.8, 0.8, w) * span(y, 4.0, 40.0, w) * 0.8;
            float girder = span(cx, -30.0, 58.0, w) * span(y, 40.0, 45.0, w);
            float apex = span(cx, -8.0 + (y - 45.0) * 0.3, 8.0 - (y - 45.0) * 0.3, w) * span(y, 45.0, 66.0, w) *
                         (1.0 - span(cx, -4.5 + (y - 45.0) * 0.3, 4.5 - (y - 45.0) * 0.3, w) * span(y, 46.5, 60.0, w));
            float stay = span(y - 45.0 - (58.0 - cx) * 0.3, -0.6, 0.6, w) * span(cx, 4.0, 58.0, w);
            float cabin = span(cx, 4.0, 12.0, w) * span(y, 34.0, 40.0, w);
            float crane = saturate(max(max(legs, brace), max(max(girder, apex), max(stay, cabin))));
            vec3 paint = (k == 0 ? vec3(0.5, 0.14, 0.07) : vec3(0.09, 0.2, 0.32)) *
                         (L.ambient * 0.9 + L.sunLight * (0.3 + 0.7 * max(L.sun.z, 0.0)));
            paint += vec3(0.05, 0.032, 0.016) * L.night * exp(-y / 30.0) + vec3(1.0, 0.7, 0.35) * cabin * L.night * 0.3;
            result = mix(result, vec4(paint, 1.0), crane);
            float warn = lamp(vec2(cx, y - 67.0), w, 1.0, 0.3) * L.night * (0.4 + 0.6 * step(0.5, fract(L.time * 0.5 + float(k) * 0.3)));
            result += vec4(vec3(1.0, 0.06, 0.02) * warn * 3.0, saturate(warn) * (1.0 - result.a));
        }
        // The quay along the water: a low wall and its lamps.
        float present = step(0.5, cityPresence(p.x));
        // A promenade of plane trees along it, in clumps with gaps between, their crowns lit on
        // top and shaded below, in front of the buildings' feet.
        float clump = smoothstep(0.22, 0.55, valueNoise(vec2(x / 30.0, 3.1)));
        float leaves = valueNoise(vec2(x / 2.6, y / 2.2) + 9.0);
        float crown = 4.0 + clump * (9.0 + 6.0 * valueNoise(vec2(x / 8.0, 7.7))) + 1.5 * (leaves - 0.5);
        float trees = saturate((crown - y) / max(w, 0.5) + 0.5) * step(0.05, clump) * present;
        vec3 foliage = vec3(0.09, 0.14, 0.06) * (0.7 + 0.6 * leaves) *
                       (L.ambient * 0.9 + L.sunLight * (0.3 + 0.6 * max(L.sun.z, 0.0)) * smoothstep(4.0, crown, y));
        foliage += vec3(0.05, 0.035, 0.015) * L.night * smoothstep(crown, 4.0, y) + vec3(0.01, 0.014, 0.02) * L.night;
        foliage = mix(foliage, vec3(0.9, 0.92, 0.95) * (L.ambient * 1.2 + 0.03), L.snow * 0.6 * smoothstep(crown - 2.5, crown, y));
        result = mix(result, vec4(foliage, 1.0), trees);
        // Its face is pale dressed stone in the light of the sky and the sun, darker and wet along
        // the water; a bright coping runs along its top, and at night the promenade's lamps wash
        // the face warm, so the city stands on a lit line along the water.
        float wall = saturate((4.0 - y) / w + 0.5) * present;
        vec3 dayLight = L.ambient * 0.6 + L.sunLight * (0.25 + 0.75 * max(L.sun.z, 0.0));
        vec3 stone = vec3(0.46, 0.44, 0.4) * dayLight;
        stone *= 0.45 + 0.55 * smoothstep(0.3, 1.4, y);
        stone += vec3(0.62, 0.6, 0.56) * dayLight * span(y, 3.3, 4.0, w) * 0.6;
        float wash = 0.75 + 0.25 * sin(x / 32.0 * TAU);
        stone += vec3(1.0, 0.6, 0.3) * 0.09 * wash * L.night * (0.3 + 0.7 * smoothstep(0.0, 4.0, y));
        // In a snowfall the snow lies white along the coping.
        stone = mix(stone, vec3(0.9, 0.92, 0.95) * (dayLight * 1.3 + 0.04) + vec3(1.0, 0.62, 0.3) * 0.12 * wash * L.night,
                    saturate(L.snow * 2.0) * span(y, 3.2, 4.0, w));
        result = mix(result, vec4(stone, 1.0), wall);
        if (L.night > 0.02) {
            float post = (fract(x / 32.0) - 0.5) * 32.0;
            float light = lamp(vec2(post, y - 7.5), w, 0.6, 1.0 + 4.0 * L.fog) * present * L.night;
            result += vec4(vec3(1.0, 0.62, 0.28) * light * 2.2, saturate(light));
        }
    }
    // The air between: haze, rain and fog.
    float air = 1.0 - exp(-z / L.visibility);
    result.rgb = mix(result.rgb, L.haze * result.a, air * (1.0 - 0.4 * (1.0 - 0.6 * L.fog) * L.night * saturate(luminance(result.rgb) * 4.0)));
    // By night the water mirrors a dark tower darker still: the ripples spill the brighter sky
    // round it into its image, which would otherwise stand pale in the water.
    if (mirrored) result.rgb *= mix(1.0, 0.6, L.night * (1.0 - L.fog));
    return result;
}

// The city's ground between the quay and the horizon: streets, trees and low roofs too far away
// to tell apart, and a carpet of small lights at night.
vec4 cityGround(vec2 p) {
    float s = (p.y - horizonY) / focal;
    if (s >= 0.0) return vec4(0.0);
    float z = (eyeHeight - 2.0) / -s;
    if (z < nearRowZ || (cityPresence(p.x) < 0.5 && (p.x > anchorEnd || z < bridgeZ - 30.0))) return vec4(0.0);
    float x = p.x * z / focal;
    float row = (horizonY - p.y) / L.pixel;  // pixels below the horizon
    float tone = valueNoise(vec2(x / 30.0, row * 0.45)) * 0.6 + valueNoise(vec2(x / 9.0, row * 1.1)) * 0.4;
    vec3 ground = mix(vec3(0.05, 0.075, 0.04), vec3(0.26, 0.25, 0.24), smoothstep(0.35, 0.7, tone));
    vec3 c = ground * (L.ambient * 0.5 + L.sunLight * 0.35 * max(L.sun.y, 0.0));
    // Lights: streets and windows, more as the windows come on.
    if (L.night > 0.02) {
        vec2 cell = floor(vec2(x / 14.0, row / 1.3));
        float on = step(hash21(cell), 0.06 + 0.3 * L.lit);
        float d = length(vec2((fract(x / 14.0) - 0.5) * 14.0 / (L.pixel * z / focal), (fract(row / 1.3) - 0.5) * 1.3));
        vec3 tint = hash21(cell + 4.0) < 0.6 ? vec3(1.0, 0.6, 0.25) : vec3(0.95, 0.9, 0.8);
        c += tint * on * exp(-d * d * 1.2) * (0.5 + hash21(cell + 9.0)) * L.night * 1.2;
        c += vec3(0.05, 0.03, 0.012) * L.night * (0.4 + 0.6 * L.lit);
    }
    c = mix(c, L.haze, 1.0 - exp(-z / L.visibility));
    return vec4(c, 1.0);
}

// How far the water reaches from the eye at a picture x: to the quay below the city, to the
// headland's shore, to the bridge's towers standing in it, or to the horizon.
float shoreDistance(float x) {
    if (cityPresence(x) > 0.5) return nearRowZ;
    if (x < anchorEnd) return bridgeZ - 30.0;
    if (x > 1.6 && x < 4.0) return headlandZ;
    if (min(abs(x - towerA * focal / bridgeZ), abs(x - towerB * focal / bridgeZ)) < 7.0 * focal / bridgeZ) return bridgeZ;
    return 1e9;
}

// ---- The bridge, the headland and the hills ----------------------------------------------------

const float towerTop = 152.0;

float deckHeight(float x) {
    float mid = 0.5 * (towerA + towerB), halfW = 0.5 * (towerB - towerA);
    // Nearly level, with a slight camber over the main span and a gentle fall to the shores.
    float mainSpan = 54.0 + 1.2 * (1.0 - pow((x - mid) / halfW, 2.0));
    float left = mix(46.0, 54.0, saturate((x - bridgeLeft) / (towerA - bridgeLeft)));
    float right = mix(54.0, 46.0, saturate((x - towerB) / (bridgeRight - towerB)));
    return x < towerA ? left : (x > towerB ? right : mainSpan);
}

float cableHeight(float x) {
    float mid = 0.5 * (towerA + towerB), halfW = 0.5 * (towerB - towerA);
    if (x >= towerA && x <= towerB) return 64.0 + (towerTop - 4.0 - 64.0) * pow((x - mid) / halfW, 2.0);
    float f = x < towerA ? (x - bridgeLeft) / (towerA - bridgeLeft) : (bridgeRight - x) / (bridgeRight - towerB);
    f = saturate(f);
    return mix(deckHeight(x) + 3.0, towerTop - 4.0, f) - 14.0 * f * (1.0 - f);
}

vec4 bridge(vec2 p, bool mirrored, float lift) {
    float z = bridgeZ;
    vec3 lp = layerPoint(p, z, mirrored, lift);
    float x = lp.x, y = lp.y, w = lp.z;
    if (x < bridgeLeft - 40.0 || x > bridgeRight + 40.0 || y > towerTop + 20.0 || y < -5.0) return vec4(0.0);
    vec3 paint = vec3(0.62, 0.17, 0.07);
    vec3 litPaint = paint * (L.ambient * 0.9 + L.sunLight * max(L.sun.z * 0.8 + 0.2, 0.0));
    vec3 c = vec3(0.0);
    float a = 0.0;
    // Towers: tapered legs in steps, on concrete piers, floodlit from below at night.
    for (int i = 0; i < 2; ++i) {
        float tx = i == 0 ? towerA : towerB;
        float halfW = y < 60.0 ? 7.5 : (y < 105.0 ? 6.3 : 5.2);
        float leg = span(x, tx - halfW, tx + halfW, w) * saturate((towerTop - y) / w + 0.5) * step(8.0, y);
        float strut = span(x, tx - halfW - 1.5, tx + halfW + 1.5, w) * (span(y, 100.0, 105.0, w) + span(y, 145.0, 152.0, w));
        float pier = span(x, tx - 14.0, tx + 14.0, w) * saturate((12.0 - y) / w + 0.5);
        float shade = 0.8 + 0.2 * sign(x - tx) * sign(L.sun.x);
        vec3 towerC = litPaint * shade + paint * vec3(1.0, 0.7, 0.45) * L.night * 0.5 * exp(-(y - 10.0) / 70.0);
        towerC *= 1.0 - 0.25 * span(fract(y / 24.0), 0.0, 0.08, 0.05);
        float t = max(leg, strut);
        c = mix(c, towerC, t);
        a = max(a, t);
        // Weathered stone, lit like the legs, darker and wet where the water laps at it.
        vec3 stone = vec3(0.42, 0.39, 0.34) * (L.ambient * 0.8 + L.sunLight * max(L.sun.z * 0.6 + 0.3, 0.0)) * shade;
        stone *= mix(0.45, 1.0, smoothstep(0.0, 4.0, y)) * (1.0 - 0.2 * span(y, 10.0, 12.0, w));
        c = mix(c, stone + paint * vec3(1.0, 0.7, 0.45) * L.night * 0.3, pier);
        a = max(a, pier);
        // Aircraft warning lights on the tops.
        float beacon = lamp(vec2(x - tx, y - towerTop - 2.0), w, 1.5, 0.3 + 3.0 * L.fog);
        c += vec3(1.0, 0.08, 0.03) * beacon * (0.4 + 0.6 * step(0.5, fract(L.time * 0.5 + float(i) * 0.5))) * 3.0;
        a = max(a, saturate(beacon));
    }
    // The anchorages at both ends: blocks of stone the deck and cables run into, standing on the
    // shores (the city's and the headland's), stepped down toward the water, with a dark band of
    // wet stone at the foot.
    for (int i = 0; i < 2; ++i) {
        float ax = i == 0 ? x - bridgeLeft : bridgeRight - x;
        float top = ax < 8.0 ? 50.0 : mix(50.0, 24.0, saturate((ax - 8.0) / 30.0));
        float block = span(ax, -34.0, 44.0, w) * under(y, top, ax < 8.0 ? 0.0 : 0.6, w) * step(-30.0, y);
        vec3 stone = vec3(0.3, 0.28, 0.25) * (L.ambient * 0.8 + L.sunLight * max(L.sun.z * 0.6 + 0.3, 0.0));
        // Its front lit, its stepped back in shade, darker toward the water.
        stone *= (ax < 8.0 ? 1.0 : 0.7) * mix(0.45, 1.0, smoothstep(0.0, 12.0, y));
        stone *= 1.0 - 0.3 * span(fract(y / 6.0), 0.0, 0.08, w / 6.0 + 0.04);
        // Dressed blocks laid in staggered courses, each a little different in tone.
        float course = floor(y / 6.0);
        float joint = fract((ax + 5.0 * mod(course, 2.0)) / 10.0);
        stone *= (1.0 - 0.22 * span(joint, 0.0, 0.07, w / 10.0 + 0.04)) * (0.85 + 0.3 * hash21(vec2(floor((ax + 5.0 * mod(course, 2.0)) / 10.0), course)));
        stone += vec3(1.0, 0.6, 0.3) * 0.06 * L.night * smoothstep(50.0, 10.0, y);
        c = mix(c, stone, block);
        a = max(a, block);
    }
    // Cables: the main span's curve and the side spans' down to the shores; hangers below them.
    float ch = cableHeight(x);
    float onBridge = span(x, bridgeLeft, bridgeRight, w);
    // A steep cable crosses a row's height in less than its width: it is antialiased over its
    // true (slanted) thickness, and softened further in the water.
    float chSlope = (cableHeight(x + 1.0) - cableHeight(x - 1.0)) * 0.5;
    float cw = max(w, 1.1) * sqrt(1.0 + chSlope * chSlope) * (mirrored ? 1.8 : 1.0);
    float cable = onBridge * saturate(1.0 - abs(y - ch) / cw + 0.3) * min(1.8 / w + 0.3, 1.0) * (mirrored ? 0.7 : 1.0);
    float dh = deckHeight(x);
    float hangerX = (fract(x / 16.0) - 0.5) * 16.0;
    float hanger = onBridge * saturate(1.0 - abs(hangerX) / w) * min(0.7 / w, 1.0) * step(dh, y) * step(y, ch);
    vec3 cableC = litPaint * 0.85;
    c = mix(c, cableC, max(cable, hanger * 0.8));
    a = max(a, max(cable, hanger * 0.8));
    // The deck: a lit road edge over a darker truss.
    float deck = onBridge * span(y, dh - 7.0, dh + 1.0, w);
    float truss = abs(fract((x + (y - dh) * 1.0) / 14.0) - 0.5);
    vec3 deckC = litPaint * (0.55 + 0.45 * span(y, dh - 1.5, dh + 1.0, w)) * (0.8 + 0.2 * smoothstep(0.0, 0.15, truss));
    // Snow settles on the roadway's edge along the top of the deck.
    deckC = mix(deckC, vec3(0.88, 0.9, 0.94) * (L.ambient + L.sunLight * 0.6 + 0.03), saturate(L.snow * 2.0) * span(y, dh - 0.2, dh + 1.0, w) * 0.85);
    c = mix(c, deckC, deck);
    a = max(a, deck);
    // Cars in both directions at 15 m/s (5 under reduce motion), in slots of 15 m counted round
    // 1800 m (more than the bridge is long), so each stream repeats every two minutes (six) and
    // runs on across the hour: coloured dots by day, white and red lights at night; lamps along
    // the deck and pearls along the main cable.
    float motion = u.sceneParameters[2].z;
    vec3 lights = vec3(0.0);
    for (int lane = 0; lane < 2; ++lane) {
        float dir = lane == 0 ? 1.0 : -1.0;
        float travel = fract(L.time / (motion < 0.99 ? 360.0 : 120.0)) * 1800.0;
        float cx = x - dir * travel;
        float slot = mod(floor(cx / 15.0), 120.0);
        float present = step(0.4, hash21(vec2(slot, float(lane) + 0.5))) * onBridge;
        float along = (fract(cx / 15.0) - 0.5) * 15.0;
        // The lanes lie a few pixels apart as seen from the eye: headlights coming on the upper
        // one, over the railing, tail lights going away on the lower, along the deck's side.
        float carY = dh + (lane == 0 ? 2.4 : -2.2);
        // Paint as cars have it: white, black or silver mostly, a few in strong colours, so that
        // each stands out from the red deck as a light or a dark fleck: a short box with its
        // darker glasshouse on top.
        vec3 pick = hash13(slot + float(lane) * 31.0);
        vec3 paint = pick.x < 0.35 ? vec3(0.92) : (pick.x < 0.65 ? vec3(0.05) : (pick.x < 0.8 ? vec3(0.55, 0.57, 0.6) : pick * pick * vec3(0.4, 0.6, 1.0)));
        float h = (y - carY) / L.squash;
        // Drawn a little larger than life (vans and buses among them), so that at this distance a
        // car is a fleck of a few pixels rather than a speck.
        float car = span(along, -3.6, 3.6, w) * span(h, -1.2, 1.5, w);
        vec3 body = paint * (L.ambient + L.sunLight) * (1.0 - 0.45 * span(h, 0.45, 1.5, w));
        c = mix(c, body, present * car * L.day * min(1.0, 3.0 / w));
        // By night a car is its lamps: a bright point with a short smear behind it as it moves,
        // white toward the eye on the upper lane, red away on the lower.
        float lamps = lamp(vec2(along / 1.3, y - carY), w, 0.45, 0.4) +
                      0.35 * lamp(vec2((along + dir * 4.0) / 4.0, y - carY), w, 0.45, 0.0);
        lights += (lane == 0 ? vec3(0.95, 0.97, 1.0) * 3.4 : vec3(1.0, 0.06, 0.02) * 4.0) * present * lamps;
    }
    if (L.night > 0.02) {
        // The deck's own lamps stand high on their posts, fewer and dimmer than the traffic, a
        // dotted line of sodium over the streams of cars.
        float lampX = (fract(x / 48.0) - 0.5) * 48.0;
        float deckLamps = lamp(vec2(lampX, y - dh - 9.0), w, 0.5, 0.6 + 4.0 * L.fog) * onBridge * 0.3;
        float pearlX = (fract(x / 22.0) - 0.5) * 22.0;
        float pearls = lamp(vec2(pearlX, y - ch), w, 0.8, 0.5) * step(towerA, x) * step(x, towerB);
        lights += vec3(1.0, 0.7, 0.35) * deckLamps * 1.8 + vec3(0.9, 0.95, 1.0) * pearls * 1.4;
    }
    lights *= L.night;
    float glow = saturate(luminance(lights));
    c += lights;
    a = max(a, glow);
    float air = 1.0 - exp(-z / L.visibility);
    c = mix(c, L.haze * a, air * (1.0 - 0.5 * glow));
    return vec4(c, a);
}

// The wooded headland the bridge lands on, with a few houses lit at night.
vec4 headland(vec2 p, bool mirrored, float lift) {
    float z = headlandZ;
    vec3 lp = layerPoint(p, z, mirrored, lift);
    float x = lp.x, y = lp.y, w = lp.z;
    float k = z / focal;  // metres per unit of the picture
    if (x < 1.5 * k || y > 200.0 || y < -4.0) return vec4(0.0);
    float rise = smoothstep(1.62 * k, 2.2 * k, x) * (1.0 - smoothstep(3.3 * k, 4.2 * k, x));
    float ridge = 22.0 + 120.0 * rise * (0.75 + 0.25 * sin(x / 210.0)) + 9.0 * valueNoise(vec2(x / 40.0, 1.3));
    ridge *= smoothstep(1.55 * k, 1.66 * k, x);
    float cover = saturate((ridge - y) / w + 0.5);
    float tree = valueNoise(vec2(x / 9.0, y / 7.0)) * 0.7 + valueNoise(vec2(x / 3.0, y / 2.5)) * 0.3;
    vec3 green = vec3(0.07, 0.11, 0.05) * (0.7 + 0.6 * tree);
    vec3 c = green * (L.ambient * 1.1 + L.sunLight * (0.35 + 0.4 * max(L.sun.z, 0.0)) * (0.6 + 0.8 * tree));
    c = mix(c, vec3(0.35, 0.32, 0.27) * (L.ambient + L.sunLight * 0.5), saturate((6.0 - y) / w + 0.5) * 0.8);
    // Houses on the lower slope, lit at night.
    if (L.night > 0.02) {
        vec2 g = vec2(x / 46.0, y / 14.0);
        vec2 cell = floor(g);
        float house = step(0.72, hash21(cell + 0.3)) * step(y, ridge - 12.0) * step(1.0, cell.y) * step(cell.y, 4.0);
        float window = span(fract(g.x), 0.4, 0.55, w / 46.0 + 0.02) * span(fract(g.y), 0.35, 0.55, w / 14.0 + 0.02);
        c += vec3(1.0, 0.7, 0.35) * house * window * (0.6 + L.lit) * L.night * 1.5;
    }
    float air = 1.0 - exp(-z / L.visibility);
    c = mix(c, L.haze, air * cover);
    return vec4(c * cover, cover);
}

// Hills far behind the city, in the haze; open sea through the harbour's mouth.
float hillsTop(float x) {
    float open = smoothstep(0.42, 0.8, x) * (1.0 - smoothstep(1.75, 2.2, x));
    float ridges = 0.5 + 0.25 * sin(x * 2.3 + 1.0) + 0.15 * sin(x * 5.1 + 0.3) + 0.1 * sin(x * 11.7);
    // Through the mouth, a low far shore beyond the bridge.
    float shore = 70.0 + 60.0 * ridges + 40.0 * sin(x * 23.0) * sin(x * 7.0);
    return mix(120.0 + 520.0 * ridges, shore, open);
}

// ---- Ferries -----------------------------------------------------------------------------------

const int FERRIES = 3;

// A ferry's place: its distance, the x of its middle and its heading (+1 toward the right). Each
// crosses the harbour from just beyond one side of the widest screen to the other and back in
// from the start, so that two or three are always out on the water, at different distances.
vec3 ferryPlace(int index) {
    float motion = u.sceneParameters[2].z;
    float period = index == 0 ? 600.0 : (index == 1 ? 900.0 : 1200.0);
    float phase = fract(L.time / period + (index == 0 ? 0.393 : (index == 1 ? 0.291 : 0.251)));
    float dir = index == 1 ? -1.0 : 1.0;
    // (The furthest keeps well out from the quay, so that it does not stand on the quay's wall.)
    float z = index == 0 ? 560.0 : (index == 1 ? 1050.0 : 800.0);
    float reach = 2.0 * 2.4 * z / focal + 120.0;
    float x = dir * (phase - 0.5) * reach * mix(0.5, 1.0, step(0.99, motion));
    return vec3(z, x, dir);
}

// The ferry at (x, y) in metres from its middle at the waterline, heading right: colour, coverage.
// The three boats of the line differ: the big ferry in navy with a yellow funnel; a longer,
// lower car ferry in green with a white and green funnel and no upper deck aft; a small water
// bus in red, short and with one deck.
vec4 ferryShape(float x, float y, float w, float dir, int index) {
    float stretch = index == 1 ? 0.85 : (index == 2 ? 1.45 : 1.0);
    x *= stretch;
    w *= stretch;
    float u0 = x * dir;  // + toward the bow
    // The hull: a sheer rising toward a raked bow with a rounded forefoot, a slight rise aft to a
    // transom that tucks in below the waterline's wash.
    float sheer = 3.4 + 2.2 * smoothstep(4.0, 27.0, u0) + 0.5 * smoothstep(-12.0, -24.0, u0);
    float stem = 23.5 + 0.55 * y - 2.2 * (1.0 - smoothstep(-0.6, 2.0, y));
    float transom = -24.0 + 1.4 * (1.0 - smoothstep(-0.6, 1.6, y));
    float hull = span(u0, transom, stem, w) * under(y, sheer, 0.1, w) * span(y, -0.6, 9.0, w);
    float deck1 = span(u0, -21.0, 17.0, w) * span(y, 3.4, 6.8, w);
    float deck2 = span(u0, index == 1 ? -4.0 : -15.0, 9.0, w) * span(y, 6.8, 9.8, w) * (index == 2 ? 0.0 : 1.0);
    float lift = index == 2 ? -3.0 : 0.0;  // the water bus's wheelhouse stands on its one deck
    float wheel = span(u0, 1.0, 7.5, w) * span(y, 9.8 + lift, 12.2 + lift, w);
    float funnel = span(u0, -11.0 + (y - 9.8) * 0.25, -7.5 + (y - 9.8) * 0.25, w) * span(y, 9.8 + (index == 1 ? -3.0 : 0.0), 13.8, w) * (index == 2 ? 0.0 : 1.0);
    float mast = span(u0, 5.2, 5.2 + max(0.5, w), w) * span(y, 12.2, 17.0, w) * min(0.5 / w + 0.3, 1.0);
    float upper = max(deck1, max(deck2, wheel)) * (1.0 - hull);
    float cover = max(hull, max(upper, max(funnel, mast)));
    float lightOn = L.ambient.g * 0.8 + luminance(L.sunLight) * (0.25 + 0.75 * max(L.sun.z, 0.0));
    // White paint lit from above: warm along the top of each deck, greyer toward its foot and
    // darker still in the shadow under the overhang of the deck above.
    float shadeUnder = max(span(y, 5.9, 6.8, w) * deck1 * span(u0, -15.0, 9.0, w), span(y, 9.1, 9.8, w) * deck2 * span(u0, 1.0, 7.5, w));
    float deckFoot = max(span(y, 3.4, 4.1, w) * deck1, span(y, 6.8, 7.3, w) * deck2);
    vec3 white = vec3(0.86, 0.86, 0.84) * lightOn * (1.0 - 0.35 * shadeUnder - 0.18 * deckFoot);
    white *= mix(vec3(1.0), vec3(1.05, 1.02, 0.95), L.day);
    // The hull's dark blue, sheened along its flare toward the bow and darker toward the water.
    vec3 hullPaint = index == 0 ? vec3(0.05, 0.09, 0.16) : (index == 1 ? vec3(0.04, 0.16, 0.09) : vec3(0.3, 0.05, 0.04));
    vec3 c = hullPaint * lightOn * (0.55 + 0.6 * smoothstep(0.0, sheer, y)) * (1.0 + 0.5 * smoothstep(10.0, 24.0, u0) * smoothstep(1.5, 4.5, y));
    c = mix(c, vec3(0.55, 0.1, 0.06) * lightOn * 0.85, span(y, -0.6, 0.7, w) * hull);  // the boot top
    // A white rubbing strake just under the sheer.
    c = mix(c, white * 0.9, span(sheer - y, 0.35, 0.8, w) * hull);
    c = mix(c, white, upper);
    vec3 funnelPaint = index == 1 ? mix(vec3(0.85), vec3(0.1, 0.45, 0.2), span(y, 10.8, 11.8, w)) : vec3(0.9, 0.7, 0.1);
    c = mix(c, funnelPaint * lightOn, funnel * span(y, 6.8, 12.6, w));
    c = mix(c, vec3(0.03) * lightOn, funnel * span(y, 12.6, 13.8, w));
    c = mix(c, white * 0.7, mast);
    // Orange lifeboats in their davits along the upper deck.
    float boats = span(y, 9.9, 11.0, w) * (span(u0, -5.5, -1.5, w) + span(u0, -14.5, -12.0, w)) * (1.0 - wheel) * (index == 0 ? 1.0 : 0.0);
    c = mix(c, vec3(0.9, 0.38, 0.08) * lightOn, boats);
    cover = max(cover, boats);
    // Rows of windows: dark glass by day, warm light at night.
    float row = max(span(y, 4.6, 6.0, w) * deck1, max(span(y, 7.8, 9.2, w) * deck2, span(y, 10.5, 11.6, w) * wheel));
    float panes = mix(span(fract(u0 / 2.2), 0.2, 0.8, w / 2.2 + 0.05), 0.6, saturate(w - 0.6));
    c = mix(c, mix(vec3(0.05, 0.07, 0.09) * lightOn * 2.0, vec3(1.0, 0.75, 0.42) * 1.3, L.night), row * panes);
    // By night the decks are lit: a warm wash over the white upperworks and a string of lamps
    // along the rail.
    c += vec3(1.0, 0.7, 0.4) * 0.08 * upper * L.night;
    float rail = span(y, 6.6, 7.2, w) * span(u0, -20.0, 16.0, w) * (0.5 + 0.5 * step(0.5, fract(u0 / 3.0)));
    c += vec3(1.0, 0.85, 0.6) * rail * L.night * 1.2;
    // Navigation lights: white on the mast, green to starboard, red to port.
    vec3 nav = vec3(1.0) * lamp(vec2(u0 - 5.4, y - 17.2), w, 0.5, 1.0) +
               (dir > 0.0 ? vec3(1.0, 0.1, 0.05) : vec3(0.1, 1.0, 0.3)) * lamp(vec2(u0 - 3.0, y - 10.4), w, 0.5, 1.0);
    c += nav * L.night * 2.0;
    return vec4(c, max(cover, saturate(luminance(nav) * L.night)));
}

vec4 ferry(vec2 p, int index, bool mirrored, float lift) {
    vec3 place = ferryPlace(index);
    float z = place.x;
    vec3 lp = layerPoint(p, z, mirrored, lift);
    // Drawn a size up from its plan, so that it reads from across the harbour.
    float grow = 1.35;
    float x = (lp.x - place.y) / grow, y = lp.y / grow, w = lp.z / grow;
    if (abs(x) > 40.0 || y > 22.0 || y < -3.0) return vec4(0.0);
    vec4 f = ferryShape(x, y, w, place.z, index);
    float air = 1.0 - exp(-z / L.visibility);
    f.rgb = mix(f.rgb, L.haze * f.a, air);
    return f;
}

// Foam of a ferry's wake on the water at (x, z) metres, seen in a pixel `footprint` metres deep.
float wake(vec2 at, int index, float footprint) {
    vec3 place = ferryPlace(index);
    float behind = (place.y - at.x) * place.z - 30.0;  // metres astern
    if (behind < 0.0 || behind > 320.0) return 0.0;
    float across = abs(at.y - place.x);
    float arm = behind * 0.34 + 3.0;
    // The churned water right astern spreads and settles within a couple of ship's lengths; the
    // bow waves run out wider and fade. Both break into patches of foam that stay where they
    // were churned up as the ferry moves on, so from across the harbour the wake never draws a
    // straight line over the water.
    // A band narrower than the pixel is seen spread over it, and fainter by as much.
    float armW = 2.0 + behind * 0.05, trailW = 7.0 + behind * 0.12;
    float armSeen = sqrt(armW * armW + footprint * footprint), trailSeen = sqrt(trailW * trailW + footprint * footprint);
    float v = exp(-pow((across - arm) / armSeen, 2.0)) * armW / armSeen * 0.35 * exp(-behind / 50.0);
    // The bow waves break as they run out: crests of foam with open water between them.
    v *= smoothstep(0.4, 0.75, valueNoise(vec2(behind / 14.0, float(index) * 7.0 + step(place.x, at.y) * 3.0)));
    float trail = exp(-pow(across / trailSeen, 2.0)) * trailW / trailSeen * exp(-behind / 22.0) * 0.6;
    float patches = smoothstep(0.3, 0.75, valueNoise(vec2(at.x / 7.0, at.y / 4.0 + float(index) * 11.0)));
    // Even right astern the churned water is broken, a boil of foam and not a painted line.
    float boil = 0.45 + 0.55 * valueNoise(vec2(at.x / 3.0, at.y / 2.5 + float(index) * 5.0));
    return (v + trail) * mix(patches, boil, exp(-behind / 25.0));
}

// ---- Rain and snow -----------------------------------------------------------------------------

// Falling snow in three depths of fine flakes drifting with the wind. The flakes repeat every 128
// cells, and each layer moves a whole number of cells per unit of drift, so the pattern repeats
// every 128 of drift.
float snowfall(vec2 p, float amount, float drift, float lowPower) {
    float flakes = 0.0;
    int layers = lowPower > 0.5 ? 2 : 3;
    for (int i = 0; i < layers; ++i) {
        float fi = float(i);
        // Near flakes a little larger and brighter, far ones finer, denser and dimmer; even the
        // nearest stay small, a fall of flakes rather than a pattern of dots.
        float scale = 9.0 + fi * 12.0;
        vec2 q = p * scale + vec2(drift * (2.0 + fi), drift * (6.0 + 3.0 * fi));
        vec2 cell = floor(q);
        vec2 id = mod(cell, 128.0) + fi * 131.0;
        vec2 h = hash22(id);
        if (h.x > amount * (0.4 + 0.2 * fi) + 0.05) continue;
        float sway = 0.18 * sin(TAU * (drift * (24.0 + 8.0 * fi) / 128.0 + h.y));
        vec2 c = cell + vec2(0.25 + 0.5 * hash21(id + 3.0) + sway, 0.25 + 0.5 * h.y);
        // Mostly small flakes with a few larger clumps among them.
        float size = hash21(id + 5.0);
        float r = (0.018 + 0.05 * size * size * size + 0.012 * h.y) * (fi == 0.0 ? 1.7 : 1.0 - 0.15 * fi);
        // Drawn a little long as they fall, and ragged: a tumbling crystal or clump, not a disc;
        // the nearest just out of focus.
        vec2 off = (q - c) * vec2(1.0, 0.75);
        float turn = atan(off.y, off.x);
        float d = length(off) * (1.0 + 0.08 * sin(turn * 2.0 + size * 40.0) + 0.06 * sin(turn * 5.0 + h.y * 30.0));
        float soft = L.pixel * scale * 0.9 + (fi == 0.0 ? r * 0.6 : 0.0);
        // Each flake catches the light its own way: some bright, most dimmer, the far ones faint.
        float shine = 0.35 + 0.65 * hash21(id + 7.0);
        flakes += (1.0 - smoothstep(r - soft, r + soft, d)) * (fi == 0.0 ? 0.8 : (fi == 1.0 ? 0.5 : 0.3)) * shine;
    }
    return saturate(flakes);
}

// Rain streaks falling past the eye, slanted by the wind; each layer repeats every 2 or 4 s.
float rainfall(vec2 p, float amount, float motion, float wind) {
    float streaks = 0.0;
    for (int i = 0; i < 2; ++i) {
        float fi = float(i);
        float scale = 34.0 + fi * 30.0;
        float period = i == 0 ? 2.0 : 4.0;
        float fall = fract(L.time / period) * (motion < 0.99 ? 4.0 : 12.0) * (1.0 + fi) * period / 2.0;
        vec2 q = vec2((p.x + p.y * (0.08 + wind * 0.25)) * scale, p.y * scale * 0.09 + fall);
        vec2 cell = floor(q);
        float h = hash21(cell + fi * 7.0);
        float on = step(1.0 - amount * 0.45, h);
        float x = abs(fract(q.x) - 0.3 - 0.4 * hash21(cell + 2.0));
        float width = L.pixel * scale * 0.8;
        float strength = 0.3 + 0.7 * hash21(cell + 5.0);
        streaks += on * strength * saturate(1.0 - x / width) * smoothstep(0.0, 0.5, fract(q.y)) * (1.0 - smoothstep(0.5, 1.0, fract(q.y))) * (0.6 + 0.4 * fi);
    }
    return saturate(streaks);
}

// ---- The frame ---------------------------------------------------------------------------------

// How far the water's tilt lifts the mirror image of a layer z metres away, seen in the water t
// metres away: the tilt times the distance between, which is held short so that the waves near
// the eye break the image into ripples rather than tear it apart.
float mirrorLift(float tilt, float z, float t) { return tilt * clamp(z - t, 0.0, 700.0); }

// Everything above the water at picture point p, straight or (mirrored) in the water seen from
// `t` metres away, looking along `d`: the sky, the hills, the headland, the city rows and the
// bridge, far to near. The water's tilt lifts the mirror image by `tilt` metres a metre.
vec3 scenery(vec2 p, vec3 d, vec3 smoothD, bool mirrored, float tilt, float t) {
    vec3 c = skyLight(d);
    // Sun, moon and stars, behind the clouds (and the sun's mirror image). Each is worked out
    // only while it can show.
    vec4 cl = cloudLayer(smoothD, u.sceneParameters[3].x);
    float clear = (1.0 - cl.a) * (1.0 - L.fog);
    vec3 sunDisc = vec3(0.0);
    if (L.elevation > -2.0) {
        float angle = acos(clamp(dot(d, L.sunInSky), -1.0, 1.0));
        // In the water the ripples break the disc up: only a soft blur of it is left, faint under
        // the glitter path.
        float disc = saturate((0.0105 - angle) / (mirrored ? 0.012 : L.pixel / focal) + 0.5) * (mirrored ? 0.25 : 1.0);
        // Low down it is a deep gold that the picture can show rather than a white blot.
        vec3 sunC = mix(vec3(1.0, 0.42, 0.1) * 6.0, vec3(1.0, 0.95, 0.88) * 14.0, smoothstep(0.0, 20.0, L.elevation));
        sunDisc = sunC * disc * smoothstep(-1.6, -0.2, L.elevation) * clear;
        c += sunDisc;
    }
    if (L.night > 0.05) {
        // The moon's whole disc hides the stars behind it, its dark part too.
        // Lit from the sun's side of the sky rather than from far below the horizon, where a
        // half moon would read as a bowl.
        vec3 sunSide = normalize(L.sunInSky * vec3(1.0, 0.25, 1.0) + vec3(1e-4, 0.0, 0.0));
        vec2 ball = moonBall(d, L.moonInSky, sunSide, 0.016, L.pixel / focal, u.sunDirection.w) * step(-0.05, L.moon.y) * (mirrored ? 0.0 : 1.0);
        // Stars only once the sun is well down, not in a pale afternoon sky.
        float starLight = pixelStars(p, 0.05, L.pixel, 0.3) * L.night * L.night * smoothstep(0.04, 0.3, p.y - horizonY) *
                          smoothstep(-3.0, -9.0, L.elevation) * (mirrored ? 0.0 : 1.0);
        // The city's lights wash the low sky: few stars over it, and its glow on the air.
        float overCity = saturate(1.0 - smoothstep(0.2, 0.9, p.x) + smoothstep(2.6, 3.6, p.x));
        starLight *= 0.6 * (1.0 - 0.8 * overCity * exp(-(p.y - horizonY) * 2.0));
        // No stars through falling snow or rain.
        float falling = 1.0 - saturate(3.0 * max(L.snow, L.rain));
        c += vec3(0.85, 0.9, 1.0) * starLight * (1.0 - L.cover) * clear * (1.0 - ball.y) * falling;
        c += vec3(0.05, 0.03, 0.015) * (0.4 + 0.6 * L.lit) * L.night * overCity * exp(-max(d.y, 0.0) * 14.0) * (mirrored ? 0.0 : 1.0);
        if (L.moon.y > -0.05) {
            float moon = ball.x;
            float moonGlow = exp(-acos(clamp(dot(d, L.moonInSky), -1.0, 1.0)) * 25.0) * u.light.w * saturate(L.moon.y * 8.0);
            // Through thin cloud the disc shows dimmed; a closed deck hides it and keeps only a glow.
            float deck = smoothstep(0.7, 1.0, L.cover);
            c += (vec3(0.85, 0.88, 0.95) * moon * 1.4 * (1.0 - cl.a) * (1.0 - deck) * falling + vec3(0.04, 0.05, 0.07) * moonGlow * L.night) * (1.0 - 0.8 * L.fog);
        }
    }
    c = mix(c, cl.rgb, cl.a);
    // Fog hides the sky's detail alike everywhere; low down the air between hides it too.
    float veiled = saturate(L.fog * 0.9 + 1.0 - exp(-1200.0 / max(abs(d.y), 0.01) / L.visibility));
    c = mix(c, L.haze, veiled);
    // The low sun burns through the haze that hides the sky's detail, a red-gold disc on the
    // horizon.
    c += sunDisc * veiled * 0.7 * (1.0 - L.fog);
    // At night the sky deepens overhead to a dark blue, so that the city's lights stand out
    // against it; low down it keeps the glow of the city and the moon.
    float deepen = L.night * smoothstep(0.0, 0.16, d.y) * (1.0 - 0.6 * L.fog);
    // (A cloudless night is the clearest and darkest of all.)
    c *= mix(vec3(1.0), vec3(0.3, 0.38, 0.6) * (0.75 + 0.25 * smoothstep(0.05, 0.3, L.cover)), deepen);
    // Hills in the far haze.
    float top = hillsTop(p.x);
    float edge = mirrored ? horizonY - (top + eyeHeight) / hillsZ * focal : horizonY + (top - eyeHeight) / hillsZ * focal;
    float hill = saturate(((mirrored ? p.y - edge : edge - p.y)) / L.pixel + 0.5);
    vec3 hillC = L.haze * 0.8 + L.sunLight * 0.015;
    // The far shore's towns: specks of light along its foot at night.
    float lane = floor(p.x * 70.0);
    vec2 h = hash22(vec2(lane, 7.0));
    float town = step(0.4, valueNoise(vec2(p.x * 6.0, 2.0))) * step(0.45, h.x);
    vec2 offset = vec2((fract(p.x * 70.0) - 0.5) / 70.0, p.y - horizonY - L.pixel * (1.2 + 2.5 * h.y));
    float speck = town * smoothstep(L.pixel * 1.1, L.pixel * 0.3, length(offset)) * (0.5 + h.y);
    hillC += vec3(1.0, 0.72, 0.4) * speck * L.night * (0.5 + 0.5 * L.lit) * 0.8;
    c = mix(c, hillC, hill * (1.0 - 0.8 * L.fog));
    // The shores, far to near.
    if (!mirrored) {
        vec4 ground = cityGround(p);
        c = mix(c, ground.rgb, ground.a);
    }
    vec4 layer = buildingRow(p, farRowZ, 0.0, mirrored, mirrorLift(tilt, farRowZ, t));
    c = c * (1.0 - layer.a) + layer.rgb;
    layer = buildingRow(p, midRowZ, 1.0, mirrored, mirrorLift(tilt, midRowZ, t));
    c = c * (1.0 - layer.a) + layer.rgb;
    // The bridge's deck and cables are thin beside the towers of the city: the full lift of the
    // ripples would scatter them row by row into stairs, so its image sways more gently.
    layer = bridge(p, mirrored, 0.25 * mirrorLift(tilt, bridgeZ, t));
    c = c * (1.0 - layer.a) + layer.rgb;
    layer = headland(p, mirrored, mirrorLift(tilt, headlandZ, t));
    c = c * (1.0 - layer.a) + layer.rgb;
    layer = buildingRow(p, nearRowZ, 2.0, mirrored, mirrorLift(tilt, nearRowZ, t));
    c = c * (1.0 - layer.a) + layer.rgb;
    return c;
}

// The water's slope (along x, along z) at a point `at` metres (x across, z away) from a few wave
// trains running in from the west, and in z the spread of the slopes too fine for the pixel
// (`footprint` metres). Each train's period divides an hour.
vec3 waves(vec2 at, float footprint, float rough) {
    vec2 slope = vec2(0.0);
    float rest = 0.0;
    float swell = 0.75 + 0.5 * valueNoise(at / vec2(90.0, 60.0));
    float patches = 0.4 + 1.2 * valueNoise(at / vec2(23.0, 17.0) + 5.0);
    // The crests wander and break up rather than running in even rows: each train meets the
    // water displaced by a slow, lumpy field of its own.
    vec2 wander = vec2(valueNoise(at / vec2(6.0, 4.0)), valueNoise(at / vec2(5.0, 3.5) + 7.0)) - 0.5;
    for (int i = 0; i < 6; ++i) {
        float fi = float(i);
        float period = i == 0 ? 3.0 : (i == 1 ? 2.0 : (i == 2 ? 1.5 : (i == 3 ? 1.2 : (i == 4 ? 1.0 : 0.75))));
        float k = TAU / (1.56 * period * period);  // deep water: a wavelength of 1.56 T^2 metres
        float angle = fract(fi * 0.618) * 2.4 - 1.2;
        vec2 toward = vec2(sin(angle), cos(angle));
        float steep = (i == 0 ? 0.006 * swell : 0.024 * (i % 2 == 0 ? patches : 1.6 - patches)) * rough;
        float phase = dot(toward, at + wander * (2.2 + 0.6 * fi) * vec2(1.0, 0.6 + 0.2 * fi)) * k - TAU * L.time / period + fi * 2.1;
        float keep = saturate(1.5 - footprint * k * 0.5);
        slope += toward * steep * cos(phase) * keep;
        rest += steep * steep * 0.5 * (1.0 - keep * keep);
    }
    return vec3(slope, sqrt(rest));
}

void sceneFragment() {
    vec4 view = u.sceneParameters[0];
    vec4 weather = u.sceneParameters[1];
    vec4 motionInfo = u.sceneParameters[2];
    vec4 misc = u.sceneParameters[3];
    vec2 p0 = sceneCoord(uv);

    // Narrow screens see the city a little smaller; tall ones look between downtown and the bridge.
    float halfWidth = u.viewSize.x * u.viewSize.w;
    // (A portrait screen comes closer instead, so that the skyline fills its width rather than
    // standing in a thin band across it.)
    float zoom = mix(0.76, clamp(halfWidth / 1.78, 0.62, 1.0), smoothstep(0.6, 1.2, halfWidth));
    float pan = 0.3 * (1.0 - smoothstep(0.6, 1.3, halfWidth));
    vec2 p = vec2(p0.x / zoom + pan, horizonY + (p0.y - horizonY) / zoom);
    p += vec2(view.z, 0.0) + view.xy * vec2(0.04, 0.02);

    L.sun = normalize(u.sunDirection.xyz);
    L.moon = normalize(u.moonDirection.xyz);
    // The sun is drawn further north and a touch higher, so that the low winter sun sets through
    // the harbour's mouth behind the bridge, over the low far shore, with its glitter path on the
    // open water, rather than behind the towers and the hills.
    L.sunInSky = skyward(L.sun, 0.265, 0.012);
    L.moonInSky = skyward(L.moon, 0.0, 0.0);
    L.elevation = u.light.z;
    L.day = u.light.y;
    L.night = 1.0 - L.day;
    L.cover = weather.x;
    L.rain = weather.y;
    L.snow = weather.z;
    L.fog = weather.w;
    L.darkness = motionInfo.x;
    L.wind = motionInfo.y;
    L.lit = view.w;
    L.pixel = 2.0 * u.viewSize.w / zoom;
    L.upBlur = 1.0;
    L.tiltStep = 0.0;
    L.squash = 1.0;
    L.time = u.time.x;
    // The sun through the air (reddening toward the horizon) and the clouds.
    float sinE = max(L.sun.y, 0.0);
    float airMass = 1.0 / (sinE + 0.15 * pow(max(93.885 - max(L.elevation, 0.0), 1.0), -1.253));
    vec3 through = exp(-vec3(0.08, 0.2, 0.48) * airMass * 0.45);
    float overcast = smoothstep(0.45, 1.0, L.cover);
    L.sunLight = 1.9 * through * smoothstep(-1.0, 2.0, L.elevation) * (1.0 - 0.85 * overcast);
    L.moonLight = vec3(0.05, 0.065, 0.1) * u.light.w * saturate(L.moon.y * 5.0) * L.night * (1.0 - 0.7 * overcast);
    L.zenith = skyLight(vec3(0.0, 1.0, 0.0));
    L.sunward = skyLight(normalize(vec3(L.sun.x, 0.05, L.sun.z)));
    L.glass = skyLight(normalize(vec3(0.0, 0.15, 1.0)));
    vec3 ahead = skyLight(normalize(vec3(0.0, 0.08, -1.0)));
    L.ambient = L.zenith * 0.9 + ahead * 0.6 + L.moonLight * 0.8 + vec3(0.02, 0.014, 0.009) * L.night;
    L.ambient *= 1.0 - 0.45 * overcast * (0.5 + 0.5 * L.darkness);
    // The air: clear, or thick with rain, snow or fog.
    L.visibility = 26000.0 / (1.0 + 4.0 * L.rain + 6.0 * L.snow + 30.0 * L.fog * L.fog + 2.0 * overcast);
    vec3 grey = (L.zenith * 0.6 + ahead * 0.4) * (1.0 - 0.35 * L.darkness);
    // Mist and low cloud scatter every colour alike: a pale grey, hardly blue.
    grey = mix(grey, vec3(luminance(grey)) * vec3(0.98, 1.0, 1.04), 0.8);
    L.haze = mix(skyLight(normalize(vec3(p.x / focal, 0.02, -1.0))), mix(grey * 1.25, vec3(0.024, 0.029, 0.038) + vec3(0.022, 0.026, 0.034) * L.fog, L.night),
                 saturate(overcast + L.fog));

    vec3 dir = normalize(vec3(p.x, p.y - horizonY, -focal));
    // The water: where the look meets it, the waves there, and the mirror image they break into
    // long streaks under every light. The scenery above is worked out once, straight for the
    // land and the sky, mirrored for the water.
    float s = (p.y - horizonY) / focal;
    float t = eyeHeight / max(-s, 1e-4);
    bool water = p.y < horizonY && t <= shoreDistance(p.x);
    t = min(t, 1e5);
    vec2 at = vec2(p.x * t / focal, t);
    float footprint = t * t / (eyeHeight * focal) * L.pixel;
    // Rain pocks the water and snow dulls it: both roughen it and break up the mirror.
    float rough = 0.55 + 0.9 * L.wind + 0.8 * L.rain + 0.35 * L.snow;
    vec3 wave = waves(at, footprint, rough * motionInfo.z);
    // Where the waves are finer than a pixel, ripples a few pixels apart stand in for them.
    float v = 34.0 * log(t);
    float wobble = valueNoise(vec2(p.x * 9.0, v * 0.1));
    float band = 0.6 * sin(v + wobble * 9.0 - TAU * L.time / 2.0) + 0.4 * sin(v * 1.7 + wobble * 14.0 + TAU * L.time / 3.0);
    // Broken into short pieces, so that over a smooth stretch of mirrored sky they never join up
    // into long contour lines.
    band *= smoothstep(0.25, 0.75, valueNoise(vec2(p.x * 31.0, v * 0.45)));
    // Near the horizon the bands crowd closer than a pixel: there they smear the mirror instead.
    float crowd = 34.0 * 1.7 * L.pixel / max(horizonY - p.y, 1e-4);
    float keepBand = saturate(1.5 - crowd);
    // Falling rain breaks the long ripples up: the surface is pitted all over instead.
    float waterTilt = 2.0 * wave.y + band * (wave.z * 0.6 + 0.0018) * keepBand * (1.0 - 0.75 * L.rain);
    float tilt = water ? waterTilt : 0.0;
    L.waterT = water ? t : 0.0;
    L.tiltStep = fwidth(waterTilt);
    L.smear = 0.5 * wave.z + 0.5 * (wave.z * 0.8 + 0.003) * (1.0 - keepBand) + 0.006 * L.rain + 0.003 * L.snow;
    vec2 mirror = water ? vec2(p.x + 2.0 * wave.x * 0.02, p.y) : p;
    vec3 look = water ? normalize(vec3(dir.x + 2.0 * wave.x * 0.3, -dir.y + tilt, dir.z)) : dir;
    vec3 c = scenery(mirror, look, water ? normalize(vec3(dir.x, -dir.y, dir.z)) : dir, water, tilt, water ? t : 0.0);

    // Rain roughens the water finer than the pixel: its mirror turns alike everywhere rather
    // than in rows where the wave trains alias.
    vec3 normal = normalize(vec3(-wave.x * (1.0 - 0.8 * L.rain), 1.0, -wave.y * (1.0 - 0.8 * L.rain)));
    float cosine = saturate(dot(-dir, normal));
    float fresnel = 0.02 + 0.98 * pow(1.0 - cosine, 5.0);
    vec3 body = vec3(0.01, 0.035, 0.05) * (L.ambient + L.sunLight * 0.2 * sinE);
    vec3 sea = mix(body, c, fresnel * (1.0 - 0.3 * L.rain - 0.2 * L.snow));
    // Under falling rain or snow the surface takes on the grey of the air it is pitted by.
    sea = mix(sea, L.haze * 0.7, 0.35 * L.rain + 0.2 * L.snow);
    // The sun's and the moon's glitter: the chance that some ripple in the pixel mirrors them,
    // gathered into sparkles that come and go six times a second.
    vec3 r = reflect(dir, normalize(vec3(-0.4 * wave.x, 1.0, -wave.y)));
    float spread = 0.0012 + wave.z * wave.z * 4.0;
    float glint = exp(-(1.0 - dot(r, L.sunInSky)) / spread);
    // The moon's path is gentler: a steady column of light with softer, longer glints coming and
    // going in it.
    float moonGlint = exp(-(1.0 - dot(r, L.moonInSky)) / (spread * 2.2 + 0.0008)) * 0.55;
    float sparkle = softGlints(vec2(at.x * 0.5, log(max(t, 1.0)) * eyeHeight * 1.5), t * L.pixel / focal, SCENE_TIME);
    float shimmer = 0.6 + 0.08 * sparkle;
    // A closed deck or fog leaves the moon no path to glitter on.
    float moonPath = (1.0 - smoothstep(0.6, 1.0, L.cover)) * (1.0 - L.fog);
    // As the sun sets its light on the city fades, but its path on the water stays a gold glitter.
    vec3 glitterC = max(L.sunLight, vec3(1.0, 0.45, 0.14) * 0.7 * smoothstep(-1.6, -0.2, L.elevation));
    sea += glitterC * glint * 1.5 * (1.0 - overcast) * sparkle + L.moonLight * 6.0 * moonGlint * moonPath * shimmer;
    // Rain rings spreading from the drops, two sizes of them, drawn in the picture's own scale
    // (flattened more toward the horizon) so they read at every distance, and a flicker of drops
    // pitting the surface between them.
    if (L.rain > 0.01) {
        float below = max(horizonY - p.y, 0.0);
        float flatten = mix(5.0, 2.2, saturate(below / 0.5));
        float rings = 0.0;
        for (int k = 0; k < 2; ++k) {
            float size = k == 0 ? 0.07 : 0.045;
            vec2 rq = vec2(p.x / size, p.y * flatten / size) + float(k) * 3.7;
            // Every other row of cells is shifted by half a cell and each ring wanders well
            // inside its cell, so the rings keep to no rows or columns.
            rq.x += 0.5 * mod(floor(rq.y), 2.0);
            vec2 ringCell = floor(rq);
            vec2 rh = hash22(ringCell + float(k) * 11.0);
            vec2 rj = hash22(ringCell + float(k) * 11.0 + 23.1);
            float age = fract(L.time / (0.9 + 0.3 * float(k)) + rh.x);
            float radius = (0.22 + 0.2 * rj.x) * age;
            vec2 off = fract(rq) - 0.5 - (rj - 0.5) * (0.9 - 2.0 * radius);
            float ring = abs(length(off) - radius) * size / flatten;
            rings += (1.0 - smoothstep(0.0, L.pixel * 0.9, ring)) * (1.0 - age) * step(0.5, rh.y);
        }
        rings *= smoothstep(0.01, 0.08, below);
        sea += (L.haze * 0.8 + L.moonLight * 2.0 + vec3(0.03, 0.025, 0.02) * L.lit * L.night) * L.rain * 0.5 * rings;
    }
    // Ferries, their wakes and their mirror images.
    for (int i = 0; i < FERRIES; ++i) {
        vec3 place = ferryPlace(i);
        float foam = wake(at, i, footprint) * step(t, place.x + 40.0);
        // By night the foam catches the ferry's own deck lights.
        sea = mix(sea, L.ambient * 1.4 + L.sunLight * 0.45 + L.moonLight * 2.0 + vec3(0.1, 0.08, 0.06) * L.night, saturate(foam) * 0.8);
        vec4 image = ferry(mirror, i, true, mirrorLift(tilt, place.x, t));
        sea = mix(sea, image.rgb, image.a * fresnel * step(t, place.x));
    }
    sea = mix(sea, L.haze, 1.0 - exp(-t / L.visibility));
    c = water ? sea : c;
    for (int i = FERRIES - 1; i >= 0; --i) {
        vec4 boat = ferry(p, i, false, 0.0);
        c = mix(c, boat.rgb, boat.a);
    }

    // Lights glow in the fog: a warm veil over the city at night.
    // It thins out gradually past the last towers rather than stopping where they do.
    float glowOver = saturate(1.0 - smoothstep(0.0, 1.3, p.x) + smoothstep(2.6, 3.6, p.x));
    float veil = L.fog * L.night * glowOver * exp(-abs(p.y - horizonY - 0.08) * 7.0);
    c += vec3(0.09, 0.06, 0.035) * veil * (0.4 + 0.6 * L.lit);

    // Rain and snow in front of it all.
    float rainAmount = L.rain * (motionInfo.w > 0.5 ? 0.6 : 1.0);
    vec3 fallLight = L.ambient * 1.4 + L.moonLight + vec3(0.05, 0.035, 0.02) * L.night;
    if (rainAmount > 0.01) c += fallLight * rainfall(p0, rainAmount, motionInfo.z, L.wind) * mix(0.5, 0.22, L.day);
    if (L.snow > 0.01) c = mix(c, fallLight * 2.2 + 0.02, snowfall(p0, L.snow, misc.y, motionInfo.w) * 0.9);
    color = vec4(finishColor(c, misc.z, scenePixel(uv)), 1.0);
}
#endif
