/*
 * Encodes pictures into icon files in memory and checks the bytes that come out: the directory,
 * the form in which a picture is stored, and the empty result for input that cannot become an
 * icon. The tests parse the file with their own little-endian readers and directory reader, so the
 * encoder is held to the layout and not to its own helpers. The large picture is the exception:
 * its bytes are compared with what EncodePng gives for the same picture.
 */
#include "tools/icon/IconFile.h"

#include "tools/icon/PngWriter.h"

#include "base/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Icons::Picture;

// Reading through at() makes a file that is too short fail the test with an exception instead of
// reading past the end.
uint32_t LittleEndian16(const std::vector<uint8_t>& bytes, size_t at)
{
    return bytes.at(at) | bytes.at(at + 1) << 8;
}

uint32_t LittleEndian32(const std::vector<uint8_t>& bytes, size_t at)
{
    // The upper half is already unsigned when it is shifted, so a top byte of 0x80 or more does
    // not run into a sign bit.
    return LittleEndian16(bytes, at) | LittleEndian16(bytes, at + 2) << 16;
}

Picture Filled(uint32_t width, uint32_t height, uint8_t value)
{
    // Starting from size_t widens the whole product; 256 x 256 takes 196608 bytes.
    return {width, height, std::vector<uint8_t>(size_t{3} * width * height, value)};
}

struct Entry {
    uint32_t width;  // as the directory says it: 0 for 256
    uint32_t height;
    uint32_t size;
    uint32_t offset;
};

// Trusts the picture count at byte 4. A count larger than the file has room for ends in an
// exception from at().
std::vector<Entry> Directory(const std::vector<uint8_t>& file)
{
    std::vector<Entry> entries;
    for (size_t i = 0; i < LittleEndian16(file, 4); ++i) {
        // The header takes 6 bytes and an entry 16, so entry 1 starts at byte 22, with its size at
        // 30 and its offset at 34.
        const size_t at = 6 + 16 * i;
        entries.push_back({file.at(at), file.at(at + 1), LittleEndian32(file, at + 8), LittleEndian32(file, at + 12)});
    }
    return entries;
}

TEST(IconFile, DirectoryListsEveryPictureBackToBack)
{
    const std::vector<uint8_t> file =
        Icons::EncodeIco({Filled(16, 16, 1), Filled(32, 32, 2), Filled(48, 48, 3), Filled(256, 256, 4)});
    ASSERT_GE(file.size(), 6u);
    EXPECT_EQ(LittleEndian16(file, 0), 0u);  // reserved
    EXPECT_EQ(LittleEndian16(file, 2), 1u);  // icon
    const std::vector<Entry> entries = Directory(file);
    ASSERT_EQ(entries.size(), 4u);

    const uint32_t sides[] = {16, 32, 48, 0};
    // The first picture must start right behind the four entries, at byte 70. Adding up the sizes
    // and ending at the file's size rules out gaps, overlaps and trailing bytes.
    uint32_t next = 6 + 16 * 4;
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].width, sides[i]);
        EXPECT_EQ(entries[i].height, sides[i]);
        EXPECT_EQ(LittleEndian16(file, 6 + 16 * i + 4), 1u);   // planes
        EXPECT_EQ(LittleEndian16(file, 6 + 16 * i + 6), 32u);  // bits per pixel
        EXPECT_EQ(entries[i].offset, next);
        next += entries[i].size;
    }
    EXPECT_EQ(next, file.size());
}

TEST(IconFile, PictureOf256IsStoredAsItsPng)
{
    const Picture picture = Filled(256, 256, 200);
    const std::vector<uint8_t> file = Icons::EncodeIco({Filled(16, 16, 1), picture});
    const Entry entry = Directory(file).at(1);
    const std::vector<uint8_t> png = Icons::EncodePng(picture);
    // Both assertions must come before std::equal, which reads png.size() bytes from the file
    // without checking its end.
    ASSERT_EQ(entry.size, png.size());
    ASSERT_LE(entry.offset + entry.size, file.size());
    EXPECT_TRUE(std::equal(png.begin(), png.end(), file.begin() + entry.offset));
}

TEST(IconFile, SmallPictureIsABitmapFromTheBottomRowInBlueGreenRedAlpha)
{
    // Top row: red, green; bottom row: blue, white.
    const Picture picture{2, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}};
    const std::vector<uint8_t> file = Icons::EncodeIco({picture});
    const Entry entry = Directory(file).at(0);
    ASSERT_EQ(entry.offset + entry.size, file.size());
    const std::vector<uint8_t> bitmap(file.begin() + entry.offset, file.end());

    const uint32_t headerBytes = 40;
    const uint32_t pixelBytes = 2 * 2 * 4;
    const uint32_t maskBytes = 2 * 4;  // one bit per pixel, rows padded to 4 bytes
    // 40 + 16 + 8 = 64 bytes. A mask row of 2 bits still takes 4 bytes.
    ASSERT_EQ(bitmap.size(), headerBytes + pixelBytes + maskBytes);
    EXPECT_EQ(LittleEndian32(bitmap, 0), headerBytes);
    EXPECT_EQ(LittleEndian32(bitmap, 4), 2u);   // width
    EXPECT_EQ(LittleEndian32(bitmap, 8), 4u);   // twice the height: colours and mask
    EXPECT_EQ(LittleEndian16(bitmap, 12), 1u);  // planes
    EXPECT_EQ(LittleEndian16(bitmap, 14), 32u);
    EXPECT_EQ(LittleEndian32(bitmap, 16), 0u);  // uncompressed

    const std::vector<uint8_t> pixels(bitmap.begin() + headerBytes, bitmap.begin() + headerBytes + pixelBytes);
    // Blue and white come first because the bottom row does; red, 255, 0, 0 in the picture, turns
    // into 0, 0, 255, 255.
    EXPECT_EQ(pixels, (std::vector<uint8_t>{255, 0, 0, 255, 255, 255, 255, 255, 0, 0, 255, 255, 0, 255, 0, 255}));
    EXPECT_EQ(std::vector<uint8_t>(bitmap.end() - maskBytes, bitmap.end()), std::vector<uint8_t>(maskBytes, 0));
}

struct RefusedCase {
    std::string name;
    std::vector<Picture> pictures;
};

// GoogleTest finds this by the argument's type and prints the name where it would otherwise dump
// the struct's bytes.
void PrintTo(const RefusedCase& c, std::ostream* out)
{
    *out << c.name;
}

class RefusedIconTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedIconTest, GivesNoFileAndSaysWhy)
{
    TestSupport::ErrorLogCapture log;
    EXPECT_TRUE(Icons::EncodeIco(GetParam().pictures).empty());
    EXPECT_NE(log.Text().find("icon"), std::string::npos) << log.Text();
}

// In too_tall the first picture is good, so one bad picture must refuse the whole file. The
// malformed one has 3 of the 12 bytes that 2 x 2 pixels need.
INSTANTIATE_TEST_SUITE_P(
    Pictures, RefusedIconTest,
    testing::Values(RefusedCase{"none", {}}, RefusedCase{"too_wide", {Filled(257, 16, 0)}},
                    RefusedCase{"too_tall", {Filled(16, 16, 0), Filled(16, 257, 0)}},
                    RefusedCase{"malformed", {Picture{2, 2, std::vector<uint8_t>(3)}}}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

}  // namespace
