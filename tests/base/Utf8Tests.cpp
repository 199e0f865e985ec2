#include "klyx/base/Utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace {

// The length read at the start of each text, and the character when whole:
// the boundaries of every sequence length, and each way bytes fail to be one.
TEST(Utf8Test, ReadsWholeShortestFormCharactersOnly)
{
    struct Case {
        std::string_view text;
        size_t length;
        uint32_t character;
    };
    const char acuteE[] = "\xc3\xa9";
    const Case cases[] = {
        {std::string_view("\0", 1), 1, 0},
        {"\x7f", 1, 0x7F},
        {"\xc2\x80", 2, 0x80},
        {"\xdf\xbf", 2, 0x7FF},
        {"\xe0\xa0\x80", 3, 0x800},
        {"\xef\xbf\xbf", 3, 0xFFFF},
        {"\xf0\x90\x80\x80", 4, 0x10000},
        {"\xf4\x8f\xbf\xbf", 4, 0x10FFFF},
        {"\xc3\xa9xyz", 2, 0xE9},          // only the first character
        {"\x80", 0, 0},                    // a continuation alone
        {"\xc0\x80", 0, 0},                // overlong NUL
        {"\xc1\xbf", 0, 0},                // overlong 0x7F
        {"\xe0\x9f\xbf", 0, 0},            // overlong 0x7FF
        {"\xf0\x8f\xbf\xbf", 0, 0},        // overlong 0xFFFF
        {"\xed\xa0\x80", 0, 0},            // a surrogate
        {"\xf4\x90\x80\x80", 0, 0},        // 0x110000
        {"\xf5\x80\x80\x80", 0, 0},        // no character begins so
        {"\xff", 0, 0},
        {"\xe2\x82", 0, 0},                // cut short by the end
        {std::string_view(acuteE, 1), 0, 0},  // the byte after the view's end is not read
        {"\xe2\x28\xa1", 0, 0},            // a lead byte followed by ASCII
    };
    for (const Case& c : cases) {
        uint32_t character = 0xDEADBEEF;
        const size_t length = KLYX::DecodeUtf8(c.text, 0, character);
        EXPECT_EQ(length, c.length) << testing::PrintToString(c.text);
        if (c.length != 0) {
            EXPECT_EQ(character, c.character) << testing::PrintToString(c.text);
        }
    }
}

}  // namespace
