/*
 * Checks the C++ source text generated for the window's icon, which holds one byte array per
 * picture and a table that points to them. One test compares a complete source, another the line
 * breaks within an array, and the last suite expects an empty string and a logged reason for
 * picture lists that cannot be turned into source.
 */
#include "tools/icon/WindowIconSource.h"

#include "base/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using Icons::Picture;

TEST(WindowIconSource, ListsEachPicturesPixelsOpaqueInRedGreenBlueAlphaAndThePicturesInOrder)
{
    // 2 x 1: red, then a colour whose bytes differ; 1 x 1 below it.
    const std::vector<Picture> pictures = {{2, 1, {0xFF, 0x00, 0x00, 0x12, 0x34, 0x56}}, {1, 1, {0x0A, 0xB0, 0xC7}}};
    // The whole text is compared, so spacing, blank lines and order count too. The alpha byte 0xFF
    // follows each three colour bytes: 0x12, 0x34, 0x56 becomes 0x12, 0x34, 0x56, 0xFF.
    const std::string expected =
        "// The game window's icon, traced at build time by trace_icons: not to be edited.\n"
        "#include \"game/GameIcon.h\"\n"
        "\n"
        "#include <cstdint>\n"
        "\n"
        "namespace {\n"
        "\n"
        "const uint8_t pixels2x1[] = {\n"
        "    0xFF, 0x00, 0x00, 0xFF, 0x12, 0x34, 0x56, 0xFF,\n"
        "};\n"
        "\n"
        "const uint8_t pixels1x1[] = {\n"
        "    0x0A, 0xB0, 0xC7, 0xFF,\n"
        "};\n"
        "\n"
        "const KLYX::WindowIcon pictures[] = {\n"
        "    {2, 1, pixels2x1},\n"
        "    {1, 1, pixels1x1},\n"
        "};\n"
        "\n"
        "}  // namespace\n"
        "\n"
        "std::span<const KLYX::WindowIcon> GameIconPictures()\n"
        "{\n"
        "    return pictures;\n"
        "}\n";
    EXPECT_EQ(Icons::WindowIconSource(pictures), expected);
}

TEST(WindowIconSource, BreaksTheBytesIntoLinesOfSixteen)
{
    // Five pixels: 20 bytes, one line of 16 and one of 4.
    const std::string source = Icons::WindowIconSource({{5, 1, std::vector<uint8_t>(15, 0x01)}});
    // The searched text runs from the array's opening brace to its closing one, so an extra byte
    // or line break anywhere in the array makes the search fail.
    EXPECT_NE(source.find("[] = {\n    0x01, 0x01, 0x01, 0xFF, 0x01, 0x01, 0x01, 0xFF, 0x01, 0x01, 0x01, 0xFF, 0x01, "
                          "0x01, 0x01, 0xFF,\n    0x01, 0x01, 0x01, 0xFF,\n};\n"),
              std::string::npos)
        << source;
}

// The reason is a part of the message that is particular to the case, so a refusal on other
// grounds does not pass.
struct RefusedCase {
    std::string name;
    std::vector<Picture> pictures;
    std::string reason;
};

void PrintTo(const RefusedCase& c, std::ostream* out)
{
    *out << c.name;
}

class RefusedWindowIconTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedWindowIconTest, GivesNoSourceAndSaysWhy)
{
    // Collects the message from here on, so it must come before the call.
    TestSupport::ErrorLogCapture log;
    EXPECT_EQ(Icons::WindowIconSource(GetParam().pictures), "");
    EXPECT_NE(log.Text().find(GetParam().reason), std::string::npos) << log.Text();
}

// The malformed picture is one byte short of 12. The two 1 x 1 pictures have another size between
// them and different colours, so the duplicate must be found by size and not only among
// neighbours.
INSTANTIATE_TEST_SUITE_P(
    Pictures, RefusedWindowIconTest,
    testing::Values(RefusedCase{"none", {}, "at least one picture"},
                    RefusedCase{"malformed", {Picture{2, 2, std::vector<uint8_t>(11)}}, "cannot hold a 2 x 2 picture"},
                    // Each size names its array: two of one size would not compile.
                    RefusedCase{"same_size_twice",
                                {Picture{1, 1, {1, 2, 3}}, Picture{2, 1, std::vector<uint8_t>(6)},
                                 Picture{1, 1, {4, 5, 6}}},
                                "not two of 1 x 1"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

}  // namespace
