#include "game/render/ScreenText.h"

#include "game/render/EmbeddedFonts.h"
#include "klyx/base/Sha256.h"

#include "game/AllocationCount.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

const int32_t int32Min = std::numeric_limits<int32_t>::min();
const int32_t int32Max = std::numeric_limits<int32_t>::max();

// Bytes before and after an image's pixels that nothing may write.
const size_t guardBytes = 4096;
const uint8_t guardValue = 0xA5;

// An image whose pixels lie between two guard regions, every pixel one
// opaque grey (or black) to begin with.
struct GuardedImage {
    GuardedImage(uint32_t width, uint32_t height, uint8_t grey = 0)
    {
        image.width = width;
        image.height = height;
        image.halfWidth = width / 2;
        image.halfHeight = height / 2;
        image.bytes = width * height * bytesPerPixel;
        image.storage.reset(new uint8_t[guardBytes + image.bytes + guardBytes]);
        std::fill_n(image.storage.get(), guardBytes + image.bytes + guardBytes, guardValue);
        image.pixels = image.storage.get() + guardBytes;
        Fill(grey);
    }

    void Fill(uint8_t grey)
    {
        for (uint32_t i = 0; i < image.width * image.height; ++i) {
            uint8_t* pixel = image.pixels + bytesPerPixel * i;
            pixel[blueByte] = pixel[greenByte] = pixel[redByte] = grey;
            pixel[alphaByte] = 255;
        }
    }

    bool GuardsIntact() const
    {
        const uint8_t* begin = image.storage.get();
        const uint8_t* pixels = image.pixels;
        const uint8_t* after = image.pixels + image.bytes;
        return std::all_of(begin, pixels, [](uint8_t b) { return b == guardValue; }) &&
               std::all_of(after, after + guardBytes, [](uint8_t b) { return b == guardValue; });
    }

    std::vector<uint8_t> Pixels() const { return {image.pixels, image.pixels + image.bytes}; }

    // The pixel at `column` of the row `rowFromTop`, counted from the top.
    const uint8_t* At(uint32_t column, uint32_t rowFromTop) const
    {
        return image.pixels + bytesPerPixel * ((image.height - 1 - rowFromTop) * image.width + column);
    }

    FrameImage image;
};

// The box, from the top, of the pixels that differ from `before`; empty when
// none does.
PixelBox ChangedBox(const GuardedImage& image, const std::vector<uint8_t>& before)
{
    PixelBox box{int32Max, int32Max, int32Min, int32Min};
    for (uint32_t row = 0; row < image.image.height; ++row) {
        for (uint32_t column = 0; column < image.image.width; ++column) {
            const uint8_t* pixel = image.At(column, row);
            const size_t offset = static_cast<size_t>(pixel - image.image.pixels);
            if (std::equal(pixel, pixel + bytesPerPixel, before.begin() + static_cast<std::ptrdiff_t>(offset)))
                continue;
            box.left = std::min(box.left, static_cast<int32_t>(column));
            box.top = std::min(box.top, static_cast<int32_t>(row));
            box.right = std::max(box.right, static_cast<int32_t>(column) + 1);
            box.bottom = std::max(box.bottom, static_cast<int32_t>(row) + 1);
        }
    }
    return box.Empty() ? PixelBox{} : box;
}

bool AllOpaque(const GuardedImage& image)
{
    for (uint32_t i = 0; i < image.image.width * image.image.height; ++i) {
        if (image.image.pixels[bytesPerPixel * i + alphaByte] != 255)
            return false;
    }
    return true;
}

std::string Described(const PixelBox& box)
{
    return "ink in columns " + std::to_string(box.left) + ".." + std::to_string(box.right) + ", rows " +
           std::to_string(box.top) + ".." + std::to_string(box.bottom);
}

const TextColour white{255, 255, 255};

// Every test of a program shares the two fonts, and with them their glyphs,
// as the game's frames do.
ScreenFont& Font(FontWeight weight)
{
    static ScreenFont regular(FontWeight::Regular);
    static ScreenFont bold(FontWeight::Bold);
    return weight == FontWeight::Bold ? bold : regular;
}

TEST(ScreenFontTest, BothEmbeddedFontsLoad)
{
    EXPECT_TRUE(Font(FontWeight::Regular).Loaded());
    EXPECT_TRUE(Font(FontWeight::Bold).Loaded());
}

