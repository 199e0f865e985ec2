#include "tools/icon/Downscale.h"

#include "base/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using Icons::Picture;

// A grey picture: each value becomes red, green and blue alike.
Picture Grey(uint32_t width, uint32_t height, const std::vector<uint8_t>& values)
{
    Picture picture{width, height, {}};
    for (uint8_t value : values)
        picture.rgb.insert(picture.rgb.end(), {value, value, value});
    return picture;
}

struct DownscaleCase {
    std::string name;
    Picture source;
    Picture expected;
};

void PrintTo(const DownscaleCase& c, std::ostream* out)
{
    *out << c.name;
}

class DownscaleTest : public testing::TestWithParam<DownscaleCase> {};

TEST_P(DownscaleTest, AveragesTheAreaEachPixelCovers)
{
    const DownscaleCase& c = GetParam();
    const std::optional<Picture> result = Icons::DownscaleByArea(c.source, c.expected.width, c.expected.height);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->width, c.expected.width);
    EXPECT_EQ(result->height, c.expected.height);
    EXPECT_EQ(result->rgb, c.expected.rgb);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, DownscaleTest,
    testing::Values(
        DownscaleCase{"same_size", Grey(2, 2, {10, 20, 30, 40}), Grey(2, 2, {10, 20, 30, 40})},
        DownscaleCase{"halved", Grey(4, 2, {0, 10, 100, 200, 20, 30, 0, 0}), Grey(2, 1, {15, 75})},
        DownscaleCase{"to_one_pixel", Grey(5, 1, {255, 255, 255, 255, 0}), Grey(1, 1, {204})},
        // Three pixels into two: each new one takes one old pixel whole and half of the middle one.
        DownscaleCase{"three_into_two_across", Grey(3, 1, {0, 30, 90}), Grey(2, 1, {10, 70})},
        DownscaleCase{"three_into_two_down", Grey(1, 3, {0, 30, 90}), Grey(1, 2, {10, 70})},
        // A corner pixel counts whole, an edge pixel half, the middle one a quarter.
        DownscaleCase{"three_into_two_both_ways", Grey(3, 3, {90, 36, 0, 36, 18, 0, 0, 0, 0}),
                      Grey(2, 2, {58, 10, 10, 2})},
        // Means of x.5 round up.
        DownscaleCase{"half_rounds_up", Grey(4, 1, {0, 1, 1, 2}), Grey(2, 1, {1, 2})},
        DownscaleCase{"channels_apart", Picture{2, 1, {255, 0, 10, 0, 0, 255}}, Picture{1, 1, {128, 0, 133}}},
        // The icon's sizes: however the new pixels fall on the old ones, the weights add up.
        DownscaleCase{"uniform_to_48", Grey(256, 256, std::vector<uint8_t>(256 * 256, 77)),
                      Grey(48, 48, std::vector<uint8_t>(48 * 48, 77))},
        DownscaleCase{"uniform_to_24", Grey(256, 256, std::vector<uint8_t>(256 * 256, 255)),
                      Grey(24, 24, std::vector<uint8_t>(24 * 24, 255))}),
    [](const testing::TestParamInfo<DownscaleCase>& info) { return info.param.name; });

TEST(Downscale, ColumnsAreAveragedOverTheirShareOfTheOldPicture)
{
    // 256 columns into 48: every new column covers 5 1/3 old ones. Old
    // columns alternate 0 and 255; a new column's mean depends on where it falls.
    Picture stripes{256, 1, {}};
    for (uint32_t column = 0; column < 256; ++column) {
        const uint8_t value = column % 2 ? 255 : 0;
        stripes.rgb.insert(stripes.rgb.end(), {value, value, value});
    }
    const std::optional<Picture> result = Icons::DownscaleByArea(stripes, 48, 1);
    ASSERT_TRUE(result);
    // Column 0 covers old columns 0-4 and a third of 5: (2 + 1/3) x 255 / (16/3) = 111.56.
    EXPECT_EQ(result->rgb[0], 112);
    // Column 1 covers two thirds of 5, then 6-9 and two thirds of 10: (2 + 2/3) x 255 / (16/3) = 127.5.
    EXPECT_EQ(result->rgb[3], 128);
}

struct RefusedCase {
    std::string name;
    Picture source;
    uint32_t width;
    uint32_t height;
};

void PrintTo(const RefusedCase& c, std::ostream* out)
{
    *out << c.name;
}

class RefusedDownscaleTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedDownscaleTest, GivesNoneAndSaysWhy)
{
    const RefusedCase& c = GetParam();
    TestSupport::ErrorLogCapture log;
    EXPECT_FALSE(Icons::DownscaleByArea(c.source, c.width, c.height));
    EXPECT_NE(log.Text().find("Cannot scale a"), std::string::npos) << log.Text();
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, RefusedDownscaleTest,
    testing::Values(RefusedCase{"no_width", Grey(2, 2, {1, 2, 3, 4}), 0, 1},
                    RefusedCase{"no_height", Grey(2, 2, {1, 2, 3, 4}), 1, 0},
                    RefusedCase{"wider", Grey(2, 2, {1, 2, 3, 4}), 3, 2},
                    RefusedCase{"taller", Grey(2, 2, {1, 2, 3, 4}), 2, 3},
                    RefusedCase{"empty_source", Picture{}, 1, 1},
                    RefusedCase{"bytes_missing", Picture{2, 2, std::vector<uint8_t>(9)}, 1, 1}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

}  // namespace
