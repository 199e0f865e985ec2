/*
 * Checks how a scene turns into the bytes of a frame, and that a frame traced through ParallelFor
 * equals one traced pixel by pixel. The base fixture holds a scene, an image and a frame that ties
 * them together; a test sizes the image, sets its parity and then traces, in that order, because
 * tracing depends on both. TracePixel is first compared with rays worked out by hand, and then
 * serves as the reference for the parallel runs through TracedOneByOne. That helper leaves the
 * image full of the sentinel, so a parallel run that skips a pixel cannot pass on leftovers. The
 * pool tests start the framework through a derived fixture, while the tests without a pool first
 * assert that none is running.
 */
#include "game/render/Render.h"

#include "game/render/PixelBytes.h"
#include "game/render/Scene.h"
#include "klyx/base/ParallelFor.h"
#include "klyx/base/SystemInfo.h"
#include "klyx/base/WorkerPool.h"

#include "base/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Pixel = std::array<uint8_t, bytesPerPixel>;

// Every traced pixel's alpha is 255, so no traced pixel can hold this.
const uint8_t sentinel = 7;

// Pixels lie one after another without row padding, so pixel `index` starts at byte bytesPerPixel
// * index. The index must be below the pixel count; nothing checks it here.
Pixel PixelAt(const std::vector<uint8_t>& pixels, uint32_t index)
{
    Pixel pixel;
    std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(bytesPerPixel * index), bytesPerPixel, pixel.begin());
    return pixel;
}

// A colour as the frame holds it.
Pixel BytesOf(Vector3 colour)
{
    Pixel pixel;
    // Expected colours go through the same conversion as the frame, so the comparisons can be
    // exact. The conversion itself is checked against literal numbers in the ChannelByteTest
    // cases.
    StorePixel(pixel.data(), colour);
    return pixel;
}

// Compares whole images byte for byte and reports the first difference.
void ExpectSameImage(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected)
{
    // A size mismatch leaves the helper here, before the loop could index past the end of the
    // shorter array.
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
    // The message is built only on failure, so `first` is then a real difference. The braces to
    // int make the bytes print as numbers, not as characters.
    EXPECT_EQ(differences, 0u) << "first at byte " << first << " (pixel " << first / bytesPerPixel
                               << "): " << int{actual[first]} << " instead of " << int{expected[first]};
}

void ExpectColour(const Pixel& actual, Vector3 expected)
{
    EXPECT_EQ(actual, BytesOf(expected));
}

// The step is the same for the three channels and is not clamped here: 0.995 becomes 1.005, which
// ChannelByte then holds at 255.
Vector3 Brightened(Vector3 colour)
{
    return {colour.x + 0.01f, colour.y + 0.01f, colour.z + 0.01f};
}

// The colour the scene shows at pixel `index` of a width x height frame,
// before any brightening: the primary ray through the pixel.
Vector3 SceneColourAt(const Scene& scene, uint32_t width, uint32_t height, uint32_t index)
{
    // Signed on purpose: left of the middle the difference below is negative, and in uint32_t it
    // would wrap to a huge number.
    const auto column = static_cast<int32_t>(index % width);
    const auto row = static_cast<int32_t>(index / width);
    const float dx = static_cast<float>(column - static_cast<int32_t>(width / 2)) / static_cast<float>(width);
    const float dy = static_cast<float>(row - static_cast<int32_t>(height / 2)) / static_cast<float>(height);
    // For index 14 of a 5 x 3 frame, column 4 and row 2 give dx = (4 - 2) / 5 = 0.4 and dy = (2 -
    // 1) / 3. Row 0 has the lowest dy, so rows run from the bottom up.
    return TraceRay(scene, Normalized({dx, dy, 1.0f}));
}

// A frame of the test's own, traced from the table as it stands before the
// match moves anything.
class RenderTest : public testing::Test {
protected:
    // Writes the alpha bytes too, so an untouched pixel differs from a traced one in its alpha
    // even if the colours happen to agree.
    void FillImage(uint8_t value)
    {
        std::fill(image.pixels, image.pixels + image.bytes, value);
    }

