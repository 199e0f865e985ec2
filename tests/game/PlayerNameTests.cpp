/*
 * Checks that a player's name is made fit to print: control characters, invisible or
 * direction-changing characters and broken UTF-8 become question marks, and other text passes
 * unchanged.
 */
#include "game/match/PlayerName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NameCase {
    const char* what;
    // A std::string rather than a C string, because a name under test can contain a NUL.
    std::string name;
    std::string shown;
};

class PlayerNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(PlayerNameTest, ShowsTextOnly)
{
    EXPECT_EQ(PrintableName(GetParam().name), GetParam().shown) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Names, PlayerNameTest,
    testing::Values(
        NameCase{"plain names stay", "Ann", "Ann"},
        NameCase{"letters of other scripts and emoji stay", "Zo\u00eb \u5f20\u4f1f \u05d3\u05df \U0001F3D0",
                 "Zo\u00eb \u5f20\u4f1f \u05d3\u05df \U0001F3D0"},
        NameCase{"C0 controls, NUL and DEL", std::string("A\nn\tn\0\x7f", 7), "A?n?n??"},
        NameCase{"C1 controls", "a\u0085b\u009bc", "a?b?c"},
        NameCase{"a right-to-left override turns the score around", "\u202e5 : 3", "?5 : 3"},
        NameCase{"marks, embeddings and isolates", "\u200e\u200f\u202a\u202b\u202c\u2066\u2067\u2068\u2069x",
                 "?????????x"},
        NameCase{"zero-width characters and the byte order mark", "A\u200bn\u200dn\ufeff\u2060", "A?n?n??"},
        NameCase{"soft hyphen, Arabic number sign, tags", "a\u00adb\u0600c\U000E0041", "a?b?c?"},
        NameCase{"neighbours of the format characters stay", "\u2010\u202f\u205f\u2070", "\u2010\u202f\u205f\u2070"},
        NameCase{"bytes that are not UTF-8", "\xff\xfe" "Ann", "??Ann"},
        NameCase{"a sequence cut short", "Bo\xc3", "Bo?"},
        NameCase{"overlong forms and surrogates", "\xc0\xaf" "x\xed\xa0\x80" "y", "??x???y"},
        NameCase{"an override written overlong is no character", "\xf0\x82\x80\xae", "????"}));

}  // namespace
