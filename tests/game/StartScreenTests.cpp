// The start screen as a state machine: one frame's keys in, the screen and
// the game's action out.
#include "game/screen/FailureAdvice.h"
#include "game/screen/StartScreen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace Key = KLYX::Key;
using KLYX::KeyCode;

// The order of the list matters: the keys are taken one after the other within the frame, so
// {Down, Enter} moves the selection first and then chooses what it landed on. The typed half stays
// empty.
ScreenKeys Pressed(std::vector<KeyCode> keys)
{
    return {std::move(keys), ""};
}

// The counterpart of Pressed: text with no key codes. A Backspace is sent as the character \b
// inside the text, not as a key.
ScreenKeys Typed(std::string typed)
{
    return {{}, std::move(typed)};
}

// Runs frames one after the other from the first page; the last step.
ScreenStep Play(const std::vector<ScreenKeys>& frames, const std::string& name = "")
{
    // The action starts out empty, so an empty list of frames gives back the first page with
    // nothing asked.
    ScreenStep step{FirstPage(name), {}};
    for (const ScreenKeys& keys : frames) {
        // Each frame starts from the screen that the one before returned; the screen is all the
        // state that is carried along.
        step = StepStartScreen(step.screen, keys);
        // Stops at the first action, where the game would take over. Frames listed after one that
        // causes an action are never run, so a case must end with that frame.
        if (step.action.kind != ScreenActionKind::None)
            break;
    }
    return step;
}

struct ScreenCase {
    const char* what;
    std::vector<ScreenKeys> frames;
    ScreenPage page;
    ScreenActionKind action;
    // Cases that leave this out are still checked: they expect the selection to stand on the first
    // entry at the end.
    MenuChoice selected = MenuChoice::SinglePlayer;
};

class StartScreenCases : public testing::TestWithParam<ScreenCase> {};

TEST_P(StartScreenCases, KeysLeadToPageAndAction)
{
    const ScreenCase& c = GetParam();
    // The preset name lets the hosting and joining cases pass the name page with Enter alone; a
    // blank name would hold them there.
    const ScreenStep step = Play(c.frames, "Ann");
    EXPECT_EQ(step.screen.page, c.page) << c.what;
    EXPECT_EQ(step.action.kind, c.action) << c.what;
    EXPECT_EQ(step.screen.selected, c.selected) << c.what;
}

