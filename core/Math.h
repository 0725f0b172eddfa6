#pragma once
// Small vector and matrix types shared by the whole program: float2, float3, float4, int2 and the
// column-major float4x4. They read like shader vectors, so that world code and shader records
// look alike.
//
// Arithmetic is plain 32-bit float, lane by lane, in the order written here; nothing is fused or
// reordered (the project builds with -ffp-contract=off), so seeded worlds are bit-identical.
// Layouts: float2 8 bytes, float3 12 bytes (packed, no padding lane), float4 16 bytes with 16-byte
// alignment, float4x4 64 bytes (four float4 columns). Records shared with shaders use float4.

#include <cmath>
#include <concepts>
#include <cstdint>
#include <type_traits>

namespace quill {

struct float2 {
    float x = 0, y = 0;

    constexpr float2() = default;
    constexpr float2(float x_, float y_) : x(x_), y(y_) {}
    constexpr explicit float2(float s) : x(s), y(s) {}

    constexpr float& operator[](int i) { return i == 0 ? x : y; }
    constexpr float operator[](int i) const { return i == 0 ? x : y; }

    friend constexpr bool operator==(const float2&, const float2&) = default;
};

struct float3 {
    float x = 0, y = 0, z = 0;

    constexpr float3() = default;
    constexpr float3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr explicit float3(float s) : x(s), y(s), z(s) {}
    constexpr float3(float2 xy_, float z_) : x(xy_.x), y(xy_.y), z(z_) {}

    constexpr float2 xy() const { return {x, y}; }
    constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    friend constexpr bool operator==(const float3&, const float3&) = default;
};

struct alignas(16) float4 {
    float x = 0, y = 0, z = 0, w = 0;

    constexpr float4() = default;
    constexpr float4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr explicit float4(float s) : x(s), y(s), z(s), w(s) {}
    constexpr float4(float3 xyz_, float w_) : x(xyz_.x), y(xyz_.y), z(xyz_.z), w(w_) {}
    constexpr float4(float2 xy_, float z_, float w_) : x(xy_.x), y(xy_.y), z(z_), w(w_) {}

    constexpr float2 xy() const { return {x, y}; }
    constexpr float3 xyz() const { return {x, y, z}; }
    constexpr float3 rgb() const { return {x, y, z}; }
    constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }

    friend constexpr bool operator==(const float4&, const float4&) = default;
};

struct int2 {
    std::int32_t x = 0, y = 0;

    constexpr int2() = default;
    constexpr int2(std::int32_t x_, std::int32_t y_) : x(x_), y(y_) {}

    friend constexpr bool operator==(const int2&, const int2&) = default;
};

static_assert(sizeof(float2) == 8 && alignof(float2) == 4);
static_assert(sizeof(float3) == 12 && alignof(float3) == 4);
static_assert(sizeof(float4) == 16 && alignof(float4) == 16);
static_assert(sizeof(int2) == 8);

template <class V>
concept FloatVector = std::same_as<V, float2> || std::same_as<V, float3> || std::same_as<V, float4>;

template <class V>
inline constexpr int laneCount = std::same_as<V, float2> ? 2 : (std::same_as<V, float3> ? 3 : 4);

namespace detail {
template <FloatVector V, class F>
constexpr V eachLane(F f) {
    V r;
    for (int i = 0; i < laneCount<V>; ++i) r[i] = f(i);
    return r;
}
}  // namespace detail

// Lane-wise arithmetic.
template <FloatVector V>
constexpr V operator+(V a, V b) {
    return detail::eachLane<V>([&](int i) { return a[i] + b[i]; });
}
template <FloatVector V>
constexpr V operator-(V a, V b) {
    return detail::eachLane<V>([&](int i) { return a[i] - b[i]; });
}
template <FloatVector V>
constexpr V operator*(V a, V b) {
    return detail::eachLane<V>([&](int i) { return a[i] * b[i]; });
}
template <FloatVector V>
constexpr V operator/(V a, V b) {
    return detail::eachLane<V>([&](int i) { return a[i] / b[i]; });
}
template <FloatVector V>
constexpr V operator*(V a, float s) {
    return detail::eachLane<V>([&](int i) { return a[i] * s; });
}
template <FloatVector V>
constexpr V operator*(float s, V a) {
    return detail::eachLane<V>([&](int i) { return s * a[i]; });
}
template <FloatVector V>
constexpr V operator/(V a, float s) {
    return detail::eachLane<V>([&](int i) { return a[i] / s; });
}
template <FloatVector V>
constexpr V operator-(V a) {
    return detail::eachLane<V>([&](int i) { return -a[i]; });
}

template <FloatVector V>
constexpr V& operator+=(V& a, V b) {
    return a = a + b;
}
template <FloatVector V>
constexpr V& operator-=(V& a, V b) {
    return a = a - b;
}
template <FloatVector V>
constexpr V& operator*=(V& a, V b) {
    return a = a * b;
}
template <FloatVector V>
constexpr V& operator/=(V& a, V b) {
    return a = a / b;
}
template <FloatVector V>
constexpr V& operator*=(V& a, float s) {
    return a = a * s;
}
template <FloatVector V>
constexpr V& operator/=(V& a, float s) {
    return a = a / s;
}

