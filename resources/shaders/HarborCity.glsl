// Harbor City Lights: a skyline across the water, looking west. Windows come on at dusk, ferries
// cross the harbour, cars stream over the bridge; clouds, rain, snow and fog follow the weather's
// look. The water mirrors the city's lights.
//
// sceneParameters:
//   0 (parallax x, parallax y, display offset, lit windows)
//   1 (cloud cover, rain, snow, fog)
//   2 (cloud darkness, wind, motion scale, low power)
//   3 (cloud drift, snow drift, exposure, 0)

#if defined(FRAGMENT_sceneFragment)
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;

const float horizonY = -0.16;

// The skyline's height at x for a row of buildings (`row` 0 far, 1 near), and the building's id.
float skyline(float x, float row, out vec2 id) {
    float width = row < 0.5 ? 0.07 : 0.11;
    float cell = floor(x / width);
    id = vec2(cell, row);
    float h = hash21(id);
    float centre = exp(-pow((x - 0.3) / 2.2, 2.0));  // taller downtown
    float height = row < 0.5 ? 0.08 + 0.32 * h * h * (0.4 + 0.6 * centre) : 0.02 + 0.06 * h * h;
    // Some towers step back near the top.
    float f = fract(x / width);
    if (hash21(id + 7.0) > 0.6 && (f < 0.2 || f > 0.8)) height *= 0.86;
    return horizonY + 0.02 + height;
}

// Lit windows on a building face at p (lit fraction `lit`), as light. Floors and bays are a few
// pixels tall even on a small target, and their edges are soft, so the grid never shimmers.
vec3 windows(vec2 p, vec2 id, float lit, float row) {
    vec2 scale = row < 0.5 ? vec2(70.0, 55.0) : vec2(48.0, 40.0);
    vec2 g = vec2(p.x * scale.x, (p.y - horizonY) * scale.y);
    vec2 cell = floor(g);
    vec2 f = fract(g);
    vec2 soft = scale * u.viewSize.w * 2.0;
    float pane = smoothstep(0.3 - soft.x, 0.3 + soft.x, f.x) * (1.0 - smoothstep(0.7 - soft.x, 0.7 + soft.x, f.x)) *
                 smoothstep(0.3 - soft.y, 0.3 + soft.y, f.y) * (1.0 - smoothstep(0.75 - soft.y, 0.75 + soft.y, f.y));
    float h = hash21(cell + id * 31.0);
    float on = step(h, lit * (row < 0.5 ? 0.8 : 0.35) * (0.5 + hash21(id + 3.0)));
    vec3 warm = mix(vec3(1.0, 0.7, 0.36), vec3(0.75, 0.85, 1.0), step(0.8, hash21(cell + 5.0)));
    return warm * on * pane * (0.35 + 0.45 * hash21(cell + 9.0));
}

// Clouds over the sky at direction d: density 0...1 and their shading.
float clouds(vec2 p, float cover, float drift) {
    vec2 q = vec2(p.x * 1.6 + drift * 40.0, p.y * 4.0);
    float n = fbm(q, 5);
    return smoothstep(1.0 - cover * 0.9 - 0.05, 1.05 - cover * 0.6, n + 0.1 * (p.y - horizonY));
}

// The city seen at p above the water line: colour (lit) and coverage.
vec4 city(vec2 p, float lit, float daylight, vec3 skyAtHorizon, float fog) {
    vec4 result = vec4(0.0);
    for (int row = 0; row < 2; ++row) {
        vec2 id;
        float top = skyline(p.x, float(row), id);
        if (p.y < top && p.y > horizonY) {
            float far = row == 0 ? 1.0 : 0.0;
            // Facades: a lit face and a shaded face per tower, darker glass bands of floors.
            float width = row == 0 ? 0.07 : 0.11;
            float face = step(0.55 + 0.2 * hash21(id + 4.0), fract(p.x / width));
            vec3 tone = mix(vec3(0.32, 0.34, 0.38), vec3(0.5, 0.47, 0.42), hash21(id + 6.0)) * mix(0.55, 1.0, far);
            vec3 facade = mix(vec3(0.012, 0.014, 0.022), tone * (1.0 - 0.35 * face), daylight);
            float floors = step(0.55, fract((p.y - horizonY) * (row == 0 ? 55.0 : 40.0)));
            facade *= 1.0 - 0.25 * floors * daylight;
            vec3 c = facade + windows(p, id, lit, float(row));
            float roofLight = step(top - 0.006, p.y) * step(0.8, hash21(id + 11.0)) * (1.0 - daylight);
            c += vec3(1.0, 0.15, 0.1) * roofLight * 2.0;
            c = mix(c, skyAtHorizon, saturate(0.18 * far * daylight + fog * (0.55 + 0.3 * far)));
            result = vec4(c, 1.0);
        }
    }
    return result;
}

