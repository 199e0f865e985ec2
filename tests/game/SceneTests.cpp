/*
 * Checks which object a ray through the scene shows and how the point it meets is lit or shadowed.
 * Tests work in steps: the expected object is found with the same intersection functions and
 * coloured by Shade, and Shade is then checked against a lighting formula written out here and
 * against numbers worked out by hand. Expectations are exact where they repeat the same float
 * operations, and within a relative 1e-6 where the formula is computed in another way. Each
 * parameterised scene case either changes a fresh scene through its arrange function or uses the
 * default layout. The arrangement has to come before both the traced and the expected colour,
 * since both read the scene.
 */
#include "game/render/Scene.h"

#include "game/render/Shading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

namespace {

// Exact float equality, which holds only if the expected value comes from the same operations in
// the same order.
void ExpectSameColour(Vector3 actual, Vector3 expected)
{
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.z, expected.z);
}

// The tolerance scales with the expected value, so a channel expected to be 0 must be exactly 0.
void ExpectCloseColour(Vector3 actual, Vector3 expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-6f * std::fabs(expected.x));
    EXPECT_NEAR(actual.y, expected.y, 1e-6f * std::fabs(expected.y));
    EXPECT_NEAR(actual.z, expected.z, 1e-6f * std::fabs(expected.z));
}

float Falloff(const Scene& scene, Vector3 point)
{
    const float distance = DistanceToLight(scene, point);
    // Brightness falls with the square of the distance and is 1 at 20 units: at 50 units it is 400
    // / 2500 = 0.16. A point at the light itself would divide by zero.
    return 400.0f / (distance * distance);
}

// The colour of a point that the light does not reach.
Vector3 ShadowedColour(const Scene& scene, Vector3 colour, Vector3 point)
{
    // The factors are applied from left to right, and the exact comparisons in ShadeTest depend on
    // that order. Grey 0.5 at 50 units gives 0.5 * 0.15 * 0.16 = 0.012.
    return colour * 0.15f * Falloff(scene, point);
}

// The colour of a point that the light reaches: diffuse with an ambient floor,
// and a white highlight where the light's mirror direction meets the view.
Vector3 LitColour(const Scene& scene, Vector3 colour, Vector3 point, Vector3 normal)
{
    const Vector3 toLight = Normalized(scene.lightPos - point);
    // The floor is added after the clamp, so a surface squarely facing the light gets 1.15 and one
    // turned away still gets 0.15.
    const float diffuse = std::fmax(Dot(normal, toLight), 0.0f) + 0.15f;
    // The camera is at the origin, so the point's own direction is the view direction, running
    // from the camera to the surface.
    float cosine = Dot(Normalized(point), Normalized(Reflect(toLight, normal)));
    // A negative cosine cubed would darken the point. With the small positive floor the highlight
    // is about 1e-16 instead, too little to notice.
    if (cosine < 0.00001f)
        cosine = 0.00001f;
    const float specular = 0.1f * cosine * cosine * cosine;
    const float falloff = Falloff(scene, point);
    // The highlight is added after colour and falloff, equally to the three channels, which keeps
    // it white and independent of the distance to the light.
    return {colour.x * diffuse * falloff + specular, colour.y * diffuse * falloff + specular,
            colour.z * diffuse * falloff + specular};
}

// Each test arranges a scene of its own, starting from the table's layout.
class SceneTest : public testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so shapes or lights moved in one test do not
    // reach the next.
    Scene scene;
};

