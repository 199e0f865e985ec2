/*
 * Checks the PNG encoder from the inside out: first the two checksums against known values, then a
 * whole one-pixel file byte by byte, then the block structure of image data too long for one
 * block. The last suite feeds it pictures whose size and bytes do not fit together, and expects an
 * empty result and a logged message.
 */
#include "tools/icon/PngWriter.h"

#include "base/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using Icons::Picture;

// Takes the characters without a terminating zero, which would change both checksums.
std::vector<uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

// The name doubles as the test's name, so it may hold only letters, digits and underscores. For
// "a", byte 97, both Adler sums are 1 + 97 = 98, which gives 0x00620062.
struct ChecksumCase {
    std::string name;
    std::vector<uint8_t> bytes;
    uint32_t crc32;
    uint32_t adler32;
};

void PrintTo(const ChecksumCase& c, std::ostream* out)
{
    *out << c.name;
}

// The values zlib's crc32 and adler32 give.
const ChecksumCase checksumCases[] = {
    {"empty", {}, 0x00000000u, 0x00000001u},
    {"one_byte", Bytes("a"), 0xE8B7BE43u, 0x00620062u},
    {"check_string", Bytes("123456789"), 0xCBF43926u, 0x091E01DEu},
    {"Wikipedia", Bytes("Wikipedia"), 0xADAAC02Eu, 0x11E60398u},
    // Long enough for both Adler sums to wrap around their modulus many times.
    {"many_high_bytes", std::vector<uint8_t>(100000, 0xFF), 0x68C6CEC4u, 0x149A302Cu},
};

class ChecksumTest : public testing::TestWithParam<ChecksumCase> {};

TEST_P(ChecksumTest, MatchesZlib)
{
    EXPECT_EQ(Icons::Crc32(GetParam().bytes), GetParam().crc32);
    EXPECT_EQ(Icons::Adler32(GetParam().bytes), GetParam().adler32);
}

INSTANTIATE_TEST_SUITE_P(Known, ChecksumTest, testing::ValuesIn(checksumCases),
                         [](const testing::TestParamInfo<ChecksumCase>& info) { return info.param.name; });

TEST(PngWriter, OnePixelFileIsTheFileZlibAtLevelZeroMakes)
{
    // Signature; IHDR 1 x 1, 8-bit RGB; IDAT with zlib.compress(b"\0\x12\x34\x56", 0); IEND.
    const std::vector<uint8_t> expected = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
        0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xDE, 0x00, 0x00, 0x00,
        0x0F, 0x49, 0x44, 0x41, 0x54, 0x78, 0x01, 0x01, 0x04, 0x00, 0xFB, 0xFF, 0x00, 0x12, 0x34, 0x56, 0x00, 0xF8,
        0x00, 0x9D, 0xF8, 0xD7, 0x64, 0x8C, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82,
    };
    // The only row is a filter byte and three colour bytes, so the stored block's length reads 04
    // 00 and its complement FB FF.
    EXPECT_EQ(Icons::EncodePng({1, 1, {0x12, 0x34, 0x56}}), expected);
}

TEST(PngWriter, ImageDataIsSplitIntoBlocksOfAtMost65535Bytes)
{
    // 85 x 256 pixels: 256 rows of a filter byte and 255 bytes, 65536 bytes in
    // all, one more than a stored block holds.
    const Picture picture{85, 256, std::vector<uint8_t>(85 * 256 * 3, 0xAB)};
    const std::vector<uint8_t> file = Icons::EncodePng(picture);
    const size_t zlibStart = 8 + 25 + 8;  // signature, IHDR chunk, IDAT's length and type
    // The last byte read below is secondBlock[5], at zlibStart + 2 + 5 + 65535 + 5. The raw
    // pointers do no checking, so the file must be longer than that.
    ASSERT_GT(file.size(), zlibStart + 2 + 5 + 65535 + 5 + 1);

    // Skips the two bytes of the zlib header. A stored block then starts with 5 bytes: one of
    // flags, two of length and two of the length's complement.
    const uint8_t* firstBlock = &file[zlibStart + 2];
    EXPECT_EQ(firstBlock[0], 0);  // not final, stored
    EXPECT_EQ(firstBlock[1] | firstBlock[2] << 8, 0xFFFF);
    EXPECT_EQ(firstBlock[3] | firstBlock[4] << 8, 0x0000);
    // The first block's header and its full 65535 bytes lie between the two; 65536 - 65535 leaves
    // one byte for this block.
    const uint8_t* secondBlock = firstBlock + 5 + 65535;
    EXPECT_EQ(secondBlock[0], 1);  // final, stored
    EXPECT_EQ(secondBlock[1] | secondBlock[2] << 8, 1);
    // The complement of the length 1 in 16 bits.
    EXPECT_EQ(secondBlock[3] | secondBlock[4] << 8, 0xFFFE);
    EXPECT_EQ(secondBlock[5], 0xAB);  // the last row's last byte
}

struct MalformedCase {
    std::string name;
    Picture picture;
};

void PrintTo(const MalformedCase& c, std::ostream* out)
{
    *out << c.name;
}

class MalformedPictureTest : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedPictureTest, IsRefusedWithAMessage)
{
    // The capture has to exist before the encoder runs, or the message would be missed.
    TestSupport::ErrorLogCapture log;
    EXPECT_TRUE(Icons::EncodePng(GetParam().picture).empty());
    EXPECT_NE(log.Text().find("Cannot encode a PNG"), std::string::npos) << log.Text();
}

// With no pixels or no rows, zero bytes is the right amount, so comparing byte counts alone would
// let these through. The other two miss the 12 bytes of a 2 x 2 picture by one on either side.
INSTANTIATE_TEST_SUITE_P(
    Pictures, MalformedPictureTest,
    testing::Values(MalformedCase{"no_pixels", {0, 0, {}}}, MalformedCase{"no_rows", {4, 0, {}}},
                    MalformedCase{"bytes_missing", {2, 2, std::vector<uint8_t>(11)}},
                    MalformedCase{"bytes_left_over", {2, 2, std::vector<uint8_t>(13)}}),
    [](const testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

}  // namespace
