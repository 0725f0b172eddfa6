// Rainy Window Café: the view through a café window in the rain. Joined after Common.
//
// Two stages per display:
//   the rain layers (half size, RGBA16Float, redrawn about eleven times a second): the wet street
//     at night seen from the café (or the lit café seen from the street) in linear colour, its
//     lights as soft out-of-focus discs, and the mist of the glass in alpha (1 full mist);
//   the main pass (full size, BGRA8Unorm): the glass, clear where the mist is cut and pale and
//     blurred (a higher mip level) where it is not, then the drops, each a small lens that shows
//     the view upside down; the window's frame stands round the glass, its side rails and its
//     sill, with a cup on the sill when seen from inside.
//
// Spaces. Glass: x 0...aspect left to right, y 0...1 top to bottom, in pane heights; drops and
// strokes live there. Layout: the lights' space, x around 0, y down from 0 at the top, the
// street's vanishing point at (0.25, 0.47); one layout unit is 1 / layoutScale of the pane's
// height, and each display looks at its own part of it (the display offset).
//
// Bindings:
//   vertex and fragment buffer 1   RainUniforms (four vectors, below)
//   vertex buffer 2                lights (bokeh), strokes (stroke) or drops (drop)
//   vertex buffer 3                the number of lights (bokeh)
//   fragment texture 0, sampler 0  the rain layers with their mip chain (main pass)

struct RainUniforms {
    vec4 layer;   // layer width, height in pixels, 1 / width, 1 / height
    vec4 view;    // view aspect, display offset, clock mod 3600 s, frame step
    vec4 look;    // daylight 0...1, 1 in the café view, lightning 0...1, exposure gain
    vec4 motion;  // parallax x, y (-1...1), rain intensity, mip levels of the layer
};

#if defined(STAGE_VERTEX)
layout(std430, binding = BIND_VERTEX_BUFFER_1) readonly buffer RainBlock { RainUniforms u; };
#elif defined(STAGE_FRAGMENT)
layout(std430, binding = BIND_FRAGMENT_BUFFER_1) readonly buffer RainBlock { RainUniforms u; };
#endif

#if defined(STAGE_VERTEX) || defined(STAGE_FRAGMENT)
const float layoutScale = 1.1;             // layout units across one pane height
const vec2 vanishingPoint = vec2(0.25, 0.47);

float glassAspect() { return max(u.view.x, 0.2); }
float rainTime() { return u.view.z; }
float daylight() { return u.look.x; }
// The blue hour, 1 while the sun is a little above or below the horizon: the sky deepens to blue,
// the street darkens and its lamps, signs and windows come on while there is still light in the
// sky. Steep near night, so the first light of a winter dawn already shows.
float blueHour() {
    float t = pow(daylight(), 0.4);
    return smoothstep(0.0, 0.35, t) * (1.0 - smoothstep(0.8, 0.95, t));
}
// The light the street's own surfaces have: the daylight, dimmed through the blue hour.
float outdoorLight() { return daylight() * (1.0 - 0.65 * blueHour()); }
bool cafeView() { return u.look.y > 0.5; }
float rainAmount() { return u.motion.z; }
// How wet the scene looks, 0 for the last drops of a passing shower to 1 for a downpour: the
// mist on the glass, the beads on it, the street's sheen and the grey of the day all follow it.
// It is steep where the weathers' rain lies, so each reads differently at a glance.
float wetness() { return smoothstep(0.2, 0.85, rainAmount()); }
// How dry the day is, 1 for a passing shower's last drops, 0 from a steady rain on: the sky
// breaks up and brightens, the sun catches the house fronts and the far end of the street
// clears, while an overcast day stays grey and a rainy one greys out.
float dryness() { return 1.0 - smoothstep(0.28, 0.42, rainAmount()); }

// Where a display's pane looks along the street: its own stretch (the display offset), and a
// tall, narrow pane turned toward the road's far end, so that it shows the street running away
// and its traffic rather than a single cluster of signs filling its width.
float viewCentre() { return u.view.y + 0.05 * (1.0 - smoothstep(0.7, 1.2, glassAspect())); }

// Glass to layout and back: each display sees its own stretch of the street, and the pointer
// moves the world behind the glass a little.
// A tall, narrow pane also looks closer, about the street's lower middle, so its height is filled
// with the lit fronts, the road and its lights rather than with empty sky.
float viewZoom() { return mix(1.0, 0.8, 1.0 - smoothstep(0.7, 1.2, glassAspect())); }
const float zoomPivot = 0.62;
vec2 layoutFromGlass(vec2 g) {
    float z = viewZoom();
    return vec2((g.x - 0.5 * glassAspect()) * layoutScale * z + viewCentre() + u.motion.x * 0.04,
                (g.y - zoomPivot) * z + zoomPivot - u.motion.y * 0.015);
}
vec2 glassFromLayout(vec2 l) {
    float z = viewZoom();
    return vec2((l.x - viewCentre() - u.motion.x * 0.04) / (layoutScale * z) + 0.5 * glassAspect(),
                (l.y + u.motion.y * 0.015 - zoomPivot) / z + zoomPivot);
}
vec4 clipFromGlass(vec2 g) { return vec4(g.x / glassAspect() * 2.0 - 1.0, 1.0 - 2.0 * g.y, 0.0, 1.0); }
// One pixel of the view (twice the layer's) in glass units.
float viewPixel() { return 0.5 * u.layer.w; }
// The window's frame: the top of its sill and the width of its side rails, in pane heights, and
// the cup that stands on the sill inside.
const float sillTop = 0.935;
const float railWidth = 0.03;
const float mugHalfWidth = 0.045, mugHeight = 0.11;
// A point of the pane in the cup's own frame: x from its axis, y up from its foot (negative).
vec2 mugPoint(vec2 uv) { return vec2(uv.x * glassAspect() - glassAspect() * 0.72, uv.y - (sillTop + 0.01)); }
#endif

// ---- Full-screen triangle -----------------------------------------------------------------------

#if defined(VERTEX_screenVertex)
layout(location = 0) out vec2 uv;

// One triangle over the whole target from the vertex index alone; uv from the top-left corner.
void screenVertex() {
    vec2 p = vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2);
    uv = vec2(p.x, 1.0 - p.y);
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
#endif

// ---- The street and the café behind the glass (rain layers, colour only) -----------------------

#if defined(FRAGMENT_streetFragment)
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;

const float groundDrop = 0.28;   // the ground lies this far below the horizon per unit of nearness
const float wallSide = 1.5;      // the house fronts stand this far to each side
const float roadSide = 0.95;     // the kerb

vec3 flashLight() { return vec3(0.55, 0.62, 0.85) * u.look.z; }

// Low rain clouds lit from below by the city at night, an even grey by day. They drift 36 cells
// an hour, the period of their pattern, so the drift runs on across the clock's wrap.
vec3 streetSky(vec2 l, float t) {
    float up = saturate((vanishingPoint.y - l.y) / 0.5);
    float clouds = periodicFbm(vec3(l.x * 1.6 + t * 0.01, l.y * 4.0, 0.0), 36.0, 4);
    vec3 night = mix(vec3(0.042, 0.032, 0.036), vec3(0.005, 0.006, 0.014), sqrt(up)) * (0.8 + 0.4 * clouds);
    vec3 grey = mix(vec3(0.36, 0.38, 0.41), vec3(0.22, 0.25, 0.30), up) * (0.85 + 0.3 * clouds) * mix(1.0, 0.62, wetness());
    // After a shower the cloud breaks: blue between bright, sunlit heaps, warm low over the roofs.
    vec3 broken = mix(mix(vec3(0.78, 0.70, 0.56), vec3(0.22, 0.38, 0.66), sqrt(up)),
                      vec3(0.86, 0.84, 0.80) * (0.8 + 0.3 * up), smoothstep(0.42, 0.62, clouds));
    vec3 day = mix(grey, broken, 0.85 * dryness());
    // The blue hour's sky: deep blue overhead, paler toward the roofs, the clouds in it faint.
    // It is brighter while the day's last light is still in it than in the first light of dawn.
    vec3 dusk = mix(vec3(0.10, 0.12, 0.22), vec3(0.022, 0.04, 0.11), sqrt(up)) * (0.85 + 0.3 * clouds) * (0.75 + 0.9 * sqrt(daylight()));
    return mix(mix(night, day, daylight()), dusk, blueHour() * 0.9) + flashLight() * (0.5 + 0.4 * clouds);
}

// How fast the air swallows the street with distance: a light rain leaves it clear far down
// the road, a downpour greys out all but the nearest houses. `haze` is the colour it fades into,
// lit by the city at night.
float streetVeil(float depth, float day) {
    float rain = rainAmount();
    float density = mix(0.06, 0.032, day) * (0.35 + 3.2 * rain * rain) * (1.0 - 0.5 * dryness() * day);
    return saturate(1.0 - exp(-depth * density));
}
vec3 veilColour(vec3 haze, float day) {
    // At night a downpour catches the city's light: the veil glows a warm grey.
    float pour = saturate(rainAmount() * 1.5 - 0.5);
    return haze * mix(1.0, 0.8, pour * day) + vec3(0.065, 0.047, 0.034) * pour * pour * (1.0 - day);
}

// A box with edges soft over `blur`.
float softBox(vec2 p, vec2 centre, vec2 halfSize, float blur) {
    vec2 d = abs(p - centre) - halfSize;
    return 1.0 - smoothstep(-blur, blur, max(d.x, d.y));
}

// How far `p` lies from the segment from `a` to `b`.
float segmentDistance(vec2 p, vec2 a, vec2 b) {
    vec2 pa = p - a, ba = b - a;
    return length(pa - ba * saturate(dot(pa, ba) / max(dot(ba, ba), 1e-8)));
}

// The signed distance from `p` to a box of half size `halfSize` round the origin.
float softBoxDistance(vec2 p, vec2 halfSize) {
    vec2 d = abs(p) - halfSize;
    return length(max(d, 0.0)) + min(max(d.x, d.y), 0.0);
}

// 0 above `edge` on a house front, 1 below it, blurred over a few layer pixels.
float awningEdge(float height, float edge, float heightWidth) {
    return smoothstep(edge - 1.5 * heightWidth, edge + 1.5 * heightWidth, height);
}

// Painted fronts: brick, ochre, cream and a slate blue-green, one per house.
vec3 housePaint(float block) {
    float paint = hash11(block * 3.1);
    return paint < 0.3 ? vec3(1.15, 0.68, 0.52) : paint < 0.55 ? vec3(1.1, 0.92, 0.6)
         : paint < 0.8 ? vec3(1.0, 0.96, 0.88) : vec3(0.62, 0.86, 0.9);
}

// Striped canvas awnings over the shops: red, green, navy or mustard, one per house.
vec3 awningCanvas(float block) {
    float hue = hash11(block * 2.3);
    return hue < 0.3 ? vec3(0.55, 0.08, 0.06) : hue < 0.55 ? vec3(0.07, 0.32, 0.16)
         : hue < 0.8 ? vec3(0.08, 0.14, 0.38) : vec3(0.62, 0.42, 0.07);
}

// The ground floor of the house front `block` at `height` (as in street()), as the wet street
// mirrors it: the lit shop windows and the awnings over them, the wall round them, all smeared
// down the ripples of the water over `blur` of height.
vec3 frontInWater(float block, float height, float day, float blur) {
    vec3 tint = housePaint(block);
    vec3 c = tint * mix(vec3(0.010, 0.009, 0.010), vec3(0.20, 0.20, 0.21), day);
    float shop = smoothstep(groundDrop - 0.2 - blur, groundDrop - 0.15 + blur, height)
               * (1.0 - smoothstep(groundDrop - 0.02 - blur, groundDrop - 0.02 + blur, height));
    c += mix(vec3(0.26, 0.14, 0.06), vec3(0.34, 0.22, 0.11), day) * shop * step(0.3, hash11(block * 5.7));
    float awning = awningEdge(height, groundDrop - 0.235, blur) * (1.0 - awningEdge(height, groundDrop - 0.17, blur))
                 * step(0.2, hash11(block * 9.3));
    vec3 canvas = awningCanvas(block);
    // By day the awnings' colour only tints the water darkly: a bright mirrored canvas would smear
    // across the pavement as a stain of colour.
    return mix(c, mix(vec3(luminance(canvas)), canvas, 0.6) * mix(0.12, 0.45, day), awning) * step(groundDrop - 0.75, height);
}