TEST(SceneSetupTest, StartsWithTheTableLayout)
{
    // Many later numbers rest on this layout: the ball's near side is at 15 - 0.5 = 14.5, which is
    // 24.5 from the light at z = -10, and the back plane lies at z = 40, 50 from the light.
    const Scene scene;
    EXPECT_EQ(scene.ball.centre.x, 0.0f);
    EXPECT_EQ(scene.ball.centre.y, 0.0f);
    EXPECT_EQ(scene.ball.centre.z, 15.0f);
    EXPECT_EQ(scene.ball.radius, 0.5f);

    EXPECT_EQ(scene.topWall.centreY, 6.0f);
    EXPECT_EQ(scene.topWall.centreZ, 15.0f);
    EXPECT_EQ(scene.topWall.radius, 1.0f);
    EXPECT_EQ(scene.bottomWall.centreY, -6.0f);
    EXPECT_EQ(scene.bottomWall.centreZ, 15.0f);
    EXPECT_EQ(scene.bottomWall.radius, 1.0f);

    EXPECT_EQ(scene.leftPaddle.centre.x, -7.0f);
    EXPECT_EQ(scene.leftPaddle.centre.y, 0.0f);
    EXPECT_EQ(scene.leftPaddle.centre.z, 15.0f);
    EXPECT_EQ(scene.leftPaddle.radius, 0.333f);
    EXPECT_EQ(scene.leftPaddle.stretch, 3.0f);
    EXPECT_EQ(scene.rightPaddle.centre.x, 7.0f);
    EXPECT_EQ(scene.rightPaddle.centre.y, 0.0f);
    EXPECT_EQ(scene.rightPaddle.centre.z, 15.0f);
    EXPECT_EQ(scene.rightPaddle.radius, 0.333f);
    EXPECT_EQ(scene.rightPaddle.stretch, 3.0f);

    EXPECT_EQ(scene.backPlane.normal.x, 0.0f);
    EXPECT_EQ(scene.backPlane.normal.y, 0.0f);
    EXPECT_EQ(scene.backPlane.normal.z, -1.0f);
    EXPECT_EQ(scene.backPlane.offset, 40.0f);

    EXPECT_EQ(scene.lightPos.x, 0.0f);
    EXPECT_EQ(scene.lightPos.y, 0.0f);
    EXPECT_EQ(scene.lightPos.z, -10.0f);

    ExpectSameColour(ballColour, {0.7f, 1.0f, 0.85f});
    ExpectSameColour(wallColour, {0.7f, 0.8f, 1.0f});
    ExpectSameColour(paddleColour, {1.0f, 0.8f, 0.8f});
    ExpectSameColour(backColour, {0.5f, 0.5f, 0.5f});
}

TEST_F(SceneTest, DistanceToLightIsEuclidean)
{
    EXPECT_EQ(DistanceToLight(scene, {0.0f, 0.0f, 40.0f}), 50.0f);
    EXPECT_EQ(DistanceToLight(scene, {0.0f, 0.0f, -10.0f}), 0.0f);
    scene.lightPos = {1.0f, 2.0f, 3.0f};
    // The differences are chosen so that the roots come out whole and can be compared exactly: (3,
    // 4, 0) gives 5 here, and (0, -12, -16) gives 20 below.
    EXPECT_EQ(DistanceToLight(scene, {4.0f, 6.0f, 3.0f}), 5.0f);
    EXPECT_EQ(DistanceToLight(scene, {1.0f, -10.0f, -13.0f}), 20.0f);
}

// Primary rays: which object is shown

enum class Shown { Ball, TopWall, BottomWall, LeftPaddle, RightPaddle, BackPlane };

// The colour Shade gives to `shown` where the ray from the origin along
// `direction` crosses it, at the crossing nearer in depth.
Vector3 ExpectedColour(const Scene& scene, Shown shown, Vector3 direction)
{
    const Ray ray{{0.0f, 0.0f, 0.0f}, direction};
    Vector3 nearPoint, farPoint;
    bool hit = false;
    Vector3 colour, normal;
    switch (shown) {
    case Shown::Ball:
        hit = IntersectSphere(ray, scene.ball, nearPoint, farPoint);
        colour = ballColour;
        break;
    case Shown::TopWall:
        hit = IntersectCylinder(ray, scene.topWall, nearPoint, farPoint);
        colour = wallColour;
        break;
    case Shown::BottomWall:
        hit = IntersectCylinder(ray, scene.bottomWall, nearPoint, farPoint);
        colour = wallColour;
        break;
    case Shown::LeftPaddle:
        hit = IntersectEllipsoid(ray, scene.leftPaddle, nearPoint, farPoint);
        colour = paddleColour;
        break;
    case Shown::RightPaddle:
        hit = IntersectEllipsoid(ray, scene.rightPaddle, nearPoint, farPoint);
        colour = paddleColour;
        break;
    case Shown::BackPlane:
        hit = IntersectPlane(ray, scene.backPlane, nearPoint);
        // A plane has a single crossing. Copying it lets the choice between near and far below
        // work for the plane too.
        farPoint = nearPoint;
        colour = backColour;
        break;
    }
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns a colour. The test goes on, but is already marked as failed.
    EXPECT_TRUE(hit) << "the expected object is not on the ray";
    // Takes the crossing with the smaller z, whichever order the intersection reports. For the
    // ball straight ahead that is 14.5, not 15.5.
    const Vector3 point = farPoint.z > nearPoint.z ? nearPoint : farPoint;
    // A second switch, because the normal depends on the point that was just chosen.
    switch (shown) {
    case Shown::Ball: normal = Normalized(point - scene.ball.centre); break;
    case Shown::TopWall: normal = CylinderNormal(scene.topWall, point); break;
    case Shown::BottomWall: normal = CylinderNormal(scene.bottomWall, point); break;
    // A paddle's normal runs from its centre through the point, as on the ball; the stretch plays
    // no part in it. Exact comparison with TraceRay relies on using the same rule.
    case Shown::LeftPaddle: normal = Normalized(point - scene.leftPaddle.centre); break;
    case Shown::RightPaddle: normal = Normalized(point - scene.rightPaddle.centre); break;
    case Shown::BackPlane: normal = {0.0f, 0.0f, -1.0f}; break;
    }
    // Since Shade supplies the expected colour, these cases test the choice of object and point,
    // not the lighting.
    return Shade(scene, colour, point, normal);
}