// Where text lands

struct PlacementCase {
    const char* text;
    int32_t pixelHeight;
    FontWeight weight;
};

void PrintTo(const PlacementCase& c, std::ostream* out)
{
    *out << '"' << c.text << "\" at " << c.pixelHeight << (c.weight == FontWeight::Bold ? " bold" : "");
}

class TextPlacementTest : public testing::TestWithParam<PlacementCase> {};

// The ink lies within the box that TextWidth and the height name, measured
// from the top (the image is tall enough that text drawn upside down, from
// the bottom row, would land far below it), and nearly fills its width;
// white on black lights some pixels fully; every pixel stays opaque.
TEST_P(TextPlacementTest, InkLiesWithinTheMeasuredLineBox)
{
    const PlacementCase& c = GetParam();
    ScreenFont& font = Font(c.weight);
    GuardedImage image(600, 3 * static_cast<uint32_t>(c.pixelHeight) + 40);
    const std::vector<uint8_t> before = image.Pixels();
    const int32_t left = 30;
    const int32_t top = 20;
    const int32_t width = font.TextWidth(c.text, c.pixelHeight);
    ASSERT_GT(width, 0);
    ASSERT_LT(left + width, 600);

    font.DrawText(image.image, left, top, c.pixelHeight, c.text, white);

    const PixelBox ink = ChangedBox(image, before);
    ASSERT_FALSE(ink.Empty());
    EXPECT_GE(ink.left, left) << Described(ink);
    EXPECT_LE(ink.right, left + width) << Described(ink);
    EXPECT_GE(ink.top, top) << Described(ink);
    EXPECT_LE(ink.bottom, top + c.pixelHeight) << Described(ink);
    // Not a box far larger than the text: the last glyph ends close to it.
    EXPECT_GE(ink.right, left + width - c.pixelHeight / 4) << Described(ink);
    // Capitals and tall letters reach the upper half of the line.
    EXPECT_LT(ink.top, top + c.pixelHeight / 2) << Described(ink);

    // Strokes of small text may be narrower than a pixel.
    if (c.pixelHeight >= 24) {
        bool fullyLit = false;
        for (size_t i = 0; i < image.image.bytes; i += bytesPerPixel) {
            const uint8_t* pixel = image.image.pixels + i;
            fullyLit = fullyLit || (pixel[redByte] == 255 && pixel[greenByte] == 255 && pixel[blueByte] == 255);
        }
        EXPECT_TRUE(fullyLit);
    }
    EXPECT_TRUE(AllOpaque(image));
    EXPECT_TRUE(image.GuardsIntact());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TextPlacementTest,
    testing::Values(PlacementCase{"Lumivolley", 40, FontWeight::Regular},
                    PlacementCase{"Ann 3 : 5 Bob", 16, FontWeight::Regular},
                    // The first glyph reaches left of its pen.
                    PlacementCase{"jump", 60, FontWeight::Regular},
                    PlacementCase{"jump", 60, FontWeight::Bold},
                    // Accented capitals reach the line's top; descenders its bottom.
                    PlacementCase{"\u00c5gypt \u1eaa", 33, FontWeight::Bold},
                    PlacementCase{"WAVE", 120, FontWeight::Bold},
                    PlacementCase{"Press Space", 12, FontWeight::Regular}));

// The line is upright: the bar of a "T" is its widest row, at the top.
TEST(ScreenTextTest, TextIsUprightWithRowsCountedFromTheTop)
{
    ScreenFont& font = Font(FontWeight::Regular);
    GuardedImage image(100, 100);
    const std::vector<uint8_t> before = image.Pixels();

    font.DrawText(image.image, 10, 10, 60, "T", white);

    const PixelBox ink = ChangedBox(image, before);
    ASSERT_FALSE(ink.Empty());
    auto litInRow = [&](int32_t row) {
        int lit = 0;
        for (int32_t column = ink.left; column < ink.right; ++column)
            lit += image.At(static_cast<uint32_t>(column), static_cast<uint32_t>(row))[greenByte] > 128;
        return lit;
    };
    EXPECT_GT(litInRow(ink.top + 1), 3 * litInRow(ink.bottom - 2));
}

// Clipping

struct ClipCase {
    const char* what;
    int32_t left;
    int32_t top;
    int32_t pixelHeight;
    bool clipped;  // a clip rectangle of its own
};