// The cases count key presses from the single player entry: one Down reaches Host, two reach Join,
// and Up wraps to Quit. Down, Down, W therefore goes to Host, Join and back to Host. Single player
// and Quit act while the page stays Menu, whereas Host and Join act and move on to Connecting. The
// selection outlives a page change, so Esc from the name page returns to Menu with Host still
// selected.
INSTANTIATE_TEST_SUITE_P(
    Navigation, StartScreenCases,
    testing::Values(
        ScreenCase{"Enter alone plays single player", {Pressed({Key::Enter})}, ScreenPage::Menu,
                   ScreenActionKind::PlaySingle},
        ScreenCase{"the keypad's Enter too", {Pressed({Key::NumpadEnter})}, ScreenPage::Menu,
                   ScreenActionKind::PlaySingle},
        ScreenCase{"Esc on the first page quits", {Pressed({Key::Escape})}, ScreenPage::Menu, ScreenActionKind::Quit},
        ScreenCase{"Down then Enter: hosting asks for the name", {Pressed({Key::Down}), Pressed({Key::Enter})},
                   ScreenPage::HostName, ScreenActionKind::None, MenuChoice::Host},
        ScreenCase{"S moves down as Down does", {Pressed({Key::S, Key::S})}, ScreenPage::Menu, ScreenActionKind::None,
                   MenuChoice::Join},
        ScreenCase{"Up from the top wraps to Quit", {Pressed({Key::Up})}, ScreenPage::Menu, ScreenActionKind::None,
                   MenuChoice::Quit},
        ScreenCase{"W moves up", {Pressed({Key::Down, Key::Down, Key::W})}, ScreenPage::Menu, ScreenActionKind::None,
                   MenuChoice::Host},
        ScreenCase{"Quit chosen", {Pressed({Key::Up, Key::Enter})}, ScreenPage::Menu, ScreenActionKind::Quit,
                   MenuChoice::Quit},
        ScreenCase{"hosting with the preset name", {Pressed({Key::Down, Key::Enter}), Pressed({Key::Enter})},
                   ScreenPage::Connecting, ScreenActionKind::Host, MenuChoice::Host},
        ScreenCase{"Esc from the name goes back",
                   {Pressed({Key::Down, Key::Enter}), Pressed({Key::Escape})}, ScreenPage::Menu,
                   ScreenActionKind::None, MenuChoice::Host},
        ScreenCase{"joining asks for the address after the name",
                   {Pressed({Key::Down, Key::Down, Key::Enter}), Pressed({Key::Enter})}, ScreenPage::JoinAddress,
                   ScreenActionKind::None, MenuChoice::Join},
        ScreenCase{"an empty address is not taken",
                   {Pressed({Key::Down, Key::Down, Key::Enter}), Pressed({Key::Enter}), Pressed({Key::Enter})},
                   ScreenPage::JoinAddress, ScreenActionKind::None, MenuChoice::Join},
        ScreenCase{"Esc from the address goes back to the name",
                   {Pressed({Key::Down, Key::Down, Key::Enter}), Pressed({Key::Enter}), Pressed({Key::Escape})},
                   ScreenPage::JoinName, ScreenActionKind::None, MenuChoice::Join},
        ScreenCase{"joining by address",
                   {Pressed({Key::Down, Key::Down, Key::Enter}), Pressed({Key::Enter}), Typed("127.0.0.1"),
                    Pressed({Key::Enter})},
                   ScreenPage::Connecting, ScreenActionKind::Join, MenuChoice::Join},
        // Keys that come in one frame all count, on the pages they lead to.
        ScreenCase{"quick keys across pages", {Pressed({Key::Down, Key::Enter, Key::Enter})},
                   ScreenPage::Connecting, ScreenActionKind::Host, MenuChoice::Host},
        ScreenCase{"keys after an action wait", {Pressed({Key::Enter, Key::Down})}, ScreenPage::Menu,
                   ScreenActionKind::PlaySingle},
        // What is typed goes to the page the frame began on, never to the
        // field of a page a key of the same frame opens.
        ScreenCase{"typing on the menu fills no field",
                   {{{Key::Down, Key::Enter}, "xyz"}, Pressed({Key::Escape})}, ScreenPage::Menu,
                   ScreenActionKind::None, MenuChoice::Host}));

TEST(StartScreen, HostActionCarriesTheTypedName)
{
    // The three \b erase the preset "Ann" before "Bob" is appended; without them the name would
    // come out as "AnnBob".
    const ScreenStep step = Play({Pressed({Key::Down, Key::Enter}), Typed("\b\b\bBob"), Pressed({Key::Enter})}, "Ann");
    ASSERT_EQ(step.action.kind, ScreenActionKind::Host);
    EXPECT_EQ(step.action.name, "Bob");
    EXPECT_TRUE(step.screen.hosting);
}

TEST(StartScreen, JoinActionCarriesNameAndAddress)
{
    // There is no preset name here, so "Bob" lands in an empty field. Name and address need frames
    // of their own, because text goes to the page its frame began on. The address is handed on
    // exactly as typed.
    const ScreenStep step = Play({Pressed({Key::Down, Key::Down, Key::Enter}), Typed("Bob"), Pressed({Key::Enter}),
                                  Typed("+k7qmx-p3drt"), Pressed({Key::Enter})});
    ASSERT_EQ(step.action.kind, ScreenActionKind::Join);
    EXPECT_EQ(step.action.name, "Bob");
    EXPECT_EQ(step.action.address, "+k7qmx-p3drt");
    // Hosting and joining share the Connecting page, so the page alone does not tell them apart;
    // this flag does.
    EXPECT_FALSE(step.screen.hosting);
}

TEST(StartScreen, TypedTextStaysOnThePageItWasTypedOn)
{
    // The frame is written out because Pressed and Typed each fill only one half. If the text
    // reached the page that Enter opens, the name would be "Annxyz".
    const ScreenStep step = Play({{{Key::Down, Key::Enter}, "xyz"}}, "Ann");
    EXPECT_EQ(step.screen.page, ScreenPage::HostName);
    EXPECT_EQ(step.screen.name, "Ann");
}

