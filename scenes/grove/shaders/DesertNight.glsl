// Desert Night Sky: the sky over the dunes with the Milky Way and shooting stars, the sand (its
// ground thinned out with distance), and the Milky Way map drawn once at construction. Joined
// after Grove.
//
// The map (fragment texture 2 of the sky, RGBA16Float, 2048 x 640) holds the glow of the galaxy
// in rgb and its great rift in alpha, in equatorial coordinates: x the right ascension from 0 to
// 360 degrees, y the declination from +90 (top row) to -90. The sky turns it into the view with
// the celestial axes of the scene vectors: scene[0].xyz toward (ra 0, dec 0), scene[1].xyz toward
// (ra 90, dec 0), scene[2].xyz toward the north celestial pole; scene[0].w the seconds between
// shooting stars (0: none) and scene[2].w 1 for the real sky of the place and time, 0 for the
// fixed best night.

#if defined(STAGE_FRAGMENT)
// A direction in the equatorial frame from its right ascension and declination (radians).
vec3 desertEquatorial(float ra, float dec) { return vec3(cos(dec) * cos(ra), cos(dec) * sin(ra), sin(dec)); }

// The galaxy's north pole and its centre in the equatorial frame.
vec3 desertGalacticPole() { return desertEquatorial(192.859 * PI / 180.0, 27.128 * PI / 180.0); }
vec3 desertGalacticCentre() { return desertEquatorial(266.405 * PI / 180.0, -28.936 * PI / 180.0); }

// Galactic longitude and latitude (radians) of a direction `eq` in the equatorial frame.
vec2 desertGalactic(vec3 eq) {
    vec3 pole = desertGalacticPole(), centre = desertGalacticCentre();
    return vec2(atan(dot(eq, cross(pole, centre)), dot(eq, centre)), asin(clamp(dot(eq, pole), -1.0, 1.0)));
}

// The direction (equatorial frame) at galactic longitude `l` and latitude `b`.
vec3 desertFromGalactic(float l, float b) {
    vec3 pole = desertGalacticPole(), centre = desertGalacticCentre();
    return cos(b) * (cos(l) * centre + sin(l) * cross(pole, centre)) + sin(b) * pole;
}

// The great rift: a dark, ragged lane of dust down the middle of the band, widest and darkest
// toward the galactic centre and fading out along the arms. `eq` a direction in the equatorial frame.
float desertDustLane(vec3 eq) {
    vec2 galactic = desertGalactic(eq);
    float l = galactic.x, b = galactic.y;
    float along = exp(-l * l / 1.4);
    float wander = 0.025 * (valueNoise(vec2(l * 7.0, 1.3)) - 0.5) + 0.01 * (valueNoise(vec2(l * 23.0, 4.1)) - 0.5);
    float width = 0.011 + 0.02 * along;
    float offset = (b - wander) / width;
    // Thicker and thinner along its length, never a cut edge.
    float ragged = 0.45 + 0.7 * fbm(vec2(l * 9.0, b * 30.0), 3);
    return exp(-offset * offset) * along * saturate(ragged);
}
#endif

#if defined(FRAGMENT_milkyWay)
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 fragColor;

// The galaxy's glow: a narrow band along the galactic equator, a little wider and warmer toward
// the centre, bluer along the arms. Within it the light is a fine mottle of distant star clouds
// rather than a few broad billows, and dark lanes of dust thread its middle, widest in the great
// rift near the centre, with smaller dark knots and wisps scattered along its edges.
void milkyWay() {
    float ra = uv.x * TAU;
    float dec = (0.5 - uv.y) * PI;
    vec2 galactic = desertGalactic(desertEquatorial(ra, dec));
    float l = galactic.x, b = galactic.y;

    float core = exp(-l * l / 0.35);
    float bulge = exp(-(l * l + b * b * 2.5) / 0.012);
    float width = 0.085 + 0.08 * core;
    float band = exp(-b * b / (width * width));
    float halo = exp(-b * b / 0.2) * 0.12;
    // Star clouds: a fine grain of small clumps, a few texels across, gathered loosely into
    // larger patches so the band does not read as an even smear.
    float patches = smoothstep(0.25, 0.75, fbm(vec2(l * 7.0, b * 14.0) + 3.0, 3));
    float grain = fbm(vec2(l * 40.0, b * 40.0) + 11.0, 3);
    float clumps = smoothstep(0.3, 0.9, grain) * (0.4 + 0.6 * patches);
    float glow = (band * (0.55 + 0.3 * patches + 0.4 * clumps) + halo) * (0.75 + 1.0 * core) + bulge * 0.9;
    // Dust: long filaments drawn out along the band, darkest along its middle; the rift frays
    // into strands at its edges and small dark globules sit among the clouds.
    vec2 f = vec2(l * 6.0, b * 30.0);
    float strands = fbm(f + 2.5 * vec2(fbm(f * 0.7 + 5.0, 3), fbm(f * 0.7 + 9.0, 3)), 5);
    float filaments = smoothstep(0.42, 0.72, strands);
    float edge = (b + 0.012) * (1.0 + 0.9 * (strands - 0.5));
    float lane = exp(-edge * edge / (0.0006 + 0.0018 * core));
    float globules = smoothstep(0.58, 0.86, fbm(vec2(l * 24.0, b * 36.0) + 23.0, 3));
    float dust = saturate(lane * (0.55 + 0.45 * filaments) + filaments * band * 0.4 + globules * band * 0.35);
    vec3 warm = vec3(1.0, 0.84, 0.64), cream = vec3(0.96, 0.94, 0.9), blue = vec3(0.7, 0.8, 1.0);
    vec3 colour = mix(blue, cream, saturate(clumps * 0.6 + core * 0.6));
    colour = mix(colour, warm, saturate(core * 1.1 + bulge - 0.15));
    // What light comes through the dust is reddened.
    colour = mix(colour, vec3(0.9, 0.65, 0.48), dust * 0.35);
    glow *= 1.0 - 0.78 * dust;
    // The great rift goes in alpha: the sky darkens the band by it after grading its colour.
    fragColor = vec4(colour * glow * 0.11, desertDustLane(desertEquatorial(ra, dec)));
}
#endif