vec3 streetScene(vec2 l) {
    float t = rainTime();
    vec2 d = l - vanishingPoint;
    float day = outdoorLight();
    vec3 haze = veilColour(streetSky(vec2(l.x, vanishingPoint.y), t), day);

    float ax = max(abs(d.x), 1e-4);
    float nearWall = ax / wallSide;           // nearness at which a house front shows here
    float height = d.y / nearWall;            // height on that front, + below the horizon
    float along = 0.8 / nearWall + (d.x < 0.0 ? 0.0 : 11.0);  // houses along that front
    // A layer pixel's footprint, worked out from the perspective rather than read off the
    // neighbouring pixels: across the edge the pass is drawn in two halves, and there the
    // neighbours' differences come out wrong and drew a dotted line of wall across the sky.
    float pixelX = u.layer.w * layoutScale * viewZoom(), pixelY = u.layer.w * viewZoom();
    float depthWidth = wallSide / (ax * ax) * pixelX;
    float alongWidth = 0.8 * depthWidth, heightWidth = max(abs(d.y) * depthWidth + wallSide / ax * pixelY, 1e-5);
    vec3 c;
    float depth;
    if (height > groundDrop) {
        // The wet street: dark asphalt with a sheen of the sky, the pavement a little lighter.
        float near = d.y / groundDrop;
        depth = 1.0 / near;
        float side = abs(d.x / near);
        float pavement = smoothstep(roadSide - 0.03, roadSide + 0.03, side);
        // Water darkens the asphalt and the paving and turns the road into a mirror of the sky.
        float wet = wetness();
        vec3 asphalt = mix(vec3(0.003, 0.0035, 0.005), vec3(0.05, 0.052, 0.058), day) * mix(1.5, 0.6, wet);
        vec3 stone = mix(vec3(0.014, 0.012, 0.012), vec3(0.095, 0.094, 0.093), day) * mix(1.4, 0.7, wet);
        c = mix(asphalt, stone, pavement);
        float sheen = mix(0.55, 0.25, pavement) * (1.0 - saturate(near * 0.9)) * mix(0.3, 1.5, wet) * mix(1.0, 0.6, day);
        vec3 mirrorSky = streetSky(vec2(l.x, vanishingPoint.y - d.y * 0.5), t);
        c += mirrorSky * sheen;
        // Puddles lie in the dips of the road and the paving: by day they hold the bright sky,
        // so the wet street shows as water and not as a plain grey.
        // Small ones, and none where they would crowd below a pixel far down the road.
        vec2 dip = vec2(d.x / near * 14.0, depth * 6.0 + 3.0);
        float puddle = smoothstep(0.6, 0.72, valueNoise(dip)) * (1.0 - smoothstep(0.3, 0.8, 4.0 * groundDrop / max(d.y * d.y, 1e-6) * pixelY));
        c += mirrorSky * puddle * 0.1 * day * mix(0.5, 1.0, wet) * (1.0 - 0.5 * pavement);
        // The house fronts stand in the water upside down below their feet: the shop windows and
        // awnings smeared down the road and the pavement, fading away from the wall.
        float below = height - groundDrop;
        vec3 mirrored = frontInWater(floor(along), groundDrop - below, day, 0.02 + 0.25 * below);
        c += mirrored * mix(0.25, 0.85, wet) * (1.0 - smoothstep(0.05, 0.45, below)) * mix(1.0, 0.5, pavement);
        // After dark the wet road mirrors the glow over the far end of the street as a long warm
        // shimmer down its middle, and the lamps along the kerbs as broken pools, so the road between
        // the fronts is a lit, wet surface and not an empty dark.
        float centre = abs(d.x / near);
        // Its ripples run 1,800 cells an hour, the period of their pattern, so they flow on
        // across the clock's wrap.
        float ripple = 0.6 + 0.8 * periodicNoise(vec3(d.x * 40.0, depth * 3.0 + t * 0.5, 0.0), 1800.0);
        float shimmer = exp(-centre * centre * 3.0) * exp(-near * 0.9) * ripple;
        float pools = exp(-pow((side - roadSide + 0.12) * 5.0, 2.0)) * (0.5 + 0.5 * smoothstep(0.35, 0.7, valueNoise(vec2(depth * 1.3, d.x * 8.0))));
        c += (vec3(0.10, 0.065, 0.04) * shimmer + vec3(0.05, 0.032, 0.016) * pools * (1.0 - pavement * 0.5))
           * mix(0.4, 1.0, wet) * (1.0 - day);
        // A dashed centre line, faint under the water.
        float dash = step(0.5, fract(depth * 0.8)) * (1.0 - smoothstep(0.02, 0.035, abs(d.x / near)));
        c += vec3(0.25, 0.24, 0.2) * dash * (0.02 + 0.05 * day);
    } else {
        depth = 1.0 / nearWall;
        float block = floor(along);
        // The roofline, stepping from house to house over two and a half pixels of this layer,
        // and the sky over it through three: the layer is drawn at half size and scaled up, so a
        // narrower edge would come out as stairs.
        float roof = mix(0.75 + 0.9 * hash11(block * 7.13), 0.75 + 0.9 * hash11((block + 1.0) * 7.13),
                         smoothstep(1.0 - min(2.5 * alongWidth, 0.5), 1.0, fract(along)));
        float below = height - (groundDrop - roof);
        // Straight above the vanishing point the fronts of both sides meet at no distance across:
        // there the roofline's blur would spread over the whole sky as a thin vertical line, so
        // the houses give way to the sky within a few pixels of it.
        float cover = smoothstep(-1.5, 1.5, below / heightWidth) * smoothstep(1.5 * pixelX, 4.0 * pixelX, ax);
        if (cover <= 0.0) return streetSky(l, t);
        // House fronts: a tint per house, floors and windows in faint relief, a glowing shop band.
        vec3 tint = housePaint(block);
        // Floor lines and window heads run in perspective: their edges too blur over a few layer
        // pixels so they do not come out as stairs.
        float storey = fract((groundDrop - height) / 0.2), storeyWidth = 1.5 * heightWidth / 0.2;
        float floorLine = smoothstep(0.02 + storeyWidth, 0.0, abs(storey - 0.5) - 0.46);
        // Across the front the window jambs run in depth, which crowds fast toward the vanishing
        // point: they blur over a layer pixel and a half too, and melt into the wall's mean where
        // a window is narrower than that.
        float column = fract(depth * 2.1), columnWidth = 1.5 * 2.1 * depthWidth;
        float jamb = smoothstep(0.35 - columnWidth, 0.35 + columnWidth, column) * (1.0 - smoothstep(1.0 - columnWidth, 1.0, column));
        jamb = mix(jamb, 0.65, smoothstep(0.15, 0.4, columnWidth));
        // A window's head ends just short of the next storey, where the storey's count wraps.
        float window = jamb * smoothstep(0.3 - storeyWidth, 0.3 + storeyWidth, storey)
                     * (1.0 - smoothstep(1.0 - 2.0 * storeyWidth, 1.0, storey));
        c = tint * mix(vec3(0.016, 0.015, 0.017), vec3(0.26, 0.26, 0.27), day) * (1.0 - 0.35 * floorLine);
        // When the cloud breaks the low sun catches the fronts across the street on the left, warm,
        // and leaves the right-hand fronts in a cool shade.
        float sun = dryness() * day;
        // Under a rain-grey sky the fronts are wet and dimmer, their paint darkened by the water.
        c *= 1.0 - 0.25 * (1.0 - dryness()) * day;
        c *= d.x < 0.0 ? vec3(1.0) + sun * vec3(0.45, 0.3, 0.12) : vec3(1.0) - sun * vec3(0.3, 0.25, 0.12);
        // After dark the street lamps wash the lower floors warm, so the fronts stand out of the night.
        c += tint * vec3(0.1, 0.06, 0.028) * (1.0 - day) * smoothstep(groundDrop - 0.65, groundDrop - 0.1, height);
        // Relief: a dark cornice under the roof, the side wall where each house steps back in
        // shadow, weathering down the front, deep-set windows with a lit sill under each.
        float cornice = smoothstep(0.0, 0.02, below) * (1.0 - smoothstep(0.03, 0.06, below));
        float corner = 1.0 - smoothstep(0.0, 0.06, fract(along));
        c *= (1.0 - 0.45 * cornice) * (1.0 - 0.4 * corner) * (0.85 + 0.3 * valueNoise(vec2(along * 9.0, height * 6.0)));
        // By day the panes are not dark holes: they mirror the grey sky across the street, cooler
        // and a little lighter at their heads, with only a shadow of the room behind them.
        c *= 1.0 - (0.25 + 0.15 * day) * window * (0.4 + 0.6 * day);
        c = mix(c, vec3(0.2, 0.215, 0.235) * (0.8 + 0.4 * fract(storey + 0.2)), window * 0.25 * day);
        float sill = jamb * (1.0 - smoothstep(0.0, 0.015 + storeyWidth * 0.2, abs(fract((groundDrop - height) / 0.2) - 0.3)));
        c *= 1.0 + 0.25 * sill * day;
        // Some rooms are lit, warm, more of them after dark.
        vec2 room = vec2(floor(depth * 2.1), floor((groundDrop - height) / 0.2));
        float roomLit = step(hash21(room + block * 1.7), mix(0.45, 0.15, day));
        vec3 lamp = mix(vec3(0.9, 0.55, 0.22), vec3(0.75, 0.8, 0.85), hash21(room.yx + 3.0));
        c += lamp * window * roomLit * mix(0.07, 0.035, day) * step(height, groundDrop - 0.2);
        float shop = smoothstep(groundDrop - 0.2, groundDrop - 0.15, height) * step(height, groundDrop - 0.02);
        float lit = step(0.3, hash11(block * 5.7));
        // Each shop front is glazed in tall panes between dark mullions over a low stall riser,
        // its light warm inside and brightest toward the top, where its lamps hang.
        float paneAt = fract(depth * 7.0), paneWidth = 1.5 * 7.0 * depthWidth;
        float mullion = smoothstep(0.0, 0.1 + paneWidth, paneAt) * (1.0 - smoothstep(0.9 - paneWidth, 1.0, paneAt));
        mullion = mix(mullion, 0.8, smoothstep(0.1, 0.35, paneWidth));
        float riser = smoothstep(groundDrop - 0.065 - heightWidth, groundDrop - 0.065 + heightWidth, height);
        float shopTop = mix(1.35, 0.75, saturate((height - (groundDrop - 0.2)) / 0.14));
        c *= 1.0 - 0.5 * shop * riser;
        c += mix(vec3(0.22, 0.12, 0.05), vec3(0.40, 0.25, 0.10), day) * shop * lit * mullion * (1.0 - riser) * shopTop;
        // Striped canvas awnings over the shops: red, green, navy or mustard, one per house, the
        // colour a grey day's street keeps.
        float awningTop = awningEdge(height, groundDrop - 0.235, heightWidth);
        // Each awning spans its own shop front, with wall between it and the next house's, so
        // down the street they read as separate canopies rather than one band.
        float span = smoothstep(0.12, 0.12 + 2.0 * alongWidth, fract(along)) * (1.0 - smoothstep(0.8 - 2.0 * alongWidth, 0.8, fract(along)));
        float awning = awningTop * (1.0 - awningEdge(height, groundDrop - 0.17, heightWidth)) * step(0.2, hash11(block * 9.3)) * span;
        vec3 canvas = awningCanvas(block);
        float stripe = smoothstep(0.4, 0.6, abs(fract(along * 10.0) - 0.5) * 2.0);
        stripe = mix(stripe, 0.5, smoothstep(0.05, 0.2, alongWidth * 10.0));
        canvas = mix(canvas, vec3(0.55, 0.52, 0.46), 0.35 * stripe) * (0.75 + 0.25 * smoothstep(groundDrop - 0.17, groundDrop - 0.235, height));
        // The canopy throws the top of its shop window into shade by day.
        float underAwning = awningEdge(height, groundDrop - 0.17, heightWidth) * (1.0 - awningEdge(height, groundDrop - 0.12, heightWidth))
                          * step(0.2, hash11(block * 9.3)) * span;
        c *= 1.0 - 0.45 * underAwning * day;
        c = mix(c, canvas * mix(0.12, 1.15, day), awning);
        c += flashLight() * 0.08;
        c = mix(c, haze, streetVeil(depth, day));
        return mix(streetSky(l, t), c, cover);
    }
    // Rain haze thickens with distance.
    return mix(c, haze, streetVeil(depth, day));
}