    // A copy is needed because the image is refilled and traced again while earlier results are
    // still being compared.
    std::vector<uint8_t> CopyImage()
    {
        return std::vector<uint8_t>(image.pixels, image.pixels + image.bytes);
    }

    Pixel ImagePixel(uint32_t index)
    {
        Pixel pixel;
        std::copy_n(image.pixels + bytesPerPixel * static_cast<size_t>(index), bytesPerPixel, pixel.begin());
        return pixel;
    }

    // The first `n` pixels as TracePixel alone leaves them, one after another;
    // the rest hold the sentinel.
    std::vector<uint8_t> TracedOneByOne(uint32_t n)
    {
        // Clears what an earlier trace left, so pixels from `n` onwards are known to hold the
        // sentinel. The caller must have sized the image to at least `n` pixels and set the
        // parity.
        FillImage(sentinel);
        for (uint32_t i = 0; i < n; ++i)
            TracePixel(frame, i);
        std::vector<uint8_t> traced = CopyImage();
        // Without this second fill the image would already hold the expected pixels, and a
        // parallel run that did nothing would still match.
        FillImage(sentinel);
        return traced;
    }

    Scene scene;
    FrameImage image;
    // Made before a test resizes the image, yet used for tracing afterwards, so it has to refer to
    // the two objects above, not hold copies. They are declared first so that they exist when it
    // is built.
    const FrameTrace frame{scene, image};
};

// Runs the framework, and with it the worker pool, for the length of a test.
class RenderOnPoolTest : public RenderTest {
protected:
    // The pool member is constructed with the fixture, before SetUp runs. A fatal failure here
    // keeps the test body from running, so a pool test cannot quietly turn into a test of the path
    // without a pool.
    void SetUp() override { ASSERT_NE(KLYX::workerPool, nullptr); }

    // As a member of the derived class it is destroyed before the scene and the image in the base,
    // so the pool's lifetime ends while they still exist.
    TestSupport::PoolRunning pool;
};

// Resizing

TEST_F(RenderTest, ResizeImageSetsTheSizeAndHalves)
{
    EXPECT_TRUE(ResizeImage(image, 7, 5));
    EXPECT_EQ(image.width, 7u);
    EXPECT_EQ(image.height, 5u);
    // Halves are integer divisions: 7 / 2 is 3 and 5 / 2 is 2. The 35 pixels take 140 bytes.
    EXPECT_EQ(image.halfWidth, 3u);
    EXPECT_EQ(image.halfHeight, 2u);
    EXPECT_EQ(image.bytes, 7u * 5u * 4u);
    ASSERT_NE(image.pixels, nullptr);
    image.pixels[image.bytes - 1] = 1;  // the whole array is usable

    FreeImage(image);
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.bytes, 0u);
}

struct ResizeCase {
    const char* name;
    uint32_t firstWidth;
    uint32_t firstHeight;
    uint32_t width;
    uint32_t height;
    // The expected return value: true when a new array is made, false when the old one is kept.
    bool replaced;
};

// GoogleTest finds this by argument type and prints the case by name; without it a failure would
// show the raw bytes of the struct.
void PrintTo(const ResizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ResizeImageTest : public RenderTest, public testing::WithParamInterface<ResizeCase> {};

TEST_P(ResizeImageTest, ReplacesTheImageOnlyForANewPixelCount)
{
    const ResizeCase& c = GetParam();
    ASSERT_TRUE(ResizeImage(image, c.firstWidth, c.firstHeight));
    // A recognisable value in the old array, to show below that a kept array also keeps its
    // contents.
    FillImage(64);
    const uint8_t* before = image.pixels;

    EXPECT_EQ(ResizeImage(image, c.width, c.height), c.replaced);

    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(image.halfWidth, c.width / 2);
    EXPECT_EQ(image.halfHeight, c.height / 2);
    EXPECT_EQ(image.bytes, c.width * c.height * 4);
    ASSERT_NE(image.pixels, nullptr);
    // The address is compared only for a kept array, because an allocator may hand a new array the
    // address that was just released.
    if (!c.replaced) {
        EXPECT_EQ(image.pixels, before);
        EXPECT_EQ(image.pixels[0], 64);
        EXPECT_EQ(image.pixels[image.bytes - 1], 64);
    }
    image.pixels[image.bytes - 1] = 1;  // the whole new array is usable
}

// What counts is the product, not the shape: 300 x 200 and 200 x 300 are both 60000 pixels and 400
// x 400 equals 800 x 200 at 160000, so the array stays. 401 x 400 is 160400 and needs a new one.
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
    ASSERT_TRUE(ResizeImage(image, 400, 400));
    FreeImage(image);

    // The size is the one just freed, so the resize has to notice that the array is gone; judging
    // by the remembered dimensions alone would return false and leave the pointer null.
    EXPECT_TRUE(ResizeImage(image, 400, 400));
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_EQ(image.bytes, 400u * 400u * 4u);
}