#if defined(VERTEX_desertSkyVertex)
layout(location = 0) out vec2 vNdc;

// How steeply a view ray may fall before it surely meets the sand: the grid's outline, seen from
// the eye anywhere within a quarter turn either side of the view (which a second display's turn
// and the widest screens stay within), never lies lower than about 0.037 below the level.
const float DESERT_SKY_FLOOR = 0.045;

// The sky's full-screen triangle, cut off where the view ray falls more steeply than
// DESERT_SKY_FLOOR: the dunes cover everything below that, and at four samples the software
// rasteriser shades every sky fragment it makes, hidden or not: nearly a third of the picture.
// The cut must be linear across the screen for the clip distance to carry it. The ray's height
// is; its level length |ray.xz| is not, but on the screen it lies under the line through its
// values at the top and bottom corners (it is largest at the side edges, and along a column it is
// convex in ndc.y), so every point cut away falls at least that steeply.
void desertSkyVertex() {
    vec2 p = vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2) * 2.0 - 1.0;
    vNdc = p;
    gl_Position = vec4(p, 1.0, 1.0);
    vec3 ahead = normalize(vec3(g.forward.x, 0.0, g.forward.z));
    vec3 ray = g.forward.xyz + p.x * g.right.w * g.right.xyz + p.y * g.up.w * g.up.xyz;
    float bottom = dot(g.forward.xyz - g.up.w * g.up.xyz, ahead);
    float top = dot(g.forward.xyz + g.up.w * g.up.xyz, ahead);
    float reach = mix(length(vec2(bottom, g.right.w)), length(vec2(top, g.right.w)), p.y * 0.5 + 0.5);
    // A view looking so far up or down that the screen holds rays pointing behind the eye keeps
    // its whole sky.
    gl_ClipDistance[0] = min(bottom, top) > 0.0 ? ray.y + DESERT_SKY_FLOOR * reach : 1.0;
}
#endif

#if defined(FRAGMENT_desertSky)
layout(location = 0) in vec2 vNdc;

// Where the galaxy's arch stands on the horizon (radians right of the view) and how far it bends.
const float DESERT_ARCH_FOOT = 0.22;
const float DESERT_ARCH_BEND = 2.0;
layout(location = 0) out vec4 fragColor;

// The spans between shooting stars begin a fixed share of a span off the clock, so that the
// first one may come within the first seconds after the scene appears.
const float DESERT_METEOR_PHASE = 0.8;