// The cars whose lamps the light pass draws (the same passes, lanes and depths), as bodies on
// the road: a painted body under a glazed cabin, a dark shadow under it, and its reflection in
// the wet street, so that by day too the street has its traffic.
// A pass of one of the street's movers, `passes` of them an hour: which pass it is (counted
// within the hour, so one under way carries on across the clock's wrap) and how far along.
vec2 passAlong(float passes, float seed) {
    float run = rainTime() * passes / 3600.0 + hash11(seed);
    return vec2(mod(floor(run), passes), fract(run));
}

vec3 traffic(vec2 l, vec3 c) {
    float day = outdoorLight();
    float wet = wetness();
    float footprint = u.layer.w * layoutScale * viewZoom();
    // People walk the pavements under umbrellas, each at a walker's pace, some toward the window
    // and some away, mirrored in the wet paving; by day they are the street's colour, after dark
    // dark figures against the shops with their umbrellas lit from below.
    // Nothing of them reaches far above the horizon: the loops stop at once up there.
    int walkers = l.y > vanishingPoint.y - 0.1 ? 8 : 0, cars = l.y > vanishingPoint.y ? 12 : 0;
    for (int k = 0; k < walkers; ++k) {
        vec2 pass = passAlong(float(31 + 7 * k), float(k) * 5.3 + 1.0);
        float cycle = pass.x, along = pass.y;
        float present = step(hash21(vec2(float(k) + 20.0, cycle)), 0.85) * smoothstep(0.0, 0.06, along) * smoothstep(1.0, 0.9, along);
        float depth = (k & 1) == 0 ? mix(12.0, 1.6, along) : mix(1.6, 12.0, along);
        float near = 1.0 / depth;
        float side = (k < 4 ? -1.0 : 1.0) * (1.1 + 0.2 * hash21(vec2(float(k), cycle + 0.5)));
        vec2 p = (l - vanishingPoint) / near - vec2(side, 0.0);
        float aa = 1.5 * footprint / near;
        float mirrored = step(0.28, p.y);
        p.y = mix(p.y, 0.56 - p.y, mirrored);
        // A walker stands about as tall as a car is wide; the figure below is drawn at half that.
        p = vec2(p.x, p.y - 0.28) * 0.5 + vec2(0.0, 0.28);
        aa *= 0.5;
        float stride = 0.012 * sin(along * 140.0);
        float figure = max(softBox(p, vec2(0.0, 0.17), vec2(0.026, 0.055), aa),
                           softBox(p, vec2(stride, 0.25), vec2(0.01, 0.03), aa) + softBox(p, vec2(-stride, 0.25), vec2(0.01, 0.03), aa));
        float head = 1.0 - smoothstep(-aa, aa, length(p - vec2(0.0, 0.1)) - 0.02);
        float canopy = (1.0 - smoothstep(-aa, aa, length((p - vec2(0.0, 0.085)) * vec2(1.0, 1.8)) - 0.075))
                     * smoothstep(0.09 + aa, 0.09 - aa, p.y);
        float pick = hash21(vec2(cycle, float(k) + 7.0));
        vec3 brolly = pick < 0.3 ? vec3(0.45, 0.04, 0.035) : pick < 0.5 ? vec3(0.02, 0.02, 0.025)
                    : pick < 0.7 ? vec3(0.55, 0.4, 0.04) : pick < 0.85 ? vec3(0.04, 0.08, 0.3) : vec3(0.5, 0.5, 0.48);
        vec3 coat = vec3(0.05, 0.045, 0.04) * mix(0.1, 1.0, day);
        vec3 person = mix(coat, vec3(0.2, 0.12, 0.08) * mix(0.1, 1.0, day), head);
        person = mix(person, brolly * mix(0.12, 0.7, day) + vec3(0.03, 0.018, 0.008) * (1.0 - day), canopy);
        float cover = saturate(figure + head + canopy) * present * mix(1.0, 0.35 * mix(0.4, 1.0, wet), mirrored);
        c = mix(c, mix(person, c, streetVeil(depth, day)), cover);
    }
    for (int car = 0; car < cars; ++car) {
        bool toward = (car & 1) == 0;
        float passes = float(150 + 23 * car);
        vec2 pass = passAlong(passes, float(car) * 3.7);
        float cycle = pass.x, along = pass.y;
        float present = step(hash21(vec2(float(car), cycle)), 0.55) * smoothstep(0.0, 0.08, along) * smoothstep(1.0, 0.85, along);
        float depth = toward ? mix(14.0, 0.9, along) : mix(0.9, 14.0, along);
        float near = 1.0 / depth;
        // The car's own space, in road units: lamps at y 0.2, the road under it at 0.28.
        vec2 p = (l - vanishingPoint) / near - vec2(toward ? -0.45 : 0.45, 0.0);
        float aa = 1.5 * footprint / near;
        float mirrored = step(0.28, p.y);
        p.y = mix(p.y, 0.56 - p.y, mirrored);
        float body = softBox(p, vec2(0.0, 0.195), vec2(0.22, 0.07), aa);
        float cabin = softBox(vec2(p.x * (1.0 + 0.35 * saturate((0.13 - p.y) / 0.09)), p.y), vec2(0.0, 0.09), vec2(0.15, 0.045), aa);
        float shade = softBox(p, vec2(0.0, 0.28), vec2(0.25, 0.012), aa + 0.02) * (1.0 - mirrored);
        vec3 paint = housePaint(float(car) + cycle * 3.0) * (hash21(vec2(cycle, float(car) + 0.5)) < 0.4 ? 0.18 : 0.5);
        vec3 lit = paint * mix(0.02, 0.32, day) * (0.8 + 0.4 * smoothstep(0.27, 0.14, p.y));
        vec3 glass = mix(vec3(0.004, 0.005, 0.008), vec3(0.12, 0.13, 0.15), day);
        vec3 car3 = mix(lit, glass, cabin);
        float cover = saturate(body + cabin) * present * mix(1.0, 0.45 * mix(0.4, 1.0, wet), mirrored);
        c = mix(c, c * 0.4, shade * present * mix(0.3, 0.8, day));
        c = mix(c, mix(car3, c, streetVeil(depth, day)), cover);
    }
    return c;
}

vec3 street(vec2 l) { return traffic(l, streetScene(l)); }

