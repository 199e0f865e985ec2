// The keyboard module fed with key messages and keyboard snapshots, in a
// window that takes input.
#include "klyx/input/Keyboard.h"

#include "input/InputTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace KLYX {
namespace {

using InputTestSupport::FakeKeyboardState;
using InputTestSupport::NextFrame;
using InputTestSupport::SetActive;
using Keys = std::vector<KeyCode>;

const intptr_t plainKey = 1;  // repeat count 1
// Windows sets this flag for the arrow and navigation keys that stand apart from the keypad; it is
// what tells Up from keypad 8 with Num Lock off.
const intptr_t extendedKey = plainKey | KeyFlag::Extended;
// Windows sets the previous-state flag on the key-down messages it repeats while a key is held.
const intptr_t autoRepeat = plainKey | KeyFlag::PreviouslyDown;

// Feeds the keyboard's listener directly, without the message queue, so a message has taken effect
// by the time the call returns. Frames advance only when a test calls NextFrame or pumps the
// window. The base fixture starts each test with an active window and nothing held.
class KeyboardTest : public InputTestSupport::InputTest {
protected:
    // The result tells whether the listener consumed the message: true for typed characters that
    // were taken, false for key messages.
    static bool Send(uint32_t message, uintptr_t first, intptr_t second)
    {
        return Keyboard::MessageListener(GetWindowHandle(), message, first, second);
    }
    static void Press(uintptr_t virtualKey, intptr_t flags = plainKey) { Send(WindowMessage::KeyDown, virtualKey, flags); }
    static void Release(uintptr_t virtualKey, intptr_t flags = plainKey)
    {
        // A real key-up carries both flags. The caller's flags stay in, because the extended flag
        // decides which key is let go.
        Send(WindowMessage::KeyUp, virtualKey, flags | KeyFlag::PreviouslyDown | KeyFlag::Released);
    }
};

// Holding and releasing

TEST_F(KeyboardTest, HeldKeyIsPressedInItsFirstFrameOnlyAndAutoRepeatChangesNothing)
{
    // No frame has passed yet: a key message changes the lists at once, not at the next frame.
    Press(VirtualKey::W);
    EXPECT_EQ(Keyboard::KeysDown(), Keys{Key::W});
    EXPECT_EQ(Keyboard::KeysPressed(), Keys{Key::W});
    EXPECT_TRUE(Keyboard::IsButtonDown(Key::W));

    // A repeated key-down must not enter the key a second time, which comparing whole lists would
    // show.
    Press(VirtualKey::W, autoRepeat);
    Press(VirtualKey::W, autoRepeat);
    EXPECT_EQ(Keyboard::KeysDown(), Keys{Key::W});
    EXPECT_EQ(Keyboard::KeysPressed(), Keys{Key::W});

    // The frame start copies the keys that are down into last frame's list and empties the pressed
    // ones, while W itself stays down.
    NextFrame();
    EXPECT_EQ(Keyboard::KeysDown(), Keys{Key::W});
    EXPECT_EQ(Keyboard::KeysDownLastFrame(), Keys{Key::W});
    EXPECT_TRUE(Keyboard::KeysPressed().empty());

    Release(VirtualKey::W);
    EXPECT_TRUE(Keyboard::KeysDown().empty());
    EXPECT_FALSE(Keyboard::IsButtonDown(Key::W));
}

// The pressed keys are remembered on their own. Worked out from the keys that are down at the
// moment, a tap shorter than a frame would be lost.
TEST_F(KeyboardTest, KeyPressedAndReleasedBetweenTwoFramesIsPressedButNotDown)
{
    Press(VirtualKey::W);
    Release(VirtualKey::W);
    EXPECT_EQ(Keyboard::KeysPressed(), Keys{Key::W});
    EXPECT_TRUE(Keyboard::KeysDown().empty());

    // Tapped twice in one frame: pressed once.
    Press(VirtualKey::W);
    EXPECT_EQ(Keyboard::KeysPressed(), Keys{Key::W});
    EXPECT_EQ(Keyboard::KeysDown(), Keys{Key::W});

    NextFrame();
    EXPECT_TRUE(Keyboard::KeysPressed().empty());
}

// Pressed means going down in a frame that did not start with the key held. S was down at the
// frame's start, so letting go and pressing again within the frame does not count.
TEST_F(KeyboardTest, KeyHeldAtTheFrameStartAndTappedAgainIsNotPressed)
{
    Press(VirtualKey::S);
    NextFrame();
    Release(VirtualKey::S);
    Press(VirtualKey::S);
    EXPECT_EQ(Keyboard::KeysDown(), Keys{Key::S});
    EXPECT_TRUE(Keyboard::KeysPressed().empty());
}

TEST_F(KeyboardTest, KeysDownKeepTheOrderTheyWentDownIn)
{
    Press(VirtualKey::W);
    Press(VirtualKey::S);
    // Without the extended flag this message would name keypad 8.
    Press(VirtualKey::Up, extendedKey);
    EXPECT_EQ(Keyboard::KeysDown(), (Keys{Key::W, Key::S, Key::Up}));
    Release(VirtualKey::S);
    EXPECT_EQ(Keyboard::KeysDown(), (Keys{Key::W, Key::Up}));
    // Releasing S takes it out of the middle of the keys that are down but leaves it among those
    // pressed in this frame.
    EXPECT_EQ(Keyboard::KeysPressed(), (Keys{Key::W, Key::S, Key::Up}));
}

TEST_F(KeyboardTest, KeyMessagesAreNeverConsumed)
{
    EXPECT_FALSE(Send(WindowMessage::KeyDown, VirtualKey::W, plainKey));
    EXPECT_FALSE(Send(WindowMessage::KeyDown, VirtualKey::W, autoRepeat));
    EXPECT_FALSE(Send(WindowMessage::KeyUp, VirtualKey::W, plainKey));
    EXPECT_FALSE(Send(WindowMessage::KeyDown, VirtualKey::CapsLock, plainKey));  // no key of ours
    EXPECT_FALSE(Send(WindowMessage::Paint, 0, 0));
}

// Which key a message names

TEST_F(KeyboardTest, KeyMessagesNameTheKeyAsAWindowsKeyboardReportsIt)
{
    struct Case {
        const char* what;
        uintptr_t virtualKey;
        intptr_t flags;
        Keys expected;
    };
    // With Num Lock off, the keypad sends the same virtual keys as the navigation keys but without
    // the extended flag. Return and keypad Enter differ the other way round: there the keypad's
    // key has the flag. An empty list means the message must add nothing. The code 0x141 cut to
    // one byte would be 0x41, the virtual key of A, so it must be refused and not shortened.
    const std::vector<Case> cases = {
        {"Up arrow", VirtualKey::Up, extendedKey, {Key::Up}},
        {"keypad 8, Num Lock on", VirtualKey::Numpad8, plainKey, {Key::Numpad8}},
        {"keypad 8, Num Lock off", VirtualKey::Up, plainKey, {Key::Numpad8}},
        {"keypad 5, Num Lock off", VirtualKey::Clear, plainKey, {Key::Numpad5}},
        {"keypad 0, Num Lock off", VirtualKey::Insert, plainKey, {Key::Numpad0}},
        {"Insert", VirtualKey::Insert, extendedKey, {Key::Insert}},
        {"keypad point, Num Lock off", VirtualKey::Delete, plainKey, {Key::NumpadPoint}},
        {"Delete", VirtualKey::Delete, extendedKey, {Key::Delete}},
        {"keypad Enter", VirtualKey::Return, extendedKey, {Key::NumpadEnter}},
        {"Return", VirtualKey::Return, plainKey, {Key::Enter}},
        {"keypad /", VirtualKey::NumpadDivide, extendedKey, {Key::NumpadDivide}},
        {"Shift, which only the snapshot tells apart", VirtualKey::Shift, plainKey, {}},
        {"Caps Lock", VirtualKey::CapsLock, plainKey, {}},
        {"a code past one byte", 0x141, plainKey, {}},
    };
    for (const Case& c : cases) {
        Press(c.virtualKey, c.flags);
        EXPECT_EQ(Keyboard::KeysDown(), c.expected) << c.what;
        // The release needs the same flags as the press, or it would name another key and leave
        // this one held for the next case.
        Release(c.virtualKey, c.flags);
        EXPECT_TRUE(Keyboard::KeysDown().empty()) << c.what;
        NextFrame();
    }
}

// Every key: its code, its name and the virtual key it is read from.
struct KeyRow {
    KeyCode code;
    std::string name;
    uint8_t virtualKey;
    intptr_t flags;  // as the key's own messages carry them
};

// Builds the expected table from 26 letters, 10 digits, 12 function keys, 10 keypad digits and 38
// others, 96 in all. The loops rely on the key codes and the virtual keys of a group both being
// consecutive.
std::vector<KeyRow> AllKeys()
{
    std::vector<KeyRow> rows;
    for (int i = 0; i < 26; ++i)
        rows.push_back({KeyCode(Key::A + i), std::string(1, char('A' + i)), uint8_t(VirtualKey::A + i), plainKey});
    for (int i = 0; i < 10; ++i)
        rows.push_back({KeyCode(Key::Digit0 + i), std::to_string(i), uint8_t(VirtualKey::Digit0 + i), plainKey});
    for (int i = 0; i < 12; ++i)
        rows.push_back({KeyCode(Key::F1 + i), "F" + std::to_string(i + 1), uint8_t(VirtualKey::F1 + i), plainKey});
    for (int i = 0; i < 10; ++i)
        rows.push_back(
            {KeyCode(Key::Numpad0 + i), "Numpad " + std::to_string(i), uint8_t(VirtualKey::Numpad0 + i), plainKey});
    // The comma's name has a space after it, and the grave key is named by its tilde. Keypad Enter
    // is listed under the separator's virtual key, a second way to it besides Return with the
    // extended flag. The sided modifier keys are accepted from messages here, although a plain
    // Shift message is not.
    const std::vector<KeyRow> others = {
        {Key::Tab, "Tab", VirtualKey::Tab, plainKey},
        {Key::Enter, "Enter", VirtualKey::Return, plainKey},
        {Key::Space, "Space", VirtualKey::Space, plainKey},
        {Key::Apostrophe, "'", VirtualKey::Apostrophe, plainKey},
        {Key::Comma, ", ", VirtualKey::Comma, plainKey},
        {Key::Minus, "-", VirtualKey::Minus, plainKey},
        {Key::Period, ".", VirtualKey::Period, plainKey},
        {Key::Slash, "/", VirtualKey::Slash, plainKey},
        {Key::Semicolon, ";", VirtualKey::Semicolon, plainKey},
        {Key::Equals, "=", VirtualKey::Equals, plainKey},
        {Key::LeftBracket, "[", VirtualKey::LeftBracket, plainKey},
        {Key::Backslash, "\\", VirtualKey::Backslash, plainKey},
        {Key::RightBracket, "]", VirtualKey::RightBracket, plainKey},
        {Key::Grave, "~", VirtualKey::Grave, plainKey},
        {Key::Backspace, "Backspace", VirtualKey::Backspace, plainKey},
        {Key::Escape, "Escape", VirtualKey::Escape, plainKey},
        {Key::Up, "Up", VirtualKey::Up, extendedKey},
        {Key::Down, "Down", VirtualKey::Down, extendedKey},
        {Key::Left, "Left", VirtualKey::Left, extendedKey},
        {Key::Right, "Right", VirtualKey::Right, extendedKey},
        {Key::Insert, "Insert", VirtualKey::Insert, extendedKey},
        {Key::Delete, "Delete", VirtualKey::Delete, extendedKey},
        {Key::Home, "Home", VirtualKey::Home, extendedKey},
        {Key::End, "End", VirtualKey::End, extendedKey},
        {Key::PageUp, "Page Up", VirtualKey::PageUp, extendedKey},
        {Key::PageDown, "Page Down", VirtualKey::PageDown, extendedKey},
        {Key::NumpadDivide, "Numpad /", VirtualKey::NumpadDivide, extendedKey},
        {Key::NumpadMultiply, "Numpad *", VirtualKey::NumpadMultiply, plainKey},
        {Key::NumpadMinus, "Numpad -", VirtualKey::NumpadMinus, plainKey},
        {Key::NumpadPlus, "Numpad +", VirtualKey::NumpadPlus, plainKey},
        {Key::NumpadPoint, "Numpad .", VirtualKey::NumpadPoint, plainKey},
        {Key::NumpadEnter, "Numpad Enter", VirtualKey::NumpadSeparator, plainKey},
        {Key::LeftShift, "Left Shift", VirtualKey::LeftShift, plainKey},
        {Key::RightShift, "Right Shift", VirtualKey::RightShift, plainKey},
        {Key::LeftControl, "Left Control", VirtualKey::LeftControl, plainKey},
        {Key::RightControl, "Right Control", VirtualKey::RightControl, plainKey},
        {Key::LeftAlt, "Left Alt", VirtualKey::LeftAlt, plainKey},
        {Key::RightAlt, "Right Alt", VirtualKey::RightAlt, plainKey},
    };
    rows.insert(rows.end(), others.begin(), others.end());
    return rows;
}

// Three checks work together: the name matches the table, a message for the virtual key puts down
// exactly that key, and the set of names shows that no two keys share one, since a repeated name
// would leave it smaller than 96.
TEST_F(KeyboardTest, EveryKeyHasItsOwnNameAndIsReadFromItsVirtualKey)
{
    const std::vector<KeyRow> keys = AllKeys();
    std::set<std::string> names;
    for (const KeyRow& key : keys) {
        names.insert(key.name);
        EXPECT_EQ(Keyboard::GetFriendlyName(key.code), key.name) << int(key.code);
        Press(key.virtualKey, key.flags);
        EXPECT_EQ(Keyboard::KeysDown(), Keys{key.code}) << key.name;
        Release(key.virtualKey, key.flags);
        // Moves on a frame so that the next key starts with nothing pressed.
        NextFrame();
    }
    EXPECT_EQ(keys.size(), 96u);
    EXPECT_EQ(names.size(), 96u);

    // No other code has a name.
    TestSupport::ErrorLogCapture log;
    // The log capture collects the reports for the 160 codes without a name. The 96 names were
    // matched one by one above, so a total of 96 leaves no room for another.
    int named = 0;
    for (int code = 0; code < 256; ++code) {
        if (Keyboard::GetFriendlyName(KeyCode(code)) != "??? Unknown ???")
            ++named;
    }
    EXPECT_EQ(named, 96);
}

TEST_F(KeyboardTest, UnknownCodeIsReportedAndNamedUnknown)
{
    EXPECT_EQ(Keyboard::GetFriendlyName(Key::Comma), ", ");
    EXPECT_EQ(Keyboard::GetFriendlyName(Key::Grave), "~");
    TestSupport::ErrorLogCapture log;
    EXPECT_EQ(Keyboard::GetFriendlyName(0), "??? Unknown ???");
    // Compares the whole log, so the report must appear exactly once and give the code as a
    // number.
    EXPECT_EQ(log.Text(), "Unknown value passed to Keyboard's GetFriendlyName: 0\n");
}

// Stops and restarts the framework that the whole suite shares. The checks in between do not end
// the test when they fail, so the restart is reached and later tests find the names again. The
// shutdown also closes the window, which the next test's set-up opens again.
TEST_F(KeyboardTest, NamesExistOnlyFromStartUpToShutdown)
{
    FrameworkShutdown();
    {
        // The inner block ends the capture before the framework starts, so only the lookup is
        // logged in it.
        TestSupport::ErrorLogCapture log;
        EXPECT_EQ(Keyboard::GetFriendlyName(Key::A), "??? Unknown ???");
        EXPECT_EQ(log.Text(), "Unknown value passed to Keyboard's GetFriendlyName: 65\n");
    }
    FrameworkInit();
    EXPECT_EQ(Keyboard::GetFriendlyName(Key::A), "A");
}

// Typed characters

TEST_F(KeyboardTest, TypedCharactersAreTakenForOneFrameWithReturnAsNewLine)
{
    // Unlike key messages, characters are consumed. A carriage return is stored as a new line, and
    // 0xC3 shows that bytes above 127 arrive unchanged.
    EXPECT_TRUE(Send(WindowMessage::Char, 'h', plainKey));
    EXPECT_TRUE(Send(WindowMessage::Char, 'i', plainKey));
    EXPECT_TRUE(Send(WindowMessage::Char, '\r', plainKey));
    EXPECT_TRUE(Send(WindowMessage::Char, 0xC3, plainKey));
    EXPECT_EQ(Keyboard::TypedChars(), (std::vector<uint8_t>{'h', 'i', '\n', 0xC3}));

    NextFrame();
    EXPECT_TRUE(Keyboard::TypedChars().empty());
}

// Keys read from the snapshot

TEST_F(KeyboardTest, ModifiersAndF10ComeFromTheSnapshotAtTheNextFrame)
{
    struct Case {
        uint8_t virtualKey;
        KeyCode code;
    };
    const std::vector<Case> cases = {
        {VirtualKey::LeftShift, Key::LeftShift},     {VirtualKey::RightShift, Key::RightShift},
        {VirtualKey::LeftControl, Key::LeftControl}, {VirtualKey::RightControl, Key::RightControl},
        {VirtualKey::LeftAlt, Key::LeftAlt},         {VirtualKey::RightAlt, Key::RightAlt},
        {VirtualKey::F10, Key::F10},
    };
    // These keys are polled: the snapshot is read only at the start of a frame, so holding one
    // shows nothing until NextFrame. The second frame with the key still held must not report it
    // as pressed again, and a release is also seen one frame start later.
    for (const Case& c : cases) {
        FakeKeyboardState::Hold(c.virtualKey);
        EXPECT_TRUE(Keyboard::KeysDown().empty()) << int(c.code);  // not before the next frame
        NextFrame();
        EXPECT_EQ(Keyboard::KeysDown(), Keys{c.code});
        EXPECT_EQ(Keyboard::KeysPressed(), Keys{c.code});

        NextFrame();  // still held
        EXPECT_EQ(Keyboard::KeysDown(), Keys{c.code});
        EXPECT_TRUE(Keyboard::KeysPressed().empty());

        FakeKeyboardState::Release(c.virtualKey);
        NextFrame();
        EXPECT_TRUE(Keyboard::KeysDown().empty()) << int(c.code);
    }
}

TEST_F(KeyboardTest, BothShiftsAtOnceAfterAMessageKey)
{
    Press(VirtualKey::W);
    // The right Shift is held first on purpose of order: the snapshot cannot tell which went down
    // first, so the left one is still listed first.
    FakeKeyboardState::Hold(VirtualKey::RightShift);
    FakeKeyboardState::Hold(VirtualKey::LeftShift);
    NextFrame();
    // Polled keys join behind W, which was already down. W is missing from the pressed keys
    // because it went down in the frame before.
    EXPECT_EQ(Keyboard::KeysDown(), (Keys{Key::W, Key::LeftShift, Key::RightShift}));
    EXPECT_EQ(Keyboard::KeysPressed(), (Keys{Key::LeftShift, Key::RightShift}));

    // Shift's own key messages name no side and add nothing.
    Press(VirtualKey::Shift);
    EXPECT_EQ(Keyboard::KeysDown(), (Keys{Key::W, Key::LeftShift, Key::RightShift}));

    FakeKeyboardState::Release(VirtualKey::LeftShift);
    NextFrame();
    EXPECT_EQ(Keyboard::KeysDown(), (Keys{Key::W, Key::RightShift}));
}

TEST_F(KeyboardTest, UnreadableSnapshotLetsGoOfThePolledKeysOnly)
{
    Press(VirtualKey::W);
    FakeKeyboardState::Hold(VirtualKey::LeftShift);
    NextFrame();
    ASSERT_EQ(Keyboard::KeysDown(), (Keys{Key::W, Key::LeftShift}));

    // The next test's set-up makes the snapshot readable again.
    FakeKeyboardState::readable = false;
    NextFrame();
    EXPECT_EQ(Keyboard::KeysDown(), Keys{Key::W});
    EXPECT_TRUE(Keyboard::KeysPressed().empty());
}

// When input is taken

TEST_F(KeyboardTest, KeysAreLetGoWhenTheWindowStopsTakingInputAndMessagesAreIgnoredMeanwhile)
{
    for (const InputTestSupport::InputGateCase& gate : InputTestSupport::inputGateCases) {
        Press(VirtualKey::W);
        gate.stop();
        // An assertion that fails inside stop only leaves stop itself, so the state is checked
        // here before going on; the same holds for resume below.
        ASSERT_FALSE(Unified::WindowTakesInput()) << gate.what;
        // The keys are let go at the start of a frame, not by the event that stopped the input.
        NextFrame();
        EXPECT_TRUE(Keyboard::KeysDown().empty()) << gate.what;

        // While input is stopped, a key message must leave no trace and a character is neither
        // stored nor consumed.
        Press(VirtualKey::S);
        EXPECT_FALSE(Send(WindowMessage::Char, 'x', plainKey)) << gate.what;
        EXPECT_TRUE(Keyboard::KeysDown().empty()) << gate.what;
        EXPECT_TRUE(Keyboard::TypedChars().empty()) << gate.what;

        // W is released while the window is away, so its key-up never comes.
        gate.resume();
        ASSERT_TRUE(Unified::WindowTakesInput()) << gate.what;
        // A frame after input resumes, W must not come back from before the interruption, nor S
        // from the ignored message.
        NextFrame();
        EXPECT_FALSE(Keyboard::IsButtonDown(Key::W)) << gate.what;
        EXPECT_TRUE(Keyboard::KeysDown().empty()) << gate.what;
    }
}

// The frame in which the window is deactivated keeps its keys to the end. At the next frame start
// W moves to last frame's keys and leaves the current ones, so comparing the two lists shows a
// release.
TEST_F(KeyboardTest, DeactivationTakesEffectAtTheNextFrame)
{
    Press(VirtualKey::W);
    SetActive(false);
    EXPECT_EQ(Keyboard::KeysDown(), Keys{Key::W});
    NextFrame();
    EXPECT_EQ(Keyboard::KeysDownLastFrame(), Keys{Key::W});
    EXPECT_TRUE(Keyboard::KeysDown().empty());
}

// Through the window

TEST_F(KeyboardTest, WindowDeliversKeyMessagesAndItsPumpStartsTheFrame)
{
    // Goes through the window procedure instead of the listener. The character is sent by hand
    // because a key-down delivered this way is not translated into one.
    WindowProc(GetWindowHandle(), WindowMessage::KeyDown, VirtualKey::W, plainKey);
    WindowProc(GetWindowHandle(), WindowMessage::Char, 'w', plainKey);
    EXPECT_EQ(Keyboard::KeysPressed(), Keys{Key::W});
    EXPECT_EQ(Keyboard::TypedChars(), std::vector<uint8_t>{'w'});

    // W is in last frame's list whether or not the pump also brings a loss of focus, which would
    // let it go from the keys that are down.
    PumpWindow();
    EXPECT_EQ(Keyboard::KeysDownLastFrame(), Keys{Key::W});
    EXPECT_TRUE(Keyboard::KeysPressed().empty());
    EXPECT_TRUE(Keyboard::TypedChars().empty());
}

}  // namespace
}  // namespace KLYX