TEST(StartScreen, NameOfBlanksIsNotTaken)
{
    // The field holds three spaces, so it is not empty, yet Enter neither leaves the page nor asks
    // for anything.
    const ScreenStep step = Play({Pressed({Key::Down, Key::Enter}), Typed("   "), Pressed({Key::Enter})});
    EXPECT_EQ(step.screen.page, ScreenPage::HostName);
    EXPECT_EQ(step.action.kind, ScreenActionKind::None);
}

struct FieldCase {
    const char* what;
    std::string before;
    std::string typed;
    std::string after;
};

class NameFieldCases : public testing::TestWithParam<FieldCase> {};

TEST_P(NameFieldCases, TypingEdits)
{
    const FieldCase& c = GetParam();
    // The starting text goes in as the preset name, which is itself cut at 30 bytes, so a longer
    // `before` would not arrive whole.
    StartScreen screen = FirstPage(c.before);
    // Sets the page directly, so that a failure here points at the editing and not at the way
    // through the menu.
    screen.page = ScreenPage::HostName;
    EXPECT_EQ(StepStartScreen(screen, Typed(c.typed)).screen.name, c.after) << c.what;
}

// The parentheses matter: braces would make a string of two characters, the one with code 30 and
// 'a'.
const std::string thirtyBytes(30, 'a');

// The limit counts bytes, not characters. The two-byte \xC3\xAB after 29 bytes would make 31 and
// is dropped whole, while after 28 it makes exactly 30 and is taken. \xE2 announces three bytes
// but only two are there; they are kept as they came. Text is worked through in order, so "Bob\b"
// leaves "Bo".
INSTANTIATE_TEST_SUITE_P(
    Editing, NameFieldCases,
    testing::Values(FieldCase{"typed bytes append", "An", "n", "Ann"},
                    FieldCase{"Backspace erases one character", "Ann", "\b", "An"},
                    FieldCase{"Backspace erases a whole UTF-8 character", "Zo\xC3\xAB", "\b", "Zo"},
                    FieldCase{"Backspace on an empty field", "", "\b\b", ""},
                    FieldCase{"control characters are ignored", "A", "\t\n\x1B\x7F", "A"},
                    FieldCase{"a name stops at 30 bytes", thirtyBytes, "b", thirtyBytes},
                    FieldCase{"a character that does not fit whole is dropped", std::string(29, 'a'),
                              "\xC3\xAB", std::string(29, 'a')},
                    FieldCase{"a character that fits is taken", std::string(28, 'a'), "\xC3\xAB",
                              std::string(28, 'a') + "\xC3\xAB"},
                    FieldCase{"a truncated sequence at the end does not read past it", "A", "\xE2\x82", "A\xE2\x82"},
                    FieldCase{"typing then erasing in one frame", "", "Bob\b", "Bo"}));

TEST(StartScreen, PresetNameIsCutAsTyped)
{
    // A preset name obeys the same limit as typing: 40 bytes become 30.
    EXPECT_EQ(FirstPage(std::string(40, 'x')).name, std::string(30, 'x'));
    EXPECT_EQ(FirstPage("Ann").selected, MenuChoice::SinglePlayer);
}

TEST(StartScreen, WsAreLettersInAField)
{
    StartScreen screen = FirstPage("");
    screen.page = ScreenPage::JoinName;
    // The same two letters arrive both as key codes, which move the selection on the menu, and as
    // text. In a field only the text may count, and only once.
    const ScreenStep step = StepStartScreen(screen, {{Key::W, Key::S}, "ws"});
    EXPECT_EQ(step.screen.name, "ws");
    EXPECT_EQ(step.screen.page, ScreenPage::JoinName);
}