// The shooting star of the `k`-th span of `interval` seconds (`place`-th of its hour), born at a random moment within it
// somewhere in the upper sky of the view, and gone before the span ends, so only one is ever in
// the sky: a long, thin streak, white at its head, warming to gold and tapering to nothing back
// along its trail (0.9 s of flight), then a faint, hair-thin wisp of its path that fades over two
// seconds. Widths are in pixels of the view (`pixel` radians), so the streak stays a fine,
// unbroken line at any size.
vec3 desertMeteorOf(vec3 d, float interval, float k, float place, float pixel) {
    const float flight = 0.9, linger = 2.0, speed = 0.42;
    vec3 h = hash13(place * 7.31 + 16.8);
    float age = GROVE_TIME - (k + DESERT_METEOR_PHASE) * interval - h.x * max(interval - flight - linger - 0.1, 0.0);
    vec3 seen = vec3(0.0);
    // The loops below run once or not at all: the rasteriser passes over a loop whole for a block
    // of pixels none of which enters it, where it would work through both sides of a test. Most
    // frames have no shooting star in the sky, and then no pixel works it out.
    for (int once = 0; once < (age >= 0.0 && age <= flight + linger ? 1 : 0); ++once) {
        CameraBlock c = camera();
        vec2 at = vec2(mix(-0.75, 0.75, h.y), mix(0.35, 0.85, h.z));
        vec3 start = normalize(c.forward.xyz + at.x * c.right.w * c.right.xyz + at.y * c.up.w * c.up.xyz);
        // It falls slantwise, mostly toward the middle of the view.
        float side = (hash11(k) < 0.75 ? -1.0 : 1.0) * sign(at.x + 1e-3);
        vec3 dir = normalize(c.right.xyz * side - c.up.xyz * 0.5);
        float travelled = min(age, flight) * speed;
        vec3 head = normalize(start + dir * travelled);
        // Nothing of it reaches more than a few pixels off its path from the start to the head,
        // a small part of the sky: the pixels farther from the path's middle skip the rest.
        vec3 seg = head - start;
        float reach = 0.5 * length(seg) + 12.0 * pixel;
        for (int near = 0; near < (dot(d, normalize(start + head)) > cos(reach) ? 1 : 0); ++near) {
            // The meteor itself: a trail as long as a fifth of the view's height behind the
            // head, from a hair at its tail to about a pixel at the head, fading all the way back
            // from it.
            vec3 tail = normalize(start + dir * max(travelled - 0.25, 0.0));
            vec3 streak = head - tail;
            float along = dot(d - tail, streak) / max(dot(streak, streak), 1e-8);
            float t = saturate(along);
            // The nearest point of the arc, not of its chord, which sags inside the sky sphere by
            // more than the streak is wide.
            float dist = length(d - normalize(tail + streak * t));
            float width = pixel * (0.3 + 0.25 * t);
            float flying = step(age, flight) * sqrt(max(sin(PI * saturate(age / flight)), 0.0));  // sin(PI) < 0 in floats
            // Past the head the line does not stop square: it thins out within a couple of pixels.
            float ahead = max(along - 1.0, 0.0) * length(streak) / pixel;
            float trail = exp(-dist * dist / (2.0 * width * width)) * t * t * t * exp(-ahead * ahead) * flying * 0.16;
            // A small soft glow round the head, no brighter than a bright star.
            float glow = exp(-dot(d - head, d - head) / (2.0 * 2.2 * pixel * pixel)) * 0.05 * flying;
            // The wisp it leaves: its path behind the head, hair-thin, fading from the head back.
            float path = saturate(dot(d - start, seg) / max(dot(seg, seg), 1e-8));
            float off = length(d - normalize(start + seg * path));
            float fading = saturate((age - flight) / linger);
            float wisp = exp(-off * off / (2.0 * 0.3 * pixel * pixel)) * path * smoothstep(0.0, 0.3, age)
                       * (1.0 - fading) * (1.0 - fading) * 0.05;
            // Warm white at the head, cooling to a faint amber along the trail.
            vec3 amber = vec3(1.0, 0.66, 0.36), white = vec3(1.0, 0.93, 0.8);
            seen = mix(amber, white, t * t) * trail + mix(white, vec3(1.0, 0.85, 0.6), 0.5) * glow + amber * wisp;
        }
    }
    return seen;
}

// A shooting star about every `interval` seconds (none for 0). The hour holds a whole number of
// spans and a span's star depends only on its place in the hour, so the clock's hourly wrap falls
// between a span and its own equal and a star in flight flies on across it.
vec3 desertMeteor(vec3 d, float interval) {
    vec3 seen = vec3(0.0);
    for (int once = 0; once < (interval > 0.0 ? 1 : 0); ++once) {
        float spans = max(floor(3600.0 / interval + 0.5), 1.0), span = 3600.0 / spans;
        float k = floor(GROVE_TIME / span - DESERT_METEOR_PHASE);
        seen = desertMeteorOf(d, span, k, mod(k, spans), cameraPixelSize(camera(), 1.0));
    }
    return seen;
}

// The moon's face in direction `d`: the lit crescent or gibbous part with dark seas and bright
// highlands, and the night side faintly grey with earthshine; `cover` is how much of the sky
// behind it the disc hides.
vec3 desertMoonFace(vec3 d, vec3 moon, float radius, float phase, out float cover) {
    vec3 right = normalize(cross(moon, vec3(0.0, 1.0, 0.0)) + vec3(1e-5, 0.0, 0.0));
    vec3 up = cross(right, moon);
    vec2 q = vec2(dot(d - moon, right), dot(d - moon, up)) / radius;
    float r = length(q);
    cover = (1.0 - smoothstep(0.9, 1.0, r)) * step(0.0, dot(d, moon));
    float seas = smoothstep(0.45, 0.62, fbm(q * 1.3 + vec2(4.1, 1.7), 4));
    float craters = valueNoise(q * 9.0 + 3.0) * valueNoise(q * 21.0 + 8.0);
    float albedo = mix(1.0, 0.5, seas) * (0.85 + 0.3 * craters) * (1.0 - 0.25 * r * r);
    float lit = moonDisc(d, moon, radius, phase);
    return vec3(1.0, 0.97, 0.9) * lit * albedo * 0.95 + vec3(0.006, 0.007, 0.010) * albedo * cover;
}

// The sky direction of the galaxy map as though seen through a wide curved lens: the band,
// which a flat view draws as a straight line, bows into an arch that rises off the horizon.
vec3 desertArch(vec3 d) {
    vec3 ahead = normalize(vec3(g.forward.x, 0.0, g.forward.z));
    vec3 side = vec3(-ahead.z, 0.0, ahead.x);
    float across = atan(dot(d, side), dot(d, ahead)) - DESERT_ARCH_FOOT;
    return normalize(d + vec3(0.0, DESERT_ARCH_BEND * across * across * max(d.y + 0.1, 0.0), 0.0));
}