// Tracing one pixel

struct PixelCase {
    uint32_t width;
    uint32_t height;
    uint32_t index;
    // The x and y of the ray before normalisation, with z = 1. They are written out by hand so
    // that the test does not repeat the index arithmetic it checks.
    float dx;
    float dy;
};

void PrintTo(const PixelCase& c, std::ostream* os)
{
    *os << "pixel " << c.index << " of " << c.width << "x" << c.height;
}

class TracePixelTest : public RenderTest, public testing::WithParamInterface<PixelCase> {};

TEST_P(TracePixelTest, TracesThePixelsDirectionIntoItsFourBytes)
{
    const PixelCase& c = GetParam();
    ASSERT_TRUE(ResizeImage(image, c.width, c.height));
    // Taken once for both rounds: the parity decides about brightening, not about the direction of
    // the ray.
    const Vector3 expected = TraceRay(scene, Normalized({c.dx, c.dy, 1.0f}));

    for (int32_t parity = 0; parity < 2; ++parity) {
        SCOPED_TRACE(parity);
        image.parity = parity;
        FillImage(sentinel);

        TracePixel(frame, c.index);

        // Index and parity are added: pixel 14 stays plain at parity 0 (14 is even) and is
        // brightened at parity 1 (15 is odd).
        const bool odd = (c.index + static_cast<uint32_t>(parity)) % 2 == 1;
        ExpectColour(ImagePixel(c.index), odd ? Brightened(expected) : expected);
        // Nothing else is written.
        for (uint32_t i = 0; i < image.bytes; ++i) {
            if (i / bytesPerPixel != c.index) {
                ASSERT_EQ(image.pixels[i], sentinel) << "byte " << i;
            }
        }
    }
}

// For 150 * 400 + 310 the column is 310 and the row 150, giving (310 - 200) / 400 and (150 - 200)
// / 400. The last column of 400 gives 199 / 400, not 0.5, because the middle is at column 200.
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
    ASSERT_TRUE(ResizeImage(image, 400, 400));
    // Indices 0 and 80200 are both even, so at parity 0 neither pixel is brightened and the plain
    // ray colours can be expected.
    image.parity = 0;

    TracePixel(frame, 0);
    TracePixel(frame, 200 * 400 + 200);

    ExpectColour(ImagePixel(0), TraceRay(scene, Normalized({-0.5f, -0.5f, 1.0f})));
    ExpectColour(ImagePixel(200 * 400 + 200), TraceRay(scene, {0.0f, 0.0f, 1.0f}));
}

// Brightening

TEST_F(RenderTest, EvenWidthBrightensAlternateColumnsSwappingWithParity)
{
    const uint32_t width = 8;
    const uint32_t height = 4;
    ASSERT_TRUE(ResizeImage(image, width, height));
    image.parity = 0;
    const std::vector<uint8_t> even = TracedOneByOne(width * height);
    image.parity = 1;
    const std::vector<uint8_t> odd = TracedOneByOne(width * height);

    for (uint32_t row = 0; row < height; ++row) {
        for (uint32_t column = 0; column < width; ++column) {
            SCOPED_TRACE(testing::Message() << "row " << row << ", column " << column);
            const uint32_t i = row * width + column;
            const Vector3 colour = SceneColourAt(scene, width, height, i);
            // A row adds 8, an even number, to the index, so the index is odd exactly where the
            // column is. Row 2, column 3 is pixel 19 and is brightened at parity 0.
            const bool evenBrightens = column % 2 == 1;
            ExpectColour(PixelAt(even, i), evenBrightens ? Brightened(colour) : colour);
            ExpectColour(PixelAt(odd, i), evenBrightens ? colour : Brightened(colour));
        }
    }
}