void PrintTo(const ClipCase& c, std::ostream* out)
{
    *out << c.what;
}

class TextClipTest : public testing::TestWithParam<ClipCase> {};

const uint32_t clipImageWidth = 120;
const uint32_t clipImageHeight = 50;
// A margin wider than any text of the cases, around the same image in a
// larger one.
const int32_t margin = 700;
const ScreenRect clipRect{17, 9, 60, 25};

// Text cut at an edge gives the same pixels as the part of it inside that
// edge, drawn into an image with room around it; inside a clip rectangle it
// also leaves every pixel outside the rectangle as it was.
TEST_P(TextClipTest, DrawsExactlyThePartInsideTheImage)
{
    const ClipCase& c = GetParam();
    ScreenFont& font = Font(FontWeight::Regular);
    const std::string_view text = "Hej, Wj\u00f6rld!";
    GuardedImage image(clipImageWidth, clipImageHeight, 40);
    GuardedImage roomy(clipImageWidth + 2 * margin, clipImageHeight + 2 * margin, 40);
    const std::vector<uint8_t> before = image.Pixels();

    const std::optional<ScreenRect> clip = c.clipped ? std::optional(clipRect) : std::nullopt;
    font.DrawText(image.image, c.left, c.top, c.pixelHeight, text, white, clip);
    font.DrawText(roomy.image, c.left + margin, c.top + margin, c.pixelHeight, text, white);

    EXPECT_TRUE(image.GuardsIntact());
    EXPECT_TRUE(roomy.GuardsIntact());
    int32_t changed = 0;
    for (uint32_t row = 0; row < clipImageHeight; ++row) {
        for (uint32_t column = 0; column < clipImageWidth; ++column) {
            const uint8_t* pixel = image.At(column, row);
            const auto inClip = static_cast<int32_t>(column) >= clipRect.left &&
                                static_cast<int32_t>(column) < clipRect.left + clipRect.width &&
                                static_cast<int32_t>(row) >= clipRect.top &&
                                static_cast<int32_t>(row) < clipRect.top + clipRect.height;
            const uint8_t* expected = c.clipped && !inClip ? &before[static_cast<size_t>(pixel - image.image.pixels)]
                                                           : roomy.At(column + margin, row + margin);
            ASSERT_TRUE(std::equal(pixel, pixel + bytesPerPixel, expected))
                << "column " << column << ", row " << row << " from the top";
            changed += !std::equal(pixel, pixel + bytesPerPixel, &before[static_cast<size_t>(pixel - image.image.pixels)]);
        }
    }
    // Each case leaves part of the text in view.
    EXPECT_GT(changed, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, TextClipTest,
    testing::Values(ClipCase{"LeftEdge", -40, 10, 24, false}, ClipCase{"RightEdge", 80, 10, 24, false},
                    ClipCase{"TopEdge", 5, -12, 24, false}, ClipCase{"BottomEdge", 5, 38, 24, false},
                    ClipCase{"Corner", -30, -10, 30, false}, ClipCase{"LargerThanTheImage", -100, -150, 400, false},
                    ClipCase{"InsideAClipRectangle", 10, 5, 30, true},
                    ClipCase{"ClipRectangleAndImageEdge", -50, 20, 40, true}),
    [](const testing::TestParamInfo<ClipCase>& info) { return std::string(info.param.what); });

// Far outside the image, with sums beyond 32 bits and absurd sizes: nothing
// is written, and nothing breaks.
TEST(ScreenTextTest, FarOutsideTheImageDrawsNothing)
{
    ScreenFont& font = Font(FontWeight::Bold);
    struct Case {
        int32_t left;
        int32_t top;
        int32_t pixelHeight;
        std::optional<ScreenRect> clip;
    };
    const Case cases[] = {
        {int32Min, 0, 20, std::nullopt},
        {int32Max, 0, 20, std::nullopt},
        {int32Max - 5, 10, 20, std::nullopt},
        {0, int32Min, 20, std::nullopt},
        {0, int32Max, 20, std::nullopt},
        {0, int32Max - 3, int32Max, std::nullopt},
        {int32Min, int32Min, int32Max, std::nullopt},
        {-1000, 0, 20, std::nullopt},
        {0, -30, 20, std::nullopt},
        {0, 0, 0, std::nullopt},
        {0, 0, -5, std::nullopt},
        {0, 0, int32Min, std::nullopt},
        {0, 0, 20, ScreenRect{0, 0, 0, 10}},
        {0, 0, 20, ScreenRect{0, 0, 10, -10}},
        {0, 0, 20, ScreenRect{500, 0, 10, 10}},
        {0, 0, 20, ScreenRect{int32Max, int32Max, int32Max, int32Max}},
    };
    GuardedImage image(64, 32, 90);
    const std::vector<uint8_t> before = image.Pixels();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << ", " << c.top << ", height " << c.pixelHeight);
        font.DrawText(image.image, c.left, c.top, c.pixelHeight, "Wy\u00c5", white, c.clip);
        EXPECT_EQ(image.Pixels(), before);
        EXPECT_TRUE(image.GuardsIntact());
    }
}