// Lets cases with the default layout fill in the function pointer, which the tests call without
// checking it for null.
void NoChange(Scene&) {}

// Shared by the arrangement and the cases, so that the moved paddle is centred on the very ray
// that is traced.
const Vector3 upLeft{-0.5f, 0.45f, 1.0f};

// A paddle in front of the top wall, on a ray steep enough for both.
void PaddleBeforeTheTopWall(Scene& scene) { scene.leftPaddle.centre = Normalized(upLeft) * 8.0f; }
// The ball behind the top wall, on a ray steep enough for the wall.
void BallBehindTheTopWall(Scene& scene) { scene.ball.centre = Normalized({0.0f, 0.45f, 1.0f}) * 30.0f; }
// Shapes moved onto rays too shallow to be tried for them.
void LeftPaddleInTheMiddle(Scene& scene) { scene.leftPaddle.centre = {-3.0f, 0.0f, 15.0f}; }
// At z = 15 a ray with slope 0.2 has x = 3, so it runs through the centre of the moved paddle.
void RightPaddleInTheMiddle(Scene& scene) { scene.rightPaddle.centre = {3.0f, 0.0f, 15.0f}; }
// The lowered wall, with radius 1, covers y from 2 to 4 at its centre depth, and a ray with slope
// 0.2 reaches y = 3 there. The bottom wall is moved to the mirrored place.
void TopWallLow(Scene& scene) { scene.topWall.centreY = 3.0f; }
void BottomWallHigh(Scene& scene) { scene.bottomWall.centreY = -3.0f; }
// A paddle above the table, where a steep ray passes over the top wall.
void PaddleAboveTheTopWall(Scene& scene) { scene.leftPaddle.centre = {-5.0f, 6.0f, 10.0f}; }

struct TraceCase {
    const char* name;
    void (*arrange)(Scene&);
    Vector3 direction;  // normalised by the test
    Shown shown;
};

void PrintTo(const TraceCase& c, std::ostream* os)
{
    *os << c.name;
}

class TraceRayTest : public SceneTest, public testing::WithParamInterface<TraceCase> {};

TEST_P(TraceRayTest, ShowsTheFirstObjectTriedThatTheRayMeets)
{
    const TraceCase& c = GetParam();
    c.arrange(scene);
    const Vector3 direction = Normalized(c.direction);

    // An exact match suffices to tell the objects apart, since ball, wall, paddle and back have
    // different base colours.
    ExpectSameColour(TraceRay(scene, direction), ExpectedColour(scene, c.shown, direction));
}

