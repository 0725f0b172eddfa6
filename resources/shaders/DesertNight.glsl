// Desert Night Sky: the sky over the dunes with the Milky Way and shooting stars, the sand, and
// the Milky Way map drawn once at construction. Joined after Grove.
//
// The map (fragment texture 2 of the sky, RGBA16Float, 2048 x 640) holds the glow of the galaxy
// in equatorial coordinates: x the right ascension from 0 to 360 degrees, y the declination from
// +90 (top row) to -90. The sky turns it into the view with the celestial axes of the scene
// vectors: scene[0].xyz toward (ra 0, dec 0), scene[1].xyz toward (ra 90, dec 0), scene[2].xyz
// toward the north celestial pole; scene[0].w the seconds between shooting stars (0: none) and
// scene[2].w 1 for the real sky of the place and time, 0 for the fixed best night.

#if defined(STAGE_FRAGMENT)
// A direction in the equatorial frame from its right ascension and declination (radians).
vec3 desertEquatorial(float ra, float dec) { return vec3(cos(dec) * cos(ra), cos(dec) * sin(ra), sin(dec)); }
#endif

#if defined(FRAGMENT_milkyWay)
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 fragColor;

// The galaxy's glow: a band along the galactic equator, brightest and widest at the centre, with
// clumps of light, a dark dust lane through its middle and a haze of faint stars.
void milkyWay() {
    float ra = uv.x * TAU;
    float dec = (0.5 - uv.y) * PI;
    vec3 d = desertEquatorial(ra, dec);
    const float degree = PI / 180.0;
    vec3 pole = desertEquatorial(192.859 * degree, 27.128 * degree);
    vec3 centre = desertEquatorial(266.405 * degree, -28.936 * degree);
    float b = asin(clamp(dot(d, pole), -1.0, 1.0));
    float l = atan(dot(d, cross(pole, centre)), dot(d, centre));

    float core = exp(-l * l / 0.5);
    float width = 0.13 + 0.12 * core;
    float band = exp(-b * b / (width * width));
    float halo = exp(-b * b / 0.3) * 0.25;
    vec2 q = vec2(l * 5.0, b * 14.0);
    float clumps = fbm(q + 3.0, 5);
    float glow = (band * (0.35 + 0.9 * clumps) + halo) * (0.45 + 1.4 * core);
    float dust = exp(-(b + 0.015) * (b + 0.015) / (0.0035 + 0.004 * core)) * smoothstep(0.35, 0.7, fbm(q * 1.7 + 11.0, 4));
    glow *= 1.0 - 0.8 * dust * (0.4 + 0.6 * exp(-l * l / 2.0));
    vec3 colour = mix(vec3(0.62, 0.72, 1.0), vec3(1.0, 0.84, 0.62), saturate(core * 1.4 + clumps * 0.3 - 0.2));
    vec2 cell = floor(uv * vec2(2048.0, 640.0));
    float faint = step(0.985 - 0.04 * band, hash21(cell)) * hash21(cell + 5.3);
    fragColor = vec4(colour * glow * 0.11 + vec3(0.8, 0.85, 1.0) * faint * 0.05, 1.0);
}
#endif

#if defined(FRAGMENT_desertSky)
layout(location = 0) in vec2 vNdc;
layout(location = 0) out vec4 fragColor;

// A shooting star every `interval` seconds, at a random moment within it: a short bright streak.
float desertMeteor(vec3 d, float interval) {
    if (interval <= 0.0) return 0.0;
    float k = floor(GROVE_TIME / interval);
    vec3 h = hash13(k * 7.31 + 1.7);
    float age = GROVE_TIME - k * interval - h.x * max(interval - 1.0, 0.0);
    if (age < 0.0 || age > 0.8) return 0.0;
    float az = h.y * TAU, el = mix(0.45, 1.1, h.z);
    vec3 start = vec3(sin(az) * cos(el), sin(el), -cos(az) * cos(el));
    vec3 dir = normalize(cross(start, vec3(0.0, 1.0, 0.0)) * (hash11(k) < 0.5 ? 1.0 : -1.0) - vec3(0.0, 0.35, 0.0));
    vec3 head = normalize(start + dir * age * 0.35);
    vec3 tail = normalize(start + dir * max(age * 0.35 - 0.12, 0.0));
    vec3 seg = head - tail;
    float t = saturate(dot(d - tail, seg) / max(dot(seg, seg), 1e-6));
    float dist = length(d - (tail + seg * t));
    float fade = sin(PI * age / 0.8);
    return exp(-dist * dist / 1.5e-6) * t * fade;
}

void desertSky() {
    vec3 d = groveViewRay(vNdc);
    vec3 eq = vec3(dot(d, g.scene[0].xyz), dot(d, g.scene[1].xyz), dot(d, g.scene[2].xyz));
    float ra = atan(eq.y, eq.x);
    float dec = asin(clamp(eq.z, -1.0, 1.0));
    vec2 mapUv = vec2(fract(ra / TAU), 0.5 - dec / PI);
    vec3 galaxy = textureLod(sampler2D(skyMap, linearClamp), mapUv, 0.0).rgb;
    float clear = GROVE_NIGHT * smoothstep(-0.02, 0.25, d.y);
    vec3 sky = groveDaySky(d) + galaxy * clear * 0.25 + groveStars(eq, d, 0.09);
    sky += vec3(0.9, 0.95, 1.0) * desertMeteor(d, g.scene[0].w) * 2.5 * clear;
    fragColor = vec4(finishColor(sky, GROVE_EXPOSURE, gl_FragCoord.xy), 1.0);
}
#endif

#if defined(FRAGMENT_desertSolid)
GROVE_WORLD_INPUTS

// Sand with fine wind ripples (and the rocks and grass tufts as every grove solid).
void desertSolid() {
    vec3 n = normalize(vNormal);
    if (abs(vColor.w - MATERIAL_GROUND) < 0.5) {
        vec2 q = vWorld.xz * vec2(0.7, 2.2);
        float ripple = sin(q.y + 1.5 * valueNoise(vWorld.xz * 0.35)) * 0.08;
        n = normalize(n + vec3(0.0, 0.0, ripple));
    }
    vec3 c = groveSolidColor(vWorld, n, vColor, groveShadow(vWorld));
    fragColor = vec4(finishColor(groveFogAt(c, vWorld), GROVE_EXPOSURE, gl_FragCoord.xy), 1.0);
}
#endif