// Absurd heights are taken as the largest, which still clips to the image.
TEST(ScreenTextTest, HeightsAreLimited)
{
    ScreenFont& font = Font(FontWeight::Regular);
    EXPECT_EQ(font.TextWidth("W", 0), 0);
    EXPECT_EQ(font.TextWidth("W", -7), 0);
    EXPECT_EQ(font.LineHeight(0), 0);
    EXPECT_EQ(font.TextWidth("W", int32Max), font.TextWidth("W", maxTextPixelHeight));
    EXPECT_EQ(font.LineHeight(100000), font.LineHeight(maxTextPixelHeight));

    GuardedImage image(40, 30);
    font.DrawText(image.image, -100, -100, 100000, "W", white);
    EXPECT_TRUE(image.GuardsIntact());
}

TEST(ScreenTextTest, ImagesWithoutPixelsAreLeftAlone)
{
    ScreenFont& font = Font(FontWeight::Regular);
    FrameImage none;  // before the first frame
    font.DrawText(none, 0, 0, 20, "Score", white);
    ShadeRect(none, {0, 0, 10, 10}, 128);

    FrameImage freed;
    ASSERT_TRUE(ResizeImage(freed, 30, 20));
    FreeImage(freed);  // keeps its size, not its pixels
    font.DrawText(freed, 0, 0, 20, "Score", white);
    ShadeRect(freed, {0, 0, 10, 10}, 128);

    FrameImage empty;
    ResizeImage(empty, 0, 0);
    font.DrawText(empty, 0, 0, 20, "Score", white);
    ShadeRect(empty, {0, 0, 10, 10}, 128);
    EXPECT_EQ(empty.bytes, 0u);
}

// Bytes that are not UTF-8

struct BytesCase {
    const char* what;
    std::string_view bytes;
    std::string_view shownAs;
};

void PrintTo(const BytesCase& c, std::ostream* out)
{
    *out << c.what;
}

class TextBytesTest : public testing::TestWithParam<BytesCase> {};

// Each byte that is not part of a whole character draws as U+FFFD would;
// nothing past the text's end is read, as the string view's bytes after its
// end would make a whole character.
TEST_P(TextBytesTest, DrawsAsTheReplacementCharacter)
{
    const BytesCase& c = GetParam();
    ScreenFont& font = Font(FontWeight::Regular);
    GuardedImage drawn(300, 40);
    GuardedImage expected(300, 40);
    const std::vector<uint8_t> before = drawn.Pixels();

    font.DrawText(drawn.image, 4, 4, 24, c.bytes, white);
    font.DrawText(expected.image, 4, 4, 24, c.shownAs, white);

    EXPECT_FALSE(ChangedBox(drawn, before).Empty());
    EXPECT_EQ(drawn.Pixels(), expected.Pixels());
    EXPECT_EQ(font.TextWidth(c.bytes, 24), font.TextWidth(c.shownAs, 24));
    EXPECT_TRUE(drawn.GuardsIntact());
}

const char acuteE[] = "\xc3\xa9";