// At the table's depth of 15 a slope of 0.45 reaches y = 6.75, inside a wall that spans 5 to 7,
// while 0.6 reaches 9 and passes over it. A slope of 0.47 reaches x = 7.05, close to the paddle's
// centre at 7. The cases fix 0.2 as too shallow and 0.45 as steep enough, but not where between
// them the limit lies.
INSTANTIATE_TEST_SUITE_P(
    Rays, TraceRayTest,
    testing::Values(
        TraceCase{"Ball", NoChange, {0.0f, 0.0f, 1.0f}, Shown::Ball},
        TraceCase{"TopWall", NoChange, {0.0f, 0.45f, 1.0f}, Shown::TopWall},
        TraceCase{"BottomWall", NoChange, {0.0f, -0.45f, 1.0f}, Shown::BottomWall},
        TraceCase{"LeftPaddle", NoChange, {-0.47f, 0.0f, 1.0f}, Shown::LeftPaddle},
        TraceCase{"RightPaddle", NoChange, {0.47f, 0.0f, 1.0f}, Shown::RightPaddle},
        TraceCase{"BackPlaneBesideTheBall", NoChange, {0.2f, 0.0f, 1.0f}, Shown::BackPlane},
        TraceCase{"BackPlaneBelowTheTopWall", NoChange, {0.0f, 0.2f, 1.0f}, Shown::BackPlane},
        TraceCase{"BackPlaneInACorner", NoChange, {-0.38f, -0.27f, 1.0f}, Shown::BackPlane},
        TraceCase{"OverTheTopWall", NoChange, {0.0f, 0.6f, 1.0f}, Shown::BackPlane},
        TraceCase{"PastTheLeftPaddle", NoChange, {-0.6f, 0.0f, 1.0f}, Shown::BackPlane},
        TraceCase{"PastTheRightPaddle", NoChange, {0.6f, 0.2f, 1.0f}, Shown::BackPlane},
        // Tried in a fixed order, not by distance.
        TraceCase{"BallBeforeANearerWall", BallBehindTheTopWall, {0.0f, 0.45f, 1.0f}, Shown::Ball},
        TraceCase{"WallBeforeANearerPaddle", PaddleBeforeTheTopWall, upLeft, Shown::TopWall},
        TraceCase{"PaddleAfterAMissedWall", PaddleAboveTheTopWall, {-0.5f, 0.6f, 1.0f}, Shown::LeftPaddle},
        // Shallow rays are not tried against walls and paddles, whatever lies there.
        TraceCase{"ShallowRayIgnoresLeftPaddle", LeftPaddleInTheMiddle, {-0.2f, 0.0f, 1.0f}, Shown::BackPlane},
        TraceCase{"ShallowRayIgnoresRightPaddle", RightPaddleInTheMiddle, {0.2f, 0.0f, 1.0f}, Shown::BackPlane},
        TraceCase{"ShallowRayIgnoresTopWall", TopWallLow, {0.0f, 0.2f, 1.0f}, Shown::BackPlane},
        TraceCase{"ShallowRayIgnoresBottomWall", BottomWallHigh, {0.0f, -0.2f, 1.0f}, Shown::BackPlane}),
    [](const testing::TestParamInfo<TraceCase>& info) { return std::string(info.param.name); });

TEST_F(SceneTest, ShallowRaysReallyPassThroughTheMovedShapes)
{
    // The ordering and ShallowRay cases above only mean something if the
    // shapes are on the rays.
    Vector3 nearPoint, farPoint;
    // The arrangements pile up on one scene, so each check has to follow its own move directly.
    // The left paddle alone is moved three times.
    PaddleBeforeTheTopWall(scene);
    EXPECT_TRUE(IntersectEllipsoid({{}, Normalized(upLeft)}, scene.leftPaddle, nearPoint, farPoint));
    // The paddle's centre is 8 along the ray, at a depth of about 6.6, while the wall cannot be
    // met before 14. A depth of 10 therefore separates the two and shows that the paddle is
    // nearer.
    EXPECT_LT(nearPoint.z, 10.0f);
    EXPECT_TRUE(IntersectCylinder({{}, Normalized(upLeft)}, scene.topWall, nearPoint, farPoint));
    EXPECT_GT(nearPoint.z, 10.0f);

    BallBehindTheTopWall(scene);
    EXPECT_TRUE(IntersectCylinder({{}, Normalized({0.0f, 0.45f, 1.0f})}, scene.topWall, nearPoint, farPoint));
    // The wall ends at a depth of 16 and the ball is centred at about 27, so the wall really is
    // the nearer of the two.
    EXPECT_LT(farPoint.z, 20.0f);

    PaddleAboveTheTopWall(scene);
    // The top wall must still be at its usual height here; the ray passes it at y = 9. Lowering
    // the wall comes later for that reason.
    EXPECT_FALSE(IntersectCylinder({{}, Normalized({-0.5f, 0.6f, 1.0f})}, scene.topWall, nearPoint, farPoint));

    LeftPaddleInTheMiddle(scene);
    EXPECT_TRUE(IntersectEllipsoid({{}, Normalized({-0.2f, 0.0f, 1.0f})}, scene.leftPaddle, nearPoint, farPoint));
    RightPaddleInTheMiddle(scene);
    EXPECT_TRUE(IntersectEllipsoid({{}, Normalized({0.2f, 0.0f, 1.0f})}, scene.rightPaddle, nearPoint, farPoint));
    TopWallLow(scene);
    EXPECT_TRUE(IntersectCylinder({{}, Normalized({0.0f, 0.2f, 1.0f})}, scene.topWall, nearPoint, farPoint));
    BottomWallHigh(scene);
    EXPECT_TRUE(IntersectCylinder({{}, Normalized({0.0f, -0.2f, 1.0f})}, scene.bottomWall, nearPoint, farPoint));
}