// Under the fixed best night the galaxy is framed like a panorama of the desert sky: an arch
// whose feet stand on the horizon beyond either side of the screen and whose crown rises most of
// the way up the sky, its bright core low on the left foot. A narrow screen sees only the arch's
// upper part, its feet well beyond its edges, so the bend stays gentle. Each point
// of the sky is placed by the nearest point of the arch's centre line: the distance along the
// line is the galactic longitude, the distance off it the latitude, so the band keeps its grain
// and its dust lanes run along it wherever it stands steep. The view ray `d` becomes the galaxy
// direction (equatorial frame) seen there; every screen shape gets its own arch.
vec3 desertFramedArch(vec3 d) {
    vec3 ahead = normalize(vec3(g.forward.x, 0.0, g.forward.z));
    vec3 side = vec3(-ahead.z, 0.0, ahead.x);
    float halfWidth = atan(g.right.w);
    float top = asin(clamp(normalize(g.forward.xyz + g.up.w * g.up.xyz).y, -1.0, 1.0));
    vec2 p = vec2(atan(dot(d, side), dot(d, ahead)), asin(clamp(d.y, -1.0, 1.0)));
    float reach = max(halfWidth, 0.45);
    float crown = 0.56 * top;
    // The line's tightest bend, at the crown, stays wider than the crown is high: below it no
    // point of the sky lies equally near both legs.
    float foot = max(1.12 * halfWidth, 1.5 * crown);
    // The centre line, elevation crown - bend * u * u at azimuth u.
    float bend = max(crown / (foot * foot), 1e-3);
    float u = p.x;
    for (int i = 0; i < 3; ++i) {
        float off = crown - bend * u * u - p.y;
        float f = u - p.x - 2.0 * bend * u * off;
        float df = 1.0 + 4.0 * bend * bend * u * u - 2.0 * bend * off;
        u -= f / max(df, 0.25);
    }
    vec2 near = vec2(u, crown - bend * u * u);
    float b = sign(p.y - near.y) * length(p - near);
    float rise = 2.0 * bend * u;
    float along = 0.5 * (u * sqrt(1.0 + rise * rise) + asinh(rise) / (2.0 * bend));
    float l = (along + 0.62 * reach) * 1.5;
    return desertFromGalactic(-l, b);
}

// The star of the cell that `dir` falls in (x its brightness, y how near `dir` lies to it, zw
// the cell's hash), never narrower than about three quarters of a pixel of the view (`pixel`
// radians): a smaller star spreads and dims instead. A star is seen only within its own cell, so
// the cells are several pixels wide, about square everywhere (each ring of latitude is cut into
// as many cells as its length holds, so they do not narrow toward the poles), and each star keeps
// clear of its cell's edges: every star is a soft round point, never a square or a cut sliver.
vec4 desertStarCell(vec3 dir, float density, float pixel) {
    const float cells = 80.0;   // per radian
    vec3 n = normalize(dir);
    float latitude = asin(clamp(n.y, -1.0, 1.0));
    float row = floor(latitude * cells);
    float ring = max(floor(TAU * cells * cos((row + 0.5) / cells)), 1.0);
    vec2 p = vec2((atan(n.x, -n.z) / TAU + 0.5) * ring, latitude * cells);
    vec2 cell = vec2(floor(p.x), row);
    vec2 h = hash22(cell);
    if (hash21(cell + 3.7) > density) return vec4(0.0, 0.0, h);
    vec2 centre = cell + 0.32 + 0.36 * h;
    float lon = (centre.x / ring - 0.5) * TAU, lat = centre.y / cells;
    vec3 star = vec3(cos(lat) * sin(lon), sin(lat), -cos(lat) * cos(lon));
    float dist = length(n - star) * cells;
    float spread = 0.01 * mix(0.6, 1.4, hash21(cell + 9.1));
    float drawn = max(spread, 0.55 * pixel * pixel * cells * cells);
    float bright = pow(hash21(cell + 1.3), 6.0) * 2.5 + 0.12;
    // A faint, wider glow round it keeps a bright star round once its core saturates.
    float point = exp(-dist * dist / (2.0 * drawn)) * pow(spread / drawn, 0.75) + 0.05 * exp(-dist * dist / (5.0 * drawn));
    return vec4(bright, point, h);
}

// The stars: two layers of a different reach, each star tinted by its own hash from orange to
// blue-white; the faint layer crowds toward the glowing band of the galaxy. Every twinkle runs a
// whole number of times an hour.
vec3 desertStars(vec3 eq, vec3 d, float galaxy, float pixel) {
    vec3 sum = vec3(0.0);
    for (int layer = 0; layer < 2; ++layer) {
        vec3 dir = layer == 0 ? eq : eq.zxy;
        float density = layer == 0 ? 0.14 : 0.016 + 3.0 * galaxy;
        vec4 star = desertStarCell(dir, density, pixel);
        float cycles = 400.0 + floor(star.z * 500.0);
        float twinkle = 0.7 + 0.3 * sin(TAU * (cycles * GROVE_TIME / 3600.0 + star.w));
        // Most stars are faint points; a few shine out, and those show their colour.
        float bright = layer == 0 ? (star.x - 0.12) * (star.x - 0.12) * 0.9 + 0.03 : 0.025 + 0.07 * star.w * star.w;
        bright /= 1.0 + 0.35 * bright;
        float hue = hash21(vec2(star.z, star.w) * 91.7);
        vec3 tint = hue < 0.3 ? vec3(1.0, 0.74, 0.5) : hue < 0.55 ? vec3(1.0, 0.95, 0.85) : vec3(0.7, 0.82, 1.0);
        tint = mix(vec3(0.9, 0.92, 1.0), tint, saturate(bright * 2.0));
        sum += tint * bright * twinkle * star.y;
    }
    return sum * 0.32 * GROVE_NIGHT * saturate(d.y * 5.0 - 0.1);
}