INSTANTIATE_TEST_SUITE_P(
    Bytes, TextBytesTest,
    testing::Values(BytesCase{"ByteThatBeginsNothing", "\xff", "\ufffd"},
                    BytesCase{"StrayContinuation", "a\x80" "b", "a\ufffd" "b"},
                    BytesCase{"CutShortAtTheEnd", "ok\xe2\x82", "ok\ufffd\ufffd"},
                    BytesCase{"EndOfTheViewInsideACharacter", std::string_view(acuteE, 1), "\ufffd"},
                    BytesCase{"Overlong", "\xc0\xaf" "x", "\ufffd\ufffd" "x"},
                    BytesCase{"Surrogate", "\xed\xa0\x80", "\ufffd\ufffd\ufffd"},
                    BytesCase{"BeyondUnicode", "\xf4\x90\x80\x80", "\ufffd\ufffd\ufffd\ufffd"},
                    // The font has no U+FFFD of its own: it shows a question mark.
                    BytesCase{"ReplacementIsAQuestionMark", "\ufffd", "?"},
                    // Characters the font lacks show its missing-glyph box, all alike.
                    BytesCase{"MissingGlyphs", "\u0e01\U0001F3D0", "\u0e02\u0e03"}),
    [](const testing::TestParamInfo<BytesCase>& info) { return std::string(info.param.what); });

// Reproducible pixels

// The same text gives the same bytes each time, whatever glyphs were made
// and dropped in between.
TEST(ScreenTextTest, SameTextDrawsTheSameBytes)
{
    ScreenFont font(FontWeight::Regular);
    GuardedImage first(320, 60, 70);
    GuardedImage second(320, 60, 70);
    const std::string_view text = "Ann 11 : 9 Bob \u2014 AV To";

    font.DrawText(first.image, 3, 7, 37, text, TextColour{250, 200, 40});
    for (int32_t height = 200; height < 260; ++height)
        font.TextWidth("Lumivolley", height);
    font.DrawText(second.image, 3, 7, 37, text, TextColour{250, 200, 40});

    EXPECT_EQ(first.Pixels(), second.Pixels());
}