TEST_F(SceneTest, BallStraightAheadIsLitWithAFullHighlight)
{
    // The ball's near side at z = 14.5 is 24.5 from the light, so the falloff is about 0.666.
    const float falloff = 400.0f / (24.5f * 24.5f);

    Vector3 colour = TraceRay(scene, {0.0f, 0.0f, 1.0f});

    // Surface, light and view lie on one line, so the diffuse part is 1 + 0.15 and the highlight
    // its full 0.1. Red comes to 0.7 * 1.15 * 0.666 + 0.1, about 0.636.
    ExpectCloseColour(colour, {ballColour.x * 1.15f * falloff + 0.1f, ballColour.y * 1.15f * falloff + 0.1f,
                               ballColour.z * 1.15f * falloff + 0.1f});
}

// Rays count as whole lines here: looking backwards, the ball is met at distances of -14.5 and
// -15.5 and is still shown.
TEST_F(SceneTest, TheShownPointIsTheOneNearerInDepth)
{
    // Looking backwards along the same line, the ball's crossings swap order;
    // the point facing the camera is still the one shown.
    ExpectSameColour(TraceRay(scene, {0.0f, 0.0f, -1.0f}), TraceRay(scene, {0.0f, 0.0f, 1.0f}));
}

TEST_F(SceneTest, BackPlaneBesideTheBallIsLitGrey)
{
    // Hit at (8, 0, 40); light at (0, 0, -10).
    const double length = std::sqrt(8.0 * 8.0 + 50.0 * 50.0);
    // The plane's normal is (0, 0, -1) and the light lies along (-8, 0, -50), so their cosine is
    // 50 / length. Working in double keeps the rounding of the expected value well below the
    // tolerance.
    const double diffuse = 50.0 / length + 0.15;
    // Mirroring the light's direction at the plane gives (-8, 0, 50), and the view runs along (1,
    // 0, 5), whose length is the root of 26. The cosine is about 0.937 and the expected grey about
    // 0.171.
    const double cosine = (-8.0 * 1.0 + 50.0 * 5.0) / (length * std::sqrt(26.0));
    const double falloff = 400.0 / (length * length);
    const auto expected = static_cast<float>(0.5 * diffuse * falloff + 0.1 * cosine * cosine * cosine);

    Vector3 colour = TraceRay(scene, Normalized({0.2f, 0.0f, 1.0f}));

    EXPECT_NEAR(colour.x, expected, 1e-6f * expected);
    // The back plane's colour has three equal channels that go through the same operations, so
    // they must agree exactly.
    EXPECT_EQ(colour.y, colour.x);
    EXPECT_EQ(colour.z, colour.x);
}

struct LitRayCase {
    const char* name;
    Vector3 direction;  // normalised by the test
    Shown shown;
};

void PrintTo(const LitRayCase& c, std::ostream* os)
{
    *os << c.name;
}

class LitRayTest : public SceneTest, public testing::WithParamInterface<LitRayCase> {};

