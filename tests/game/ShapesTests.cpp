/*
 * Checks the ray tests for planes, spheres, cylinders and ellipsoids against hand-worked
 * crossings, and the normals of planes and cylinders. Each table of cases feeds one parameterised
 * test. For the three round shapes that test hands the shape's intersect and blocks functions to
 * ExpectCrossing, which compares both with a single Crossing. The intersect functions treat the
 * ray as an endless line, so a crossing behind the origin is still a hit; only the blocks
 * functions ask whether the shape lies ahead. On a miss the output points must keep the values
 * they had before the call.
 */
#include "game/render/Shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

namespace {

// Written into the output points beforehand, to show that a miss leaves them alone.
const Vector3 untouched{-123.0f, 456.0f, -789.0f};

// The tolerance grows with the largest expected coordinate and is shared by all three, because
// float spacing grows with size. An expected x of 2000000 allows an error of 20 in x, y and z
// alike, while points within one unit of the origin get 1e-5.
void ExpectPoint(Vector3 actual, Vector3 expected)
{
    const float tolerance = 1e-5f * std::fmax(1.0f, std::fmax(std::fabs(expected.x),
                                                              std::fmax(std::fabs(expected.y), std::fabs(expected.z))));
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The comparison is exact on purpose: an untouched float keeps its value, so any difference means
// the function wrote to its output.
void ExpectUntouched(Vector3 point)
{
    EXPECT_EQ(point.x, untouched.x);
    EXPECT_EQ(point.y, untouched.y);
    EXPECT_EQ(point.z, untouched.z);
}

// What a shape's tests should report for one ray: whether the line meets the
// shape, where it enters and leaves, and whether the shape lies ahead.
struct Crossing {
    bool hit;
    // Near and far follow the ray's direction, not the coordinates: a ray coming back along z
    // enters a ball at 15.5 and leaves at 14.5. On an expected miss neither point is read, so the
    // tables leave them as {}.
    Vector3 nearPoint;
    Vector3 farPoint;
    // Follows the far crossing: true from inside the shape, where the entry is behind and the exit
    // ahead, and false once both are behind. It can therefore be false while hit is true.
    bool blocks;
};

// The two functions come in as template parameters, so any shape fits whose intersect takes a ray,
// the shape and two output points, and whose blocks takes a ray and the shape.
template <typename Shape, typename Intersect, typename Blocks>
void ExpectCrossing(const Ray& ray, const Shape& shape, const Crossing& expected, Intersect intersect, Blocks blocks)
{
    Vector3 nearPoint = untouched;
    Vector3 farPoint = untouched;

    bool hit = intersect(ray, shape, nearPoint, farPoint);

    // A wrong hit ends this helper at once, since the checks below choose their branch by it and
    // would only add misleading failures.
    ASSERT_EQ(hit, expected.hit);
    if (hit) {
        ExpectPoint(nearPoint, expected.nearPoint);
        ExpectPoint(farPoint, expected.farPoint);
    } else {
        ExpectUntouched(nearPoint);
        ExpectUntouched(farPoint);
    }
    EXPECT_EQ(blocks(ray, shape), expected.blocks);
}

// Planes

TEST(PlaneTest, SetPlaneNormalisesTheNormalAndPassesThroughThePoint)
{
    // The offset is minus the dot product of the unit normal and the point: -(-1 * 40) = 40. The
    // input normal has length 2, so using it undivided would give 80.
    Plane back = SetPlane({0.0f, 0.0f, -2.0f}, {5.0f, -3.0f, 40.0f});
    EXPECT_EQ(back.normal.x, 0.0f);
    EXPECT_EQ(back.normal.y, 0.0f);
    EXPECT_EQ(back.normal.z, -1.0f);
    EXPECT_EQ(back.offset, 40.0f);

    // Length 5 turns (3, 4, 0) into (0.6, 0.8, 0), and the offset is -(0.6 * 1 + 0.8 * 2) = -2.2.
    Plane slanted = SetPlane({3.0f, 4.0f, 0.0f}, {1.0f, 2.0f, 3.0f});
    EXPECT_FLOAT_EQ(slanted.normal.x, 0.6f);
    EXPECT_FLOAT_EQ(slanted.normal.y, 0.8f);
    EXPECT_EQ(slanted.normal.z, 0.0f);
    EXPECT_FLOAT_EQ(slanted.offset, -2.2f);
}

struct PlaneCase {
    // Becomes the end of the test's name, so it must be unique within its table and hold only
    // letters, digits or underscores.
    const char* name;
    // Need not have unit length, as SetPlane normalises it.
    Vector3 planeNormal;
    Vector3 planePoint;
    Ray ray;
    bool hit;
    Vector3 point;
};

// GoogleTest finds this overload through the namespace of PlaneCase, so the two must stay in the
// same one. Without it a failure would show the parameter as raw bytes.
void PrintTo(const PlaneCase& c, std::ostream* os)
{
    *os << c.name;
}

class IntersectPlaneTest : public testing::TestWithParam<PlaneCase> {};

TEST_P(IntersectPlaneTest, FindsWhereTheLineCrossesThePlane)
{
    const PlaneCase& c = GetParam();
    const Plane plane = SetPlane(c.planeNormal, c.planePoint);
    Vector3 point = untouched;

    bool hit = IntersectPlane(c.ray, plane, point);

    ASSERT_EQ(hit, c.hit);
    if (hit)
        ExpectPoint(point, c.point);
    else
        ExpectUntouched(point);
}

const Vector3 backNormal{0.0f, 0.0f, -1.0f};
const Vector3 backPoint{0.0f, 0.0f, 40.0f};

// The parallel limit lies on the dot product of direction and normal: a size of 0.00001 still
// misses, 0.00002 hits. That hit is 40 / 0.00002 = 2000000 direction lengths away, which gives its
// x. The slanted plane is y + z = 10, so a ray falling from y = 20 at z = 0 meets it at y = 10.
INSTANTIATE_TEST_SUITE_P(
    Rays, IntersectPlaneTest,
    testing::Values(
        PlaneCase{"StraightAhead", backNormal, backPoint, {{0, 0, 0}, {0, 0, 1}}, true, {0, 0, 40}},
        PlaneCase{"Parallel", backNormal, backPoint, {{0, 0, 0}, {1, 0, 0}}, false, {}},
        PlaneCase{"BehindTheOrigin", backNormal, backPoint, {{0, 0, 50}, {0, 0, 1}}, true, {0, 0, 40}},
        PlaneCase{"FromTheOtherSide", backNormal, backPoint, {{1, 2, 60}, {0, 0, -1}}, true, {1, 2, 40}},
        PlaneCase{"LongerDirection", backNormal, backPoint, {{0, 0, 0}, {0, 0, 2}}, true, {0, 0, 40}},
        PlaneCase{"AtTheParallelLimit", backNormal, backPoint, {{0, 0, 0}, {1, 0, 0.00001f}}, false, {}},
        PlaneCase{"JustPastTheParallelLimit", backNormal, backPoint, {{0, 0, 0}, {1, 0, 0.00002f}}, true,
                  {2000000.0f, 0, 40}},
        PlaneCase{"Slanted", {0, 1, 1}, {0, 0, 10}, {{0, 20, 0}, {0, -1, 0}}, true, {0, 10, 0}},
        PlaneCase{"SlantedStraightAhead", {0, 1, 1}, {0, 0, 10}, {{0, 0, 0}, {0, 0, 1}}, true, {0, 0, 10}}),
    [](const testing::TestParamInfo<PlaneCase>& info) { return std::string(info.param.name); });

// Spheres

struct SphereCase {
    const char* name;
    Sphere sphere;
    Ray ray;
    Crossing expected;
};

void PrintTo(const SphereCase& c, std::ostream* os)
{
    *os << c.name;
}

class SphereTest : public testing::TestWithParam<SphereCase> {};

TEST_P(SphereTest, ReportsTheLineCrossingAndWhetherTheSphereLiesAhead)
{
    const SphereCase& c = GetParam();
    ExpectCrossing(c.ray, c.sphere, c.expected, IntersectSphere, SphereBlocksRay);
}

const Sphere tableBall{{0.0f, 0.0f, 15.0f}, 0.5f};

// JustOutside passes the ball by 0.0001, which pins the edge from the other side. In
// OffCentreChord the line runs 3 from the centre of a ball of radius 5, so half the chord is
// sqrt(25 - 9) = 4. Each direction here has unit length, so these cases say nothing about longer
// ones.
INSTANTIATE_TEST_SUITE_P(
    Rays, SphereTest,
    testing::Values(
        SphereCase{"ThroughTheCentre", tableBall, {{0, 0, 0}, {0, 0, 1}}, {true, {0, 0, 14.5f}, {0, 0, 15.5f}, true}},
        // Exactly one radius from the centre: a single touching point.
        SphereCase{"Grazing", tableBall, {{0.5f, 0, 0}, {0, 0, 1}}, {true, {0.5f, 0, 15}, {0.5f, 0, 15}, true}},
        SphereCase{"JustOutside", tableBall, {{0.5001f, 0, 0}, {0, 0, 1}}, {false, {}, {}, false}},
        SphereCase{"Sideways", tableBall, {{0, 0, 0}, {1, 0, 0}}, {false, {}, {}, false}},
        // Starting inside: the entry lies behind the origin, the exit ahead.
        SphereCase{"FromInside", tableBall, {{0, 0, 15}, {0, 0, 1}}, {true, {0, 0, 14.5f}, {0, 0, 15.5f}, true}},
        // Past the sphere, pointing away: the line still crosses it, behind.
        SphereCase{"PointingAway", tableBall, {{0, 0, 20}, {0, 0, 1}}, {true, {0, 0, 14.5f}, {0, 0, 15.5f}, false}},
        SphereCase{"ComingBack", tableBall, {{0, 0, 20}, {0, 0, -1}}, {true, {0, 0, 15.5f}, {0, 0, 14.5f}, true}},
        // Leaving from the surface: the far crossing is at distance 0, not ahead.
        SphereCase{"LeavingTheSurface", tableBall, {{0, 0, 14.5f}, {0, 0, -1}},
                   {true, {0, 0, 15.5f}, {0, 0, 14.5f}, false}},
        SphereCase{"OffCentreChord", Sphere{{0, 0, 0}, 5}, {{-10, 3, 0}, {1, 0, 0}},
                   {true, {-4, 3, 0}, {4, 3, 0}, true}},
        SphereCase{"FarAhead", Sphere{{0, 0, 10000}, 0.5f}, {{0, 0, 0}, {0, 0, 1}},
                   {true, {0, 0, 9999.5f}, {0, 0, 10000.5f}, true}}),
    [](const testing::TestParamInfo<SphereCase>& info) { return std::string(info.param.name); });

// Cylinders

struct CylinderCase {
    const char* name;
    Cylinder cylinder;
    Ray ray;
    Crossing expected;
};

void PrintTo(const CylinderCase& c, std::ostream* os)
{
    *os << c.name;
}

class CylinderTest : public testing::TestWithParam<CylinderCase> {};

TEST_P(CylinderTest, ReportsTheLineCrossingAndWhetherTheCylinderLiesAhead)
{
    const CylinderCase& c = GetParam();
    ExpectCrossing(c.ray, c.cylinder, c.expected, IntersectCylinder, CylinderBlocksRay);
}

// The fields are the axis's y and z, then the radius. The axis runs parallel to x without ends, so
// this wall spans y from 5 to 7 at z = 15.
const Cylinder tableTopWall{6.0f, 15.0f, 1.0f};

// In AlongTheAxisToo the direction (3, 1, 0) reaches y = 5 after 5 steps and y = 7 after 7, hence
// x = 15 and 21. A ray parallel to the axis never crosses the round, so it misses even when it
// starts inside.
INSTANTIATE_TEST_SUITE_P(
    Rays, CylinderTest,
    testing::Values(
        CylinderCase{"Upwards", tableTopWall, {{0, 0, 15}, {0, 1, 0}}, {true, {0, 5, 15}, {0, 7, 15}, true}},
        CylinderCase{"LongerDirection", tableTopWall, {{0, 0, 15}, {0, 2, 0}}, {true, {0, 5, 15}, {0, 7, 15}, true}},
        // Movement along the axis does not change where the line crosses the round.
        CylinderCase{"AlongTheAxisToo", tableTopWall, {{0, 0, 15}, {3, 1, 0}}, {true, {15, 5, 15}, {21, 7, 15}, true}},
        CylinderCase{"PassingBelow", tableTopWall, {{0, 0, 0}, {0, 0, 1}}, {false, {}, {}, false}},
        // Exactly one radius from the axis: a grazing ray misses.
        CylinderCase{"Grazing", tableTopWall, {{0, 0, 14}, {0, 1, 0}}, {false, {}, {}, false}},
        CylinderCase{"ParallelOnTheAxis", tableTopWall, {{0, 6, 15}, {1, 0, 0}}, {false, {}, {}, false}},
        CylinderCase{"ParallelInside", tableTopWall, {{0, 6.5f, 15}, {-1, 0, 0}}, {false, {}, {}, false}},
        CylinderCase{"FromInside", tableTopWall, {{0, 6, 15}, {0, 1, 0}}, {true, {0, 5, 15}, {0, 7, 15}, true}},
        CylinderCase{"PointingAway", tableTopWall, {{0, 10, 15}, {0, 1, 0}}, {true, {0, 5, 15}, {0, 7, 15}, false}},
        CylinderCase{"LeavingTheSurface", tableTopWall, {{0, 5, 15}, {0, -1, 0}},
                     {true, {0, 7, 15}, {0, 5, 15}, false}},
        CylinderCase{"AroundTheXAxis", Cylinder{0, 0, 5}, {{2, -10, 3}, {0, 1, 0}},
                     {true, {2, -4, 3}, {2, 4, 3}, true}},
        CylinderCase{"FarAhead", Cylinder{0, 1000, 1}, {{0, 0, 0}, {0, 0, 1}},
                     {true, {0, 0, 999}, {0, 0, 1001}, true}}),
    [](const testing::TestParamInfo<CylinderCase>& info) { return std::string(info.param.name); });

// Ellipsoids

struct EllipsoidCase {
    const char* name;
    Ellipsoid ellipsoid;
    Ray ray;
    Crossing expected;
};

void PrintTo(const EllipsoidCase& c, std::ostream* os)
{
    *os << c.name;
}

class EllipsoidTest : public testing::TestWithParam<EllipsoidCase> {};

TEST_P(EllipsoidTest, ReportsTheLineCrossingAndWhetherTheEllipsoidLiesAhead)
{
    const EllipsoidCase& c = GetParam();
    ExpectCrossing(c.ray, c.ellipsoid, c.expected, IntersectEllipsoid, EllipsoidBlocksRay);
}

// Radius 1 along x and z, 3 along y.
const Ellipsoid tall{{0.0f, 0.0f, 0.0f}, 1.0f, 3.0f};
const Ellipsoid tablePaddle{{-7.0f, 0.0f, 15.0f}, 0.333f, 3.0f};
// From y * y / 9 + z * z = 1 with y = 2: z = sqrt(5 / 9).
const float sideOfTall = 0.74535599f;  // z where y = 2 on the surface of `tall`, x = 0

// GrazingTheTop touches at a single point and counts as a miss, as for the cylinder but unlike the
// sphere, where touching is a hit.
INSTANTIATE_TEST_SUITE_P(
    Rays, EllipsoidTest,
    testing::Values(
        EllipsoidCase{"AlongZ", tall, {{0, 0, -10}, {0, 0, 1}}, {true, {0, 0, -1}, {0, 0, 1}, true}},
        EllipsoidCase{"AlongX", tall, {{-10, 0, 0}, {1, 0, 0}}, {true, {-1, 0, 0}, {1, 0, 0}, true}},
        EllipsoidCase{"AlongTheStretchedY", tall, {{0, -10, 0}, {0, 1, 0}}, {true, {0, -3, 0}, {0, 3, 0}, true}},
        EllipsoidCase{"LongerDirection", tall, {{0, 0, -10}, {0, 0, 2}}, {true, {0, 0, -1}, {0, 0, 1}, true}},
        EllipsoidCase{"HighUp", tall, {{0, 2, -10}, {0, 0, 1}}, {true, {0, 2, -sideOfTall}, {0, 2, sideOfTall}, true}},
        EllipsoidCase{"GrazingTheTop", tall, {{0, 3, -10}, {0, 0, 1}}, {false, {}, {}, false}},
        EllipsoidCase{"AboveTheTop", tall, {{0, 3.5f, -10}, {0, 0, 1}}, {false, {}, {}, false}},
        EllipsoidCase{"FromTheCentre", tall, {{0, 0, 0}, {0, 0, 1}}, {true, {0, 0, -1}, {0, 0, 1}, true}},
        EllipsoidCase{"PointingAway", tall, {{0, 0, 10}, {0, 0, 1}}, {true, {0, 0, -1}, {0, 0, 1}, false}},
        EllipsoidCase{"LeavingTheSurface", tall, {{0, 0, -1}, {0, 0, -1}}, {true, {0, 0, 1}, {0, 0, -1}, false}},
        EllipsoidCase{"PaddleUpwards", tablePaddle, {{-7, -10, 15}, {0, 1, 0}},
                      {true, {-7, -0.999f, 15}, {-7, 0.999f, 15}, true}},
        EllipsoidCase{"PaddleAcross", tablePaddle, {{-17, 0, 15}, {1, 0, 0}},
                      {true, {-7.333f, 0, 15}, {-6.667f, 0, 15}, true}}),
    [](const testing::TestParamInfo<EllipsoidCase>& info) { return std::string(info.param.name); });

// Large distances strain float arithmetic: 50000 squared is 2.5e9, where neighbouring floats lie
// 256 apart, so a squared radius of 1 added to it would vanish.
TEST(BlockingTest, ShapesFarAheadStillBlock)
{
    const Ray ahead{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    EXPECT_TRUE(SphereBlocksRay(ahead, Sphere{{0.0f, 0.0f, 50000.0f}, 1.0f}));
    EXPECT_TRUE(CylinderBlocksRay(ahead, Cylinder{0.0f, 3000.0f, 2.0f}));
    EXPECT_TRUE(EllipsoidBlocksRay(ahead, Ellipsoid{{0.0f, 0.0f, 1000.0f}, 1.0f, 3.0f}));
}

// Cylinder normals

struct CylinderNormalCase {
    // There is no name here, so GoogleTest numbers these cases by their place in the table;
    // inserting one renumbers those after it.
    Cylinder cylinder;
    Vector3 point;
    Vector3 normal;
};

void PrintTo(const CylinderNormalCase& c, std::ostream* os)
{
    *os << "point (" << c.point.x << ", " << c.point.y << ", " << c.point.z << ")";
}

class CylinderNormalTest : public testing::TestWithParam<CylinderNormalCase> {};

TEST_P(CylinderNormalTest, PointsFromTheAxisWithoutAnXComponent)
{
    const CylinderNormalCase& c = GetParam();
    Vector3 normal = CylinderNormal(c.cylinder, c.point);
    EXPECT_EQ(normal.x, 0.0f);
    EXPECT_FLOAT_EQ(normal.y, c.normal.y);
    EXPECT_FLOAT_EQ(normal.z, c.normal.z);
}

const Cylinder tableBottomWall{-6.0f, 15.0f, 1.0f};

// The x of the point must not matter, hence the same normal from -1000 to 1000. The point (2, 9,
// 19) lies (3, 4) from the axis in y and z; dividing by that distance of 5 gives (0.6, 0.8), while
// dividing by the radius of 1 would leave it too long.
INSTANTIATE_TEST_SUITE_P(
    Points, CylinderNormalTest,
    testing::Values(
        CylinderNormalCase{tableTopWall, {-1000, 5, 15}, {0, -1, 0}},
        CylinderNormalCase{tableTopWall, {-7, 5, 15}, {0, -1, 0}},
        CylinderNormalCase{tableTopWall, {0, 5, 15}, {0, -1, 0}},
        CylinderNormalCase{tableTopWall, {3.5f, 5, 15}, {0, -1, 0}},
        CylinderNormalCase{tableTopWall, {1000, 5, 15}, {0, -1, 0}},
        CylinderNormalCase{tableTopWall, {2, 6, 17}, {0, 0, 1}},
        CylinderNormalCase{tableTopWall, {2, 9, 19}, {0, 0.6f, 0.8f}},  // off the surface: still unit length
        CylinderNormalCase{tableBottomWall, {1, -5, 15}, {0, 1, 0}},
        CylinderNormalCase{tableBottomWall, {-4, -6, 14}, {0, 0, -1}}));

}  // namespace
