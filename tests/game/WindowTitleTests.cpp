/*
 * Checks the title that ScoreTitle builds from a match state: both sides' names around the score,
 * left side first. Each case fills a fresh state and compares the whole title, including how bytes
 * that cannot be shown in a name are replaced.
 */
#include "game/match/WindowTitle.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TitleCase {
    const char* what;
    bool singlePlayer;
    std::string leftName;
    std::string rightName;
    int32_t leftScore;
    int32_t rightScore;
    std::string title;
};

class WindowTitleTest : public testing::TestWithParam<TitleCase> {};

TEST_P(WindowTitleTest, NamesTheSidesAndTheirScores)
{
    const TitleCase& c = GetParam();
    MatchState match;
    // Single player cases leave controls and names at their defaults, so Left and Right in the
    // title do not come from the table.
    if (!c.singlePlayer) {
        match.controlsRight = false;  // the listening side's view
        match.leftPlayerName = c.leftName;
        match.rightPlayerName = c.rightName;
    }
    match.leftPlayerScore = c.leftScore;
    match.rightPlayerScore = c.rightScore;
    EXPECT_EQ(ScoreTitle(match), c.title) << c.what;
}

// Replacement goes byte by byte: the three bytes of the encoded surrogate give three question
// marks, a lone lead byte at the end gives one. The explicit length 8 keeps the NUL inside its
// name, and "Ann" is a literal of its own because its A would otherwise be read as part of the hex
// escape.
INSTANTIATE_TEST_SUITE_P(
    Titles, WindowTitleTest,
    testing::Values(
        TitleCase{"single player: the paddles as seen", true, "", "", 0, 0, "Lumivolley \u2014 Left 0 : 0 Right"},
        TitleCase{"single player keeps the left side's score first", true, "", "", 7, 12,
                  "Lumivolley \u2014 Left 7 : 12 Right"},
        TitleCase{"a network match names the players", false, "Ann", "Bob", 3, 5, "Lumivolley \u2014 Ann 3 : 5 Bob"},
        TitleCase{"names of other scripts stay", false, "Zo\u00eb", "\u5f20\u4f1f", 1, 0,
                  "Lumivolley \u2014 Zo\u00eb 1 : 0 \u5f20\u4f1f"},
        TitleCase{"control characters and NUL become ?", false, "A\nn\tn", std::string("B\x1b[2Jb\x7f\0", 8), 0,
                  0, "Lumivolley \u2014 A?n?n 0 : 0 B?[2Jb??"},
        TitleCase{"bytes that are not UTF-8 become ?", false, "\xff\xfe" "Ann", "Bo\xc3", 0, 0,
                  "Lumivolley \u2014 ??Ann 0 : 0 Bo?"},
        TitleCase{"overlong forms and surrogates are not UTF-8", false, "\xc0\xaf" "x", "\xed\xa0\x80" "y", 0, 0,
                  "Lumivolley \u2014 ??x 0 : 0 ???y"},
        TitleCase{"an empty name", false, "", "Bob", 2, 2, "Lumivolley \u2014  2 : 2 Bob"}));

}  // namespace