// The bridge on the right: towers, cables, a deck and a stream of car lights.
vec4 bridge(vec2 p, float t, float motion, float daylight) {
    float x0 = 0.75, x1 = 2.6, deck = horizonY + 0.075;
    if (p.x < x0 - 0.05 || p.x > x1 + 0.05 || p.y < horizonY || p.y > horizonY + 0.36) return vec4(0.0);
    vec3 steel = mix(vec3(0.02, 0.02, 0.03), vec3(0.45, 0.2, 0.12), daylight);
    float alpha = 0.0;
    vec3 c = steel;
    // Towers.
    for (int i = 0; i < 2; ++i) {
        float tx = i == 0 ? 1.15 : 2.15;
        if (abs(p.x - tx) < 0.012 && p.y < horizonY + 0.32) alpha = 1.0;
        // Tower light.
        float beacon = 1.0 - smoothstep(0.0, 0.008, length(p - vec2(tx, horizonY + 0.325)));
        c += vec3(1.0, 0.1, 0.05) * beacon * (0.5 + 0.5 * step(0.5, fract(t / 2.0))) * 3.0;
        alpha = max(alpha, beacon);
    }
    // Main cable sagging between the towers, and its hangers.
    float span = (p.x - 1.65) / 0.5;
    float cable = horizonY + 0.1 + 0.22 * span * span;
    if (p.x > 1.15 && p.x < 2.15) {
        if (abs(p.y - cable) < 0.0025) alpha = 1.0;
        if (p.y < cable && p.y > deck && fract(p.x * 60.0) < 0.08) alpha = max(alpha, 0.5);
    }
    // Deck.
    if (abs(p.y - deck) < 0.008) {
        alpha = 1.0;
        // Cars: white headlights one way, red tail lights the other.
        for (int lane = 0; lane < 2; ++lane) {
            float dir = lane == 0 ? 1.0 : -1.0;
            // Whole cells a period, so the stream loops seamlessly; slower under reduce motion.
            float cells = motion < 0.99 ? 30.0 : 90.0;
            float x = p.x * 30.0 - dir * fract(t / 120.0) * cells;
            float cell = floor(x);
            float car = step(0.55, hash21(vec2(cell, float(lane)))) * (1.0 - smoothstep(0.1, 0.3, abs(fract(x) - 0.5)));
            vec3 lamp = lane == 0 ? vec3(1.0, 0.95, 0.8) : vec3(1.0, 0.12, 0.05);
            c += lamp * car * step(abs(p.y - deck - (lane == 0 ? 0.003 : -0.003)), 0.0025) * 2.5;
        }
    }
    return vec4(c, alpha);
}

// A ferry at p: hull, cabin and its lit windows.
vec4 ferry(vec2 p, float t, float motion, float index, float daylight) {
    float period = index == 0.0 ? 400.0 : 600.0;
    float dir = index == 0.0 ? 1.0 : -1.0;
    float phase = fract(t / period + index * 0.37);
    float x = -3.0 + 6.0 * (dir > 0.0 ? phase : 1.0 - phase);
    float y = horizonY - (index == 0.0 ? 0.12 : 0.06);
    float scale = index == 0.0 ? 1.0 : 0.7;
    vec2 q = (p - vec2(x, y)) / scale;
    float hull = step(abs(q.x), 0.12 - max(0.0, -q.y) * 0.6) * step(-0.018, q.y) * step(q.y, 0.0);
    float cabin = step(abs(q.x), 0.08) * step(0.0, q.y) * step(q.y, 0.025);
    float top = step(abs(q.x + 0.02), 0.035) * step(0.025, q.y) * step(q.y, 0.04);
    float body = max(hull, max(cabin, top));
    vec3 c = mix(vec3(0.02), vec3(0.8, 0.8, 0.78), daylight) * (hull > 0.0 ? 0.6 : 1.0);
    float win = cabin * step(0.4, fract(q.x * 90.0)) * step(0.008, q.y) * step(q.y, 0.018);
    c = mix(c, vec3(1.0, 0.8, 0.45) * 1.5, win * (1.0 - 0.7 * daylight));
    return vec4(c, body);
}

