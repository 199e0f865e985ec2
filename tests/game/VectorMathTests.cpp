/*
 * Checks the renderer's vector operations against values worked out by hand. Sums, differences,
 * scalings and dot products are compared exactly; normalising and reflecting run over tables of
 * cases and allow for rounding. One test does the opposite for normalising and pins its rounding
 * to the last bit.
 */
#include "game/render/VectorMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace {

// EXPECT_FLOAT_EQ accepts a gap of four units in the last place, so the allowance shrinks with the
// expected value and is practically nil where a zero is expected.
void ExpectVectorNear(Vector3 actual, Vector3 expected)
{
    EXPECT_FLOAT_EQ(actual.x, expected.x);
    EXPECT_FLOAT_EQ(actual.y, expected.y);
    EXPECT_FLOAT_EQ(actual.z, expected.z);
}

float Length(Vector3 v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

TEST(VectorMathTest, ArithmeticWorksPerComponent)
{
    // These values are short sums of powers of two, so the results below come out without rounding
    // and can be compared with EXPECT_EQ.
    const Vector3 a{1.0f, -2.0f, 3.5f};
    const Vector3 b{0.5f, 4.0f, -1.5f};

    Vector3 sum = a + b;
    Vector3 difference = a - b;
    Vector3 scaled = a * -2.0f;

    EXPECT_EQ(sum.x, 1.5f);
    EXPECT_EQ(sum.y, 2.0f);
    EXPECT_EQ(sum.z, 2.0f);
    EXPECT_EQ(difference.x, 0.5f);
    EXPECT_EQ(difference.y, -6.0f);
    EXPECT_EQ(difference.z, 5.0f);
    EXPECT_EQ(scaled.x, -2.0f);
    EXPECT_EQ(scaled.y, 4.0f);
    EXPECT_EQ(scaled.z, -7.0f);
    // The products are 0.5, -8 and -5.25, together -12.75.
    EXPECT_EQ(Dot(a, b), 0.5f - 8.0f - 5.25f);
    EXPECT_EQ(Dot(Vector3{1.0f, 0.0f, 0.0f}, Vector3{0.0f, 1.0f, 0.0f}), 0.0f);
}

struct NormalizeCase {
    Vector3 v;
    Vector3 expected;
};

// GoogleTest finds this through the type's namespace and uses it to name the failing case; without
// it the struct would be shown as raw bytes.
void PrintTo(const NormalizeCase& c, std::ostream* os)
{
    *os << "(" << c.v.x << ", " << c.v.y << ", " << c.v.z << ")";
}

class NormalizeTest : public testing::TestWithParam<NormalizeCase> {};

// Normalize overwrites its argument and Normalized returns a new vector; both have to give the
// same result.
TEST_P(NormalizeTest, ScalesToUnitLengthKeepingTheDirection)
{
    const NormalizeCase& c = GetParam();

    Vector3 inPlace = c.v;
    Normalize(inPlace);
    Vector3 copy = Normalized(c.v);

    ExpectVectorNear(inPlace, c.expected);
    ExpectVectorNear(copy, c.expected);
    // The length is computed again from three rounded components, so it may miss 1 by a few float
    // steps.
    EXPECT_NEAR(Length(copy), 1.0f, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, NormalizeTest,
    testing::Values(
        NormalizeCase{{3.0f, 4.0f, 0.0f}, {0.6f, 0.8f, 0.0f}},
        NormalizeCase{{0.0f, 0.0f, -24.5f}, {0.0f, 0.0f, -1.0f}},
        NormalizeCase{{0.0f, 0.0f, 0.001f}, {0.0f, 0.0f, 1.0f}},
        NormalizeCase{{-2.0f, 2.0f, 1.0f}, {-2.0f / 3.0f, 2.0f / 3.0f, 1.0f / 3.0f}},
        NormalizeCase{{1000.0f, -2000.0f, 2000.0f}, {1.0f / 3.0f, -2.0f / 3.0f, 2.0f / 3.0f}},
        NormalizeCase{{1.0f, 1.0f, 1.0f}, {0.57735027f, 0.57735027f, 0.57735027f}}));

TEST(VectorMathTest, NormalizeMultipliesByTheReciprocalLength)
{
    // Exactly v * (1 / |v|): the renderer's pixels depend on the rounding.
    const Vector3 vectors[] = {{-0.5f, -0.5f, 1.0f}, {0.2f, 0.0f, 1.0f}, {0.0f, 0.45f, 1.0f}, {-8.0f, 0.0f, -50.0f}};
    for (Vector3 v : vectors) {
        // Dividing by the length can differ in the last bit from multiplying by its reciprocal, so
        // these steps have to stay in this form for the exact comparison to hold.
        const float scale = 1.0f / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        Vector3 n = Normalized(v);
        EXPECT_EQ(n.x, v.x * scale);
        EXPECT_EQ(n.y, v.y * scale);
        EXPECT_EQ(n.z, v.z * scale);
    }
}

TEST(VectorMathTest, NormalizedLeavesItsArgumentAlone)
{
    const Vector3 v{3.0f, 0.0f, 4.0f};
    Vector3 n = Normalized(v);
    EXPECT_EQ(v.x, 3.0f);
    EXPECT_EQ(v.z, 4.0f);
    EXPECT_FLOAT_EQ(n.x, 0.6f);
    EXPECT_FLOAT_EQ(n.z, 0.8f);
}

struct ReflectCase {
    Vector3 v;
    Vector3 n;
    Vector3 expected;
};

void PrintTo(const ReflectCase& c, std::ostream* os)
{
    *os << "(" << c.v.x << ", " << c.v.y << ", " << c.v.z << ") at normal (" << c.n.x << ", " << c.n.y << ", "
        << c.n.z << ")";
}

class ReflectTest : public testing::TestWithParam<ReflectCase> {};

// For a unit normal the mirrored vector is v - 2 * Dot(v, n) * n. In the slanted case the dot
// product is 0.7071, twice that times n is (1, 1, 0), and (1, 0, 0) minus it leaves (0, -1, 0).
TEST_P(ReflectTest, MirrorsAtThePlaneOfTheNormal)
{
    const ReflectCase& c = GetParam();
    Vector3 r = Reflect(c.v, c.n);
    // The tolerance is absolute because a component expected to be 0 can keep a tiny rounding
    // remainder, which a relative comparison would reject.
    EXPECT_NEAR(r.x, c.expected.x, 1e-6f);
    EXPECT_NEAR(r.y, c.expected.y, 1e-6f);
    EXPECT_NEAR(r.z, c.expected.z, 1e-6f);
}

const float invRoot2 = 0.70710678f;

INSTANTIATE_TEST_SUITE_P(
    Vectors, ReflectTest,
    testing::Values(
        // Bouncing off a floor: the normal component flips, the rest stays.
        ReflectCase{{invRoot2, -invRoot2, 0.0f}, {0.0f, 1.0f, 0.0f}, {invRoot2, invRoot2, 0.0f}},
        // The side the normal points to does not matter.
        ReflectCase{{invRoot2, -invRoot2, 0.0f}, {0.0f, -1.0f, 0.0f}, {invRoot2, invRoot2, 0.0f}},
        // Along the normal: turned back.
        ReflectCase{{0.0f, 0.0f, -1.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}},
        // In the plane: unchanged.
        ReflectCase{{1.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {1.0f, 2.0f, 0.0f}},
        // Length is kept, not normalised.
        ReflectCase{{3.0f, -4.0f, 5.0f}, {0.0f, 1.0f, 0.0f}, {3.0f, 4.0f, 5.0f}},
        // A slanted normal.
        ReflectCase{{1.0f, 0.0f, 0.0f}, {invRoot2, invRoot2, 0.0f}, {0.0f, -1.0f, 0.0f}}));

}  // namespace