void desertSky() {
    vec3 d = groveViewRay(vNdc);
    vec3 eq = vec3(dot(d, g.scene[0].xyz), dot(d, g.scene[1].xyz), dot(d, g.scene[2].xyz));
    vec3 a = desertArch(d);
    vec3 arched = g.scene[2].w > 0.5 ? vec3(dot(a, g.scene[0].xyz), dot(a, g.scene[1].xyz), dot(a, g.scene[2].xyz))
                                     : desertFramedArch(d);
    float ra = atan(arched.y, arched.x);
    float dec = asin(clamp(arched.z, -1.0, 1.0));
    vec2 mapUv = vec2(fract(ra / TAU), 0.5 - dec / PI);
    vec4 map = textureLod(sampler2D(skyMap, linearClamp), mapUv, 0.0);
    vec3 galaxy = map.rgb;
    float clear = GROVE_NIGHT * smoothstep(-0.02, 0.07, d.y);
    vec3 moonDir = groveDesertMoon();
    float nearMoon = max(dot(d, moonDir), 0.0);
    // The moon washes out the faint sky round it; the horizon keeps a low glow of dusty air.
    float wash = 1.0 - 0.6 * pow(nearMoon, 24.0);
    vec3 sky = groveDaySky(d);
    sky += vec3(0.010, 0.011, 0.018) * GROVE_NIGHT * exp(-max(d.y, 0.0) * 7.0);
    // Its glow gathers round the lit part of the disc, not the dark limb.
    vec3 moonRight = normalize(cross(moonDir, vec3(0.0, 1.0, 0.0)) + vec3(1e-5, 0.0, 0.0));
    float litSide = -sin(g.sun.w * TAU);
    float nearLit = max(dot(d, normalize(moonDir + moonRight * litSide * 0.035 * 0.55)), 0.0);
    sky += vec3(0.16, 0.19, 0.28) * GROVE_NIGHT * (pow(nearLit, 200.0) * 0.12 + pow(nearLit, 2500.0) * 0.25);
    // The band reads cool and silvery, only its brightest core a touch warm.
    float core = saturate(dot(galaxy, vec3(2.5)));
    galaxy = mix(galaxy, vec3(dot(galaxy, vec3(0.2126, 0.7152, 0.0722))), 0.2);
    galaxy *= mix(vec3(0.74, 0.86, 1.18), vec3(1.0, 0.97, 0.92), core * core) * 0.8;
    galaxy *= 1.0 - 0.6 * map.a;
    float pixel = cameraPixelSize(camera(), 1.0);
    // The moon's face only where its disc may cover the sky (cover is 0 wherever the ray lies more
    // than a radius off its centre), run as a loop that the pixels away from it skip whole.
    float cover = 0.0;
    vec3 face = vec3(0.0);
    for (int once = 0; once < (dot(d, moonDir) > sqrt(1.0 - 0.04 * 0.04) ? 1 : 0); ++once)
        face = desertMoonFace(d, moonDir, 0.035, g.sun.w, cover);
    cover *= step(0.5, 1.0 - g.scene[2].w);
    // The disc hides the stars and the band behind it; its night side is the sky's own tone,
    // a touch darker, with a faint earthshine.
    sky = mix(sky + (galaxy * 0.32 + desertStars(eq, d, dot(galaxy, vec3(2.0)), pixel)) * clear * wash, sky * 0.85 + face * GROVE_NIGHT, cover);
    sky += desertMeteor(d, g.scene[0].w) * 2.5 * clear;
    fragColor = vec4(finishColor(sky, GROVE_EXPOSURE, gl_FragCoord.xy), 1.0);
}
#endif

#if defined(FRAGMENT_desertSolid)
GROVE_WORLD_INPUTS

