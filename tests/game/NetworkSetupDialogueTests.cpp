// The network dialogue's questions and the answers given before it starts.
// Every case ends with the input, before anything reaches the network.
#include "game/console/NetworkSetupDialogue.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Compared character for character, and printed once for each time the question is asked, so a
// repeated menu in an expectation means a refused answer.
const std::string roleMenu = "\nNetwork Setup:\n 1. Listen for connection.\n 2. Connect to remote player.\n";

struct SetupCase {
    const char* what;
    // In the order name, role, host, meeting point; a nullopt is a question still to be asked.
    NetworkSetupAnswers preset;
    const char* input;
    std::string expectedConsole;
};

class NetworkSetupDialogueTest : public testing::TestWithParam<SetupCase> {};

TEST_P(NetworkSetupDialogueTest, AsksOnlyWhatIsNotPreset)
{
    const SetupCase& c = GetParam();
    std::istringstream in(c.input);
    std::ostringstream out;
    NetworkGame network;
    MatchState match;

    // False because the setup ended without a game, either when the input ran out or when a preset
    // could not be used. The output shows how far the questions got.
    EXPECT_FALSE(SetupNetworkGame(network, match, in, out, c.preset)) << c.what;
    EXPECT_EQ(out.str(), c.expectedConsole) << c.what;
}

// The long name has 32 characters and is cut to 30. An empty preset name counts as none, and the
// blank line typed next is refused too, so the question appears twice. A host alone does not imply
// a role, and 3 is not on the menu. A typed code may be in lower case with a space; without a
// meeting point it is asked for again, whereas the same problem in a preset ends the setup at
// once. The mistyped code has nine characters instead of ten.
INSTANTIATE_TEST_SUITE_P(
    Answers, NetworkSetupDialogueTest,
    testing::Values(
        SetupCase{"nothing preset", {}, "", "Enter your name: "},
        SetupCase{"name preset", {"Ann", std::nullopt, std::nullopt, std::nullopt}, "", roleMenu},
        SetupCase{"long name preset",
                  {"Abcdefghijklmnopqrstuvwxyz012345", std::nullopt, std::nullopt, std::nullopt},
                  "",
                  "Name truncated to: Abcdefghijklmnopqrstuvwxyz0123\n" + roleMenu},
        SetupCase{"empty name preset", {"", std::nullopt, std::nullopt, std::nullopt}, "\nBob\n", "Enter your name: Enter your name: " + roleMenu},
        SetupCase{"role preset", {std::nullopt, NetworkRole::Connector, std::nullopt, std::nullopt}, "Bob\n",
                  "Enter your name: Enter remote host IP: "},
        SetupCase{"name and role preset", {"Ann", NetworkRole::Connector, std::nullopt, std::nullopt}, "", "Enter remote host IP: "},
        SetupCase{"host preset without the role", {"Ann", std::nullopt, "127.0.0.1", std::nullopt}, "3\n", roleMenu + roleMenu},
        // An invite code needs a meeting point, and is read as a code only.
        SetupCase{"code preset without a meeting point",
                  {"Ann", NetworkRole::Connector, "+K7QMX-P3DRT", std::nullopt},
                  "",
                  "An invite code needs a meeting point: start the game with --meet HOST[:PORT].\n"},
        SetupCase{"code typed without a meeting point",
                  {"Ann", NetworkRole::Connector, std::nullopt, std::nullopt},
                  "+k7qmx p3drt\n",
                  "Enter remote host IP: An invite code needs a meeting point: start the game with --meet "
                  "HOST[:PORT].\nEnter remote host IP: "},
        SetupCase{"a mistyped code",
                  {"Ann", NetworkRole::Connector, std::nullopt, "127.0.0.1:9"},
                  "+K7QMX-P3DR\n",
                  "Enter remote host IP: Not an invite code: a plus sign and ten letters and digits, such as "
                  "+K7QMX-P3DRT.\nEnter remote host IP: "}));

}  // namespace