TEST_P(LitRayTest, ShowsTheObjectLit)
{
    const LitRayCase& c = GetParam();
    const Ray ray{{0.0f, 0.0f, 0.0f}, Normalized(c.direction)};
    Vector3 nearPoint, farPoint, normal, colour;
    switch (c.shown) {
    case Shown::TopWall:
        ASSERT_TRUE(IntersectCylinder(ray, scene.topWall, nearPoint, farPoint));
        // These rays run forward, so the near crossing is also the one with the smaller depth and
        // no choice is needed as in ExpectedColour.
        normal = CylinderNormal(scene.topWall, nearPoint);
        colour = wallColour;
        break;
    case Shown::BottomWall:
        ASSERT_TRUE(IntersectCylinder(ray, scene.bottomWall, nearPoint, farPoint));
        normal = CylinderNormal(scene.bottomWall, nearPoint);
        colour = wallColour;
        break;
    case Shown::LeftPaddle:
        ASSERT_TRUE(IntersectEllipsoid(ray, scene.leftPaddle, nearPoint, farPoint));
        normal = Normalized(nearPoint - scene.leftPaddle.centre);
        colour = paddleColour;
        break;
    case Shown::RightPaddle:
        ASSERT_TRUE(IntersectEllipsoid(ray, scene.rightPaddle, nearPoint, farPoint));
        normal = Normalized(nearPoint - scene.rightPaddle.centre);
        colour = paddleColour;
        break;
    default:
        // Fatal, so a case naming the ball or the back plane stops here and does not go on with a
        // normal and colour that were never set.
        FAIL() << "not a wall or a paddle";
    }

    Vector3 shown = TraceRay(scene, ray.direction);

    // The expected colour comes from the formula in this file, not from Shade. A match also shows
    // that these points are not in shadow, as a shadowed point has no highlight.
    ExpectCloseColour(shown, LitColour(scene, colour, nearPoint, normal));
}

INSTANTIATE_TEST_SUITE_P(
    Rays, LitRayTest,
    testing::Values(LitRayCase{"TopWall", {0.0f, 0.45f, 1.0f}, Shown::TopWall},
                    LitRayCase{"BottomWall", {0.0f, -0.45f, 1.0f}, Shown::BottomWall},
                    LitRayCase{"LeftPaddle", {-0.47f, 0.0f, 1.0f}, Shown::LeftPaddle},
                    LitRayCase{"RightPaddle", {0.47f, 0.0f, 1.0f}, Shown::RightPaddle}),
    [](const testing::TestParamInfo<LitRayCase>& info) { return std::string(info.param.name); });

TEST_F(SceneTest, PaddlesKeepTheirRedTint)
{
    Vector3 left = TraceRay(scene, Normalized({-0.47f, 0.0f, 1.0f}));
    Vector3 right = TraceRay(scene, Normalized({0.47f, 0.0f, 1.0f}));

    // Green and blue start equal at 0.8 and are treated alike, so they stay equal. The white
    // highlight lifts the three channels by the same amount and cannot hide the larger red.
    EXPECT_EQ(left.y, left.z);
    EXPECT_GT(left.x, left.y);
    EXPECT_EQ(right.y, right.z);
    EXPECT_GT(right.x, right.y);
}

// Shading: light and shadow

void MoveBallAway(Scene& scene) { scene.ball.centre = {0.0f, 100.0f, 15.0f}; }
// The wall at y = 6 then lies between the light and a point at y = 3 under it.
void LightAboveTheTopWall(Scene& scene) { scene.lightPos = {0.0f, 12.0f, 15.0f}; }
void LightBelowTheBottomWall(Scene& scene) { scene.lightPos = {0.0f, -12.0f, 15.0f}; }
// The line from this light to (0, 0, 20) has its middle at (-7, 0, 15), the centre of the left
// paddle. The paddle is therefore truly in the way, even in the case that expects no shadow.
void LightBeyondTheLeftPaddle(Scene& scene) { scene.lightPos = {-14.0f, 0.0f, 10.0f}; }
void LightBeyondTheRightPaddle(Scene& scene) { scene.lightPos = {14.0f, 0.0f, 10.0f}; }
// Seen from the back plane at z = 40 the light comes first, at 30, and the ball only behind it, at
// 15.
void LightBetweenBallAndBack(Scene& scene) { scene.lightPos = {0.0f, 0.0f, 30.0f}; }

