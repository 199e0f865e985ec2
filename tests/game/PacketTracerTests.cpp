#include "game/render/PacketTracer.h"

#include "game/render/Render.h"
#include "game/render/Scene.h"
#include "klyx/base/ParallelFor.h"
#include "klyx/base/StartupRegistry.h"
#include "klyx/base/WorkerPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A moment of the match as the scene shows it.
struct SceneState {
    const char* name;
    Vector3 ballCentre;
    float ballRadius;
    float leftPaddleY;
    float rightPaddleY;
    Vector3 light;
};

// The paddles stop at +-3.95; the light moves within x +-8.42, y +-4.21 and
// z -14 .. -6; the ball grows to radius 2 while it is served.
const SceneState sceneStates[] = {
    {"ball in the middle", {0.0f, 0.0f, 15.0f}, 0.5f, 0.0f, 0.0f, {0.0f, 0.0f, -10.0f}},
    {"ball touching the top wall", {1.3f, 4.5f, 15.0f}, 0.5f, 2.0f, -2.0f, {3.0f, 2.0f, -9.0f}},
    {"ball touching the bottom wall", {-2.1f, -4.5f, 15.0f}, 0.5f, -1.0f, 1.0f, {-3.0f, -2.0f, -11.0f}},
    {"ball in the left paddle's reach", {-6.2f, 1.1f, 15.0f}, 0.5f, 1.4f, 0.0f, {-8.41f, 4.2f, -6.0f}},
    {"ball in the right paddle's reach", {6.25f, -3.0f, 15.0f}, 0.5f, 0.0f, -3.2f, {8.41f, -4.2f, -14.0f}},
    {"ball half off the table", {8.4f, 0.7f, 15.0f}, 0.5f, -3.95f, 3.95f, {-8.41f, -4.2f, -14.0f}},
    {"paddles at the top limit", {0.0f, 0.0f, 15.0f}, 0.5f, 3.95f, 3.95f, {8.41f, 4.2f, -6.0f}},
    {"paddles at the bottom limit", {2.0f, -1.0f, 15.0f}, 0.5f, -3.95f, -3.95f, {8.41f, 4.2f, -14.0f}},
    {"ball grown while served", {0.0f, 0.0f, 15.0f}, 2.0f, 0.5f, -0.5f, {0.0f, -4.2f, -6.0f}},
    {"ball shrunk to nothing", {0.0f, 0.0f, 15.0f}, 0.0f, 0.0f, 0.0f, {0.0f, 0.0f, -10.0f}},
};

struct FrameSize {
    uint32_t width;
    uint32_t height;
};

// Square, wide, narrow, and widths that no packet width divides.
const FrameSize frameSizes[] = {{1, 1}, {3, 2}, {401, 7}, {37, 29}, {64, 48}, {200, 120}};

void ShowScene(Scene& scene, const SceneState& state)
{
    scene.ball.centre = state.ballCentre;
    scene.ball.radius = state.ballRadius;
    scene.leftPaddle.centre.y = state.leftPaddleY;
    scene.rightPaddle.centre.y = state.rightPaddleY;
    scene.lightPos = state.light;
}

// Empty when the frames (`width` pixels wide) are equal byte for byte; else
// the first differing pixel.
std::string FirstDifference(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected, uint32_t width)
{
    if (actual.size() != expected.size())
        return "sizes differ";
    for (size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] != expected[i]) {
            size_t pixel = i / bytesPerPixel;
            return "pixel " + std::to_string(pixel) + " (column " + std::to_string(pixel % width) + ", row " +
                   std::to_string(pixel / width) + ") byte " + std::to_string(i % bytesPerPixel) + ": " +
                   std::to_string(actual[i]) + " instead of " + std::to_string(expected[i]);
        }
    }
    return "";
}

// A scene and a frame of the test's own.
class PacketTracerTest : public ::testing::Test {
protected:
    std::vector<uint8_t> ImageCopy() const { return std::vector<uint8_t>(image.pixels, image.pixels + image.bytes); }

    // No traced pixel holds this: their alpha is 255.
    void FillImage(uint8_t value = 7) { std::fill(image.pixels, image.pixels + image.bytes, value); }