TEST_F(RenderTest, OddWidthBrightensACheckerboard)
{
    const uint32_t width = 5;
    const uint32_t height = 3;
    ASSERT_TRUE(ResizeImage(image, width, height));
    image.parity = 0;
    const std::vector<uint8_t> even = TracedOneByOne(width * height);
    image.parity = 1;
    const std::vector<uint8_t> odd = TracedOneByOne(width * height);

    for (uint32_t row = 0; row < height; ++row) {
        for (uint32_t column = 0; column < width; ++column) {
            SCOPED_TRACE(testing::Message() << "row " << row << ", column " << column);
            const uint32_t i = row * width + column;
            const Vector3 colour = SceneColourAt(scene, width, height, i);
            // With a width of 5 each new row flips the pattern, as row * 5 + column is odd exactly
            // when row + column is. Row 1, column 0 is pixel 5 and is brightened at parity 0,
            // unlike pixel 0 below it.
            const bool evenBrightens = (row + column) % 2 == 1;
            ExpectColour(PixelAt(even, i), evenBrightens ? Brightened(colour) : colour);
            ExpectColour(PixelAt(odd, i), evenBrightens ? colour : Brightened(colour));
        }
    }
}

// From colour to bytes

// Each channel as OpenGL makes a float a byte: clamped, times 255, rounded to
// the nearest, halves to even; nothing that is not a number gets through.
TEST(ChannelByteTest, ClampsScalesAndRoundsToTheNearest)
{
    struct Case {
        float value;
        uint8_t expected;
    };
    const Case cases[] = {
        {0.0f, 0},
        {-0.0f, 0},
        {-1.0f, 0},
        {-std::numeric_limits<float>::infinity(), 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {1.0f, 255},
        {1.5f, 255},
        {std::numeric_limits<float>::infinity(), 255},
        {0.5f, 128},                 // 127.5: the even neighbour
        {0.25f, 64},                 // 63.75
        {0.75f, 191},                // 191.25
        {1.0f / 255.0f, 1},
        {0.4f / 255.0f, 0},
        {0.6f / 255.0f, 1},
        {254.4f / 255.0f, 254},
        {254.6f / 255.0f, 255},
        {0.01f, 3},                  // 2.55: the brightening alone
    };
    for (const Case& c : cases)
        EXPECT_EQ(int{ChannelByte(c.value)}, int{c.expected}) << c.value;
}

// Across the whole range: the rounding of the processor, and never more than
// one level from rounding halves away from zero.
TEST(ChannelByteTest, RoundsAsTheProcessorDoesAcrossTheRange)
{
    int mismatches = 0;
    // Steps of 1/64 of a level cover the halves between levels as well as values close to either
    // side of them.
    for (int step = 0; step <= 255 * 64; ++step) {
        const float value = static_cast<float>(step) / (255.0f * 64.0f);
        const float scaled = value * 255.0f;
        const int byte = ChannelByte(value);
        // In the default rounding mode nearbyint takes 0.5 to the even 0, while lround takes it to
        // 1; that is why a gap of one level from lround is accepted. Mismatches are counted so
        // that a broken rounding gives one failure, not thousands.
        if (byte != static_cast<int>(std::nearbyint(scaled)) || std::abs(byte - std::lround(scaled)) > 1)
            ++mismatches;
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(ChannelByteTest, APixelIsItsChannelsInTheFramesOrderAndOpaque)
{
    // Three different channel values, so that swapped channels would show.
    const Pixel pixel = BytesOf({0.0f, 0.5f, 1.0f});
    EXPECT_EQ(pixel[redByte], 0);
    EXPECT_EQ(pixel[greenByte], 128);
    EXPECT_EQ(pixel[blueByte], 255);
    EXPECT_EQ(pixel[alphaByte], 255);
}

// ParallelFor without the framework

TEST_F(RenderTest, WithoutThePoolParallelForTracesOnTheCallingThread)
{
    // Guards the premise: with a pool left running, the same calls would test the pooled path
    // instead.
    ASSERT_EQ(KLYX::workerPool, nullptr);
    ASSERT_TRUE(ResizeImage(image, 40, 30));
    for (int32_t parity = 0; parity < 2; ++parity) {
        SCOPED_TRACE(parity);
        image.parity = parity;
        const std::vector<uint8_t> expected = TracedOneByOne(40 * 30);

        // The frame travels to TracePixelItem as the user value, so it has to stay alive until the
        // call returns.
        KLYX::ParallelFor(40 * 30, TracePixelItem, AsUserValue(frame));

        ExpectSameImage(CopyImage(), expected);
    }

    // Seven of the 1200 pixels, at the parity 1 left by the loop. A trace past the count would
    // overwrite a sentinel and show as a difference.
    const std::vector<uint8_t> partly = TracedOneByOne(7);
    KLYX::ParallelFor(7, TracePixelItem, AsUserValue(frame));
    ExpectSameImage(CopyImage(), partly);
}

TEST_F(RenderTest, WithoutThePoolParallelForOfNothingTouchesNothing)
{
    ASSERT_EQ(KLYX::workerPool, nullptr);
    ASSERT_TRUE(ResizeImage(image, 4, 4));
    FillImage(sentinel);
    const std::vector<uint8_t> before = CopyImage();

    KLYX::ParallelFor(0, TracePixelItem, AsUserValue(frame));

    ExpectSameImage(CopyImage(), before);
}

// ParallelFor on the worker pool

TEST_F(RenderOnPoolTest, WholeFrameMatchesTracingPixelByPixel)
{
    ASSERT_TRUE(ResizeImage(image, 400, 400));
    for (int32_t parity = 0; parity < 2; ++parity) {
        SCOPED_TRACE(parity);
        image.parity = parity;
        const std::vector<uint8_t> expected = TracedOneByOne(400 * 400);

        // The image is copied right after this call, so ParallelFor must not return before its
        // last pixel is written.
        KLYX::ParallelFor(400 * 400, TracePixelItem, AsUserValue(frame));

        ExpectSameImage(CopyImage(), expected);
    }
}

TEST_F(RenderOnPoolTest, ParallelForOfNothingTouchesNothing)
{
    ASSERT_TRUE(ResizeImage(image, 4, 4));
    FillImage(sentinel);
    const std::vector<uint8_t> before = CopyImage();

    KLYX::ParallelFor(0, TracePixelItem, AsUserValue(frame));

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
    ASSERT_TRUE(ResizeImage(image, c.width, c.height));
    image.parity = 1;
    const std::vector<uint8_t> expected = TracedOneByOne(c.count);
    // Set after the pool has started, so a case can name a processor count the machine does not
    // have. The value 0 leaves the field as it was.
    if (c.processors != 0)
        KLYX::systemInfo.processorCount = c.processors;

    KLYX::ParallelFor(c.count, TracePixelItem, AsUserValue(frame));

    ExpectSameImage(CopyImage(), expected);
}

// Covers fewer items than processors, as 5 on 16, and counts that do not divide evenly: 16 on 3
// leaves one over and 64 * 48 = 3072 on 5 leaves two. A lost or extra pixel at such a boundary
// would differ from the reference.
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
    ASSERT_TRUE(ResizeImage(image, 64, 48));
    image.parity = 0;
    const std::vector<uint8_t> expected = TracedOneByOne(64 * 48);

    for (int repeat = 0; repeat < 5; ++repeat) {
        SCOPED_TRACE(repeat);
        // Wipes the previous round, so a repeat that traced only part of the frame would leave
        // sentinels behind.
        FillImage(sentinel);
        KLYX::ParallelFor(64 * 48, TracePixelItem, AsUserValue(frame));
        ExpectSameImage(CopyImage(), expected);
    }
}

}  // namespace
