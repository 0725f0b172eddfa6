#include "scenes/grove/CelestialFrame.h"
#include "scenes/grove/DesertDunes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

#include "WorldChecks.h"
#include "tests/support/GeometryChecks.h"

namespace quill {
namespace {

// The world is costly: built once for the whole program.
const GroveWorld& dunes() {
    static const GroveWorld world = DesertDunes::world();
    return world;
}

// J2000.0 (JD 2451545) in seconds since 1970.
constexpr Date j2000{946728000};

TEST(CelestialFrame, SiderealTimeFromTheDateAndLongitude) {
    struct Case {
        Date date;
        double longitude, degrees;
    };
    const Case cases[] = {
        {j2000, 0, 280.46061837},
        {Date{0}, 0, 100.2296022},
        {Date{0}, 15, 115.2296022},
        {Date{0}, -120, 340.2296022},  // wraps into 0...360 from below
        {j2000, 90, 10.46061837},      // and from above
        {j2000.addingTimeInterval(86400), 0,
         281.44626574},  // a day on: 360.9856... degrees further
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CelestialFrame::siderealDegrees(c.date, c.longitude), c.degrees, 5e-8)
            << c.date.unixSeconds << " at " << c.longitude;
}

TEST(CelestialFrame, HorizontalPositions) {
    for (const double latitude : {-60.0, -12.5, 0.0, 30.0, 51.5, 89.0}) {
        for (const double sidereal : {0.0, 97.0, 266.405}) {
            // The celestial pole stands at the latitude's elevation, due north (or south of the
            // south pole's sky), at any sidereal time.
            const auto pole = CelestialFrame::horizontal(0, 90, sidereal, latitude);
            EXPECT_NEAR(pole.elevation, latitude, 1e-9);
            // A point of the equator on the meridian culminates 90 - latitude up, due south.
            const auto equator = CelestialFrame::horizontal(sidereal, 0, sidereal, latitude);
            EXPECT_NEAR(equator.elevation, 90 - std::fabs(latitude), 1e-9);
            if (latitude > 0) {
                EXPECT_NEAR(equator.azimuth, 180, 1e-9);
            }
        }
    }
    // Six hours past the meridian a point of the equator sets due west.
    const auto setting = CelestialFrame::horizontal(0, 0, 90, 40);
    EXPECT_NEAR(setting.elevation, 0, 1e-9);
    EXPECT_NEAR(setting.azimuth, 270, 1e-9);
    // A star at the zenith: here sin^2 + cos^2 of the latitude rounds above 1, which must not
    // make the elevation NaN.
    for (const double latitude : {-57.3, -44.9, -74.6}) {
        const auto zenith = CelestialFrame::horizontal(10, latitude, 10, latitude);
        EXPECT_NEAR(zenith.elevation, 90, 1e-6) << latitude;
    }
}

TEST(CelestialFrame, AxesAreARightHandedFrameAroundThePole) {
    for (const double latitude : {-35.0, 0.0, 30.0, 64.0}) {
        for (const float facing : {0.0f, 180.0f, 205.4f}) {
            const auto [x, y, z] = CelestialFrame::axes(123.4, latitude, facing);
            for (const float3 axis : {x, y, z}) EXPECT_NEAR(length(axis), 1, 1e-6f);
            EXPECT_NEAR(dot(x, y), 0, 1e-6f);
            EXPECT_NEAR(dot(y, z), 0, 1e-6f);
            EXPECT_NEAR(dot(z, x), 0, 1e-6f);
            test::expectNear(cross(x, y), z, 1e-5f);
            // The pole stands at the latitude's elevation.
            EXPECT_NEAR(z.y, std::sin(latitude * 3.14159265358979 / 180), 1e-6);
        }
    }
    // Facing south from the north, the pole lies straight behind the view.
    const auto [x, y, z] = CelestialFrame::axes(0, 30, 180);
    test::expectNear(z, float3(0, 0.5f, std::sqrt(3.0f) / 2), 1e-6f);
}

TEST(CelestialFrame, BestViewShowsTheGalacticCentre) {
    using CelestialFrame::BestView;
    const BestView at30 = CelestialFrame::bestView(30, 0);
    EXPECT_NEAR(at30.sidereal, 292.5630218, 1e-7);
    EXPECT_EQ(at30.latitude, 30);
    EXPECT_NEAR(at30.facing, 205.4203825f, 1e-4f);
    // The centre stands 26 degrees up, straight ahead.
    const auto centre = CelestialFrame::horizontal(CelestialFrame::galacticCenter.ra,
                                                   CelestialFrame::galacticCenter.dec,
                                                   at30.sidereal, at30.latitude);
    EXPECT_NEAR(centre.elevation, 26, 1e-6);
    EXPECT_NEAR(centre.azimuth, at30.facing, 1e-4);

    // The sky sways by 6 degrees of sidereal time over 1200 s of the scene clock.
    EXPECT_NEAR(CelestialFrame::bestView(30, 300).sidereal, at30.sidereal + 6, 1e-9);
    EXPECT_NEAR(CelestialFrame::bestView(30, 900).sidereal, at30.sidereal - 6, 1e-9);
    EXPECT_NEAR(CelestialFrame::bestView(30, 1200).sidereal, at30.sidereal, 1e-9);

    // From 45 degrees north (and clamped there) the centre never reaches 26 degrees: it is shown
    // at its highest, due south.
    for (const double latitude : {45.0, 60.0, 90.0})
        EXPECT_EQ(CelestialFrame::bestView(latitude, 0), (BestView{266.405, 45, 180}));
    EXPECT_EQ(CelestialFrame::bestView(-70, 0), CelestialFrame::bestView(-60, 0));
    EXPECT_EQ(CelestialFrame::bestView(-70, 0).latitude, -60);
}

TEST(DesertMeteors, IntervalOfEachOptionValue) {
    const std::pair<std::string_view, float> cases[] = {
        {"often", 4}, {"off", 0}, {"sometimes", 11}, {"", 11}, {"OFTEN", 11}, {"never", 11}};
    for (const auto& [value, seconds] : cases)
        EXPECT_EQ(DesertMeteors::interval(value), seconds) << value;
}

TEST(DesertDunes, DuneProfileRisesToTheCrestAndFallsOnTheLeeFace) {
    // Hand-worked values: the rise b^2 (2.1 - 1.1 b) with b = p / 0.7 up to 0.53999996; the
    // smooth minimum of rise and lee face beyond (both 1 at the crest, p = 0.7).
    const std::pair<float, float> cases[] = {
        {0, 0},        {0.35f, 0.3875f}, {0.53999996f, 0.744728f}, {0.54f, 0.744728f},
        {0.7f, 0.95f}, {0.85f, 0.3375f}};
    for (const auto& [p, height] : cases)
        EXPECT_NEAR(DesertDunes::duneProfile(p), height, 1e-4f) << p;
    EXPECT_LT(DesertDunes::duneProfile(0.9999f), 0.01f);
    // Period 1 (phases exact in binary, so t + n holds the same fraction).
    for (const float t : {0.0f, 0.125f, 0.5f, 0.53125f, 0.6875f, 0.75f, 0.9375f}) {
        EXPECT_EQ(DesertDunes::duneProfile(t + 1), DesertDunes::duneProfile(t)) << t;
        EXPECT_EQ(DesertDunes::duneProfile(t - 3), DesertDunes::duneProfile(t)) << t;
    }
}

TEST(DesertDunes, Moonlight) {
    struct Case {
        bool best;
        float sun, light;
    };
    const Case cases[] = {{true, -30, 0.14f},   {true, 0, 0.14f},    {true, 45, 0.14f},
                          {false, 30, 0},       {false, -4, 0},      {false, -7.5f, 0.0125f},
                          {false, -11, 0.025f}, {false, -60, 0.025f}};
    for (const Case& c : cases)
        EXPECT_NEAR(DesertDunes::moonlight(c.best, c.sun), c.light, 1e-7f)
            << c.best << " " << c.sun;
}

TEST(DesertDunesWorld, SandGridWithFacetNormals) {
    const Mesh& sand = dunes().ground;
    EXPECT_EQ(sand.vertices.size(), 325941u);
    EXPECT_EQ(sand.indices.size(), 649600u * 3);
    test::expectWellFormed(sand);
    for (const MeshVertex& v : sand.vertices) {
        ASSERT_GT(v.normal.y, 0.0f) << "the sand faces up";
        ASSERT_EQ(v.color, float4(0.8f, 0.57f, 0.39f, GroveMaterial::ground));
        ASSERT_EQ(v.position.y, DesertDunes::ground(v.position.x, v.position.z));
    }
    // From the viewer at z = 46 into the desert at z = -620, 400 to either side.
    const Box bounds = sand.bounds();
    EXPECT_EQ(bounds.max.z, 46);
    EXPECT_NEAR(bounds.min.z, -620, 1e-3f);
    EXPECT_EQ(bounds.min.x, -400);
    EXPECT_EQ(bounds.max.x, 400);
}

TEST(DesertDunesWorld, RocksGrassAndNothingElse) {
    const GroveWorld& world = dunes();
    EXPECT_EQ(world.eye, float3(0, 15.2f, 12));
    EXPECT_EQ(world.steepest, 0.72f);
    EXPECT_TRUE(world.leaves.empty() && world.litter.empty() && world.floats.empty() &&
                world.lamps.empty());

    // Six rocks of 15 x 21 vertices at their places.
    const Mesh& solid = world.solid;
    ASSERT_EQ(solid.vertices.size(), 6u * 15 * 21);
    test::expectWellFormed(solid);
    const float2 places[6] = {{-7.5f, -1},     {-9.2f, 1.4f},  {-6.1f, 1.2f},
                              {-11.6f, -4.4f}, {13.5f, -2.5f}, {15.1f, -1.2f}};
    for (std::size_t i = 0; i < 6; ++i) {
        float3 sum;
        for (std::size_t k = 0; k < 15 * 21; ++k)
            sum += solid.vertices[i * 15 * 21 + k].position.xyz();
        const float3 mean = sum / (15.0f * 21);
        EXPECT_NEAR(mean.x, places[i].x, 0.3f) << i;
        EXPECT_NEAR(mean.z, places[i].y, 0.3f) << i;
    }

    // 46 tufts of 26 blades, each on the sand at its own place; every third tuft on the right.
    ASSERT_EQ(world.blades.size(), 46u * 26);
    grove_test::expectSoundLeaves(world.blades);
    for (std::size_t i = 0; i < world.blades.size(); ++i) {
        const GroveLeaf& blade = world.blades[i];
        ASSERT_EQ(blade.position.y, DesertDunes::ground(blade.position.x, blade.position.z) - 0.02f)
            << i;
        const bool right = (i / 26) % 3 == 0;
        EXPECT_EQ(blade.position.x > 0, right) << i;
        EXPECT_GE(blade.size(), 0.22f);
        EXPECT_LT(blade.size(), 0.62f);
        EXPECT_EQ(blade.color.w, 1);
    }
}

TEST(DesertDunesWorld, IsSoundAndTheSameOnEveryCall) {
    grove_test::expectSoundWorld(dunes());
    EXPECT_TRUE(grove_test::bitIdentical(dunes(), DesertDunes::world()));
}

}  // namespace
}  // namespace quill