std::string Hex(const KLYX::Sha256Digest& digest)
{
    std::string text;
    for (uint8_t byte : digest) {
        const char digits[] = "0123456789abcdef";
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// The same bytes on every system, for the Liberation Sans 2.1.5 that Debian
// 12 ships: the pen moves in integers, the rasteriser's floating point is the
// same on every x86-64 build, the blend is in integers. A build with other
// font files compares nothing.
TEST(ScreenTextTest, PixelsAreTheSameOnEverySystem)
{
    const std::string regularFont = "8d91388f1d3604b3b8ae0e3ee2d140e50cd6122f9214514f4aca772540a4076d";
    if (Hex(KLYX::Sha256(embeddedSansRegular, embeddedSansRegularSize)) != regularFont)
        GTEST_SKIP() << "built with other font files";
    ScreenFont font(FontWeight::Regular);
    GuardedImage image(200, 40, 30);
    font.DrawText(image.image, 2, 3, 30, "Lumivolley 7 : 5 \u00c5j", TextColour{255, 240, 16});
    ShadeRect(image.image, {50, 10, 100, 20}, 100, TextColour{0, 0, 64});
    EXPECT_EQ(Hex(KLYX::Sha256(image.image.pixels, image.image.bytes)),
              "5ad9c33d51f24f500aef252fc3c7578614e2369e9e97a48c0da65e03624adee7");
}

// Measuring

TEST(ScreenTextTest, TextWidthGrowsWithTheTextAndScalesWithTheHeight)
{
    ScreenFont& font = Font(FontWeight::Regular);
    EXPECT_EQ(font.TextWidth("", 20), 0);
    const int32_t lumi = font.TextWidth("Lumi", 20);
    const int32_t whole = font.TextWidth("Lumivolley", 20);
    EXPECT_GT(lumi, 0);
    EXPECT_GT(whole, lumi);
    EXPECT_GT(font.TextWidth("Lumivolley!", 20), whole);
    // Twice the height, twice the width, but for a pixel or two of rounding.
    EXPECT_NEAR(font.TextWidth("Lumivolley", 40), 2 * whole, 3);
    EXPECT_NEAR(font.TextWidth("Lumivolley", 200), 10 * whole, 12);
    // Spaces take room too.
    EXPECT_GT(font.TextWidth("a  ", 20), font.TextWidth("a", 20));
    // Kerning pulls "A" and "V" together.
    EXPECT_LT(font.TextWidth("AV", 100), font.TextWidth("A", 100) + font.TextWidth("V", 100) - 3);
    // Bold is wider.
    EXPECT_GT(Font(FontWeight::Bold).TextWidth("Lumivolley", 20), whole);

    // The line height adds the font's line gap to the height.
    EXPECT_GE(font.LineHeight(100), 100);
    EXPECT_LE(font.LineHeight(100), 110);
    EXPECT_GE(font.LineHeight(1), 1);
}

// Once its glyphs are kept, a frame's text allocates nothing.
TEST(ScreenTextTest, DrawingKeptGlyphsAllocatesNothing)
{
    ScreenFont font(FontWeight::Bold);
    GuardedImage image(400, 100);
    const std::string_view text = "Player 1 \u2014 3 : 5 \u2014 Player 2";
    font.DrawText(image.image, 10, 10, 30, text, white);

    const TestSupport::AllocationCount count;
    font.DrawText(image.image, 10, 10, 30, text, white, ScreenRect{0, 0, 200, 100});
    font.TextWidth(text, 30);
    ShadeRect(image.image, {0, 0, 400, 50}, 128);
    EXPECT_EQ(count.Allocations(), 0u);
}

// A window resized through many sizes makes glyphs at each: the font keeps
// within its budget, and keeps the glyphs of the size in use.
TEST(ScreenTextTest, GlyphsStayWithinTheirBudgetAcrossManySizes)
{
    ScreenFont font(FontWeight::Regular);
    for (int32_t height = 150; height <= 330; height += 2) {
        font.TextWidth("Lumivolley", height);
        ASSERT_LE(font.Glyphs().Bytes(), glyphCacheBudget) << "at " << height;
    }
    EXPECT_GT(font.Glyphs().Bytes(), glyphCacheBudget / 2);
    const size_t kept = font.Glyphs().Count();
    font.TextWidth("Lumivolley", 330);
    EXPECT_EQ(font.Glyphs().Count(), kept);
}

// Shaded panels

struct ShadeCase {
    uint8_t red, green, blue;  // under
    TextColour tint;
    uint8_t opacity;
    uint8_t expectedRed, expectedGreen, expectedBlue;
};

// Each channel: (under * (255 - opacity) + tint * opacity) / 255, rounded to
// the nearest; worked out by hand.
TEST(ShadeRectTest, BlendsEachChannelExactly)
{
    const ShadeCase cases[] = {
        {200, 100, 50, {0, 0, 0}, 0, 200, 100, 50},             // nothing
        {200, 100, 50, {0, 0, 0}, 255, 0, 0, 0},                // the tint
        {200, 100, 50, {10, 20, 30}, 255, 10, 20, 30},
        {200, 100, 50, {0, 0, 0}, 128, 100, 50, 25},            // 99.6, 49.8, 24.9
        {255, 255, 255, {0, 0, 0}, 1, 254, 254, 254},           // 254.0
        {0, 0, 0, {255, 255, 255}, 1, 1, 1, 1},                 // 1.0
        {1, 3, 2, {0, 0, 0}, 128, 0, 1, 1},                     // 0.498, 1.494, 0.996
        {100, 0, 255, {200, 255, 0}, 64, 125, 64, 191},         // 125.1, 64.0, 191.0
        {255, 255, 255, {255, 255, 255}, 77, 255, 255, 255},    // the same colour stays
        {37, 180, 90, {0, 0, 64}, 191, 9, 45, 71},              // 9.25, 45.0, 70.5 -> 71
    };
    for (const ShadeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.red} << "," << int{c.green} << "," << int{c.blue} << " opacity "
                                        << int{c.opacity});
        GuardedImage image(3, 2);
        uint8_t* pixel = image.image.pixels + bytesPerPixel * 4;
        pixel[redByte] = c.red;
        pixel[greenByte] = c.green;
        pixel[blueByte] = c.blue;

        ShadeRect(image.image, {0, 0, 3, 2}, c.opacity, c.tint);

        EXPECT_EQ(int{pixel[redByte]}, int{c.expectedRed});
        EXPECT_EQ(int{pixel[greenByte]}, int{c.expectedGreen});
        EXPECT_EQ(int{pixel[blueByte]}, int{c.expectedBlue});
        EXPECT_EQ(int{pixel[alphaByte]}, 255);
    }
}

struct ShadeAreaCase {
    const char* what;
    ScreenRect rect;
    PixelBox changed;  // from the top; empty: none
};

void PrintTo(const ShadeAreaCase& c, std::ostream* out)
{
    *out << c.what;
}

class ShadeAreaTest : public testing::TestWithParam<ShadeAreaCase> {};

