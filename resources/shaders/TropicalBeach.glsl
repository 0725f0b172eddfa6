// Tropical Beach Sunset: waves washing up a quiet beach under swaying palms, looking west over
// the sea. The sun sets (or, with the clock, the day runs through noon, sunset and a moonlit
// night); the sea glitters along the path of the sun or moon.
//
// sceneParameters[0] = (sideways shift, eye height (1.55 at rest), display offset, 1 for rolling waves).

#if defined(FRAGMENT_sceneFragment)
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;

float horizonLine() { return 0.1 + (u.sceneParameters[0].y - 1.55) * 0.3; }

vec3 skyAt(vec2 p, float horizon, float daylight, vec3 sun, vec3 moon, float discs) {
    vec3 dir = normalize(vec3(p.x * 0.55, max(p.y - horizon, 0.0) + 0.01, -1.0));
    vec3 c = clearSky(dir, sun, daylight) * (0.45 + 0.55 * saturate(u.light.z / 15.0));
    // A warmer band above the sea while the sun is low.
    // Sunset colours: orange and red above the sea, rose higher up, under a deepening blue.
    float low = 1.0 - saturate(abs(u.light.z) / 12.0);
    float above = max(p.y - horizon, 0.0);
    vec3 sunset = mix(vec3(0.95, 0.26, 0.05), vec3(0.5, 0.12, 0.22), smoothstep(0.0, 0.4, above));
    sunset = mix(sunset, vec3(0.07, 0.09, 0.28), smoothstep(0.3, 0.95, above));
    float glow = exp(-length(vec2((p.x - sun.x / max(-sun.z, 0.2) * 1.8) * 0.6, above * 2.0)) * 2.0);
    c = mix(c, sunset * (0.35 + 1.1 * glow) * (0.3 + 0.7 * daylight), low * 0.9);
    c += vec3(1.0, 0.75, 0.45) * sunDisc(dir, sun, 0.035) * 12.0 * discs;
    float night = 1.0 - daylight;
    c += vec3(0.9, 0.92, 1.0) * starField(dir, 0.035, SCENE_TIME) * night * night * 0.7 * discs;
    c += vec3(0.95, 0.95, 1.0) * moonDisc(dir, moon, 0.03, u.sunDirection.w) * 1.5 * discs;
    // Thin clouds catching the light.
    vec2 cq = vec2(p.x * 1.5 + SCENE_TIME * TAU / 3600.0, (p.y - horizon) * 7.0);
    float streak = smoothstep(0.55, 0.8, fbm(cq * vec2(1.0, 2.5), 4)) * smoothstep(0.02, 0.2, p.y - horizon);
    vec3 cloudLight = mix(vec3(0.03, 0.03, 0.05), mix(vec3(1.0, 0.45, 0.3), vec3(1.0), saturate(u.light.z / 25.0)), daylight);
    return mix(c, cloudLight, streak * 0.7);
}

// One palm at q (the foot of its trunk at 0), leaning by `lean`, swaying: coverage.
float palm(vec2 q, float height, float lean, float sway) {
    float cover = 0.0;
    // Trunk: a curve bending toward the lean.
    float y = q.y / height;
    if (y > 0.0 && y < 1.0) {
        float cx = lean * y * y * height + sway * y * y * y * 0.02;
        float w = mix(0.028, 0.016, y) * height;
        float rings = 0.85 + 0.15 * step(0.5, fract(y * 22.0));
        cover = max(cover, step(abs(q.x - cx), w * rings));
    }
    // Fronds: arcs drooping from the crown.
    vec2 crown = vec2(lean * height + sway * 0.02, height);
    vec2 r = q - crown;
    for (int i = 0; i < 7; ++i) {
        float a = -2.6 + float(i) * 0.85 + sway * 0.15 * (0.5 + 0.5 * sin(float(i) * 2.3));
        float side = cos(a);
        float len = height * (0.55 + 0.15 * sin(float(i) * 1.7));
        float s = clamp(r.x / (side * len + 1e-4), 0.0, 1.0);
        float curve = (0.35 * sin(a * 0.5 + 1.2) - 0.5 * s) * s * len;
        float d = abs(r.y - curve) - 0.03 * height * (1.0 - s) * (0.6 + 0.4 * abs(sin(s * 60.0)));
        float inside = step(0.0, r.x * side) * step(abs(r.x), abs(side) * len);
        cover = max(cover, inside * step(d, 0.0));
    }
    return cover;
}