TEST(StartScreen, EscWhileConnectingStopsOnce)
{
    ScreenStep step = Play({Pressed({Key::Down, Key::Enter}), Pressed({Key::Enter})}, "Ann");
    ASSERT_EQ(step.screen.page, ScreenPage::Connecting);
    // The step must start from the returned screen, since `stopping` in it is what makes the
    // second Esc ask for nothing.
    step = StepStartScreen(step.screen, Pressed({Key::Escape}));
    EXPECT_EQ(step.action.kind, ScreenActionKind::Stop);
    EXPECT_TRUE(step.screen.stopping);
    // A second Esc while it stops asks nothing more.
    step = StepStartScreen(step.screen, Pressed({Key::Escape}));
    EXPECT_EQ(step.action.kind, ScreenActionKind::None);
}

TEST(StartScreen, AFailedSetupGoesBackToItsPageWithTheFieldsKept)
{
    ScreenStep step = Play({Pressed({Key::Down, Key::Down, Key::Enter}), Pressed({Key::Enter}), Typed("10.9.8.7"),
                            Pressed({Key::Enter})},
                           "Bob");
    StartScreen failed = SetupFailed(step.screen);
    failed.lines = {"Connection attempt failed."};
    // Down does not dismiss the failure. `failed` itself is unchanged by this step, so the Enter
    // below starts from the same screen.
    EXPECT_EQ(StepStartScreen(failed, Pressed({Key::Down})).screen.page, ScreenPage::Connecting);
    step = StepStartScreen(failed, Pressed({Key::Enter}));
    // Enter leads back to the address, the last page filled in, not to the name or the menu. The
    // same Enter must not start a new attempt, hence no action.
    EXPECT_EQ(step.screen.page, ScreenPage::JoinAddress);
    EXPECT_EQ(step.screen.address, "10.9.8.7");
    EXPECT_EQ(step.action.kind, ScreenActionKind::None);
}

TEST(StartScreen, AStoppedHostGoesBackToTheNameWithTheNameKept)
{
    ScreenStep step = Play({Pressed({Key::Down, Key::Enter}), Pressed({Key::Enter})}, "Ann");
    step = StepStartScreen(step.screen, Pressed({Key::Escape}));
    ASSERT_TRUE(step.screen.stopping);
    // Unlike a failed setup, which waits for Enter on its lines, this returns to the name page
    // without a key.
    const StartScreen back = BackFromSetup(step.screen);
    EXPECT_EQ(back.page, ScreenPage::HostName);
    EXPECT_EQ(back.name, "Ann");
    EXPECT_FALSE(back.stopping);
    // Enter there hosts again.
    EXPECT_EQ(StepStartScreen(back, Pressed({Key::Enter})).action.kind, ScreenActionKind::Host);
}

TEST(StartScreen, MatchOverPlaysAgainOrQuits)
{
    // Both answers below are tried on this one screen, so neither depends on the other. Enter only
    // returns to the menu, with the name kept; a new game has to be chosen there.
    const StartScreen over = MatchOver(FirstPage("Ann"), {"Final score:"});
    const ScreenStep again = StepStartScreen(over, Pressed({Key::Enter}));
    EXPECT_EQ(again.screen.page, ScreenPage::Menu);
    EXPECT_EQ(again.action.kind, ScreenActionKind::None);
    EXPECT_EQ(again.screen.name, "Ann");
    EXPECT_EQ(StepStartScreen(over, Pressed({Key::Escape})).action.kind, ScreenActionKind::Quit);
}

TEST(FailureAdvice, AdvisesOnTheLatestKnownLine)
{
    // No lines, or only lines that match no known failure, give an empty string and not a general
    // hint.
    EXPECT_EQ(FailureAdvice({}), "");
    EXPECT_EQ(FailureAdvice({"Local IP: 192.0.2.4"}), "");
    const std::string listen = FailureAdvice({"Not able to listen on game port: 4523"});
    // Looks for a fragment only, so the rest of the advice can be reworded without touching the
    // test.
    EXPECT_NE(listen.find("already listens"), std::string::npos);
    // Both lines are known failures, and the later one decides.
    const std::string latest =
        FailureAdvice({"Not able to listen on game port: 4523", "Lost connection exchanging protocol version."});
    EXPECT_NE(latest.find("greeting"), std::string::npos);
    // The failure need not be the last line: advice must still come out when another line follows
    // it.
    EXPECT_NE(FailureAdvice({"Connection attempt failed.", "Attempting to connect to remote: 127.0.0.1:4523..."}), "");
}

}  // namespace