// The café from the street, seen past the glass and so out of focus: every edge is soft. A warm
// back wall lit by hanging lamps under their shades, three shelves of bottles, a window at the
// back right, the counter with stools before it, and small tables with chairs in the candles'
// light.
vec3 cafe(vec2 l) {
    // The back window stands wholly inside a 16:9 pane, the shelves stop short of it.
    const float backWindow = 0.68, shelfEnd = 0.42;
    const float blur = 0.012;
    // The same light as the street's: through the blue hour the room's windows show deep blue.
    float day = outdoorLight();
    float lamps = 0.0, shades = 0.0, cords = 0.0;
    for (int i = 0; i < 4; ++i) {
        float x = i == 0 ? -1.1 : i == 1 ? -0.35 : i == 2 ? 0.45 : 1.2;
        // Each lamp's light pools on the wall below its shade and fades upward.
        vec2 q = (l - vec2(x, 0.42)) * vec2(1.0, mix(2.4, 1.1, step(0.33, l.y)));
        lamps += 1.5 * exp(-dot(q, q) * 6.0);
        // The shade: a dark dome above the bulb, its cord up to the ceiling.
        vec2 s = l - vec2(x, 0.265);
        float dome = 1.0 - smoothstep(-blur, blur, length(s * vec2(0.9, 1.5)) - 0.1);
        shades = max(shades, dome * step(s.y, 0.005));
        cords = max(cords, (1.0 - smoothstep(0.004, 0.016, abs(l.x - x))) * step(l.y, 0.24));
    }
    float bulbs = exp(-pow((l.y - 0.12) * 9.0, 2.0));
    // After dark the room is its lamps' pools and the dark between them; by day the windows
    // fill it evenly.
    float glow = mix(0.02, 0.1, day) + lamps * mix(1.0, 0.8, day) + 0.35 * bulbs;
    vec3 plaster = vec3(0.12, 0.052, 0.024) * (0.85 + 0.3 * fbm(l * vec2(6.0, 9.0), 3));
    // Above the tiles the wall is boarded in dark stained timber, its grooves in shade and its
    // grain running up the boards.
    float board = fract(l.x / 0.045);
    float groove = smoothstep(0.8, 0.97, abs(board - 0.5) * 2.0);
    plaster *= (0.8 + 0.35 * fbm(vec2(l.x * 40.0, l.y * 3.0), 2)) * (1.0 - 0.4 * groove) * (0.92 + 0.16 * hash11(floor(l.x / 0.045)));
    vec3 c = plaster * glow;
    // Cream glazed tiles behind the shelves, in offset courses, their joints darker and their
    // glaze catching the lamps.
    float course = l.y / 0.03, row = floor(course);
    float brick = l.x / 0.06 + 0.5 * mod(row, 2.0);
    float joint = max(smoothstep(0.78, 0.98, abs(fract(brick) - 0.5) * 2.0), smoothstep(0.6, 0.95, abs(fract(course) - 0.5) * 2.0));
    vec3 tile = vec3(0.095, 0.07, 0.045) * (0.9 + 0.2 * hash21(vec2(floor(brick), row))) * glow * (1.0 - 0.3 * joint)
              + vec3(0.07, 0.045, 0.02) * lamps * lamps * (1.0 - joint) * smoothstep(0.0, 1.0, 1.0 - fract(course));
    c = mix(c, tile, smoothstep(0.335 - blur, 0.335 + blur, l.y));
    // Wainscot panelling below the shelves, painted a deep bottle green.
    c = mix(c, vec3(0.018, 0.042, 0.03) * (0.3 + glow), smoothstep(0.59 - blur, 0.59 + blur, l.y));
    // Ceiling beams.
    c = mix(c, vec3(0.012, 0.007, 0.004) * (1.0 + bulbs), smoothstep(0.075 + blur, 0.06 - blur, l.y));
    c = mix(c, vec3(0.02, 0.012, 0.007), cords * 0.7);
    // Shelves under the three rows of bottles; on each, bottles of uneven heights stand dark
    // against the lit wall.
    float onShelves = smoothstep(shelfEnd + blur, shelfEnd - blur, l.x);
    for (int k = 0; k < 3; ++k) {
        float y = 0.445 + 0.085 * float(k);
        float slot = floor(l.x * 26.0 + float(k) * 0.37);
        float tall = 0.03 + 0.035 * hash11(slot * 1.7 + float(k));
        float within = abs(fract(l.x * 26.0 + float(k) * 0.37) - 0.5);
        float bottle = (1.0 - smoothstep(0.2, 0.42, within)) * smoothstep(y - tall - blur, y - tall + blur, l.y)
                     * step(l.y, y) * step(0.35, hash11(slot * 3.3 + float(k)));
        // Green, amber or clear glass, each with a bright streak of the lamps down its side.
        float hue = hash11(slot * 5.1);
        vec3 glass = (hue < 0.35 ? vec3(0.025, 0.07, 0.03) : hue < 0.7 ? vec3(0.11, 0.045, 0.012) : vec3(0.07, 0.07, 0.06)) * glow;
        glass += vec3(0.3, 0.2, 0.1) * exp(-pow((fract(l.x * 26.0 + float(k) * 0.37) - 0.4) / 0.09, 2.0)) * (0.15 + lamps) * 0.35;
        c = mix(c, glass, bottle * onShelves);
        float plank = 1.0 - smoothstep(0.006, 0.006 + blur, abs(l.y - y));
        c = mix(c, vec3(0.08, 0.04, 0.018) * glow, plank * onShelves);
        float shade = smoothstep(0.0, 0.03, l.y - y - 0.006) * smoothstep(0.06, 0.03, l.y - y);
        c *= 1.0 - 0.3 * shade * onShelves;
    }
    // The back window: the night (or the grey day) outside in a dark frame, a street lamp's glow
    // in it; the glass of the room is misted too, so it is soft and not much brighter than the wall.
    vec2 wc = l - vec2(backWindow, 0.40);
    vec2 w = abs(wc) - vec2(0.2, 0.14);
    float frame = 1.0 - smoothstep(-2.0 * blur, 2.0 * blur, max(w.x, w.y) - 0.02);
    float pane = (1.0 - smoothstep(-2.0 * blur, 2.0 * blur, max(w.x, w.y))) * smoothstep(0.006, 0.006 + 2.0 * blur, abs(wc.x));
    vec3 outside = (mix(vec3(0.012, 0.018, 0.04), vec3(0.16, 0.19, 0.23), day) + vec3(0.012, 0.022, 0.06) * blueHour()) * (1.0 + 0.5 * smoothstep(0.14, -0.14, wc.y))
                 + vec3(0.09, 0.06, 0.03) * exp(-dot(wc - vec2(0.08, -0.05), wc - vec2(0.08, -0.05)) * 60.0) * (1.0 - 0.7 * day);
    // Across the street the houses opposite stand grey in the rain, their windows lit warm
    // after dark and mirroring the sky by day, dimmed by the rain between.
    float houseAt = floor(wc.x * 14.0 + 3.0);
    float roofLine = -0.02 - 0.06 * hash11(houseAt * 3.7);
    float opposite = smoothstep(roofLine - blur, roofLine + blur, wc.y);
    vec2 sash = abs(vec2(fract(wc.x * 28.0), fract((wc.y - roofLine) * 20.0)) - 0.5);
    float sashes = (1.0 - smoothstep(0.2, 0.3, sash.x)) * (1.0 - smoothstep(0.18, 0.3, sash.y)) * step(roofLine + 0.025, wc.y);
    float litRoom = step(hash21(floor(vec2(wc.x * 28.0, (wc.y - roofLine) * 20.0)) + houseAt), mix(0.45, 0.2, day));
    vec3 facade = mix(vec3(0.008, 0.009, 0.013), vec3(0.13, 0.125, 0.12), day) * (0.75 + 0.5 * hash11(houseAt * 1.3));
    facade = mix(facade, mix(facade * 0.6 + vec3(0.02, 0.025, 0.035) * day, vec3(0.2, 0.11, 0.04), litRoom), sashes);
    outside = mix(outside, facade + vec3(0.012, 0.022, 0.06) * blueHour() * 0.5, opposite * 0.8);
    c = mix(c, vec3(0.02, 0.012, 0.008), frame);
    c = mix(c, outside + vec3(0.3, 0.34, 0.45) * u.look.z, pane);
    // The hanging lamps' shades, lit from within at the rim.
    // Each is a dark green enamel dome, lit on its crown from the ceiling bulbs and catching a
    // highlight on its left shoulder, with only its bottom rim glowing from the bulb inside.
    vec3 shadeCol = vec3(0.02, 0.04, 0.028) * (0.6 + 0.6 * day);
    float nearest = 1e3;
    for (int i = 0; i < 4; ++i) {
        float x = i == 0 ? -1.1 : i == 1 ? -0.35 : i == 2 ? 0.45 : 1.2;
        nearest = abs(l.x - x) < abs(nearest) ? l.x - x : nearest;
    }
    float shadeX = nearest / 0.11;
    shadeCol *= 0.5 + 1.4 * exp(-pow((shadeX + 0.35) * 2.5, 2.0)) + 0.3 * smoothstep(0.27, 0.2, l.y);
    shadeCol += vec3(0.35, 0.18, 0.06) * smoothstep(0.252, 0.268, l.y) * (1.0 - 0.5 * abs(shadeX));
    c = mix(c, shadeCol, shades);
    // The counter: a lit edge, a dark wooden front in panels.
    float top = smoothstep(0.632, 0.642, l.y) * smoothstep(0.668, 0.654, l.y);
    float front = smoothstep(0.65, 0.66, l.y) * smoothstep(0.74, 0.725, l.y);
    float panel = 1.0 + 0.3 * smoothstep(0.3, 0.45, abs(fract(l.x * 5.0) - 0.5));
    float grain = 0.75 + 0.5 * fbm(vec2(l.x * 4.0, l.y * 70.0), 2);
    c = mix(c, vec3(0.06, 0.03, 0.014) * panel * grain * (0.8 + 0.6 * lamps), front);
    c = mix(c, vec3(0.12, 0.065, 0.03) * (0.6 + lamps), top);
    // The floor in the candles' warm light.
    float floorGlow = smoothstep(0.95, 0.8, l.y);
    // A floor of cream and terracotta tiles laid square, running away into the room.
    float into = 1.0 / max(l.y - 0.66, 0.02);
    float checker = sin(l.x * into * 6.0) * sin(into * 6.0);
    checker = smoothstep(-1.0, 1.0, checker / max(2.0 * fwidth(checker), 0.35));
    vec3 floorTile = mix(vec3(0.045, 0.021, 0.012), vec3(0.062, 0.048, 0.036), checker);
    c = mix(c, floorTile * (0.45 + 1.1 * floorGlow), smoothstep(0.725, 0.745, l.y));
    // Bar stools before the counter: a round seat on a stem, dark against its front.
    float stoolCell = floor(l.x * 3.2);
    float sx = fract(l.x * 3.2) - 0.5;
    float seat = softBox(vec2(sx / 3.2, l.y), vec2(0.0, 0.7), vec2(0.045, 0.008), blur);
    float stem = softBox(vec2(sx / 3.2, l.y), vec2(0.0, 0.76), vec2(0.006, 0.06), blur * 0.6);
    float stools = max(seat, stem) * step(-0.9, l.x) * step(l.x, 0.95) * step(0.25, hash11(stoolCell * 2.9));
    c = mix(c, vec3(0.006, 0.004, 0.002) + vec3(0.05, 0.025, 0.01) * seat, stools);
    // Tables and chairs low in the room, seen side on: a round top with a lit rim on a pedestal
    // and foot, and beside it bentwood chairs in profile, their legs splayed and their backs
    // leaning, the edges toward the candle catching its light.
    float tableCell = floor(l.x * 1.6 + 0.5);
    float tx = (fract(l.x * 1.6 + 0.5) - 0.5) / 1.6;
    float ty = 0.84 + 0.03 * hash11(tableCell * 4.3);
    vec2 tp = vec2(tx, l.y - ty);
    float topShape = length(tp * vec2(1.0, 5.0)) - 0.105;
    float tableTop = 1.0 - smoothstep(-blur, blur, topShape);
    float lip = softBox(tp, vec2(0.0, 0.012), vec2(0.1, 0.006), blur * 0.6);
    float pedestal = softBox(tp, vec2(0.0, 0.07), vec2(0.007, 0.06), blur * 0.6);
    float foot = 1.0 - smoothstep(-blur, blur, length((tp - vec2(0.0, 0.128)) * vec2(1.0, 5.0)) - 0.045);
    float side = hash11(tableCell * 7.7) < 0.5 ? -1.0 : 1.0;
    float seated = step(hash11(tableCell * 5.3), 0.8);
    // A chair on each side of the table, facing it; x grows toward the table in the chair's frame.
    float chair = 0.0, chairLit = 0.0;
    for (int k = 0; k < 2; ++k) {
        float at = (k == 0 ? 1.0 : -1.0) * side;
        vec2 q = vec2((tx - 0.16 * at) * -at, l.y - ty);
        float legs = min(segmentDistance(q, vec2(-0.034, 0.035), vec2(-0.044, 0.128)),
                         segmentDistance(q, vec2(0.032, 0.035), vec2(0.042, 0.128))) - 0.0045;
        float chairSeat = segmentDistance(q, vec2(-0.036, 0.03), vec2(0.036, 0.03)) - 0.007;
        float back = segmentDistance(q, vec2(-0.034, 0.03), vec2(-0.05, -0.1)) - 0.005;
        float hoop = abs(length((q - vec2(-0.046, -0.075)) * vec2(2.2, 1.0)) - 0.028) - 0.0035;
        float rung = segmentDistance(q, vec2(-0.038, 0.09), vec2(0.037, 0.09)) - 0.0025;
        float d = min(min(min(legs, chairSeat), min(back, hoop)), rung);
        float cover = 1.0 - smoothstep(-blur * 0.5, blur * 0.5, d);
        chair = max(chair, cover);
        chairLit = max(chairLit, cover * smoothstep(0.0, 0.03, q.x + 0.03) * (1.0 - smoothstep(0.02, 0.04, abs(q.y - 0.025))));
    }
    vec3 wood = vec3(0.02, 0.011, 0.006) * (0.6 + lamps);
    c = mix(c, wood + vec3(0.09, 0.045, 0.016) * chairLit, chair);
    c = mix(c, wood * 0.8, saturate(pedestal + foot));
    // Guests: one sits on the chair across from the viewer's side, seen in profile, another now
    // and then faces the window from behind the table. Each has a head, a neck, rounded shoulders
    // and arms, in one of four poses: elbows on the table, a cup lifted to the lips, a hand out
    // across the table as they talk, or leaning back with a hand in the lap.
    vec2 g = vec2((tx - 0.12 * side) * -side, l.y - ty);
    float pose = floor(hash11(tableCell * 17.9 + 0.3) * 4.0);
    float lean = pose == 3.0 ? -0.012 : pose == 0.0 ? 0.012 : 0.0;
    vec2 shoulder = vec2(lean, -0.14), hip = vec2(-0.012, 0.025), headAt = vec2(lean + 0.008, -0.195);
    vec2 elbow = pose == 0.0 ? vec2(0.045, -0.03) : pose == 1.0 ? vec2(0.04, -0.075)
               : pose == 2.0 ? vec2(0.06, -0.075) : vec2(0.02, -0.045);
    vec2 hand = pose == 0.0 ? vec2(0.1, -0.035) : pose == 1.0 ? vec2(0.04, -0.175)
              : pose == 2.0 ? vec2(0.125, -0.1) : vec2(0.05, 0.01);
    float torso = segmentDistance(g, shoulder + vec2(0.0, 0.012), hip) - mix(0.03, 0.036, saturate((g.y + 0.14) / 0.17));
    float neck = segmentDistance(g, shoulder, headAt) - 0.011;
    float head = length((g - headAt) * vec2(1.0, 0.88)) - 0.028;
    float legsOf = min(segmentDistance(g, hip, vec2(0.075, 0.035)), segmentDistance(g, vec2(0.075, 0.035), vec2(0.08, 0.125))) - 0.014;
    float arm = min(segmentDistance(g, shoulder + vec2(0.006, 0.012), elbow) - 0.017, segmentDistance(g, elbow, hand) - 0.0135);
    float figure = min(min(torso, neck), min(head, legsOf));
    float body = 1.0 - smoothstep(-blur * 0.5, blur * 0.5, min(figure, arm));
    float armOver = 1.0 - smoothstep(-blur * 0.5, blur * 0.5, arm);
    // A guest facing the window from behind the table, the table top hiding them from the chest.
    float facing = step(hash11(tableCell * 3.9 + 1.7), 0.45);
    vec2 f = vec2(tx + 0.02 * side, l.y - ty);
    float frontHead = length((f - vec2(0.0, -0.19)) * vec2(1.0, 0.85)) - 0.027;
    float frontBody = segmentDistance(f, vec2(-0.03, -0.125), vec2(0.03, -0.125)) - 0.026;
    frontBody = min(frontBody, softBoxDistance(f - vec2(0.0, -0.06), vec2(0.04 - 0.25 * (f.y + 0.06), 0.065)));
    float frontArms = min(segmentDistance(f, vec2(-0.05, -0.12), vec2(-0.045, -0.02)), segmentDistance(f, vec2(0.05, -0.12), vec2(0.045, -0.02))) - 0.011;
    frontArms = min(frontArms, segmentDistance(f, vec2(-0.045, -0.02), vec2(-0.01, -0.01)) - 0.01);
    frontArms = min(frontArms, segmentDistance(f, vec2(0.045, -0.02), vec2(0.01, -0.01)) - 0.01);
    float frontGuest = (1.0 - smoothstep(-blur * 0.5, blur * 0.5, min(min(frontHead, frontBody), frontArms))) * facing * step(f.y, 0.005);
    float pick = hash11(tableCell * 13.7 + 2.1), pick2 = hash11(tableCell * 21.1 + 0.4);
    // Clothes in deep, solid colours, darker than the lit wall behind them: navy, burgundy, a
    // forest green, charcoal or a camel coat.
    float tone = fract(pick * 5.3);
    vec3 coat = tone < 0.2 ? vec3(0.10, 0.022, 0.028) : tone < 0.4 ? vec3(0.15, 0.085, 0.04)
              : tone < 0.6 ? vec3(0.022, 0.035, 0.085) : tone < 0.8 ? vec3(0.025, 0.07, 0.045) : vec3(0.055, 0.05, 0.05);
    vec3 coat2 = pick2 < 0.4 ? vec3(0.05, 0.045, 0.04) : pick2 < 0.7 ? vec3(0.02, 0.035, 0.08) : vec3(0.09, 0.02, 0.03);
    // Each guest is lit by their own table's candle and the lamps overhead, not by the wall: a
    // lit front toward the table, a shaded back, the shoulders and head catching the lamps, a
    // warm rim along the side toward the candle; faces and hands warm, hair dark.
    vec3 skin = vec3(0.2, 0.11, 0.07), hair = vec3(0.02, 0.012, 0.008);
    // After dark the room round them dims, but the candle beside them keeps them in its light.
    float keyLight = (0.55 + 0.45 * saturate(lamps)) * mix(1.7, 1.0, day);
    float toward = smoothstep(-0.04, 0.05, g.x), above = saturate(0.6 - (g.y + 0.14) * 2.0);
    float rounded = smoothstep(0.0, 0.012, -min(figure, arm));
    float rimG = (1.0 - rounded) * smoothstep(0.4, 0.9, toward) * step(min(figure, arm), 0.0);
    vec3 guestCol = coat * keyLight * (0.45 + 0.9 * toward + 0.5 * above) * (0.75 + 0.25 * rounded);
    float face = 1.0 - smoothstep(-blur * 0.5, blur * 0.5, min(neck, head + 0.004));
    guestCol = mix(guestCol, skin * keyLight * (0.45 + 0.8 * toward), face);
    guestCol = mix(guestCol, hair * (1.0 + lamps), (1.0 - smoothstep(-blur * 0.5, blur * 0.5, head)) * smoothstep(0.0, 0.02, -(g.x - headAt.x) + 0.6 * (headAt.y - g.y)));
    guestCol = mix(guestCol, coat * keyLight * (0.6 + 0.9 * toward) + skin * 0.6 * smoothstep(0.02, 0.0, length(g - hand)), armOver);
    guestCol += vec3(0.1, 0.05, 0.02) * rimG;
    // The arm's own shadow along its edge where it crosses the body, so it reads apart from it.
    guestCol *= 1.0 - 0.5 * exp(-pow((arm - 0.002) / 0.005, 2.0)) * (1.0 - armOver * 0.5) * step(figure, 0.0);
    float fx = f.x / 0.05;
    float frontRound = saturate(1.0 - fx * fx);
    vec3 frontCol = coat2 * keyLight * (0.35 + 0.6 * frontRound + 0.4 * smoothstep(-0.08, -0.13, f.y))
                  + vec3(0.12, 0.06, 0.02) * smoothstep(-0.06, 0.0, f.y) * 0.6;
    frontCol = mix(frontCol, mix(skin * keyLight * (0.5 + 0.5 * saturate(1.0 - abs(f.x) / 0.03)), hair * (1.0 + lamps), smoothstep(-0.205, -0.215, f.y)), 1.0 - smoothstep(-blur * 0.5, blur * 0.5, frontHead));
    c = mix(c, frontCol, frontGuest);
    c = mix(c, guestCol, body * seated);
    // Their cups on the table, the lifted one in the drinker's hand.
    float cupX = pose == 1.0 ? 0.0 : 1.0;
    vec2 cupAt = mix(hand + vec2(0.006, -0.012), vec2(0.085, -0.018), cupX);
    float cup = softBox(g, cupAt, vec2(0.011, 0.013), blur * 0.5) * seated;
    c = mix(c, vec3(0.16, 0.14, 0.12) * (0.6 + lamps), cup);
    vec3 topCol = vec3(0.07, 0.04, 0.018) * (1.0 + 0.5 * floorGlow) + vec3(0.12, 0.07, 0.03) * smoothstep(0.02, -0.015, tp.y) * (1.0 - smoothstep(0.0, 0.01, topShape + 0.01));
    c = mix(c, mix(topCol, vec3(0.025, 0.014, 0.007), lip * (1.0 - tableTop)), saturate(tableTop + lip));
    // Each table's candle lights a warm pool round it: the table top, the cup, the guest's front.
    vec2 pool = vec2(tx, l.y - ty + 0.04) * vec2(4.5, 6.0);
    c += vec3(0.11, 0.05, 0.016) * exp(-dot(pool, pool)) * mix(1.0, 0.4, day);
    // Daylight from the windows lifts the room a little; the lamps stay on through a rainy day,
    // so it keeps its warmth.
    // By day a cool light from the windows on the right falls across the room; after dark only
    // the lamps and candles light it.
    c = c * mix(0.45, 0.95, day) + vec3(0.015, 0.02, 0.03) * day * (0.4 + 0.6 * smoothstep(-0.6, 1.2, l.x));
    return c;
}