struct ShadeCase {
    const char* name;
    void (*arrange)(Scene&);
    Vector3 colour;
    Vector3 point;
    // Expected to have length 1, as the diffuse part is its dot product with the light's
    // direction. The constants used in the table fulfil this.
    Vector3 normal;
    bool shadowed;
};

void PrintTo(const ShadeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ShadeTest : public SceneTest, public testing::WithParamInterface<ShadeCase> {};

TEST_P(ShadeTest, DarkensOnlyPointsTheLightDoesNotReach)
{
    const ShadeCase& c = GetParam();
    c.arrange(scene);

    Vector3 colour = Shade(scene, c.colour, c.point, c.normal);

    // A shadowed colour repeats a short product and can be compared exactly; the lit formula takes
    // more steps and needs the tolerance.
    if (c.shadowed)
        ExpectSameColour(colour, ShadowedColour(scene, c.colour, c.point));
    else
        ExpectCloseColour(colour, LitColour(scene, c.colour, c.point, c.normal));
}

// Depth grows away from the camera, so a surface that faces it has a normal with z = -1.
const Vector3 up{0.0f, 1.0f, 0.0f};
const Vector3 down{0.0f, -1.0f, 0.0f};
const Vector3 towardCamera{0.0f, 0.0f, -1.0f};
const Vector3 awayFromCamera{0.0f, 0.0f, 1.0f};

// Worked through for the ball's surface at 14.5: from 14.505 the shadow ray starts at 14.495,
// already outside, while from 14.515 it starts at 14.505, still inside, and meets the ball. The
// wall and paddle cases come in pairs around the limit: y = 3 is shadowed and y = 2 is not, x =
// -0.01 is shadowed and x = 0 is not.
INSTANTIATE_TEST_SUITE_P(
    Points, ShadeTest,
    testing::Values(
        ShadeCase{"BackPlaneBehindTheBall", NoChange, backColour, {0, 0, 40}, towardCamera, true},
        ShadeCase{"BackPlaneBesideTheBall", NoChange, backColour, {8, 0, 40}, towardCamera, false},
        ShadeCase{"BallFacingTheLight", NoChange, ballColour, {0, 0, 14.5f}, towardCamera, false},
        ShadeCase{"FarSideOfTheBall", NoChange, ballColour, {0, 0, 15.5f}, awayFromCamera, true},
        // Blockers count at any distance, even beyond the light.
        ShadeCase{"BallBeyondTheLight", LightBetweenBallAndBack, backColour, {0, 0, 40}, towardCamera, true},
        // The shadow ray starts 0.01 along the normal, so a point a little
        // inside a surface is not shadowed by it, but one further inside is.
        ShadeCase{"JustInsideTheBall", NoChange, ballColour, {0, 0, 14.505f}, towardCamera, false},
        ShadeCase{"DeeperInsideTheBall", NoChange, ballColour, {0, 0, 14.515f}, towardCamera, true},
        // Walls shadow only points further than 2 from the middle in y.
        ShadeCase{"UnderTheTopWall", LightAboveTheTopWall, ballColour, {0, 3, 15}, up, true},
        ShadeCase{"LowUnderTheTopWall", LightAboveTheTopWall, ballColour, {0, 2, 15}, up, false},
        ShadeCase{"OverTheBottomWall", LightBelowTheBottomWall, ballColour, {0, -3, 15}, down, true},
        ShadeCase{"HighOverTheBottomWall", LightBelowTheBottomWall, ballColour, {0, -2, 15}, down, false},
        // Paddles shadow only points on their own side.
        ShadeCase{"LeftOfTheMiddle", LightBeyondTheLeftPaddle, backColour, {-0.01f, 0, 20}, towardCamera, true},
        ShadeCase{"MiddleLeftLight", LightBeyondTheLeftPaddle, backColour, {0, 0, 20}, towardCamera, false},
        ShadeCase{"RightOfTheMiddle", LightBeyondTheRightPaddle, backColour, {0.01f, 0, 20}, towardCamera, true},
        ShadeCase{"MiddleRightLight", LightBeyondTheRightPaddle, backColour, {0, 0, 20}, towardCamera, false}),
    [](const testing::TestParamInfo<ShadeCase>& info) { return std::string(info.param.name); });

TEST_F(SceneTest, ShadowIsAmbientTimesFalloff)
{
    // The ball lies between this back-plane point and the light, 50 away.
    Vector3 colour = Shade(scene, backColour, {0.0f, 0.0f, 40.0f}, towardCamera);

    // Written with literal numbers, independent of the helpers: the falloff is 0.16 and the
    // resulting grey 0.012.
    const float falloff = 400.0f / (50.0f * 50.0f);
    ExpectSameColour(colour, {0.5f * 0.15f * falloff, 0.5f * 0.15f * falloff, 0.5f * 0.15f * falloff});
}

// The ball shadows its own far side. Were the point treated as lit, the ambient part would be the
// same, but a highlight of 0.1 would be added, so the exact comparison tells the two apart.
TEST_F(SceneTest, FarSideOfTheBallIsInShadow)
{
    Vector3 colour = Shade(scene, ballColour, {0.0f, 0.0f, 15.5f}, awayFromCamera);

    // The far side at z = 15.5 is 25.5 from the light.
    const float falloff = 400.0f / (25.5f * 25.5f);
    ExpectSameColour(colour, {ballColour.x * 0.15f * falloff, ballColour.y * 0.15f * falloff,
                              ballColour.z * 0.15f * falloff});
}

TEST_F(SceneTest, SurfaceFacingAwayStillGetsTheHighlight)
{
    // Nothing blocks the light, which lies straight behind the surface; its
    // mirror direction points back at the camera.
    MoveBallAway(scene);
    const float falloff = 400.0f / (50.0f * 50.0f);

    Vector3 colour = Shade(scene, backColour, {0.0f, 0.0f, 40.0f}, awayFromCamera);

    // The diffuse part is clamped to 0, leaving the floor of 0.15. Reflecting at a normal or at
    // its opposite gives the same direction, so the highlight is full: 0.012 + 0.1 = 0.112.
    const float expected = 0.5f * 0.15f * falloff + 0.1f;
    EXPECT_NEAR(colour.x, expected, 1e-6f * expected);
    EXPECT_NEAR(colour.y, expected, 1e-6f * expected);
    EXPECT_NEAR(colour.z, expected, 1e-6f * expected);
}

TEST_F(SceneTest, HighlightNeverDarkens)
{
    // The mirror direction points away from the camera (cosine -0.8): the
    // highlight is negligible, not negative.
    MoveBallAway(scene);
    // The light's direction is (0, 0, -1), so its cosine with this normal is 1 / sqrt(10), about
    // 0.316. Its mirror direction is (-0.6, 0, -0.8), which gives the -0.8 against the view along
    // +z.
    const Vector3 normal = Normalized({3.0f, 0.0f, -1.0f});
    const double falloff = 400.0 / (50.0 * 50.0);
    // No highlight term: about 0.5 * 0.466 * 0.16 = 0.037. With an unclamped cosine the term would
    // be 0.1 * -0.512 = -0.051 and would push the colour below zero.
    const auto expected = static_cast<float>(0.5 * (1.0 / std::sqrt(10.0) + 0.15) * falloff);

    Vector3 colour = Shade(scene, backColour, {0.0f, 0.0f, 40.0f}, normal);

    EXPECT_NEAR(colour.x, expected, 1e-6f * expected);
    EXPECT_EQ(colour.y, colour.x);
    EXPECT_EQ(colour.z, colour.x);
}

TEST_F(SceneTest, LightMovesWithTheLightPosition)
{
    // The same point, lit from straight ahead at two distances.
    const Vector3 point{0.0f, 0.0f, 14.5f};
    // Taken before the light is moved, at a distance of 24.5; the second colour is taken at a
    // distance of 10.
    Vector3 lightFar = Shade(scene, ballColour, point, towardCamera);
    scene.lightPos = {0.0f, 0.0f, 4.5f};
    Vector3 lightNear = Shade(scene, ballColour, point, towardCamera);

    // Falloff 400 / 10^2 instead of 400 / 24.5^2; the highlight stays 0.1.
    EXPECT_NEAR(lightNear.x - 0.1f, (lightFar.x - 0.1f) * (24.5f * 24.5f) / 100.0f, 1e-5f);
    // Red is 0.7 * 1.15 * 4 + 0.1 = 3.32 here, so Shade must return values above 1 as they are.
    // Limiting them is left to the conversion into bytes.
    ExpectCloseColour(lightNear, LitColour(scene, ballColour, point, towardCamera));
}

}  // namespace
