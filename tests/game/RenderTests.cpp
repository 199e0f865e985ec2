#include "game/Render.h"

#include "game/Scene.h"
#include "klyx/base/ParallelFor.h"
#include "klyx/base/SystemInfo.h"
#include "klyx/base/WorkerPool.h"

#include "base/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Colours are never negative, so no traced pixel can hold this.
const float sentinel = -1.0f;

void FillImage(float value)
{
    std::fill(image, image + imageFloats, value);
}

std::vector<float> CopyImage()
{
    return std::vector<float>(image, image + imageFloats);
}

Vector3 PixelAt(const std::vector<float>& pixels, uint32_t index)
{
    const size_t i = 3 * static_cast<size_t>(index);
    return {pixels[i], pixels[i + 1], pixels[i + 2]};
}

Vector3 ImagePixel(uint32_t index)
{
    const size_t i = 3 * static_cast<size_t>(index);
    return {image[i], image[i + 1], image[i + 2]};
}

// The first `n` pixels as TracePixel alone leaves them, one after another;
// the rest hold the sentinel.
std::vector<float> TracedOneByOne(uint32_t n)
{
    FillImage(sentinel);
    for (uint32_t i = 0; i < n; ++i)
        TracePixel(i, 0);
    std::vector<float> traced = CopyImage();
    FillImage(sentinel);
    return traced;
}

// Compares whole images float for float and reports the first difference.
void ExpectSameImage(const std::vector<float>& actual, const std::vector<float>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    size_t differences = 0;
    size_t first = 0;
    for (size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] != expected[i]) {
            if (differences == 0)
                first = i;
            ++differences;
        }
    }
    EXPECT_EQ(differences, 0u) << "first at float " << first << " (pixel " << first / 3 << "): " << actual[first]
                               << " instead of " << expected[first];
}

void ExpectColour(Vector3 actual, Vector3 expected)
{
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.z, expected.z);
}

Vector3 Brightened(Vector3 colour)
{
    return {colour.x + 0.01f, colour.y + 0.01f, colour.z + 0.01f};
}

// Frees the frame and restores the frame parity after each test.
class RenderTest : public testing::Test {
protected:
    void TearDown() override
    {
        FreeImage();
        frameParity = savedParity;
    }

    const int32_t savedParity = frameParity;
};

// Runs the framework, and with it the worker pool, for the length of a test.
class RenderOnPoolTest : public RenderTest {
protected:
    void SetUp() override
    {
        pool.emplace();
        ASSERT_NE(KLYX::workerPool, nullptr);
    }

    void TearDown() override
    {
        pool.reset();
        RenderTest::TearDown();
    }

    std::optional<TestSupport::PoolRunning> pool;
};

// Resizing

TEST_F(RenderTest, ResizeImageSetsTheSizeAndHalves)
{
    EXPECT_TRUE(ResizeImage(7, 5));
    EXPECT_EQ(imageWidth, 7u);
    EXPECT_EQ(imageHeight, 5u);
    EXPECT_EQ(halfWidth, 3u);
    EXPECT_EQ(halfHeight, 2u);
    EXPECT_EQ(imageFloats, 7u * 5u * 3u);
    ASSERT_NE(image, nullptr);
    image[imageFloats - 1] = 1.0f;  // the whole array is usable

    FreeImage();
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(imageFloats, 0u);
}

struct ResizeCase {
    const char* name;
    uint32_t firstWidth;
    uint32_t firstHeight;
    uint32_t width;
    uint32_t height;
    bool replaced;
};