    // The frame as the scalar tracer draws it, pixel after pixel.
    std::vector<uint8_t> ScalarFrame()
    {
        FillImage();
        for (uint32_t i = 0; i < image.width * image.height; ++i)
            TracePixel(frame, i);
        return ImageCopy();
    }

    // Empty when the image equals `expected` byte for byte.
    std::string DifferenceFrom(const std::vector<uint8_t>& expected) const
    {
        return FirstDifference(ImageCopy(), expected, image.width);
    }

    Scene scene;
    FrameImage image;
    const FrameTrace frame{scene, image};
};

// Every packet tracer this processor runs, on every scene, size and parity,
// traced as one range and as ranges that start anywhere within a packet.
TEST_F(PacketTracerTest, EveryTracerDrawsTheScalarTracersPixels)
{
    for (const PixelTracer& tracer : SupportedPixelTracers()) {
        for (const SceneState& state : sceneStates) {
            ShowScene(scene, state);
            for (FrameSize size : frameSizes) {
                ResizeImage(image, size.width, size.height);
                const uint32_t pixels = size.width * size.height;
                for (int32_t parity : {0, 1}) {
                    image.parity = parity;
                    SCOPED_TRACE(std::string(tracer.name) + ", " + state.name + ", " + std::to_string(size.width) +
                                 " x " + std::to_string(size.height) + ", parity " + std::to_string(parity));
                    const std::vector<uint8_t> expected = ScalarFrame();

                    FillImage();
                    tracer.traceRange(frame, 0, pixels);
                    EXPECT_EQ(DifferenceFrom(expected), "") << "traced as one range";

                    // Ranges of 1, 2, ... 2 * lanes + 1 pixels, one after another.
                    FillImage();
                    uint32_t start = 0;
                    for (uint32_t length = 1; start < pixels; length = length % (2 * tracer.lanes + 1) + 1) {
                        const uint32_t end = std::min(start + length, pixels);
                        tracer.traceRange(frame, start, end);
                        start = end;
                    }
                    EXPECT_EQ(DifferenceFrom(expected), "") << "traced in short ranges";
                }
            }
        }
    }
}

// A frame large enough for whole chunks, traced the way RenderFrame does:
// ranges claimed by the workers, each traced by the active tracer.
TEST_F(PacketTracerTest, FrameOnThePoolEqualsTheScalarFrame)
{
    KLYX::FrameworkInit();
    ASSERT_NE(KLYX::workerPool, nullptr);
    ShowScene(scene, sceneStates[3]);
    ResizeImage(image, 400, 400);
    image.parity = 1;
    const std::vector<uint8_t> expected = ScalarFrame();
    const std::string before = ActivePixelTracer().name;
    for (const PixelTracer& tracer : SupportedPixelTracers()) {
        SCOPED_TRACE(tracer.name);
        ASSERT_TRUE(UsePixelTracer(tracer.name));
        EXPECT_STREQ(ActivePixelTracer().name, tracer.name);
        FillImage();
        KLYX::ParallelForRanges(400 * 400, TracePixelRange, AsUserValue(frame));
        EXPECT_EQ(DifferenceFrom(expected), "");
    }
    ASSERT_TRUE(UsePixelTracer(before));
    KLYX::FrameworkShutdown();
}

TEST(PixelTracerChoice, WidestFirstScalarLastAndUnknownNamesRefused)
{
    const std::vector<PixelTracer>& tracers = SupportedPixelTracers();
    ASSERT_FALSE(tracers.empty());
    EXPECT_STREQ(tracers.back().name, "scalar");
    EXPECT_EQ(tracers.back().lanes, 1u);
    for (size_t i = 1; i < tracers.size(); ++i)
        EXPECT_GT(tracers[i - 1].lanes, tracers[i].lanes) << tracers[i - 1].name << " before " << tracers[i].name;

    const std::string before = ActivePixelTracer().name;
    for (const char* unknown : {"", "avx1024", "AVX2", "scalar "}) {
        EXPECT_FALSE(UsePixelTracer(unknown)) << '"' << unknown << '"';
        EXPECT_EQ(ActivePixelTracer().name, before);
    }
}

}  // namespace