void streetFragment() {
    vec2 g = vec2(uv.x * glassAspect(), uv.y);
    vec2 l = layoutFromGlass(g);
    vec3 c = cafeView() ? cafe(l) : street(l);
    // Seen through the glass the café's lamps stand out of its dimmer corners, more so by day,
    // when the window's grey on the glass would otherwise wash the room flat.
    if (cafeView()) c *= pow(max(luminance(c), 1e-4) / 0.05, 0.2 + 0.35 * outdoorLight());
    // A rainy day outside is dim beside the lit room and shops: the street's daylight is held
    // low and a little richer in colour, so the glass is not a milky wash and its lights glow.
    if (!cafeView()) {
        float grey = outdoorLight() * mix(1.0, 0.6, dryness());
        c = max(mix(vec3(luminance(c)), c, 1.0 + 0.35 * outdoorLight()), 0.0) * (1.0 - 0.38 * grey);
        // and spread wider about its middle grey, since the mist will flatten it again.
        c *= pow(max(luminance(c), 1e-4) / 0.12, 0.6 * outdoorLight());
    }
    color = vec4(c, 1.0);
}
#endif

// ---- Lights out of focus (rain layers, added to the colour) -------------------------------------
//
// Instances: each light as a disc; then each light again, as its reflection in the wet street
// (lights with a reflection) or as a faint halo; then, in the street, 48 car lights: twelve cars,
// each two lamps and their two reflections, driving toward the window (white) or away (red).

#if defined(STAGE_VERTEX) || defined(STAGE_FRAGMENT)
const float shapeDisc = 0.0, shapeStreak = 1.0, shapeHalo = 2.0;
#endif

#if defined(VERTEX_bokehVertex)
struct Light { vec4 posSize; vec4 color; vec4 extra; };
layout(std430, binding = BIND_VERTEX_BUFFER_2) readonly buffer Lights { Light lights[]; };
layout(std430, binding = BIND_VERTEX_BUFFER_3) readonly buffer LightCount { uint lightCount; };
layout(location = 0) out vec2 local;
layout(location = 1) out vec3 tint;
layout(location = 2) flat out float shape;

// How a light of a kind lives: neon buzzes, candles flicker, bulbs breathe, the traffic light
// changes (every period divides an hour; the flicker's noise repeats after the hour's 9000 cells).
vec3 animated(vec3 c, int kind, float phase, float t) {
    if (kind == 2) return c * (0.88 + 0.12 * sin(t * TAU / 3.0 + phase));
    if (kind == 5) return c * (0.9 + 0.1 * sin(t * TAU / 6.0 + phase));
    if (kind == 6) return c * (0.75 + 0.25 * noiseRepeatingX(vec2(t * 2.5 + phase * 10.0, phase), 9000.0));
    if (kind == 3) {
        float cycle = mod(t + phase * 5.0, 30.0);
        return cycle < 13.0 ? c : cycle < 16.0 ? vec3(1.9, 0.8, 0.08) : vec3(0.15, 1.6, 0.5);
    }
    return c;
}

// By day the street lamps are off, the neon signs all but lost against the grey (their glass
// tubes hang out over the pavement, and by day only their glow would be seen, floating), and
// every other light shows less, though the shops' windows still colour a rainy noon.
// The lamps and signs come on only as the street itself goes dark, so at dusk they light up where
// the dimming houses stand rather than hang bright over a grey daylit street.
float dayDimming(int kind) {
    float day = outdoorLight();
    // Under a dark rain cloud the street keeps its lights on through the day: the shops glow, the
    // signs show and a few lamps stay lit; once the shower passes and the sky breaks they pale.
    float lit = smoothstep(0.12, 0.5, day) * mix(0.75, 1.0, dryness());
    return kind == 0 ? mix(1.0, 0.03, lit) : kind == 2 ? mix(1.0, 0.04, lit)
         : mix(1.0, mix(0.85, 0.62, dryness()), smoothstep(0.1, 0.6, day));
}

// Whether a light's colour is the cool blue of the street outside rather than a warm lamp.
bool coolLight(vec3 c) { return c.b > c.r && c.b > c.g; }

void bokehVertex() {
    int i = gl_InstanceIndex;
    int n = int(lightCount);
    float t = rainTime();
    vec2 centre, halfSize;
    vec3 c;
    float s = shapeDisc;
    if (i < 2 * n) {
        Light light = lights[i % n];
        int kind = int(light.posSize.w + 0.5);
        c = animated(light.color.rgb, kind, light.color.w, t) * dayDimming(kind);
        centre = light.posSize.xy;
        // A little smaller than their spacing, so a cluster of signs reads as separate lights
        // rather than one pale blot where a dozen discs overlap.
        float size = light.posSize.z * (cafeView() ? 1.0 : 0.78);
        // In the café the string bulbs sag unevenly and hang at different depths, so their
        // discs differ in size and height and do not stand in a row like a printed border; the
        // counter's lamps are small and low.
        if (cafeView()) {
            float pick = hash11(float(i % n) * 7.31);
            // Only lamps make light in the room: every disc sits on a bulb, a shade, a candle on
            // a table, a bottle on a shelf or the street seen through the back window.
            if (kind == 5 && centre.y < 0.3) {
                // A third of the string's bulbs are out; the rest hang at uneven depths.
                centre.y += (pick - 0.5) * 0.08;
                size *= 0.35 + 0.9 * pick * pick;
                c *= step(0.33, hash11(float(i % n) * 3.17)) * (0.7 + 0.6 * pick);
            } else if (kind == 5) {
                // The hanging lamps glow under their shades: a soft glow with no hard edge, so
                // the water running across it bends it rather than cutting it into slivers.
                size *= 1.25;
                c *= 2.2;
                s = shapeHalo;
            } else if (kind == 4) {
                // Nothing stands on the counter to give them: the counter's lights are out.
                c *= 0.0;
            } else if (kind == 6) {
                // A candle stands on the nearest table, a little to one side of its middle.
                float cell = floor(centre.x * 1.6 + 0.5);
                centre = vec2(cell / 1.6 + (pick - 0.5) * 0.06, 0.815 + 0.03 * hash11(cell * 4.3));
                size *= 0.28 + 0.2 * pick;
                c *= 0.8;
            } else if (kind == 1 && coolLight(light.color.rgb)) {
                // The street lamps and windows across the road, seen through the back window.
                centre = vec2(0.68 + (centre.x - 1.175) * 0.6, 0.37 + (centre.y - 0.4) * 0.8);
                size *= 0.5 + 0.5 * pick;
                c *= 0.8;
            } else if (kind == 1) {
                // The glints of the bottles on the shelves: small, and only where there are shelves.
                size *= 0.35 + 0.35 * pick;
                c *= step(centre.x, 0.4);
            }
        }
        halfSize = vec2(size);
        if (i >= n) {
            float reflection = light.extra.x;
            if (reflection > 0.0) {
                // Mirrored in the wet street below the light, stretched into a rippling streak.
                float near = clamp(abs(centre.x - vanishingPoint.x) / 1.2, 0.05, 1.3);
                float ground = vanishingPoint.y + 0.28 * near;
                float above = max(ground - centre.y, 0.0);
                centre.y = ground + above * 0.85;
                halfSize = vec2(size * 0.6, max(above * 0.75, size * 1.2));
                c *= reflection * 0.5 * mix(0.35, 1.7, wetness());
                s = shapeStreak;
            } else {
                halfSize = vec2(size * 3.0);
                c *= 0.035;
                s = shapeHalo;
            }
        }
    } else {
        int k = i - 2 * n;
        int car = k / 4, part = k % 4;
        bool toward = (car & 1) == 0;
        float passes = float(150 + 23 * car);              // an hour's: one in 16...24 s
        float run = t * passes / 3600.0 + hash11(float(car) * 3.7);
        // Passes are counted within the hour, so a car on its way stays across the clock's wrap.
        float cycle = mod(floor(run), passes), along = fract(run);
        float present = step(hash21(vec2(float(car), cycle)), 0.55);
        float depth = toward ? mix(14.0, 0.9, along) : mix(0.9, 14.0, along);
        float near = 1.0 / depth;
        float lane = toward ? -0.45 : 0.45;
        float lamp = (part & 1) == 0 ? -0.13 : 0.13;
        centre = vanishingPoint + vec2((lane + lamp) * near, 0.2 * near);
        float size = 0.006 + 0.045 * near;
        halfSize = vec2(size);
        c = toward ? vec3(1.6, 1.45, 1.2) : vec3(1.5, 0.08, 0.04);
        c *= present * smoothstep(0.0, 0.08, along) * smoothstep(1.0, 0.85, along) * mix(1.0, mix(0.8, 0.35, dryness()), outdoorLight());
        if (part >= 2) {
            centre.y = vanishingPoint.y + 0.28 * near + 0.08 * near;
            halfSize = vec2(size * 0.6, size * 2.5);
            c *= 0.3 * mix(0.35, 1.7, wetness());
            s = shapeStreak;
        }
    }
    vec2 corner = vec2(gl_VertexIndex & 1, (gl_VertexIndex >> 1) & 1) * 2.0 - 1.0;
    // One layer pixel of margin, so the soft edge is never cut.
    vec2 margin = vec2(2.0 * viewPixel() * layoutScale);
    vec2 extent = halfSize + margin;
    local = corner * extent / halfSize;
    tint = c;
    shape = s;
    gl_Position = clipFromGlass(glassFromLayout(centre + corner * extent));
}
#endif