// Exactly the rectangle's pixels inside the image change, measured from the top.
TEST_P(ShadeAreaTest, ShadesTheRectangleWithinTheImage)
{
    const ShadeAreaCase& c = GetParam();
    GuardedImage image(5, 4, 200);
    const std::vector<uint8_t> before = image.Pixels();

    ShadeRect(image.image, c.rect, 255);

    const PixelBox changed = ChangedBox(image, before);
    EXPECT_EQ(changed.left, c.changed.left);
    EXPECT_EQ(changed.top, c.changed.top);
    EXPECT_EQ(changed.right, c.changed.right);
    EXPECT_EQ(changed.bottom, c.changed.bottom);
    // The whole box changed, not only its corners.
    for (int32_t row = changed.top; row < changed.bottom; ++row) {
        for (int32_t column = changed.left; column < changed.right; ++column)
            EXPECT_EQ(image.At(static_cast<uint32_t>(column), static_cast<uint32_t>(row))[redByte], 0);
    }
    EXPECT_TRUE(image.GuardsIntact());
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, ShadeAreaTest,
    testing::Values(ShadeAreaCase{"Inside", {1, 1, 2, 2}, {1, 1, 3, 3}},
                    ShadeAreaCase{"TopRowIsTheLastInMemory", {0, 0, 5, 1}, {0, 0, 5, 1}},
                    ShadeAreaCase{"WholeImage", {0, 0, 5, 4}, {0, 0, 5, 4}},
                    ShadeAreaCase{"OverTheTopLeft", {-3, -3, 5, 5}, {0, 0, 2, 2}},
                    ShadeAreaCase{"OverTheBottomRight", {3, 2, 10, 10}, {3, 2, 5, 4}},
                    ShadeAreaCase{"AroundTheImage", {-1, -1, int32Max, int32Max}, {0, 0, 5, 4}},
                    ShadeAreaCase{"NoWidth", {0, 0, 0, 4}, {}},
                    ShadeAreaCase{"NegativeHeight", {2, 2, 2, -3}, {}},
                    ShadeAreaCase{"LeftOfTheImage", {-10, 0, 10, 4}, {}},
                    ShadeAreaCase{"BelowTheImage", {0, 4, 5, 4}, {}},
                    ShadeAreaCase{"SumBeyond32Bits", {int32Max, int32Max, int32Max, int32Max}, {}},
                    ShadeAreaCase{"EndsBeforeTheImage", {int32Min, int32Min, int32Max, int32Max}, {}}),
    [](const testing::TestParamInfo<ShadeAreaCase>& info) { return std::string(info.param.what); });

// The glyph cache

GlyphBitmap GlyphOf(size_t coverageBytes)
{
    GlyphBitmap glyph;
    glyph.coverage.assign(coverageBytes, 1);
    return glyph;
}

// The glyphs used longest ago go first, down to three quarters of the
// budget; a look-up counts as a use.
TEST(GlyphCacheTest, DropsTheGlyphsUsedLongestAgo)
{
    const size_t glyphCost = 1000 + GlyphCache::overheadPerGlyph;
    GlyphCache cache(10 * glyphCost);
    for (uint32_t i = 0; i < 10; ++i)
        cache.Add(i, 20, GlyphOf(1000), i);
    EXPECT_EQ(cache.Count(), 10u);
    ASSERT_NE(cache.Find(0, 20, 10), nullptr);  // now the most recent

    cache.Add(10, 20, GlyphOf(1000), 11);

    // 11 glyphs would not fit; down to 7.5 with the new one: 1 to 4 went.
    EXPECT_EQ(cache.Count(), 7u);
    EXPECT_LE(cache.Bytes(), 10 * glyphCost);
    for (uint32_t i = 1; i <= 4; ++i)
        EXPECT_EQ(cache.Find(i, 20, 12), nullptr) << i;
    for (uint32_t i : {0u, 5u, 9u, 10u})
        EXPECT_NE(cache.Find(i, 20, 12), nullptr) << i;
    // Another height is another glyph.
    EXPECT_EQ(cache.Find(0, 21, 12), nullptr);

    // A glyph larger than the whole budget is kept alone.
    cache.Add(99, 20, GlyphOf(20 * glyphCost), 13);
    EXPECT_EQ(cache.Count(), 1u);
    EXPECT_NE(cache.Find(99, 20, 14), nullptr);
}

}  // namespace