// The light on the sand. By night the moon is a hard key light: a crisp terminator along each
// crest, silver on the faces turned to it, and only the cool blue of the sky in the lee. By day
// the grove's desert light.
// `shape` is the dune's own normal, which sets the terminator; `n` carries the ripples too.
vec3 desertSandLight(vec3 n, vec3 shape, float shadow) {
    bool framed = g.scene[2].w < 0.5;
    vec3 l = framed ? groveDesertMoon() : g.lightDirection.xyz;
    float facing = saturate(dot(n, l));
    float lit = smoothstep(-0.35, 0.45, dot(shape, l)) * (0.25 + 0.75 * facing) * (framed ? 1.0 : step(0.0, l.y) * shadow);
    // Sand scatters moonlight forward: the faces toward the moon and the crests against it take
    // a silver sheen, which the ripples break into fine lines.
    vec3 view = normalize(g.eyeClock.xyz - vWorld);
    // Only on faces seen from the front: the facets of a slope seen edge-on would break it
    // into teeth.
    float sheen = pow(saturate(dot(reflect(-view, n), l)), 40.0) * smoothstep(-0.35, 0.45, dot(shape, l))
                * (1.0 - smoothstep(0.45, 0.8, 1.0 - saturate(dot(shape, view))));
    vec3 moon = vec3(0.84, 0.88, 1.0) * (0.04 * lit + 0.1 * sheen);
    // In the shade the sand is lit by the whole night sky, brightest on the side away from the
    // moon's glare and low over the horizon: a grey-blue that keeps the sand's own tone, with the
    // ripples raked across it, so that a shaded flat never reads as still water. With no moon
    // up, the starlight does the same a little brighter.
    float moonless = framed ? 0.0 : 1.0 - smoothstep(-0.05, 0.1, normalize(g.moon.xyz).y);
    vec3 fill = normalize(vec3(-l.x, 0.0, -l.z) * 0.8 + vec3(0.0, 0.6, 0.0));
    float skyFacing = (0.35 + 0.65 * saturate(dot(shape, fill))) * saturate(1.0 + 6.0 * dot(n - shape, fill));
    vec3 sky = vec3(0.0075, 0.0085, 0.015) * skyFacing * (1.0 + 0.8 * moonless) * (0.6 + 0.4 * saturate(n.y));
    vec3 night = moon + sky + mix(g.ambientLow.rgb, g.ambientHigh.rgb, n.y * 0.5 + 0.5) * 0.012;
    // By day a low sun draws each dune in two tones: warm, bright faces with the ripples raking
    // across them, and a cooler lee that only the sky and the bounce off the sand light.
    float sunLit = smoothstep(-0.02, 0.1, dot(shape, l)) * (0.25 + 0.75 * facing) * (framed ? 1.0 : step(0.0, l.y) * shadow);
    vec3 bounce = vec3(0.30, 0.20, 0.12) * saturate(-n.y * 0.5 + 0.5) * g.lightColor.rgb * 0.25;
    vec3 day = g.lightColor.rgb * sunLit * 0.95 + mix(g.ambientLow.rgb, g.ambientHigh.rgb, n.y * 0.5 + 0.5) * 0.7 + bounce;
    return mix(day, night, GROVE_NIGHT);
}

// The great ridge's own normal at `p`, worked out from its shape rather than from the ground mesh,
// whose cells are too coarse for its sharp crest and would cut it into teeth; w is how surely `p`
// lies on the ridge itself (0 on the dune field around it). The ridge runs along z, its crest at
// x = crest(z); its steep face is toward -x, its long back toward +x. Its height there is known
// from `p` itself, which spares the noise that sets it.
vec3 desertRidgeNormal(vec3 p, out float w) {
    float z = p.z;
    float crest = 15.0 * sin(0.021 * z + 0.5) + 9.0 + 5.0 * sin(0.053 * z + 1.9);
    float crestSlope = 0.315 * cos(0.021 * z + 0.5) + 0.265 * cos(0.053 * z + 1.9);
    float r = p.x - crest;
    float shape = r < 0.0 ? exp(0.072 * r - 0.0004 * r * r) : exp(-0.03 * r - 0.0003 * r * r);
    float shapeSlope = shape * (r < 0.0 ? 0.072 - 0.0008 * r : -0.03 - 0.0006 * r);
    float notch = 0.35 * exp(-1.2 * r * r);
    float ridge = (p.y + notch) / max(shape, 0.05);
    float expected = 2.2 * sin(0.017 * z + 2.0) + 10.5;
    w = smoothstep(-0.8, -0.3, ridge - expected) * (1.0 - smoothstep(1.3, 1.8, ridge - expected))
      * (1.0 - smoothstep(2.5, 5.0, abs(r))) * step(-150.0, z);
    // The crest is rounded over the last stretch of the steep face, so the face turns to the light
    // of the long back before it meets it: the mesh's crest line, which steps from cell to cell,
    // then parts two tones that nearly agree.
    float across = mix(ridge * shapeSlope + 2.4 * r * notch, -0.03 * ridge, smoothstep(-1.2, 0.2, r));
    float along = -across * crestSlope + 0.0374 * cos(0.017 * z + 2.0) * shape;
    return normalize(vec3(-across, 1.0, -along));
}

// The tilt of a ripple at `phase` (radians across the wind), `amount` at its steepest: each one a
// gentle windward rise and a short, steep drop on its lee. Ripples too fine for the pixel fade
// out rather than shimmer.
float desertRipple(float phase, float amount) {
    float wave = fract(phase / TAU);
    float profile = wave < 0.75 ? -cos(PI * wave / 0.75) : cos(PI * (wave - 0.75) / 0.25);
    return profile * amount * (1.0 - smoothstep(0.6, 1.4, fwidth(phase)));
}

