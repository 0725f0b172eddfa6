// Northern Lights Cabin: a log cabin in deep snow by a frozen lake, snowy peaks beyond, the
// northern lights dancing over them. The aurora is drawn into the half-size layer (layerFragment)
// and read by the main pass for the sky and its mirror on the ice.
//
// sceneParameters:
//   0 (aurora strength, snowfall 0...2, display offset, aurora clock mod 3600)
//   1 (sideways shift from the pointer, eye height (2.8 at rest), 0, 0.06: not used here)

#if defined(STAGE_FRAGMENT)
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;

const float horizonY = -0.02;

// How far the view rises with the eye (at rest 2.8; the pointer moves it a little).
float eyeRise() { return (u.sceneParameters[1].y - 2.8) * 0.1; }

// The view's point for a fragment: the display's offset and the pointer's shift.
vec2 northernCoord(vec2 uvIn) {
    vec2 p = sceneCoord(uvIn);
    return vec2(p.x + u.sceneParameters[0].z + u.sceneParameters[1].x * 0.05, p.y + eyeRise());
}

// Noise drifting round a loop of `period` aurora seconds (a divisor of an hour).
vec2 auroraDrift(float period, float radius) {
    float a = u.sceneParameters[0].w * TAU / period;
    return vec2(cos(a), sin(a)) * radius;
}

// The aurora's light at p: green curtains with rays, pink and violet above.
vec3 aurora(vec2 p) {
    vec3 light = vec3(0.0);
    for (int i = 0; i < 3; ++i) {
        float fi = float(i);
        vec2 d = auroraDrift(600.0 + 300.0 * fi, 1.2);
        float base = 0.22 + 0.1 * fi + 0.18 * (fbm(vec2(p.x * 0.55 + fi * 3.1, 0.0) + d, 3) - 0.5);
        float above = p.y - base;
        if (above < -0.05) continue;
        float rays = fbm(vec2(p.x * 14.0 + d.x * 4.0, fi * 7.0 + d.y * 2.0), 3);
        float curtain = smoothstep(0.35, 0.75, fbm(vec2(p.x * 1.2 + fi * 5.0, fi) + d * 0.7, 3));
        float lower = smoothstep(-0.05, 0.0, above);
        float height = exp(-max(above, 0.0) * (5.0 - 1.5 * rays));
        float strength = curtain * lower * height * (0.5 + 0.9 * rays * rays);
        vec3 tint = mix(vec3(0.1, 1.0, 0.45), vec3(0.6, 0.25, 0.8), smoothstep(0.05, 0.35, above));
        tint = mix(tint, vec3(0.15, 0.85, 0.7), 0.3 * fi / 2.0);
        light += tint * strength * (1.0 - 0.25 * fi);
    }
    return light * 0.55;
}

// The mountains' ridge height at x.
float ridge(float x) {
    float r = 0.0, a = 0.5, f = 0.7;
    for (int i = 0; i < 5; ++i) {
        r += a * (1.0 - abs(valueNoise(vec2(x * f, float(i) * 3.7)) * 2.0 - 1.0));
        a *= 0.48;
        f *= 2.1;
    }
    return horizonY + 0.03 + 0.3 * r * r;
}

#if defined(FRAGMENT_layerFragment)
void layerFragment() {
    vec2 p = northernCoord(uv);
    // The lights come out only once the sky is dark enough to show them.
    float dark = 1.0 - smoothstep(0.03, 0.4, u.light.y);
    color = vec4(aurora(p) * u.sceneParameters[0].x * dark, 1.0);
}
#endif

#if defined(FRAGMENT_sceneFragment)

// The sky's light (without the aurora) toward p.
vec3 nightSky(vec2 p, float daylight) {
    vec3 dir = normalize(vec3(p.x * 0.6, max(p.y - horizonY, 0.0) + 0.03, -1.0));
    vec3 c = clearSky(dir, normalize(u.sunDirection.xyz), daylight);
    float night = 1.0 - daylight;
    c += vec3(0.85, 0.9, 1.0) * starField(dir, 0.05, SCENE_TIME) * night * night * 0.9;
    c += vec3(0.9, 0.92, 1.0) * moonDisc(dir, normalize(u.moonDirection.xyz), 0.035, u.sunDirection.w) * 1.6;
    return c;
}

// Snow lit by the sky, the moon, the aurora and the cabin's windows.
vec3 snowLight(float daylight, vec3 auroraLight, float facing) {
    vec3 moon = vec3(0.2, 0.24, 0.35) * u.light.w * step(0.0, u.moonDirection.y) * 0.5;
    vec3 sky = mix(vec3(0.02, 0.03, 0.06), vec3(0.8, 0.85, 0.95), daylight);
    return sky * (0.6 + 0.4 * facing) + moon + auroraLight * 0.2;
}

