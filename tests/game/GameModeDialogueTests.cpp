/*
 * Plays typed answers to RunGameModeDialogue through string streams and checks the choice, the
 * exact output and how often the network set-up ran. A fake set-up function takes the place of the
 * real one and is steered and counted through two variables shared by both tests, so each test
 * body sets them before it runs the dialogue. The first table goes through the menu, the second
 * presets the mode.
 */
#include "game/console/GameModeDialogue.h"

#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <string>

namespace {

const std::string menu = "\nGame mode:\n 1. Single player.\n 2. Multiplayer.\n";

int networkSetups = 0;
bool networkSetupSucceeds = false;

// Counts before it answers, so a failed set-up is counted too.
bool FakeSetupNetworkGame()
{
    ++networkSetups;
    return networkSetupSucceeds;
}

struct DialogueCase {
    const char* input;
    bool setupSucceeds;
    GameModeChoice choice;
    // One menu for each line read, plus one for the attempt that meets the end of the input:
    // "3\nabc\n\n" shows 3 + 1 = 4.
    int menusShown;
    int setupsRun;
    // Set only when the set-up ran and failed; input that ends without a choice gives NoGame with
    // no message.
    bool failureReported;
};

class GameModeDialogueTest : public testing::TestWithParam<DialogueCase> {};

TEST_P(GameModeDialogueTest, AnswersLeadToTheirGameMode)
{
    const DialogueCase& c = GetParam();
    // Rows run in one process, so the count of the row before would otherwise carry over.
    networkSetups = 0;
    networkSetupSucceeds = c.setupSucceeds;
    std::istringstream in(c.input);
    std::ostringstream out;

    GameModeChoice choice = RunGameModeDialogue(in, out, FakeSetupNetworkGame);

    std::string expected;
    for (int i = 0; i < c.menusShown; ++i)
        expected += menu;
    if (c.failureReported)
        expected += "Failed to set up network game.\n";
    EXPECT_EQ(choice, c.choice);
    EXPECT_EQ(out.str(), expected);
    EXPECT_EQ(networkSetups, c.setupsRun);
}

// The number at the start of a line decides, so " 1 x" and "2players" are valid. In "-1\n+1\n" the
// first line is refused and the second taken as 1, hence two menus. The twenty-digit number is too
// large for 64 bits and must cost one menu without spoiling the next line.
INSTANTIATE_TEST_SUITE_P(
    Answers, GameModeDialogueTest,
    testing::Values(
        DialogueCase{"1\n", false, GameModeChoice::SinglePlayer, 1, 0, false},
        DialogueCase{" 1 x\n", false, GameModeChoice::SinglePlayer, 1, 0, false},
        DialogueCase{"1", false, GameModeChoice::SinglePlayer, 1, 0, false},  // last line without newline
        DialogueCase{"3\nabc\n\n1\n", false, GameModeChoice::SinglePlayer, 4, 0, false},
        DialogueCase{"2\n", true, GameModeChoice::NetworkMatch, 1, 1, false},
        DialogueCase{"2players\n", true, GameModeChoice::NetworkMatch, 1, 1, false},
        DialogueCase{"2\n1\n", false, GameModeChoice::NoGame, 1, 1, true},  // no second chance after a failed set-up
        DialogueCase{"", false, GameModeChoice::NoGame, 1, 0, false},
        DialogueCase{"3\nabc\n\n", false, GameModeChoice::NoGame, 4, 0, false},
        DialogueCase{"-1\n+1\n", false, GameModeChoice::SinglePlayer, 2, 0, false},
        DialogueCase{"99999999999999999999\n1\n", false, GameModeChoice::SinglePlayer, 2, 0, false}));

// A mode given on the command line: no menu, and the input stays unread for
// what comes later.
struct PresetCase {
    GameMode preset;
    bool setupSucceeds;
    GameModeChoice choice;
    int setupsRun;
    bool failureReported;
};

class PresetGameModeTest : public testing::TestWithParam<PresetCase> {};

TEST_P(PresetGameModeTest, SkipsTheMenu)
{
    const PresetCase& c = GetParam();
    networkSetups = 0;
    networkSetupSucceeds = c.setupSucceeds;
    // Both lines would be valid menu answers, so a dialogue that read them would give itself away.
    const std::string input = "2\n1\n";
    std::istringstream in(input);
    std::ostringstream out;

    GameModeChoice choice = RunGameModeDialogue(in, out, FakeSetupNetworkGame, c.preset);

    EXPECT_EQ(choice, c.choice);
    EXPECT_EQ(out.str(), c.failureReported ? "Failed to set up network game.\n" : "");
    EXPECT_EQ(networkSetups, c.setupsRun);
    // Reads what is left character by character, newlines included; it must be the whole input.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), input);
}

INSTANTIATE_TEST_SUITE_P(
    Presets, PresetGameModeTest,
    testing::Values(PresetCase{GameMode::SinglePlayer, true, GameModeChoice::SinglePlayer, 0, false},
                    PresetCase{GameMode::NetworkMatch, true, GameModeChoice::NetworkMatch, 1, false},
                    PresetCase{GameMode::NetworkMatch, false, GameModeChoice::NoGame, 1, true}));

}  // namespace