void sceneFragment() {
    vec4 params = u.sceneParameters[0];
    vec2 p0 = sceneCoord(uv);
    vec2 p = p0 + vec2(params.z + params.x * 0.05, 0.0);
    float horizon = horizonLine();
    float daylight = u.light.y;
    float night = 1.0 - daylight;
    float t = u.time.x;
    vec3 sun = normalize(u.sunDirection.xyz);
    vec3 moon = normalize(u.moonDirection.xyz);
    float rolling = params.w;
    // The light of the sun (warm when low) or the moon on the sea and the sand.
    float sunUp = smoothstep(-2.0, 4.0, u.light.z);
    vec3 sunColour = mix(vec3(1.0, 0.45, 0.18), vec3(1.0, 0.95, 0.85), smoothstep(3.0, 25.0, u.light.z));
    vec3 key = sunColour * sunUp * 0.9 + vec3(0.25, 0.3, 0.45) * u.light.w * step(0.0, moon.y) * night * 0.4;
    vec3 ambient = mix(vec3(0.012, 0.018, 0.035), vec3(0.35, 0.45, 0.6), daylight) * (0.35 + 0.65 * saturate(u.light.z / 15.0)) +
                   vec3(0.3, 0.1, 0.04) * (1.0 - saturate(abs(u.light.z) / 10.0)) * daylight;

    vec3 c;
    // The shoreline: where the sand begins, with the wash of the waves running up and back.
    float wavePeriod = rolling > 0.5 ? 9.0 : 12.0;
    float phase = fract(t / wavePeriod);
    float reach = (rolling > 0.5 ? 0.09 : 0.05) * sin(phase * TAU);
    float shore = -0.42 + 0.05 * sin(p.x * 0.9 + 0.5) + reach;
    // The sky is worked out once: at the point itself, or mirrored by the sea or the wet sand.
    bool sky = p.y > horizon, sea = !sky && p.y > shore;
    vec2 m = sky ? p : vec2(p.x, sea ? horizon + (horizon - p.y) * 0.6 : horizon + (shore - p.y) * 2.0);
    vec3 skyLight = skyAt(m, horizon, daylight, sun, moon, sky ? 1.0 : 0.0);
    if (sky) {
        c = skyLight;
    } else if (sea) {
        // Sea: the sky mirrored, darker near, with the glitter path under the sun or moon.
        float depth = (horizon - p.y) / (horizon - shore + 1e-3);
        vec3 deep = mix(vec3(0.004, 0.01, 0.02), vec3(0.03, 0.18, 0.25), daylight);
        vec3 shallow = mix(vec3(0.01, 0.02, 0.03), vec3(0.1, 0.45, 0.45), daylight);
        vec3 water = mix(deep, shallow, depth * depth);
        c = mix(water, skyLight, 0.55 - 0.3 * depth);
        float persp = 1.0 / (horizon - p.y + 0.03);
        float ripple = loopingNoise(vec2(p.x * persp * 2.0, persp * 6.0), vec2(0.0, 0.6), 10.0, 4);
        // Glitter: bright flecks in a column under the light.
        vec3 lightDir = sun.y > -0.05 ? sun : moon;
        float column = exp(-pow((p.x - lightDir.x / max(-lightDir.z, 0.2) * 0.55 * 1.8) * (2.0 + depth * 0.5), 2.0));
        float fleck = smoothstep(0.62, 0.78, ripple);
        vec3 glitterColour = sun.y > -0.05 ? sunColour * 2.0 : vec3(0.7, 0.75, 0.9) * u.light.w;
        c += glitterColour * fleck * column * (0.4 + 1.2 * (1.0 - depth));
        // Breaking waves: lines of foam running toward the shore.
        for (int i = 0; i < 3; ++i) {
            float fi = float(i);
            float wPhase = fract(phase + fi / 3.0);
            float line = shore + (1.0 - wPhase) * (0.12 + 0.05 * rolling) + 0.01 * sin(p.x * 5.0 + fi);
            float crest = exp(-pow((p.y - line) / (0.006 + 0.006 * rolling), 2.0));
            float broken = smoothstep(0.35, 0.65, fbm(vec2(p.x * 10.0 + fi * 7.0, wPhase * 4.0), 3));
            c += (ambient + key * 0.6) * crest * broken * wPhase * (0.8 + 0.8 * rolling);
        }
        // Foam at the edge of the wash.
        float edge = exp(-(p.y - shore) * 60.0);
        c = mix(c, (ambient + key * 0.8) * 0.9, edge * 0.8 * smoothstep(0.3, 0.7, fbm(vec2(p.x * 20.0, phase * 3.0), 3)));
    } else {
        // Sand: wet and mirror-like just below the wash, dry and warm up the beach.
        float wet = exp(-(shore - p.y) * 10.0) * (0.5 + 0.5 * cos(phase * TAU));
        float grain = valueNoise(p * 300.0) * 0.1 + fbm(p * vec2(3.0, 12.0), 3) * 0.2;
        vec3 sand = vec3(0.56, 0.43, 0.28) * (0.85 + grain);
        vec3 lit = sand * (ambient + key * (0.25 + 0.75 * saturate(sun.y * 4.0)));
        c = mix(lit, skyLight * 0.6 + lit * 0.3, wet * 0.6);
    }

    // Palms on both sides, swaying in the breeze (a period of a few seconds that divides an hour).
    float sway = sin(t * TAU / 6.0) + 0.4 * sin(t * TAU / 2.5 + 1.0);
    float trees = max(palm(p - vec2(1.35, -0.85), 1.25, -0.32, sway), palm(p - vec2(1.72, -0.9), 1.05, -0.12, sway * 0.8));
    trees = max(trees, palm(p - vec2(-1.55, -0.95), 1.2, 0.28, sway * 0.9));
    vec3 silhouette = mix(vec3(0.008, 0.006, 0.01), vec3(0.1, 0.16, 0.06), daylight * smoothstep(5.0, 30.0, u.light.z)) + key * 0.02;
    c = mix(c, silhouette, trees);

    color = vec4(finishColor(c, 1.0 + 0.4 * night, scenePixel(uv)), 1.0);
}
#endif
