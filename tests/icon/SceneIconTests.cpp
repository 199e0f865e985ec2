#include "tools/icon/SceneIcon.h"

#include "tools/icon/Downscale.h"

#include "base/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Icons::Picture;

const Icons::IconMasters& Masters()
{
    static const Icons::IconMasters masters = Icons::TraceIconMasters();
    return masters;
}

// Pixels where the ball's green or the paddle's red stands out clearly from
// the grey table, its black shadows and the blue walls.
struct Showing {
    int ball = 0;
    int paddle = 0;
};

Showing CountShown(const Picture& picture)
{
    Showing shown;
    for (size_t at = 0; at < picture.rgb.size(); at += 3) {
        const int red = picture.rgb[at];
        const int green = picture.rgb[at + 1];
        const int blue = picture.rgb[at + 2];
        if (green >= red + 20 && green >= blue + 10)
            ++shown.ball;
        if (red >= green + 15 && red >= blue + 15)
            ++shown.paddle;
    }
    return shown;
}

class SmallIconTest : public testing::TestWithParam<uint32_t> {};

// The whole table averaged down to these sizes leaves the ball and each
// paddle a pixel or two of muddy colour, fewer than asked here.
TEST_P(SmallIconTest, ShowsTheBallAndAPaddleSeveralPixelsEach)
{
    const uint32_t size = GetParam();
    const std::optional<Picture> icon = Icons::IconAtSize(Masters(), size);
    ASSERT_TRUE(icon);
    ASSERT_EQ(icon->width, size);
    ASSERT_EQ(icon->height, size);
    // Six pixels each at 16, as many for the same share of a larger icon.
    const int least = static_cast<int>(6 * size * size / (16 * 16));
    const Showing shown = CountShown(*icon);
    EXPECT_GE(shown.ball, least);
    EXPECT_GE(shown.paddle, least);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SmallIconTest, testing::Values(16u, 24u, 32u));

TEST(SceneIcon, LargerSizesAreTheWholeFrameAveragedDown)
{
    for (uint32_t size : {48u, 64u, 128u}) {
        const std::optional<Picture> icon = Icons::IconAtSize(Masters(), size);
        const std::optional<Picture> whole = Icons::DownscaleByArea(Masters().wholeFrame, size, size);
        ASSERT_TRUE(icon && whole);
        EXPECT_EQ(icon->rgb, whole->rgb) << size;
    }
    EXPECT_EQ(Icons::IconAtSize(Masters(), Icons::largestIconSize)->rgb, Icons::TraceSceneIcon(256).rgb);
}

TEST(SceneIcon, CropIsThePixelsTheWholeFrameHasThere)
{
    const Scene scene = Icons::CloseUpScene();
    const Icons::FrameCrop frame{60, 0, 0, 60};
    const Icons::FrameCrop crop{60, 7, 20, 16};
    const Picture whole = Icons::TraceFrameCrop(scene, frame);
    const Picture piece = Icons::TraceFrameCrop(scene, crop);
    ASSERT_EQ(piece.width, crop.side);
    ASSERT_EQ(piece.height, crop.side);
    // The picture's rows run from the top, the frame's from the bottom.
    for (uint32_t row = 0; row < crop.side; ++row) {
        const uint32_t wholeRow = frame.side - 1 - (crop.bottom + crop.side - 1 - row);
        for (uint32_t column = 0; column < crop.side; ++column) {
            for (uint32_t channel = 0; channel < 3; ++channel) {
                ASSERT_EQ(piece.rgb[3 * (row * crop.side + column) + channel],
                          whole.rgb[3 * (wholeRow * frame.side + crop.left + column) + channel])
                    << "row " << row << ", column " << column;
            }
        }
    }
}

TEST(SceneIcon, SizesOutsideTheRangeAreRefused)
{
    for (uint32_t size : {0u, Icons::largestIconSize + 1}) {
        TestSupport::ErrorLogCapture log;
        EXPECT_FALSE(Icons::IconAtSize(Masters(), size)) << size;
        EXPECT_NE(log.Text().find("Cannot scale"), std::string::npos) << log.Text();
    }
}

}  // namespace
