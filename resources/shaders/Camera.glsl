// The camera of a pass in the 3D families (Alpine Lake, Fairytale Castle, the groves, Deep Reef),
// as engine/CameraBlock.h fills it: view-projection, eye and clock, the ray basis and the viewport.
// Each family's uniform record keeps these rows in places of its own and hands them over as a
// CameraBlock from a `camera()` of its own; the helpers below are the only readers of the rows'
// meaning. No entry points, no bindings and nothing from Common: a source includes it with
// `#include "Camera.glsl"`.

#ifndef QUILL_CAMERA_GLSL
#define QUILL_CAMERA_GLSL

struct CameraBlock {
    mat4 viewProjection;  // projection x view
    vec4 eyeClock;        // eye (the reflected eye where the pass reflects the geometry), clock
    vec4 viewport;        // width, height, 1 / width, 1 / height in pixels
    vec4 right;           // camera right, aspect x tan(fovY / 2)
    vec4 up;              // camera up, tan(fovY / 2)
    vec4 forward;         // camera forward, a lane of the family's own
};

vec3 cameraEye(CameraBlock c) { return c.eyeClock.xyz; }

// The scene clock in seconds, wrapped by the family's period (every period of motion divides it).
float cameraClock(CameraBlock c) { return c.eyeClock.w; }

// The direction of the view ray through a point in normalised device coordinates (y up), in the
// camera's own world (a pass that reflects the geometry turns it over itself).
vec3 cameraRay(CameraBlock c, vec2 ndc) {
    return normalize(c.forward.xyz + ndc.x * c.right.w * c.right.xyz + ndc.y * c.up.w * c.up.xyz);
}

// A pixel position (gl_FragCoord.xy) as uv from the target's top-left corner.
vec2 cameraUv(CameraBlock c, vec2 pixel) { return pixel * c.viewport.zw; }

// The view ray through a point of the target given as uv from its top-left corner.
vec3 cameraUvRay(CameraBlock c, vec2 uv) {
    return cameraRay(c, vec2(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0));
}

// The view ray through a pixel position.
vec3 cameraPixelRay(CameraBlock c, vec2 pixel) { return cameraUvRay(c, cameraUv(c, pixel)); }

// How far one pixel spans across the view at `distance` along it (in world units).
float cameraPixelSize(CameraBlock c, float distance) {
    return distance * 2.0 * c.up.w * c.viewport.w;
}

#endif