// min and max ignore a NaN lane when the other lane is a number (like fmin and fmax).
template <FloatVector V>
inline V min(V a, V b) {
    return detail::eachLane<V>([&](int i) { return std::fmin(a[i], b[i]); });
}
template <FloatVector V>
inline V max(V a, V b) {
    return detail::eachLane<V>([&](int i) { return std::fmax(a[i], b[i]); });
}
template <FloatVector V>
inline V abs(V a) {
    return detail::eachLane<V>([&](int i) { return std::fabs(a[i]); });
}
template <FloatVector V>
inline V floor(V a) {
    return detail::eachLane<V>([&](int i) { return std::floor(a[i]); });
}

// The same names for plain numbers, so that code inside namespace quill can call them unqualified.
// The type is kept: a double stays a double, an int an int.
template <class T>
requires std::is_arithmetic_v<T>
inline T min(T a, T b) {
    if constexpr (std::floating_point<T>) return std::fmin(a, b);
    else return b < a ? b : a;
}
template <class T>
requires std::is_arithmetic_v<T>
inline T max(T a, T b) {
    if constexpr (std::floating_point<T>) return std::fmax(a, b);
    else return a < b ? b : a;
}
template <std::floating_point T>
inline T abs(T a) {
    return std::fabs(a);
}
template <std::floating_point T>
inline T floor(T a) {
    return std::floor(a);
}

// clamp raises to lo first, then lowers to hi: when the bounds cross, hi wins.
template <FloatVector V>
inline V clamp(V v, V lo, V hi) {
    return min(max(v, lo), hi);
}
template <FloatVector V>
inline V clamp(V v, float lo, float hi) {
    return min(max(v, V(lo)), V(hi));
}
inline float clamp(float v, float lo, float hi) { return std::fmin(std::fmax(v, lo), hi); }
inline double clamp(double v, double lo, double hi) { return std::fmin(std::fmax(v, lo), hi); }
// Integers are not silently turned into floats: use std::clamp for them.
template <std::integral T>
T clamp(T, T, T) = delete;

// The project's 32-bit pi, 3.1415925 (one step below the float nearest to pi): float code that
// turns fractions into angles uses it, and so do the shaders that mirror such code.
inline constexpr float floatPi = 3.1415925f;

// v clamped to 0...1 (not a number gives 0).
inline float saturate(float v) { return clamp(v, 0.0f, 1.0f); }

// The smooth-step curve t^2 (3 - 2t), without a clamp: callers pass 0...1.
constexpr float smoothCurve(float t) { return t * t * (3 - 2 * t); }

// Linear blend a + (b - a) * t.
template <FloatVector V>
constexpr V mix(V a, V b, V t) {
    return a + (b - a) * t;
}
template <FloatVector V>
constexpr V mix(V a, V b, float t) {
    return a + (b - a) * t;
}
constexpr float mix(float a, float b, float t) { return a + (b - a) * t; }
constexpr double mix(double a, double b, double t) { return a + (b - a) * t; }
template <std::integral T>
T mix(T, T, T) = delete;

// Dot products sum the lane products left to right.
constexpr float dot(float2 a, float2 b) { return a.x * b.x + a.y * b.y; }
constexpr float dot(float3 a, float3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr float dot(float4 a, float4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

constexpr float3 cross(float3 a, float3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

template <FloatVector V>
constexpr float length_squared(V a) {
    return dot(a, a);
}
template <FloatVector V>
inline float length(V a) {
    return std::sqrt(length_squared(a));
}
template <FloatVector V>
inline float distance(V a, V b) {
    return length(a - b);
}

// The vector times the reciprocal square root of its squared length. A zero vector gives NaN
// lanes; callers that can meet one check the length first.
template <FloatVector V>
inline V normalize(V a) {
    return a * (1.0f / std::sqrt(length_squared(a)));
}

// A 4x4 matrix of columns: columns[c][r] is row r of column c, so a matrix uploads as four
// consecutive float4 columns, the layout shaders expect.
struct float4x4 {
    float4 columns[4] = {};

    constexpr float4x4() = default;
    constexpr float4x4(float4 c0, float4 c1, float4 c2, float4 c3) : columns{c0, c1, c2, c3} {}
    constexpr explicit float4x4(float diagonal)
        : columns{
              {diagonal, 0, 0, 0}, {0, diagonal, 0, 0}, {0, 0, diagonal, 0}, {0, 0, 0, diagonal}} {}

    static constexpr float4x4 identity() { return float4x4(1.0f); }

    constexpr float4& operator[](int c) { return columns[c]; }
    constexpr const float4& operator[](int c) const { return columns[c]; }

    friend constexpr bool operator==(const float4x4&, const float4x4&) = default;
};

static_assert(sizeof(float4x4) == 64 && alignof(float4x4) == 16);

// Matrix times column vector: the columns weighted by the vector's lanes, summed in column order.
constexpr float4 operator*(const float4x4& m, float4 v) {
    return m.columns[0] * v.x + m.columns[1] * v.y + m.columns[2] * v.z + m.columns[3] * v.w;
}

// Matrix product: column c of a * b is a times column c of b.
constexpr float4x4 operator*(const float4x4& a, const float4x4& b) {
    return {a * b.columns[0], a * b.columns[1], a * b.columns[2], a * b.columns[3]};
}

constexpr float4x4 transpose(const float4x4& m) {
    float4x4 t;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) t.columns[r][c] = m.columns[c][r];
    return t;
}

}  // namespace quill