// The sky at p (above the water line), with clouds, moon and stars.
vec3 sky(vec2 p, vec4 weather, vec4 misc, float daylight, float stars) {
    vec3 dir = normalize(vec3(p.x * 0.55, max(p.y - horizonY, 0.0) + 0.02, -1.0));
    vec3 sun = normalize(u.sunDirection.xyz);
    vec3 c = clearSky(dir, sun, daylight);
    c += vec3(1.0, 0.8, 0.5) * sunDisc(dir, sun, 0.02) * 20.0 * daylight * (1.0 - weather.x);
    float night = 1.0 - daylight;
    c += vec3(0.9, 0.95, 1.0) * starField(dir, 0.04, SCENE_TIME) * night * night * (1.0 - weather.x) * smoothstep(0.05, 0.3, p.y - horizonY) * 0.6 * stars;
    vec3 moon = normalize(u.moonDirection.xyz);
    c += vec3(0.85, 0.88, 0.95) * moonDisc(dir, moon, 0.03, u.sunDirection.w) * (1.0 - weather.x * 0.8) * 1.5;
    // City glow near the horizon at night.
    c += vec3(0.25, 0.14, 0.08) * night * exp(-(p.y - horizonY) * 6.0) * 0.25;
    float cover = weather.x;
    float d = clouds(p, cover, misc.x);
    vec3 lit = mix(vec3(0.03, 0.03, 0.04) + vec3(0.12, 0.07, 0.05) * night * 0.5, vec3(0.85, 0.85, 0.88), daylight);
    lit = mix(lit, lit * 0.45, weather.y * 0.3);
    vec3 cloudColour = mix(lit, lit * (1.0 - 0.7 * u.sceneParameters[2].x), d);
    cloudColour += vec3(1.0, 0.5, 0.25) * daylight * (1.0 - daylight) * 1.5 * (1.0 - d);
    return mix(c, cloudColour, d * (0.45 + 0.55 * cover));
}

// Falling snow: a few layers of flakes drifting with the wind.
float snowfall(vec2 p, float amount, float drift, float lowPower) {
    float flakes = 0.0;
    int layers = lowPower > 0.5 ? 2 : 3;
    for (int i = 0; i < layers; ++i) {
        float scale = 10.0 + float(i) * 7.0;
        vec2 q = p * scale + vec2(drift * (2.0 + float(i)), drift * (5.0 + float(i) * 2.0));
        vec2 cell = floor(q);
        vec2 h = hash22(cell + float(i) * 17.0);
        if (h.x > amount * 0.9) continue;
        vec2 c = cell + 0.2 + 0.6 * hash22(cell + 3.0 + float(i));
        float r = 0.06 + 0.05 * h.y;
        flakes += 1.0 - smoothstep(r * 0.5, r, length(q - c));
    }
    return saturate(flakes);
}

// Rain streaks falling past the camera.
float rainfall(vec2 p, float amount, float motion, float wind) {
    float streaks = 0.0;
    for (int i = 0; i < 2; ++i) {
        float scale = 40.0 + float(i) * 25.0;
        vec2 q = vec2(p.x * scale + p.y * wind * 8.0, p.y * scale * 0.08 + fract(SCENE_TIME / 4.0) * (motion < 0.99 ? 10.0 : 24.0) * (1.0 + float(i)));
        vec2 cell = floor(q);
        float h = hash21(cell + float(i) * 7.0);
        float on = step(1.0 - amount * 0.5, h);
        float x = abs(fract(q.x) - 0.5);
        streaks += on * (1.0 - smoothstep(0.02, 0.06, x)) * smoothstep(0.0, 0.4, fract(q.y)) * (1.0 - smoothstep(0.6, 1.0, fract(q.y)));
    }
    return saturate(streaks);
}