// Sand with fine wind ripples running across the wind, on the flats and the gentle slopes alike,
// fading out on the steep lee faces where the sand slides. Dark by night: a warm grey-brown sheen
// where the moon catches a face, near black down in the hollows (the rocks as every grove stone,
// under the same light).
void desertSolid() {
    vec3 n = normalize(vNormal);
    vec3 shape = n;
    vec3 albedo = vColor.rgb;
    float shadeRipple = 0.0;
    if (abs(vColor.w - MATERIAL_GROUND) < 0.5) {
        float onRidge;
        vec3 ridgeNormal = desertRidgeNormal(vWorld, onRidge);
        n = normalize(mix(n, ridgeNormal, onRidge));
        // The sand is drawn in flat facets. Where a slope is seen edge-on, as along a crest,
        // neighbouring facets differ most on screen and would cut the ridge into teeth: there
        // the light follows the dune's broad rise instead, leaning each facet toward the level.
        float edgeOn = 1.0 - saturate(dot(n, normalize(g.eyeClock.xyz - vWorld)));
        n = normalize(mix(n, vec3(0.0, 1.0, 0.0), 0.85 * smoothstep(0.35, 0.9, edgeOn)));
        shape = n;
        vec2 wind = normalize(vec2(0.3, 1.0));
        // The ripples wander, fork and change their spacing, never a regular set of grooves.
        float wobble = 2.0 * valueNoise(vWorld.xz * 0.21) + 0.9 * valueNoise(vWorld.xz * 0.8 + 2.0);
        float spacing = 5.5 + 2.0 * valueNoise(vWorld.xz * 0.09 + 7.0);
        float phase = dot(vWorld.xz, wind) * spacing + wobble;
        vec2 across = wind;
        float slope = 1.0 - normalize(vNormal).y;
        float amount = 0.15 * (0.35 + 0.65 * smoothstep(0.2, 0.7, valueNoise(vWorld.xz * 0.33 + 4.0))) * (1.0 - smoothstep(0.06, 0.16, slope));
        // Ripples too fine for the pixel fade out rather than shimmer, and so do those on faces
        // seen edge-on, where they would bunch into streaks down the slope.
        float seen = 1.0 - smoothstep(0.88, 0.97, edgeOn);
        // Under them lies a broader, lower swell, a little askew to the wind, that still reads
        // on the flats farther off where the fine ripples have gone.
        float swell = dot(vWorld.xz, normalize(vec2(-0.1, 1.0))) * spacing * 0.3 + 1.7 * wobble + 3.1 * valueNoise(vWorld.xz * 0.05 + 1.0);
        float swellAmount = 0.11 * (0.5 + 0.5 * smoothstep(0.25, 0.65, valueNoise(vWorld.xz * 0.07 + 9.0))) * (1.0 - smoothstep(0.1, 0.22, slope));
        float rippling = desertRipple(phase, amount * seen) + desertRipple(swell, swellAmount * seen);
        vec2 tilt = normalize(across) * rippling;
        // In the shade, where no moonlight rakes them, the ripples still show as the sky catches
        // the faces turned toward the eye and their lee hollows keep darker.
        shadeRipple = -rippling * dot(normalize(across), normalize(g.eyeClock.xz - vWorld.xz));
        n = normalize(n - vec3(tilt.x, 0.0, tilt.y));
        // Clean sand: only a broad, faint change of tone, no grain. By moonlight it reads silver.
        float tone = valueNoise(vWorld.xz * 0.05);
        albedo = mix(vec3(0.78, 0.50, 0.27), vec3(0.66, 0.52, 0.37), GROVE_NIGHT) * (0.9 + 0.2 * tone);
    } else {
        albedo *= 0.8 + 0.35 * valueNoise(vWorld * 3.0);
    }
    // The sun's shadow counts only under the real sky with the sun casting it: the fixed best night
    // and the real night never look it up (a loop run once or not at all, which the rasteriser
    // skips whole, where it would work through both sides of a test). The ground's extra w: how
    // far toward the sun it looks up its shadow (see desertGroundVertex).
    float shadow = 0.0;
    bool ground = abs(vColor.w - MATERIAL_GROUND) < 0.5;
    for (int once = 0; once < (g.scene[2].w > 0.5 && g.lightDirection.w > 0.5 ? 1 : 0); ++once)
        shadow = groveShadow(vWorld + (ground ? g.lightDirection.xyz * vExtra.w : vec3(0.0)));
    vec3 c = albedo * (ground ? desertSandLight(n, shape, shadow) : groveDesertLight(n, shadow));
    // The scrub and stones by night: dry, dark and warm, a grey-brown that the moon only edges,
    // never the blue of the sky.
    if (abs(vColor.w - MATERIAL_GROUND) >= 0.5)
        c = mix(c, vec3(dot(c, vec3(0.3, 0.55, 0.15))) * vec3(0.8, 0.62, 0.45), 0.85 * GROVE_NIGHT);
    if (abs(vColor.w - MATERIAL_GROUND) < 0.5) {
        // The hollows between the dunes see less of the sky than the crests: the sand darkens
        // down into them, so each crest stands out as a raised, rounded ridge even where the
        // faces on either side of it take the same light.
        // Close to the eye the hollows keep enough light for their ripples to read.
        float rise = smoothstep(1.0, 13.0, vWorld.y);
        float near = 1.0 - smoothstep(30.0, 140.0, length(vWorld - GROVE_EYE));
        c *= mix(mix(0.3, 0.85, near), 1.1, rise * rise * (3.0 - 2.0 * rise));
        c *= 1.0 + 3.5 * shadeRipple * GROVE_NIGHT * (1.0 - smoothstep(30.0, 110.0, length(vWorld - GROVE_EYE)));
        // Seen edge-on, a crest's rim catches the glow of the sky behind it.
        vec3 view = normalize(g.eyeClock.xyz - vWorld);
        float grazing = pow(1.0 - saturate(dot(shape, view)), 4.0);
        c += albedo * vec3(0.03, 0.034, 0.046) * grazing * rise * GROVE_NIGHT;
        // The far dunes melt into the dusty glow over the horizon, so their outlines against
        // the sky stay soft.
        // The nearer sand, most of the picture, skips it whole.
        vec3 away = groveSeenPoint(vWorld) - GROVE_EYE;
        for (int once = 0; once < (length(away) > 120.0 && GROVE_NIGHT > 0.0 ? 1 : 0); ++once) {
            vec3 horizon = groveHaze(normalize(vec3(away.x, 0.0, away.z))) + vec3(0.010, 0.011, 0.018) * GROVE_NIGHT;
            c = mix(c, horizon * 0.7, 0.5 * smoothstep(120.0, 400.0, length(away)) * GROVE_NIGHT);
        }
    }
    fragColor = vec4(finishColor(groveFogAt(c, vWorld), GROVE_EXPOSURE, gl_FragCoord.xy), 1.0);
}
#endif