#if defined(FRAGMENT_bokehFragment)
layout(location = 0) in vec2 local;
layout(location = 1) in vec3 tint;
layout(location = 2) flat in float shape;
layout(location = 0) out vec4 color;

// Lights are seen through rain and a misted pane: well below their own brightness.
const float lightGain = 0.19;

void bokehFragment() {
    float r = length(local);
    float glow;
    if (shape == shapeDisc) {
        // An out-of-focus disc: flat, a slightly brighter rim, an edge soft by about a pixel.
        float aa = max(fwidth(r), 1e-3);
        glow = (1.0 - smoothstep(1.0 - 1.5 * aa, 1.0, r)) * (0.85 + 0.2 * smoothstep(0.5, 0.95, r));
        // The café's lamps hang close behind the glass, further out of focus: their discs are
        // softer at the edge, a little brighter round the rim than in the middle.
        if (cafeView()) glow = (1.0 - smoothstep(0.8 - 1.5 * aa, 1.0, r)) * (0.7 + 0.4 * smoothstep(0.3, 0.9, r));
    } else if (shape == shapeStreak) {
        float ripple = 0.7 + 0.3 * sin(local.y * 9.0 + rainTime() * TAU / 2.0 + local.x);
        glow = exp(-local.x * local.x * 3.5 - local.y * local.y * 2.2) * ripple * saturate(1.0 - r * 0.6);
    } else {
        glow = saturate(1.0 - r) * exp(-r * r * 3.0);
    }
    color = vec4(tint * glow * lightGain, 0.0);
}
#endif

// ---- The mist (rain layers, alpha only) ---------------------------------------------------------

#if defined(FRAGMENT_recoverFragment)
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;

// What the mist grows back toward: thick, a little thicker low on the pane where it is warmer
// inside, unevenly. The pass's blend colour sets how far it gets in one redraw.
void recoverFragment() {
    float patches = fbm(vec2(uv.x * glassAspect(), uv.y) * 3.0 + 5.0, 3);
    color = vec4(0.0, 0.0, 0.0, 0.86 + 0.08 * uv.y + 0.06 * patches);
}
#endif

#if defined(STAGE_VERTEX) || defined(STAGE_FRAGMENT)
struct Stroke { vec4 ends; vec4 info; };
#endif

#if defined(VERTEX_strokeVertex)
layout(std430, binding = BIND_VERTEX_BUFFER_2) readonly buffer Strokes { Stroke strokes[]; };
layout(location = 0) out vec2 glassPoint;
layout(location = 1) flat out vec4 ends;
layout(location = 2) flat out float radius;

// A quad round the capsule of one stroke, a pixel wider on every side.
void strokeVertex() {
    Stroke s = strokes[gl_InstanceIndex];
    vec2 a = s.ends.xy, b = s.ends.zw;
    float r = s.info.x;
    vec2 along = b - a;
    float len = length(along);
    vec2 dir = len > 1e-6 ? along / len : vec2(0.0, 1.0);
    vec2 across = vec2(-dir.y, dir.x);
    float pad = 1.4 * r + 2.0 * viewPixel();
    vec2 corner = vec2(gl_VertexIndex & 1, (gl_VertexIndex >> 1) & 1);
    glassPoint = a + dir * mix(-pad, len + pad, corner.x) + across * mix(-pad, pad, corner.y);
    ends = s.ends;
    radius = r;
    gl_Position = clipFromGlass(glassPoint);
}
#endif

#if defined(FRAGMENT_strokeFragment)
layout(location = 0) in vec2 glassPoint;
layout(location = 1) flat in vec4 ends;
layout(location = 2) flat in float radius;
layout(location = 0) out vec4 color;

// The water clears the mist along the middle of the drop's path: a sliding drop leaves a trail
// narrower than itself, the film at its sides breaking up into mist again.
void strokeFragment() {
    // The path wanders a little from side to side and swells and pinches as the water runs,
    // both set by the place on the pane, so one drop's strokes join into a single run.
    vec2 at = vec2(glassPoint.y, ends.x);
    float wander = (valueNoise(at * vec2(10.0, 9.0)) - 0.5) * 0.8 * radius;
    float swell = valueNoise(at * vec2(11.0, 13.0) + 3.7);
    vec2 pa = glassPoint - vec2(wander, 0.0) - ends.xy, ba = ends.zw - ends.xy;
    float h = saturate(dot(pa, ba) / max(dot(ba, ba), 1e-12));
    float dist = length(pa - ba * h);
    // Where the water gathers it beads along the run, a lens wider than the film between.
    float bead = smoothstep(0.6, 0.95, valueNoise(at * vec2(23.0, 7.0) + 1.3)) * smoothstep(0.3, 0.6, valueNoise(at * vec2(6.0, 3.0) + 8.1));
    float core = max(radius * (0.1 + 0.38 * swell * swell + 0.22 * bead), 1.0 * viewPixel());
    float soft = max(radius * 0.35, 2.0 * viewPixel());
    // A run is not one unbroken line down the pane: where the film thins the mist closes over it
    // again, so most runs break up and end partway, each over its own stretches, and the runs
    // differ in width as their drops did.
    float film = smoothstep(0.3, 0.6, valueNoise(vec2(glassPoint.y * 3.0, ends.x * 41.0)));
    float width = 0.7 + 0.6 * valueNoise(vec2(ends.x * 23.0, 2.5));
    core *= width;
    color = vec4(0.0, 0.0, 0.0, 0.7 * mix(0.25, 1.0, film) * (1.0 - smoothstep(core - soft, core + soft, dist)));
}
#endif

// ---- The glass and its drops (main pass) --------------------------------------------------------

#if defined(FRAGMENT_glassFragment) || defined(FRAGMENT_dropFragment)
layout(binding = BIND_FRAGMENT_TEXTURE_0) uniform texture2D layers;
layout(binding = BIND_FRAGMENT_SAMPLER_0) uniform sampler layerSampler;

vec4 layerAt(vec2 uv, float lod) { return textureLod(sampler2D(layers, layerSampler), uv, lod); }

// A soft blur: four taps of a mip level, half a texel of that level apart, hide its blocks.
vec3 blurredAt(vec2 uv, float lod) {
    vec2 texel = u.layer.zw * exp2(lod) * 0.5;
    return 0.25 * (layerAt(uv + vec2(texel.x, texel.y * 0.3), lod).rgb + layerAt(uv - vec2(texel.x, texel.y * 0.3), lod).rgb +
                   layerAt(uv + vec2(-texel.x * 0.3, texel.y), lod).rgb + layerAt(uv + vec2(texel.x * 0.3, -texel.y), lod).rgb);
}
// The mist's blur: about 4 % of the pane's height, whatever the size.
float mistLod() { return clamp(log2(max(u.layer.y * 0.04, 1.0)) + 0.5, 0.0, max(u.motion.w - 1.0, 0.0)); }

// Light of the room on the inside of the glass: warm from the café, cool from the street.
vec3 glassAmbient() {
    vec3 night = cafeView() ? vec3(0.012, 0.015, 0.022) : vec3(0.009, 0.009, 0.012);
    // By day it is low: the grey daylight on the glass would lift the view's darks into a milky haze.
    return mix(night, cafeView() ? vec3(0.012, 0.013, 0.015) : vec3(0.026, 0.023, 0.02), outdoorLight());
}

// Where lights pile up, their brightest channel rolls off smoothly and the others with it, so
// that crowded lights keep their colour instead of burning to white.
vec3 keepHue(vec3 c) {
    // The ceiling stays under the night's exposure gain's clip, so no light burns to a flat white.
    const float knee = 0.42, ceiling = 0.82;
    float m = max(max(c.r, c.g), c.b);
    if (m <= knee) return c;
    float rolled = knee + (ceiling - knee) * (1.0 - exp(-(m - knee) / (ceiling - knee)));
    return c * (rolled / m);
}

// By day the mist's scattered grey lifts every dark on the pane: taken back off, the view keeps
// its blacks and its colours, and the lit shops and signs glow against them.
vec3 clearHaze(vec3 c) {
    float day = outdoorLight();
    // A soft toe rather than a cut, so the darks deepen without crushing to a flat black.
    c = max(c, 0.0);
    return c * c / (c + vec3(0.035) * day + 1e-5) * (1.0 + 0.12 * day);
}

// Seen from inside, the pane mirrors the room faintly: the warm glow of the café's lamps high
// behind the viewer and the lit tables low, softened where the glass is misted, fading by day.
// Seen from the street, it mirrors the street behind the viewer as faintly: a street lamp's cool
// glow high on one side, a sodium one on the other, and the lit shop fronts across the road low.
vec3 streetReflection(vec2 p, float mist) {
    vec2 a = p - vec2(0.25, 0.1), b = p - vec2(glassAspect() - 0.2, 0.16);
    float shops = smoothstep(0.55, 0.75, p.y) * (1.0 - smoothstep(0.8, 0.93, p.y)) * (0.5 + 0.5 * sin(p.x * 7.0 + 0.7));
    return (vec3(0.02, 0.028, 0.04) * exp(-dot(a, a) * 20.0) + vec3(0.04, 0.024, 0.008) * exp(-dot(b, b) * 24.0)
            + vec3(0.012, 0.01, 0.008) * shops) * (0.5 + 0.5 * mist) * (1.0 - 0.9 * outdoorLight());
}

vec3 roomReflection(vec2 uv, float mist) {
    vec2 p = vec2(uv.x * glassAspect(), uv.y);
    if (cafeView()) return streetReflection(p, mist);
    vec2 left = p - vec2(0.3, 0.12), right = p - vec2(glassAspect() - 0.35, 0.08);
    float lamps = exp(-dot(left, left) * 14.0) + 0.8 * exp(-dot(right, right) * 18.0);
    // The lamps themselves show in it as small soft bulbs under the dark rims of their shades.
    vec2 l1 = (left - vec2(0.0, 0.02)) * vec2(1.0, 1.6), r1 = (right - vec2(0.0, 0.02)) * vec2(1.0, 1.6);
    float bulbs = exp(-dot(l1, l1) * 900.0) + 0.8 * exp(-dot(r1, r1) * 1100.0);
    float tables = smoothstep(0.6, 1.0, uv.y) * (0.6 + 0.4 * sin(p.x * 5.0 + 1.3));
    return (vec3(0.07, 0.038, 0.017) * (lamps + 0.25 * tables) + vec3(0.22, 0.13, 0.06) * bulbs * (1.0 - 0.6 * mist))
         * (0.6 + 0.4 * mist) * (1.0 - 0.9 * outdoorLight());
}