void sceneFragment() {
    vec4 view = u.sceneParameters[0];
    vec4 weather = u.sceneParameters[1];
    vec4 motionInfo = u.sceneParameters[2];
    vec4 misc = u.sceneParameters[3];
    float daylight = u.light.y;
    float t = u.time.x;
    float motion = motionInfo.z;
    vec2 p0 = sceneCoord(uv);
    vec2 p = p0 + vec2(view.z, 0.0) + view.xy * vec2(0.04, 0.02);
    float fog = weather.w;

    vec3 horizonSky = clearSky(normalize(vec3(0.0, 0.03, -1.0)), normalize(u.sunDirection.xyz), daylight);
    horizonSky = mix(horizonSky, vec3(0.55, 0.57, 0.6) * (0.1 + 0.9 * daylight), weather.x * 0.5);
    vec3 fogColour = mix(vec3(0.05, 0.05, 0.06), vec3(0.62, 0.64, 0.66), daylight) + vec3(0.08, 0.05, 0.03) * (1.0 - daylight);

    // Below the horizon the water mirrors what is above it, wavering: the sky, the city and the
    // bridge are drawn once, at the point itself or at its mirror image.
    bool water = p.y <= horizonY;
    float depth = max(horizonY - p.y, 0.0);
    float waveScale = 0.004 + 0.02 * depth;
    float w = loopingNoise(vec2(p.x * 6.0, depth * 60.0 / (0.3 + depth)), vec2(0.3, 0.0) * (0.5 + motionInfo.y), 20.0, 3) - 0.5;
    vec2 q = water ? vec2(p.x + w * waveScale * 2.0, horizonY + depth * (1.0 + 0.6 * w)) : p;
    vec3 c = sky(q, weather, misc, daylight, water ? 0.0 : 1.0);
    vec4 town = city(q, view.w, daylight, horizonSky, fog);
    c = mix(c, town.rgb * (water ? 1.3 : 1.0), town.a);
    vec4 b = bridge(q, t, motion, daylight);
    c = mix(c, water ? b.rgb : b.rgb * (1.0 - fog * 0.6) + fogColour * fog * 0.6, b.a);
    if (water) {
        vec3 waterColour = mix(vec3(0.004, 0.008, 0.014), vec3(0.06, 0.1, 0.13), daylight);
        float fresnel = 0.35 + 0.55 * exp(-depth * 3.0);
        c = mix(waterColour, c, fresnel * (1.0 - 0.3 * weather.y));
        // Rain rings roughen the water.
        c *= 1.0 - 0.15 * weather.y * valueNoise(p * 80.0);
        for (int i = 0; i < 2; ++i) {
            vec4 boat = ferry(p, t, motion, float(i), daylight);
            c = mix(c, boat.rgb, boat.a);
            // Its lights trail in the water below it.
            vec4 glow = ferry(vec2(p.x, 2.0 * (horizonY - (i == 0 ? 0.12 : 0.06)) - p.y + 0.01 * w), t, motion, float(i), daylight);
            c += glow.rgb * glow.a * 0.35 * (1.0 - daylight) * (1.0 - boat.a);
        }
        c = mix(c, fogColour, fog * 0.5 * saturate(1.0 - depth * 2.0));
    }
    // Fog lies over everything, thickest at the horizon.
    float haze = fog * exp(-abs(p.y - horizonY) * 3.5);
    c = mix(c, fogColour, saturate(haze));
    // Rain and snow in front of it all.
    float rainAmount = weather.y * (motionInfo.w > 0.5 ? 0.6 : 1.0);
    if (rainAmount > 0.01) c += vec3(0.55, 0.6, 0.65) * (0.15 + daylight * 0.4) * rainfall(p0, rainAmount, motion, motionInfo.y) * 0.5;
    if (weather.z > 0.01) c = mix(c, vec3(0.85, 0.88, 0.92) * (0.2 + 0.8 * daylight) + 0.03, snowfall(p0, weather.z, misc.y, motionInfo.w) * 0.85);
    color = vec4(finishColor(c, misc.z, scenePixel(uv)), 1.0);
}
#endif