void PrintTo(const ResizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ResizeImageTest : public RenderTest, public testing::WithParamInterface<ResizeCase> {};

TEST_P(ResizeImageTest, ReplacesTheImageOnlyForANewPixelCount)
{
    const ResizeCase& c = GetParam();
    ASSERT_TRUE(ResizeImage(c.firstWidth, c.firstHeight));
    FillImage(0.25f);
    const float* before = image;

    EXPECT_EQ(ResizeImage(c.width, c.height), c.replaced);

    EXPECT_EQ(imageWidth, c.width);
    EXPECT_EQ(imageHeight, c.height);
    EXPECT_EQ(halfWidth, c.width / 2);
    EXPECT_EQ(halfHeight, c.height / 2);
    EXPECT_EQ(imageFloats, c.width * c.height * 3);
    ASSERT_NE(image, nullptr);
    if (!c.replaced) {
        EXPECT_EQ(image, before);
        EXPECT_EQ(image[0], 0.25f);
        EXPECT_EQ(image[imageFloats - 1], 0.25f);
    }
    image[imageFloats - 1] = 1.0f;  // the whole new array is usable
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ResizeImageTest,
    testing::Values(ResizeCase{"SameSize", 400, 400, 400, 400, false},
                    ResizeCase{"Transposed", 300, 200, 200, 300, false},
                    ResizeCase{"SameCountOtherShape", 400, 400, 800, 200, false},
                    ResizeCase{"Wider", 400, 400, 401, 400, true},
                    ResizeCase{"Smaller", 400, 400, 10, 10, true},
                    ResizeCase{"Larger", 10, 10, 640, 480, true}),
    [](const testing::TestParamInfo<ResizeCase>& info) { return std::string(info.param.name); });

TEST_F(RenderTest, ResizeAfterFreeMakesANewImage)
{
    ASSERT_TRUE(ResizeImage(400, 400));
    FreeImage();

    EXPECT_TRUE(ResizeImage(400, 400));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(imageFloats, 400u * 400u * 3u);
}

// Tracing one pixel

struct PixelCase {
    uint32_t width;
    uint32_t height;
    uint32_t index;
    float dx;
    float dy;
};

void PrintTo(const PixelCase& c, std::ostream* os)
{
    *os << "pixel " << c.index << " of " << c.width << "x" << c.height;
}

class TracePixelTest : public RenderTest, public testing::WithParamInterface<PixelCase> {};

TEST_P(TracePixelTest, TracesThePixelsDirectionIntoItsThreeFloats)
{
    const PixelCase& c = GetParam();
    ASSERT_TRUE(ResizeImage(c.width, c.height));
    const Vector3 expected = TraceRay(Normalized({c.dx, c.dy, 1.0f}));

    for (int32_t parity = 0; parity < 2; ++parity) {
        SCOPED_TRACE(parity);
        frameParity = parity;
        FillImage(sentinel);

        TracePixel(c.index, 0);

        const bool odd = (c.index + static_cast<uint32_t>(parity)) % 2 == 1;
        ExpectColour(ImagePixel(c.index), odd ? Brightened(expected) : expected);
        // Nothing else is written.
        for (uint32_t i = 0; i < imageFloats; ++i) {
            if (i / 3 != c.index) {
                ASSERT_EQ(image[i], sentinel) << "float " << i;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pixels, TracePixelTest,
    testing::Values(
        PixelCase{400, 400, 0, -0.5f, -0.5f},                      // bottom left
        PixelCase{400, 400, 200 * 400 + 200, 0.0f, 0.0f},          // centre: straight ahead
        PixelCase{400, 400, 399, 199.0f / 400.0f, -0.5f},          // bottom right
        PixelCase{400, 400, 399 * 400, -0.5f, 199.0f / 400.0f},    // top left
        PixelCase{400, 400, 150 * 400 + 310, 110.0f / 400.0f, -50.0f / 400.0f},
        PixelCase{640, 480, 479 * 640 + 639, 319.0f / 640.0f, 239.0f / 480.0f},  // top right
        PixelCase{5, 3, 14, 2.0f / 5.0f, 1.0f / 3.0f},             // odd sizes: halves round down
        PixelCase{5, 3, 0, -2.0f / 5.0f, -1.0f / 3.0f},
        PixelCase{5, 3, 7, 0.0f, 0.0f},
        PixelCase{1, 1, 0, 0.0f, 0.0f}));

TEST_F(RenderTest, CornerAndCentrePixelsLookWhereExpected)
{
    ASSERT_TRUE(ResizeImage(400, 400));
    frameParity = 0;

    TracePixel(0, 0);
    TracePixel(200 * 400 + 200, 0);

    ExpectColour(ImagePixel(0), TraceRay(Normalized({-0.5f, -0.5f, 1.0f})));
    ExpectColour(ImagePixel(200 * 400 + 200), TraceRay({0.0f, 0.0f, 1.0f}));
}

// Brightening

TEST_F(RenderTest, EvenWidthBrightensAlternateColumnsSwappingWithParity)
{
    const uint32_t width = 8;
    const uint32_t height = 4;
    ASSERT_TRUE(ResizeImage(width, height));
    frameParity = 0;
    const std::vector<float> even = TracedOneByOne(width * height);
    frameParity = 1;
    const std::vector<float> odd = TracedOneByOne(width * height);

    for (uint32_t row = 0; row < height; ++row) {
        for (uint32_t column = 0; column < width; ++column) {
            SCOPED_TRACE(testing::Message() << "row " << row << ", column " << column);
            const uint32_t i = row * width + column;
            if (column % 2 == 1)
                ExpectColour(PixelAt(even, i), Brightened(PixelAt(odd, i)));
            else
                ExpectColour(PixelAt(odd, i), Brightened(PixelAt(even, i)));
        }
    }
}

TEST_F(RenderTest, OddWidthBrightensACheckerboard)
{
    const uint32_t width = 5;
    const uint32_t height = 3;
    ASSERT_TRUE(ResizeImage(width, height));
    frameParity = 0;
    const std::vector<float> even = TracedOneByOne(width * height);
    frameParity = 1;
    const std::vector<float> odd = TracedOneByOne(width * height);

    for (uint32_t row = 0; row < height; ++row) {
        for (uint32_t column = 0; column < width; ++column) {
            SCOPED_TRACE(testing::Message() << "row " << row << ", column " << column);
            const uint32_t i = row * width + column;
            if ((row + column) % 2 == 1)
                ExpectColour(PixelAt(even, i), Brightened(PixelAt(odd, i)));
            else
                ExpectColour(PixelAt(odd, i), Brightened(PixelAt(even, i)));
        }
    }
}

// ParallelFor without the framework

TEST_F(RenderTest, WithoutThePoolParallelForTracesOnTheCallingThread)
{
    ASSERT_EQ(KLYX::workerPool, nullptr);
    ASSERT_TRUE(ResizeImage(40, 30));
    for (int32_t parity = 0; parity < 2; ++parity) {
        SCOPED_TRACE(parity);
        frameParity = parity;
        const std::vector<float> expected = TracedOneByOne(40 * 30);

        KLYX::ParallelFor(40 * 30, TracePixel);

        ExpectSameImage(CopyImage(), expected);
    }

    const std::vector<float> partly = TracedOneByOne(7);
    KLYX::ParallelFor(7, TracePixel);
    ExpectSameImage(CopyImage(), partly);
}

TEST_F(RenderTest, WithoutThePoolParallelForOfNothingTouchesNothing)
{
    ASSERT_EQ(KLYX::workerPool, nullptr);
    ASSERT_TRUE(ResizeImage(4, 4));
    FillImage(sentinel);
    const std::vector<float> before = CopyImage();

    KLYX::ParallelFor(0, TracePixel);

    ExpectSameImage(CopyImage(), before);
}

// ParallelFor on the worker pool

TEST_F(RenderOnPoolTest, WholeFrameMatchesTracingPixelByPixel)
{
    ASSERT_TRUE(ResizeImage(400, 400));
    for (int32_t parity = 0; parity < 2; ++parity) {
        SCOPED_TRACE(parity);
        frameParity = parity;
        const std::vector<float> expected = TracedOneByOne(400 * 400);

        KLYX::ParallelFor(400 * 400, TracePixel);

        ExpectSameImage(CopyImage(), expected);
    }
}

TEST_F(RenderOnPoolTest, ParallelForOfNothingTouchesNothing)
{
    ASSERT_TRUE(ResizeImage(4, 4));
    FillImage(sentinel);
    const std::vector<float> before = CopyImage();

    KLYX::ParallelFor(0, TracePixel);

    ExpectSameImage(CopyImage(), before);
}

struct CountCase {
    const char* name;
    uint32_t width;
    uint32_t height;
    uint32_t processors;  // 0: as the machine has
    uint32_t count;
};

void PrintTo(const CountCase& c, std::ostream* os)
{
    *os << c.name;
}

class ParallelForCountTest : public RenderOnPoolTest, public testing::WithParamInterface<CountCase> {};

TEST_P(ParallelForCountTest, TracesExactlyTheFirstCountPixels)
{
    const CountCase& c = GetParam();
    ASSERT_TRUE(ResizeImage(c.width, c.height));
    frameParity = 1;
    const std::vector<float> expected = TracedOneByOne(c.count);
    if (c.processors != 0)
        KLYX::systemInfo.processorCount = c.processors;

    KLYX::ParallelFor(c.count, TracePixel);

    ExpectSameImage(CopyImage(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, ParallelForCountTest,
    testing::Values(CountCase{"OnePixel", 4, 4, 0, 1},
                    CountCase{"TwoPixels", 4, 4, 0, 2},
                    CountCase{"ThreePixels", 4, 4, 0, 3},
                    CountCase{"OneOfEightProcessors", 4, 4, 8, 1},
                    CountCase{"TwoOfEightProcessors", 4, 4, 8, 2},
                    CountCase{"ThreeOfEightProcessors", 4, 4, 8, 3},
                    CountCase{"FiveOfSixteenProcessors", 4, 4, 16, 5},
                    CountCase{"ThreeOnOneProcessor", 4, 4, 1, 3},
                    CountCase{"AllButOne", 4, 4, 3, 15},
                    CountCase{"AllOnThreeProcessors", 4, 4, 3, 16},
                    CountCase{"PartOfAFrameOnThreeProcessors", 400, 400, 3, 1000},
                    CountCase{"PartOfAFrameOnSevenProcessors", 400, 400, 7, 400 * 400 - 1},
                    CountCase{"FrameOnOneProcessor", 64, 48, 1, 64 * 48},
                    CountCase{"FrameOnFiveProcessors", 64, 48, 5, 64 * 48}),
    [](const testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

TEST_F(RenderOnPoolTest, RepeatedFramesStayTheSame)
{
    // Each call starts from a fresh cursor: a second frame is traced in full.
    ASSERT_TRUE(ResizeImage(64, 48));
    frameParity = 0;
    const std::vector<float> expected = TracedOneByOne(64 * 48);

    for (int frame = 0; frame < 5; ++frame) {
        SCOPED_TRACE(frame);
        FillImage(sentinel);
        KLYX::ParallelFor(64 * 48, TracePixel);
        ExpectSameImage(CopyImage(), expected);
    }
}

}  // namespace