// The window's frame round the pane: seen from inside, the café's wooden sill along its foot with
// a cup of coffee on it and the side rails at either edge, lit by the room's warm lamps after dark
// and the grey light of the window by day; seen from the street, the same frame painted a dark
// bottle green outside, wet, its ledge catching the café's light through the glass. Along the
// foot of the glass a bead of gathered water catches the light.
// The cup's handle, a ring on its left side, in the handle's own frame.
vec2 handlePoint(vec2 m) { return (m - vec2(-mugHalfWidth - 0.004, -0.065)) * vec2(1.0, 0.8); }
// How far into the side rails a point of the pane lies, in pane heights (negative on the glass).
float railDepth(vec2 uv) { return railWidth - min(uv.x * glassAspect(), (1.0 - uv.x) * glassAspect()); }
// Whether the cup's body, mouth or handle covers a point, given its frame and the handle's.
float cupCover(vec2 m, vec2 hq, float px) {
    float body = 1.0 - smoothstep(-px, px, max(abs(m.x) - mugHalfWidth, max(-m.y - mugHeight, m.y)));
    float mouth = 1.0 - smoothstep(-px, px, length((m - vec2(0.0, -mugHeight)) * vec2(1.0, 4.0)) - mugHalfWidth);
    float handle = (1.0 - smoothstep(-px, px, abs(length(hq) - 0.021) - 0.0065)) * step(hq.x, 0.0);
    return saturate(max(max(body, mouth), handle)) * (cafeView() ? 0.0 : 1.0);
}
// Whether the frame or the cup stands in front of this point of the glass.
bool onSill(vec2 uv) {
    vec2 m = mugPoint(uv);
    return uv.y > sillTop + viewPixel() || railDepth(uv) > 0.0 || cupCover(m, handlePoint(m), 0.0) > 0.5;
}
vec4 sill(vec2 uv) {
    float px = viewPixel();
    float cover = smoothstep(sillTop - px, sillTop + px, uv.y);
    float face = 1.0 - smoothstep(sillTop + 0.016 - px, sillTop + 0.016 + px, uv.y);
    float x = uv.x * glassAspect();
    float grain = 0.8 + 0.25 * valueNoise(vec2(x * 2.0, uv.y * 90.0)) + 0.1 * valueNoise(vec2(x * 30.0, uv.y * 400.0));
    float day = outdoorLight();
    bool outside = cafeView();
    vec3 wood = (outside ? vec3(0.022, 0.06, 0.04) : vec3(0.16, 0.075, 0.035)) * grain;
    // Outside, one green paint: the grey day lights it, after dark the street's lamps and the
    // café's glow warm it a little without turning its colour.
    vec3 roomLight = outside ? mix(vec3(1.2, 1.0, 0.8), vec3(1.6, 1.65, 1.7), day) : mix(vec3(0.9, 0.6, 0.35), vec3(1.1, 1.1, 1.05), day);
    vec3 lit = wood * roomLight * (outside ? mix(0.75, 0.9, day) : mix(0.5, 0.9, day));
    // The lamps pool on the ledge a little to either side.
    lit *= 0.7 + 0.6 * exp(-pow((x - 0.3) * 2.2, 2.0)) + 0.4 * exp(-pow((x - glassAspect() + 0.35) * 2.5, 2.0));
    // Outside, the wet paint mirrors the lit room in soft streaks.
    // The café's light spills out over the ledge and along the rails' inner edges.
    vec3 spill = outside ? wood * vec3(0.5, 0.3, 0.15) * (1.0 - 0.6 * day) : vec3(0.0);
    if (outside) lit += spill * (0.8 + 0.8 * valueNoise(vec2(x * 9.0, 2.0)));
    // Below the ledge: its rounded nosing catching the light from above, the shadow it casts,
    // then the panelled wall under the window (the café's stall riser outside, the sill's apron
    // inside), its moulded panel lit along its top edge and darkening toward the floor.
    float v = saturate((uv.y - sillTop - 0.016) / (1.0 - sillTop - 0.016));
    float nosing = 1.0 - smoothstep(0.0, 0.22, v);
    float underNose = smoothstep(0.18, 0.26, v) * (1.0 - smoothstep(0.3, 0.55, v));
    float panelTop = exp(-pow((v - 0.5) / 0.04, 2.0)), panelFoot = exp(-pow((v - 0.93) / 0.04, 2.0));
    float apronLevel = mix(0.45, 0.85, day) * (1.0 - 0.35 * v);
    vec3 front = wood * roomLight * apronLevel * (1.0 - 0.5 * underNose + 0.6 * panelTop - 0.3 * panelFoot)
               + lit * 0.8 * nosing + spill * 0.3 * (1.0 - v);
    // Outside, the rain runs down the paint in glossy streaks that mirror the sky's grey.
    if (outside) front += mix(vec3(0.006, 0.008, 0.012), vec3(0.03, 0.034, 0.04), day) * smoothstep(0.7, 0.95, valueNoise(vec2(x * 90.0, 0.5))) * (0.4 + 0.6 * valueNoise(vec2(x * 90.0, v * 3.0))) * (1.0 - nosing);
    vec3 c = mix(front, lit * (0.85 + 0.15 * smoothstep(sillTop, sillTop + 0.016, uv.y)), face);
    // The shadow of the glass's bead along the ledge's back edge.
    c *= 0.6 + 0.4 * smoothstep(sillTop, sillTop + 0.006, uv.y);
    // The side rails: a flat face with a lit bevel on the edge toward the glass and the room's
    // light falling off down them, the foot darker where they meet the sill.
    float rail = railDepth(uv);
    float railCover = smoothstep(-px, px, rail) * (1.0 - cover * face);
    float bevel = exp(-pow((rail - 0.004) / 0.003, 2.0));
    vec3 railCol = wood * roomLight * mix(0.28, 0.55, day) * (0.8 + 0.3 * (1.0 - uv.y)) + lit * 0.6 * bevel + spill * 0.25;
    railCol *= 1.0 - 0.5 * smoothstep(0.004, 0.0, rail);
    c = mix(c, railCol, railCover * (1.0 - step(sillTop + 0.016, uv.y) * 0.0));
    cover = max(cover, railCover);
    // A cup of coffee left on the ledge: a round-bodied glazed mug lit from the room on its left,
    // its handle toward the light, the dark coffee in its mouth, a tight dark shadow where it
    // stands and a softer one cast away from the lamps.
    vec2 m = mugPoint(uv);
    float halfW = mugHalfWidth, h = mugHeight;
    float body = 1.0 - smoothstep(-px, px, max(abs(m.x) - halfW, max(-m.y - h, m.y)));
    vec2 hq = handlePoint(m);
    // Its mouth, seen a little from above: the lit inside of the far wall, then the coffee.
    float e = length((m - vec2(0.0, -h)) * vec2(1.0, 4.0));
    float mouth = 1.0 - smoothstep(-px, px, e - halfW);
    float coffee = 1.0 - smoothstep(-px, px, e - 0.82 * halfW);
    float lip = exp(-pow((e - 0.91 * halfW) / 0.004, 2.0));
    // Round: its normal turns from the lamps on the left into shade on the right, with a little
    // light bounced back from the glass on its far edge; a highlight of the lamps down the glaze,
    // the edges darker where the glaze turns away, the foot darker still.
    float round = clamp(m.x / halfW, -1.0, 1.0);
    vec2 normal = vec2(round, sqrt(max(1.0 - round * round, 0.0)));
    float lambert = saturate(dot(normal, normalize(vec2(-0.7, 0.55))));
    float shadeMug = (0.12 + 0.95 * lambert + 0.1 * smoothstep(0.75, 1.0, round))
                   * (0.6 + 0.4 * smoothstep(0.0, -0.035, m.y)) * (0.75 + 0.25 * normal.y);
    float glint = exp(-pow((round + 0.42) * 10.0, 2.0)) * (0.6 + 0.4 * smoothstep(0.0, -0.06, m.y));
    vec3 glaze = vec3(0.36, 0.1, 0.05);
    vec3 mugLight = mix(vec3(1.0, 0.62, 0.32) * 0.55, vec3(0.75, 0.78, 0.82), day);
    vec3 mug = glaze * mugLight * shadeMug + mugLight * 0.5 * glint + mugLight * 0.06 * (1.0 - normal.y);
    mug = mix(mug, glaze * mugLight * (0.35 + 0.55 * saturate(0.5 + m.x / halfW)) + mugLight * 0.12 * lip, mouth);
    vec2 shine = (m - vec2(-0.012, -h + 0.002)) * vec2(1.0, 4.0);
    mug = mix(mug, vec3(0.03, 0.014, 0.006) + mugLight * 0.14 * exp(-dot(shine, shine) / 1e-4), coffee);
    float cup = cupCover(m, hq, px);
    vec2 contact = (m - vec2(0.0, 0.001)) * vec2(1.0, 9.0);
    vec2 castAt = (m - vec2(0.035, 0.004)) * vec2(0.8, 5.0);
    // Only the view from inside has the cup, and so its shadows.
    float hasCup = outside ? 0.0 : face;
    c *= (1.0 - 0.7 * exp(-dot(contact, contact) / (halfW * halfW * 1.1)) * hasCup)
       * (1.0 - 0.35 * exp(-dot(castAt, castAt) / (halfW * halfW * 1.6)) * hasCup);
    float handleShade = 0.3 + 0.6 * saturate(0.5 - (hq.y / 0.021)) * saturate(0.6 - hq.x / 0.02);
    c = mix(c, mix(glaze * mugLight * handleShade + mugLight * 0.1 * exp(-pow((length(hq) - 0.026) / 0.002, 2.0)), mug, max(body, mouth)), cup);
    return vec4(c, max(cover, cup));
}

// The cup mirrored faintly in the glass just behind it, a little up and to the right, lit by the
// room: only after dark, when the room is brighter than the street.
vec3 mugReflection(vec2 uv) {
    vec2 m = mugPoint(uv) - vec2(0.014, -0.008);
    float round = clamp(m.x / mugHalfWidth, -1.0, 1.0);
    return vec3(0.05, 0.017, 0.008) * (0.4 + 0.6 * saturate(0.6 - round)) * smoothstep(-mugHeight - 0.01, -0.02, m.y)
         * cupCover(m, handlePoint(m), 4.0 * viewPixel()) * (1.0 - 0.85 * outdoorLight());
}

vec3 flashOnGlass(float mist) { return vec3(0.5, 0.55, 0.75) * u.look.z * (0.06 + 0.14 * mist) * (cafeView() ? 0.5 : 1.0); }
#endif

#if defined(FRAGMENT_glassFragment)
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;