// A snowy fir at q (its foot at 0), of height h: coverage.
float fir(vec2 q, float h) {
    float y = q.y / h;
    if (y < -0.05 || y > 1.0) return 0.0;
    float tiers = fract(y * 4.0);
    float width = (1.0 - y) * 0.32 * h * (0.7 + 0.3 * tiers);
    float trunk = step(abs(q.x), 0.012 * h) * step(y, 0.1);
    return max(step(abs(q.x), width) * step(0.08, y), trunk);
}

void sceneFragment() {
    vec4 look = u.sceneParameters[0];
    vec2 p0 = sceneCoord(uv);
    vec2 p = northernCoord(uv);
    float daylight = u.light.y;
    float night = 1.0 - daylight;
    vec3 auroraSky = texture(sampler2D(sceneLayer, linearClamp), uv).rgb;
    // The aurora's glow over the land, from the layer's average brightness near the horizon.
    vec3 auroraLight = texture(sampler2D(sceneLayer, linearClamp), vec2(uv.x, 0.3)).rgb * 0.5;

    // The sky, worked out once: over the land, or mirrored by the ice.
    vec3 skyLight = nightSky(vec2(p.x, horizonY + abs(p.y - horizonY)), daylight);
    vec3 c = skyLight + auroraSky;
    float peak = ridge(p.x);
    if (p.y < peak && p.y > horizonY) {
        // Snowy peaks: lit faces and shaded gullies.
        float slope = (ridge(p.x + 0.02) - peak) * 0.5;
        float gully = fbm(vec2(p.x * 12.0, p.y * 30.0), 3);
        float facing = saturate(0.5 - slope * 8.0);
        vec3 snow = vec3(0.9, 0.93, 1.0) * snowLight(daylight, auroraLight, facing);
        vec3 rock = vec3(0.05, 0.05, 0.06) * (0.3 + 0.7 * daylight);
        c = mix(snow, rock, smoothstep(0.55, 0.75, gully) * 0.8);
        vec3 haze = clearSky(normalize(vec3(0.0, 0.05, -1.0)), normalize(u.sunDirection.xyz), daylight);
        c = mix(c, haze, 0.35 * exp(-(peak - p.y) * 4.0) * 0.5);
    }
    if (p.y <= horizonY) {
        // The frozen lake mirrors the sky and the aurora; snow drifts over the ice in streaks.
        float depth = horizonY - p.y;
        vec2 mp = vec2(p.x, horizonY + depth);
        vec3 reflected = skyLight * 0.55;
        // The mirror image in the layer: reflected about the horizon's row of the target.
        float horizonRow = 0.5 - 0.5 * (horizonY - eyeRise());
        vec2 muv = vec2(uv.x, 2.0 * horizonRow - uv.y);
        if (muv.y >= 0.0) reflected += texture(sampler2D(sceneLayer, linearClamp), muv).rgb * 0.35;
        float mountain = step(mp.y, peak);
        reflected = mix(reflected, vec3(0.5, 0.55, 0.65) * snowLight(daylight, auroraLight, 0.5) * 0.5, mountain);
        float streak = fbm(vec2(p.x * 3.0, depth * 40.0), 3);
        vec3 ice = mix(reflected, vec3(0.8, 0.85, 0.95) * snowLight(daylight, auroraLight, 0.8), 0.25 + 0.4 * smoothstep(0.4, 0.7, streak));
        c = ice;
        // The shore: deep snow rising toward the viewer.
        float shore = -0.28 + 0.06 * sin(p.x * 1.3 + 1.0) + 0.03 * fbm(vec2(p.x * 4.0, 0.0), 3);
        if (p.y < shore) {
            float bumps = fbm(p * vec2(6.0, 14.0), 4);
            float facing = 0.6 + 0.4 * (bumps - 0.5);
            c = vec3(0.92, 0.95, 1.0) * snowLight(daylight, auroraLight, facing);
            c *= 0.92 + 0.16 * bumps;
        }
        // Firs along the shore and the far bank.
        for (int i = 0; i < 14; ++i) {
            float fi = float(i);
            float x = -2.6 + fi * 0.41 + 0.15 * hash11(fi * 3.3);
            if (abs(x - 0.55) < 0.4) continue;
            float foot = -0.3 + 0.06 * sin(x * 1.3 + 1.0) - 0.05 * hash11(fi);
            float h = 0.22 + 0.18 * hash11(fi * 7.7);
            float tree = fir(p - vec2(x, foot), h);
            if (tree > 0.0) {
                float y = (p.y - foot) / h;
                float snowCap = step(0.72, fract(y * 4.0));
                vec3 green = vec3(0.01, 0.03, 0.02) + vec3(0.04, 0.08, 0.05) * daylight;
                c = mix(green, vec3(0.85, 0.9, 1.0) * snowLight(daylight, auroraLight, 1.0), snowCap * 0.85);
            }
        }
    }

    // The cabin: log walls, a snowy roof, warm windows and a chimney's smoke.
    vec2 q = p - vec2(0.55, -0.42);
    vec3 warm = vec3(1.0, 0.62, 0.28);
    float wall = step(abs(q.x), 0.23) * step(0.0, q.y) * step(q.y, 0.17);
    float roofY = 0.17 + 0.13 * (1.0 - abs(q.x) / 0.3);
    float roof = step(abs(q.x), 0.3) * step(0.15, q.y) * step(q.y, roofY);
    float chimney = step(abs(q.x - 0.13), 0.025) * step(0.2, q.y) * step(q.y, 0.31);
    if (wall > 0.0) {
        float logs = 0.7 + 0.3 * smoothstep(0.0, 0.3, abs(fract(q.y * 38.0) - 0.5));
        c = vec3(0.12, 0.06, 0.03) * logs * (0.25 + 0.75 * daylight) + warm * 0.02;
        for (int i = -1; i <= 1; i += 2) {
            vec2 w = q - vec2(0.11 * float(i), 0.085);
            if (abs(w.x) < 0.045 && abs(w.y) < 0.04) {
                float bar = step(abs(w.x), 0.004) + step(abs(w.y), 0.004);
                c = mix(warm * (1.2 + 0.2 * sin(SCENE_TIME * TAU / 3.0 + float(i))), vec3(0.05, 0.03, 0.02), saturate(bar));
            }
        }
        if (abs(q.x + 0.0) < 0.035 && q.y < 0.12) c = vec3(0.09, 0.045, 0.02) * (0.3 + 0.7 * daylight);
    }
    if (roof > 0.0) {
        float edge = smoothstep(0.0, 0.02, roofY - q.y);
        c = mix(vec3(0.1, 0.05, 0.03), vec3(0.92, 0.95, 1.0) * snowLight(daylight, auroraLight, 0.8), edge * 0.95 + 0.05);
    }
    if (chimney > 0.0) c = vec3(0.12, 0.1, 0.09) * (0.2 + 0.8 * daylight);
    // The windows' glow on the snow in front.
    float glow = exp(-length((q - vec2(0.0, -0.03)) * vec2(1.5, 5.0)) * 3.0) * step(q.y, 0.0);
    c += warm * glow * 0.25 * (0.3 + 0.7 * night);
    // Smoke drifting from the chimney.
    vec2 s = q - vec2(0.13, 0.31);
    if (s.y > 0.0) {
        float plume = loopingNoise(vec2(s.x * 8.0 - s.y * 3.0, s.y * 5.0), vec2(0.0, -0.4), 12.0, 3);
        float width = 0.03 + s.y * 0.35;
        float smoke = smoothstep(0.45, 0.75, plume) * (1.0 - smoothstep(0.0, width, abs(s.x - s.y * 0.5))) * exp(-s.y * 4.0);
        c = mix(c, mix(vec3(0.08, 0.08, 0.1), vec3(0.7, 0.7, 0.72), daylight) + auroraLight * 0.2, smoke * 0.6);
    }

    // Falling snow in front of everything.
    float fall = look.y;
    if (fall > 0.0) {
        float flakes = 0.0;
        for (int i = 0; i < 3; ++i) {
            float fi = float(i);
            float scale = 14.0 + fi * 9.0 - fall * 3.0;
            vec2 g = p0 * scale + vec2(sin(SCENE_TIME * TAU / 20.0 + fi) * 0.6, fract(SCENE_TIME / 30.0) * (12.0 + 6.0 * fi));
            vec2 cell = floor(g);
            if (hash21(cell + fi * 11.0) > 0.07 * fall) continue;
            vec2 centre = cell + 0.2 + 0.6 * hash22(cell + fi);
            float r = 0.05 + 0.04 * fall;
            flakes += 1.0 - smoothstep(r * 0.4, r, length(g - centre));
        }
        c = mix(c, vec3(0.9, 0.93, 1.0) * (0.1 + 0.8 * daylight) + auroraLight * 0.3, saturate(flakes) * (0.35 + 0.4 * daylight));
    }
    color = vec4(finishColor(c, 1.0 + 0.6 * night, scenePixel(uv)), 1.0);
}
#endif
#endif