#if defined(VERTEX_desertGroundVertex)
GROVE_WORLD_OUTPUTS

// The dunes' grid as the scene tells it (GROVE_GROUND_ROWS x GROVE_GROUND_COLUMNS): rows from
// behind the eye outward, each of the same columns. Another ground (a test's small world) is drawn
// as it is.
#ifndef GROVE_GROUND_ROWS
#define GROVE_GROUND_ROWS 0
#define GROVE_GROUND_COLUMNS 1
#endif
const int DESERT_GRID_ROWS = GROVE_GROUND_ROWS;
const int DESERT_GRID_COLUMNS = GROVE_GROUND_COLUMNS;
// How far off the columns of the grid begin to fold as well.
const float DESERT_FAR_SAND = 120.0;

// The column that the vertex at `row` and `column` keeps. Far off the dunes lie so flat on
// screen that the thinned rows are still only a pixel or so apart, and the columns too: most of
// the far sand's triangles cover a pixel or two each, and the rasteriser pays for a whole block
// of pixels for each. So beyond DESERT_FAR_SAND from the eye each column keeps only the first of
// every run of 2, 4 or 8 columns (the largest run whose kept columns stay within 16 pixels of
// each other) and the others fold onto it; the grid's last column stays, so the sand still
// reaches its edges. A tile of 16 x 16 vertices sets its step by its first vertex, so that every
// vertex of a run folds onto the same column; the kept columns keep their place in every row, so
// no triangle turns over.
int desertKeptColumn(int row, int column, vec3 eye) {
    int first = min(column - column % 16, DESERT_GRID_COLUMNS - 2);
    int tile = (row - row % 16) * DESERT_GRID_COLUMNS + first;
    vec3 a = records[tile * 3].xyz, b = records[(tile + 1) * 3].xyz;
    float reach = length(a.xz - eye.xz);
    // How many columns a pixel spans there.
    float across = cameraPixelSize(camera(), reach) / abs(b.x - a.x);
    int step = reach <= DESERT_FAR_SAND ? 1 : across > 0.5 ? 8 : across > 0.25 ? 4 : across > 0.125 ? 2 : 1;
    return column == DESERT_GRID_COLUMNS - 1 ? column : column - column % step;
}

// The ground, thinned out with distance. Far off, the rows of the grid lie so close on screen that
// most of its triangles are thin slivers a fraction of a pixel tall, each still costing the
// rasteriser a whole block of (multisampled) pixels. So each column keeps only one vertex of every
// run of `step` rows there, and the others fold onto it: the triangles between them close up into
// nothing and are dropped before they are rasterised, and those that stay join the kept vertices.
// The step is 1 near the eye and grows to 16 where a pixel spans most of a unit, so a larger
// picture keeps more rows. Which vertex of a run stays is the one highest as seen from the eye, so
// the crests, and with them the dunes' outlines against the sky and against each other, stay where
// they were. Runs lie within blocks of 16 rows whose first vertex sets the step; since every
// vertex of a run folds onto the same one, in order along its column, the thinned ground has no
// gaps and no triangle turns over.
void desertGroundVertex() {
    int i = gl_VertexIndex;
    float lift = 0.0;
    if (records.length() == DESERT_GRID_ROWS * DESERT_GRID_COLUMNS * 3) {
        int row = i / DESERT_GRID_COLUMNS, column = i - row * DESERT_GRID_COLUMNS;
        vec3 eye = GROVE_EYE;
        column = desertKeptColumn(row, column, eye);
        vec3 start = records[((row - row % 16) * DESERT_GRID_COLUMNS + column) * 3].xyz;
        float pixel = cameraPixelSize(camera(), length(start.xz - eye.xz));
        int step = pixel > 0.7 ? 16 : pixel > 0.4 ? 8 : pixel > 0.25 ? 4 : pixel > 0.11 ? 2 : 1;
        int first = row - row % step;
        int kept = first;
        float highest = -1e9;
        for (int k = first; k < min(first + step, DESERT_GRID_ROWS); ++k) {
            vec3 q = records[(k * DESERT_GRID_COLUMNS + column) * 3].xyz;
            float rise = (q.y - eye.y) / max(length(q.xz - eye.xz), 1e-3);
            if (rise > highest) {
                highest = rise;
                kept = k;
            }
        }
        i = kept * DESERT_GRID_COLUMNS + column;
        // The sun's shadow map holds the whole ground, which rises above the thinned one between
        // the rows kept: the sand looks up its shadow that much nearer the sun, or it would shade
        // itself in specks.
        lift = 0.3 * float(step - 1);
    }
    vec3 p = records[i * 3].xyz;
    vWorld = p;
    vNormal = records[i * 3 + 1].xyz;
    vColor = records[i * 3 + 2];
    vExtra = vec4(p, lift);
    gl_Position = g.viewProjection * vec4(p, 1.0);
}
#endif