void glassFragment() {
    // The mist's slope: across a trail it rises from the clear middle to the misted sides.
    vec2 texel = u.layer.zw;
    vec2 slope = vec2(layerAt(uv + vec2(texel.x, 0.0), 1.0).a - layerAt(uv - vec2(texel.x, 0.0), 1.0).a,
                      layerAt(uv + vec2(0.0, texel.y), 1.0).a - layerAt(uv - vec2(0.0, texel.y), 1.0).a);
    // A trail's water film is a thin lens: it bends the view sideways toward its edges.
    vec2 bent = uv - slope * texel * 9.0;
    vec4 sharp = layerAt(bent, 0.0);
    // Only the fresh middle of a trail is clear: as the mist grows back an old trail fades into
    // it long before it is whole again, so just the newest few stand out.
    float mist = smoothstep(0.16, 0.62, 0.5 * layerAt(uv, 0.0).a + 0.5 * layerAt(uv, 1.0).a);
    float lod = mistLod();
    // The café's room stands close behind the glass: the mist softens it less than the street.
    // The street's lit fronts and lamps keep their shapes through it after dark too, a little
    // softer than by day, so the night still reads as a street and not as loose blobs.
    // The condensation lies thickest low on the pane and toward its frame, where the glass is
    // coldest, and thins toward the middle and top, where the street shows through it softly
    // but with its shapes: a light shower leaves most of the pane so, a downpour fogs it all.
    float edge = length((uv - 0.5) * vec2(1.0, 0.8));
    float heavy = saturate(smoothstep(0.55, 1.0, uv.y) + 0.6 * smoothstep(0.35, 0.75, edge)
                           + 1.4 * smoothstep(0.35, 0.9, rainAmount()));
    float thin = cafeView() ? 3.2 : mix(0.6, 0.8, outdoorLight()) + 1.3 * (1.0 - heavy);
    vec3 blurred = blurredAt(uv, max(lod - thin, 0.0));
    vec3 scattered = layerAt(uv, min(lod + 2.0, max(u.motion.w - 1.0, 0.0))).rgb;
    // Mist scatters: the view behind it is blurred, paler and flatter, and the lights glow wide.
    // By day the mist is thinner: the street's colours show through it more and it pales the
    // view less, but nothing sharp shows through it; only the trails are clear.
    float night = 1.0 - outdoorLight();
    // The café's room, close behind the glass, keeps its shapes through the mist as well.
    float thick = night * (cafeView() ? 0.35 : 1.0);
    vec3 veil = mix(blurred * 0.86 + scattered * 0.12 + glassAmbient() * 0.2,
                    blurred * 0.7 + scattered * 0.08 + vec3(luminance(blurred)) * 0.04 + glassAmbient() * 0.6, thick);
    vec3 misted = veil;
    // Where a drop has cleared the mist the water film stays: the view is sharp but still lit by
    // the glass, so a trail reads as a clear streak, never a dark bar.
    // After dark the water is clear, not milky: the street shows through it dark and sharp with
    // its lights, and only a little of the glass's scattered light.
    vec3 clear = sharp.rgb * 1.08 + (scattered * 0.12 + glassAmbient() * 0.45) * (cafeView() ? 0.75 - 0.35 * night : 0.3 + 0.05 * night);
    // A shower's last drops leave a thin, patchy mist the street shows through; a downpour
    // fogs the pane thick and pale.
    float wet = wetness();
    // The water running in a trail is lit by the same scattered light, a little less, so a trail
    // stays a clear streak in the thickest mist.
    vec3 pale = (vec3(luminance(scattered)) * 0.22 + glassAmbient() * 0.5) * wet * wet * mix(1.0, 0.45, outdoorLight());
    misted = mix(mix(sharp.rgb, blurred, 0.6) * 1.05 + glassAmbient() * 0.4, misted, mix(0.3, 1.0, wet)) + pale;
    // A trail is clear water on the glass: it lets the view through and catches the light along
    // its edges, so it is never darker than the mist it cut.
    vec3 channel = max(clear + pale * 0.3, max(misted, veil) * mix(0.82, 1.0, outdoorLight()))
                 + (scattered * 0.1 + glassAmbient() * 0.3) * (0.1 + 0.8 * saturate(length(slope) * 1.5)) * (1.0 - 0.75 * outdoorLight());
    vec3 c = mix(channel, misted, mist) + flashOnGlass(mist);
    // Along a trail's edges the water's rim bends the light: a thin dark line against the day's
    // pale mist, a bright one catching the street's lights at night.
    // Only a hint of it: a drawn line on both sides would make each run an outlined tube.
    float meniscus = saturate(length(slope) * 3.0) * mist * (1.0 - mist) * 4.0;
    float outdoor = outdoorLight();
    c = c + (scattered * 0.2 + glassAmbient() * 0.5) * meniscus * 0.3 * (1.0 - outdoor);
    // The run is a low ridge of water: lit on the side toward the room's light, in its own shade on
    // the other, so it reads as a rounded run of water and not as a flat cut in the mist.
    float ridge = clamp(dot(slope, vec2(-0.8, -0.6)) * 3.0, -1.0, 1.0) * (1.0 - mist);
    c *= 1.0 + 0.1 * max(ridge, 0.0) * mix(0.6, 1.2, outdoor) - 0.03 * max(-ridge, 0.0);
    c += roomReflection(uv, mist) + mugReflection(uv);
    // Water gathers along the foot of the glass in a bead that catches the light.
    float bead = exp(-pow((uv.y - sillTop + 0.004) / 0.0035, 2.0));
    c += (scattered * 0.5 + glassAmbient() * 1.5 + vec3(0.02, 0.015, 0.01)) * bead;
    vec4 ledge = sill(uv);
    c = mix(c, ledge.rgb + flashOnGlass(1.0), ledge.a);
    // Steam curls up from the cup and thins away, lit by the room. It rises 900 cells an hour and
    // sways through 450, the periods of its patterns, so it runs on across the clock's wrap.
    vec2 m = mugPoint(uv);
    float up = -(m.y + mugHeight);
    float rise = rainTime() * 0.25 - up * 9.0;
    float sway = (noiseRepeatingX(vec2(rise * 0.5, 3.0), 450.0) - 0.5) * 0.6 * up;
    float plume = exp(-pow((m.x - sway) / (0.01 + 0.25 * up), 2.0));
    float wisp = smoothstep(0.35, 0.8, noiseRepeatingX(vec2(rise, (m.x - sway) * 60.0), 900.0));
    float steam = plume * wisp * smoothstep(0.0, 0.02, up) * (1.0 - smoothstep(0.04, 0.14, up)) * (cafeView() ? 0.0 : 1.0);
    c += mix(vec3(0.06, 0.045, 0.03), vec3(0.04, 0.042, 0.045), outdoorLight()) * steam;
    c *= 1.0 - 0.3 * smoothstep(0.35, 0.8, edge);
    color = vec4(finishColor(keepHue(clearHaze(c)), u.look.w, gl_FragCoord.xy), 1.0);
}
#endif

#if defined(STAGE_VERTEX) || defined(STAGE_FRAGMENT)
struct Drop { vec4 shape; vec4 info; };
#endif

#if defined(VERTEX_dropVertex)
layout(std430, binding = BIND_VERTEX_BUFFER_2) readonly buffer Drops { Drop drops[]; };
layout(location = 0) out vec2 local;
layout(location = 1) flat out vec4 shape;   // centre x, y, radius, stretch
layout(location = 2) flat out float fade;

// A quad round one drop: sliding drops stretch upward into a tail; drops smaller than a pixel
// are drawn a pixel wide and fainter, so that they never sparkle.
void dropVertex() {
    Drop d = drops[gl_InstanceIndex];
    float r = d.shape.z;
    float px = viewPixel();
    // The beads a sliding drop strands come off it at even steps straight down its path: drawn
    // there they would hang in strings like a bead curtain. Each resting bead is drawn nudged off
    // the path by its own seed, a little up or down and to either side, and half of the small
    // ones, which would dry away first, are left out.
    if (d.shape.w <= 0.0) {
        vec2 h = hash22(vec2(d.info.x * 613.7, d.info.x * 97.3 + 11.0));
        d.shape.xy += (h - 0.5) * vec2(0.05, 0.03) * (0.4 + 0.6 * saturate(0.004 / max(r, 1e-4)));
        r *= max(step(0.5, hash11(d.info.x * 271.3)), step(0.006, r));
        // The glass is wetter in some places than in others: in the drier patches most of the
        // resting beads have run off or dried, in the wetter ones they crowd, and their sizes vary.
        float wetPatch = smoothstep(0.3, 0.7, valueNoise(d.shape.xy * vec2(2.2, 1.6) + 4.1));
        r *= step(hash11(d.info.x * 53.9), mix(0.3, 1.0, wetPatch)) * mix(0.75, 1.3, hash11(d.info.x * 91.7));
    }
    // No drop hangs over the frame or the cup: one cut off by their edges would read as a
    // stray bead lying on them.
    vec2 m = mugPoint(vec2(d.shape.x / glassAspect(), d.shape.y));
    float clearance = r + 2.0 * viewPixel();
    r *= step(d.shape.y + clearance, sillTop) * step(railWidth + clearance, min(d.shape.x, glassAspect() - d.shape.x))
       * max(step(mugHalfWidth + 0.03 + clearance, abs(m.x + 0.012)), step(m.y, -mugHeight - 0.03 - clearance));
    float stretch = 1.0 + clamp(d.shape.w * 2.5, 0.0, 0.5);
    float drawn = max(r, px);
    vec2 corner = vec2(gl_VertexIndex & 1, (gl_VertexIndex >> 1) & 1) * 2.0 - 1.0;
    vec2 extent = vec2(drawn + px, drawn * stretch + px);
    // The tail goes up (toward smaller y); the quad reaches further that way.
    vec2 offset = vec2(corner.x * extent.x, corner.y < 0.0 ? -extent.y : drawn + px);
    local = offset / drawn;
    shape = vec4(d.shape.xy, drawn, stretch);
    fade = saturate((r * r) / (px * px)) * step(1e-6, r);
    gl_Position = clipFromGlass(d.shape.xy + offset);
}
#endif

#if defined(FRAGMENT_dropFragment)
layout(location = 0) in vec2 local;
layout(location = 1) flat in vec4 shape;
layout(location = 2) flat in float fade;
layout(location = 0) out vec4 color;

void dropFragment() {
    // The drop's outline: round below; a sliding drop is drawn out upward into an egg, a little
    // narrower toward its rounded top.
    vec2 q = local;
    if (q.y < 0.0) {
        float up = -q.y / shape.w;
        q = vec2(q.x / mix(1.0, 0.8, up), -up);
    }
    // No drop is a perfect bead: water sitting on glass spreads unevenly, more so the bigger it is,
    // and each has its own outline, flattened a little and lobed.
    vec2 seed = hash22(shape.xy * 317.0);
    float angle = atan(q.y, q.x);
    float uneven = saturate(shape.z / (8.0 * viewPixel()));
    float lobes = 0.07 * sin(2.0 * angle + seed.x * TAU) + 0.05 * sin(3.0 * angle + seed.y * TAU);
    q *= vec2(1.0 + 0.12 * (seed.y - 0.5) * uneven, 1.0) * (1.0 + lobes * uneven);
    float rr = dot(q, q);
    float r = sqrt(rr);
    float aa = max(fwidth(r), 1e-3);
    float inside = 1.0 - smoothstep(1.0 - aa, 1.0, r);
    if (inside * fade <= 0.0 || onSill(gl_FragCoord.xy * u.layer.zw * 0.5)) discard;

    // A drop on the pane is a strong wide-angle lens: it holds a whole stretch of the street round
    // it, shrunk and upside down, so the lights nearby sit in it as small bright points. The image
    // is read from the level whose texels match the drop's own pixels, so it is sharp but never
    // breaks into grain; it bulges a little toward the rim.
    float aspect = glassAspect();
    vec2 centreUv = vec2(shape.x / aspect, shape.y);
    float reach = 0.08 + 2.5 * shape.z;
    vec2 bend = -q * reach * (1.0 + 0.4 * rr);
    vec2 uv = centreUv + vec2(bend.x / aspect, bend.y);
    float shrink = 0.5 * reach / shape.z;
    float lod = clamp(log2(max(shrink, 1.0)) - 0.5, 0.0, max(u.motion.w - 1.0, 0.0));
    float day = outdoorLight();
    vec3 view = layerAt(uv, lod).rgb;
    // Clear water: a touch more contrast than the mist round it, more by day when the street's
    // greys would otherwise fill it like milk. The lens crowds the coloured lights round it into
    // specks side by side, which read as a rainbow fringe: it keeps their light and only a little
    // of their hue, and toward the rim, where it bends hardest, only the warm white of the street.
    view = max(view * mix(1.2, 1.45, day) - vec3(luminance(view)) * mix(0.08, 0.4, day), 0.0);
    view = mix(view, luminance(view) * vec3(1.04, 0.99, 0.92), 0.55 + 0.4 * smoothstep(0.3, 0.85, r));
    // The misted glass the drop sits on; the drop gathers light and is never darker than it.
    // A downpour's thick mist is paler still with the light it scatters.
    vec3 around = layerAt(centreUv, mistLod() + 0.5).rgb * 0.9 + glassAmbient() * 0.8
                + layerAt(centreUv, min(mistLod() + 2.5, max(u.motion.w - 1.0, 0.0))).rgb * 0.35 * wetness();
    float resolved = smoothstep(1.5, 4.0, shape.z / viewPixel());
    vec3 c = max(view + glassAmbient() * mix(0.3, 0.0, day), around * mix(mix(1.04, 1.1, resolved), 0.9, day));
    // The light it gathers shows as a bright rim, strongest low in the drop, opposite the light
    // that enters from above, and as a thin bright line along the water's edge. By day, against
    // the pale mist, the edge where the water turns away reads darker instead.
    float rim = smoothstep(0.72, 0.96, r) * (1.0 - smoothstep(0.96, 1.0, r));
    c += around * (0.25 + 0.6 * smoothstep(0.0, 0.8, q.y)) * rim * resolved * (1.0 - 0.7 * day);
    // Only a soft deepening toward the edge: a dark line round it would read as a drawn outline.
    c *= 1.0 - 0.12 * day * smoothstep(0.55, 1.0, r) * resolved;
    // A tiny glint of the room's light, up and to the left.
    // Where it sits and how the drop is shaped move it a little and make it brighter or fainter.
    // Only a drop big enough to hold it shows one, a soft streak rather than a printed dot; the
    // small beads only brighten a little on that side.
    vec2 glint = q - vec2(-0.32, -0.4) - (seed - 0.5) * vec2(0.35, 0.2);
    float big = smoothstep(5.0, 14.0, shape.z / viewPixel());
    c += vec3(0.9, 0.92, 1.0) * exp(-glint.x * glint.x * 70.0 - glint.y * glint.y * 160.0) * (0.25 + 0.25 * day) * (0.4 + seed.x) * big;
    c += around * 0.12 * exp(-dot(glint, glint) * 8.0) * resolved * (1.0 - big);
    c += flashOnGlass(0.0) + roomReflection(centreUv, 0.0);
    color = vec4(finishColor(keepHue(clearHaze(c)), u.look.w, gl_FragCoord.xy), inside * fade);
}
#endif
