// The start screen and the match's overlay drawn onto frames of every shape:
// something readable lands in the frame, and no page, text or size makes the
// painter write outside it (the sanitizer builds watch the writes).
#include "game/screen/ScreenPainter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct FrameSize {
    uint32_t width;
    uint32_t height;
};

// Every page, with long and hostile texts where the player or the peer
// chooses them.
std::vector<StartScreen> EveryPage()
{
    std::vector<StartScreen> pages;
    StartScreen screen = FirstPage("Ann");
    pages.push_back(screen);
    for (ScreenPage page : {ScreenPage::HostName, ScreenPage::JoinName, ScreenPage::JoinAddress}) {
        screen.page = page;
        pages.push_back(screen);
    }
    screen.page = ScreenPage::Connecting;
    screen.hosting = true;
    screen.name = "\xE2\x80\xAE\xFF\xFE" + std::string(25, 'W');  // an override and bytes that are no UTF-8
    for (int line = 0; line < 40; ++line)
        screen.lines.push_back("Attempting to connect to remote: 203.0.113." + std::to_string(line) + ":4523...");
    screen.lines.push_back(std::string(300, 'x'));  // one word wider than any window
    screen.lines.push_back("Connection attempt failed.");
    pages.push_back(screen);
    pages.push_back(SetupFailed(screen));
    pages.push_back(MatchOver(screen, {"Ann left the match.", "Final score: Ann 3 : 5 Bob"}));
    return pages;
}

class ScreenPainterSizes : public testing::TestWithParam<FrameSize> {};

TEST_P(ScreenPainterSizes, EveryPageDrawsWithinTheFrame)
{
    const FrameSize size = GetParam();
    ScreenPainter painter;
    for (const StartScreen& page : EveryPage()) {
        FrameImage image;
        ResizeImage(image, size.width, size.height);
        // Grey, opaque as the tracers leave it, the spare pixel included.
        std::memset(image.storage.get(), 0x80, image.bytes + bytesPerPixel);
        for (uint32_t pixel = 0; pixel < size.width * size.height; ++pixel)
            image.pixels[bytesPerPixel * pixel + alphaByte] = 255;
        const std::vector<uint8_t> before(image.pixels, image.pixels + image.bytes);
        const uint8_t spare = image.storage[0];

        painter.DrawStartScreen(image, page);

        EXPECT_EQ(image.storage[0], spare) << "the spare pixel before the frame was written";
        if (size.width >= 100 && size.height >= 100) {
            EXPECT_NE(std::vector<uint8_t>(image.pixels, image.pixels + image.bytes), before)
                << "page " << static_cast<int>(page.page) << " drew nothing";
        }
        for (uint32_t pixel = 0; pixel < size.width * size.height; ++pixel)
            ASSERT_EQ(image.pixels[bytesPerPixel * pixel + alphaByte], 255) << "alpha changed at " << pixel;
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, ScreenPainterSizes,
                         testing::Values(FrameSize{400, 400}, FrameSize{1, 1}, FrameSize{3, 700}, FrameSize{700, 3},
                                         FrameSize{120, 90}, FrameSize{1920, 1080}));

TEST(ScreenPainter, MatchOverlayShowsTheScoreAtTheTopOnly)
{
    ScreenPainter painter;
    FrameImage image;
    ResizeImage(image, 400, 400);
    std::memset(image.pixels, 0, image.bytes);
    painter.DrawMatch(image, {"Ann 3 : 5 Bob", ""});
    // Row 0 is the bottom row: the lower half of the frame stays untouched.
    const size_t lowerHalf = bytesPerPixel * 400 * 200;
    EXPECT_TRUE(std::all_of(image.pixels, image.pixels + lowerHalf, [](uint8_t byte) { return byte == 0; }));
    EXPECT_FALSE(std::all_of(image.pixels + lowerHalf, image.pixels + image.bytes,
                             [](uint8_t byte) { return byte == 0; }));
}

}  // namespace
