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
const intptr_t extendedKey = plainKey | KeyFlag::Extended;
const intptr_t autoRepeat = plainKey | KeyFlag::PreviouslyDown;

class KeyboardTest : public InputTestSupport::InputTest {
protected:
    static bool Send(uint32_t message, uintptr_t first, intptr_t second)
    {
        return Keyboard::MessageListener(GetWindowHandle(), message, first, second);
    }
    static void Press(uintptr_t virtualKey, intptr_t flags = plainKey) { Send(WindowMessage::KeyDown, virtualKey, flags); }
    static void Release(uintptr_t virtualKey, intptr_t flags = plainKey)
    {
        Send(WindowMessage::KeyUp, virtualKey, flags | KeyFlag::PreviouslyDown | KeyFlag::Released);
    }
};

// Holding and releasing

TEST_F(KeyboardTest, HeldKeyIsPressedInItsFirstFrameOnlyAndAutoRepeatChangesNothing)
{
    Press('W');
    EXPECT_EQ(Keyboard::KeysDown(), Keys{87});
    EXPECT_EQ(Keyboard::KeysPressed(), Keys{87});
    EXPECT_TRUE(Keyboard::IsButtonDown(87));

    Press('W', autoRepeat);
    Press('W', autoRepeat);
    EXPECT_EQ(Keyboard::KeysDown(), Keys{87});
    EXPECT_EQ(Keyboard::KeysPressed(), Keys{87});

    NextFrame();
    EXPECT_EQ(Keyboard::KeysDown(), Keys{87});
    EXPECT_EQ(Keyboard::KeysDownLastFrame(), Keys{87});
    EXPECT_TRUE(Keyboard::KeysPressed().empty());

    Release('W');
    EXPECT_TRUE(Keyboard::KeysDown().empty());
    EXPECT_FALSE(Keyboard::IsButtonDown(87));
}

TEST_F(KeyboardTest, KeyPressedAndReleasedBetweenTwoFramesIsPressedButNotDown)
{
    Press('W');
    Release('W');
    EXPECT_EQ(Keyboard::KeysPressed(), Keys{87});
    EXPECT_TRUE(Keyboard::KeysDown().empty());

    // Tapped twice in one frame: pressed once.
    Press('W');
    EXPECT_EQ(Keyboard::KeysPressed(), Keys{87});
    EXPECT_EQ(Keyboard::KeysDown(), Keys{87});

    NextFrame();
    EXPECT_TRUE(Keyboard::KeysPressed().empty());
}

TEST_F(KeyboardTest, KeyHeldAtTheFrameStartAndTappedAgainIsNotPressed)
{
    Press('S');
    NextFrame();
    Release('S');
    Press('S');
    EXPECT_EQ(Keyboard::KeysDown(), Keys{83});
    EXPECT_TRUE(Keyboard::KeysPressed().empty());
}

TEST_F(KeyboardTest, KeysDownKeepTheOrderTheyWentDownIn)
{
    Press('W');
    Press('S');
    Press(38, extendedKey);  // Up
    EXPECT_EQ(Keyboard::KeysDown(), (Keys{87, 83, 140}));
    Release('S');
    EXPECT_EQ(Keyboard::KeysDown(), (Keys{87, 140}));
    EXPECT_EQ(Keyboard::KeysPressed(), (Keys{87, 83, 140}));
}

TEST_F(KeyboardTest, KeyMessagesAreNeverConsumed)
{
    EXPECT_FALSE(Send(WindowMessage::KeyDown, 'W', plainKey));
    EXPECT_FALSE(Send(WindowMessage::KeyDown, 'W', autoRepeat));
    EXPECT_FALSE(Send(WindowMessage::KeyUp, 'W', plainKey));
    EXPECT_FALSE(Send(WindowMessage::KeyDown, 20, plainKey));  // Caps Lock: no key of ours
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
    const std::vector<Case> cases = {
        {"Up arrow", 38, extendedKey, {140}},
        {"keypad 8, Num Lock on", 104, plainKey, {208}},
        {"keypad 8, Num Lock off", 38, plainKey, {208}},
        {"keypad 5, Num Lock off", 12, plainKey, {205}},
        {"keypad 0, Num Lock off", 45, plainKey, {200}},
        {"Insert", 45, extendedKey, {150}},
        {"keypad point, Num Lock off", 46, plainKey, {214}},
        {"Delete", 46, extendedKey, {151}},
        {"keypad Enter", 13, extendedKey, {215}},
        {"Return", 13, plainKey, {10}},
        {"keypad /", 111, extendedKey, {210}},
        {"Shift, which only the snapshot tells apart", 16, plainKey, {}},
        {"Caps Lock", 20, plainKey, {}},
        {"a code past one byte", 0x141, plainKey, {}},
    };
    for (const Case& c : cases) {
        Press(c.virtualKey, c.flags);
        EXPECT_EQ(Keyboard::KeysDown(), c.expected) << c.what;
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

std::vector<KeyRow> AllKeys()
{
    std::vector<KeyRow> rows;
    for (int i = 0; i < 26; ++i)
        rows.push_back({KeyCode(65 + i), std::string(1, char('A' + i)), uint8_t(65 + i), plainKey});
    for (int i = 0; i < 10; ++i)
        rows.push_back({KeyCode(48 + i), std::to_string(i), uint8_t(48 + i), plainKey});
    for (int i = 0; i < 12; ++i)
        rows.push_back({KeyCode(161 + i), "F" + std::to_string(i + 1), uint8_t(112 + i), plainKey});
    for (int i = 0; i < 10; ++i)
        rows.push_back({KeyCode(200 + i), "Numpad " + std::to_string(i), uint8_t(96 + i), plainKey});
    const std::vector<KeyRow> others = {
        {9, "Tab", 9, plainKey},
        {10, "Enter", 13, plainKey},
        {32, "Space", 32, plainKey},
        {39, "'", 222, plainKey},
        {44, ", ", 188, plainKey},
        {45, "-", 189, plainKey},
        {46, ".", 190, plainKey},
        {47, "/", 191, plainKey},
        {59, ";", 186, plainKey},
        {61, "=", 187, plainKey},
        {91, "[", 219, plainKey},
        {92, "\\", 220, plainKey},
        {93, "]", 221, plainKey},
        {96, "~", 192, plainKey},
        {130, "Backspace", 8, plainKey},
        {131, "Escape", 27, plainKey},
        {140, "Up", 38, extendedKey},
        {141, "Down", 40, extendedKey},
        {142, "Left", 37, extendedKey},
        {143, "Right", 39, extendedKey},
        {150, "Insert", 45, extendedKey},
        {151, "Delete", 46, extendedKey},
        {152, "Home", 36, extendedKey},
        {153, "End", 35, extendedKey},
        {154, "Page Up", 33, extendedKey},
        {155, "Page Down", 34, extendedKey},
        {210, "Numpad /", 111, extendedKey},
        {211, "Numpad *", 106, plainKey},
        {212, "Numpad -", 109, plainKey},
        {213, "Numpad +", 107, plainKey},
        {214, "Numpad .", 110, plainKey},
        {215, "Numpad Enter", 108, plainKey},
        {230, "Left Shift", 160, plainKey},
        {231, "Right Shift", 161, plainKey},
        {232, "Left Control", 162, plainKey},
        {233, "Right Control", 163, plainKey},
        {234, "Left Alt", 164, plainKey},
        {235, "Right Alt", 165, plainKey},
    };
    rows.insert(rows.end(), others.begin(), others.end());
    return rows;
}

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
        NextFrame();
    }
    EXPECT_EQ(keys.size(), 96u);
    EXPECT_EQ(names.size(), 96u);

    // No other code has a name.
    TestSupport::ErrorLogCapture log;
    int named = 0;
    for (int code = 0; code < 256; ++code) {
        if (Keyboard::GetFriendlyName(KeyCode(code)) != "??? Unknown ???")
            ++named;
    }
    EXPECT_EQ(named, 96);
}

TEST_F(KeyboardTest, UnknownCodeIsReportedAndNamedUnknown)
{
    EXPECT_EQ(Keyboard::GetFriendlyName(44), ", ");
    EXPECT_EQ(Keyboard::GetFriendlyName(96), "~");
    TestSupport::ErrorLogCapture log;
    EXPECT_EQ(Keyboard::GetFriendlyName(0), "??? Unknown ???");
    EXPECT_EQ(log.Text(), "Unknown value passed to Keyboard's GetFriendlyName: 0\n");
}

TEST_F(KeyboardTest, NamesExistOnlyFromStartUpToShutdown)
{
    FrameworkShutdown();
    {
        TestSupport::ErrorLogCapture log;
        EXPECT_EQ(Keyboard::GetFriendlyName(65), "??? Unknown ???");
        EXPECT_EQ(log.Text(), "Unknown value passed to Keyboard's GetFriendlyName: 65\n");
    }
    FrameworkInit();
    EXPECT_EQ(Keyboard::GetFriendlyName(65), "A");
}

// Typed characters

TEST_F(KeyboardTest, TypedCharactersAreTakenForOneFrameWithReturnAsNewLine)
{
    EXPECT_TRUE(Send(WindowMessage::Char, 'h', plainKey));
    EXPECT_TRUE(Send(WindowMessage::Char, 'i', plainKey));
    EXPECT_TRUE(Send(WindowMessage::Char, 13, plainKey));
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
    const std::vector<Case> cases = {{160, 230}, {161, 231}, {162, 232}, {163, 233},
                                     {164, 234}, {165, 235}, {121, 170}};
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
    Press('W');
    FakeKeyboardState::Hold(161);
    FakeKeyboardState::Hold(160);
    NextFrame();
    EXPECT_EQ(Keyboard::KeysDown(), (Keys{87, 230, 231}));
    EXPECT_EQ(Keyboard::KeysPressed(), (Keys{230, 231}));

    // Shift's own key messages name no side and add nothing.
    Press(16);
    EXPECT_EQ(Keyboard::KeysDown(), (Keys{87, 230, 231}));

    FakeKeyboardState::Release(160);
    NextFrame();
    EXPECT_EQ(Keyboard::KeysDown(), (Keys{87, 231}));
}

TEST_F(KeyboardTest, UnreadableSnapshotLetsGoOfThePolledKeysOnly)
{
    Press('W');
    FakeKeyboardState::Hold(160);
    NextFrame();
    ASSERT_EQ(Keyboard::KeysDown(), (Keys{87, 230}));

    FakeKeyboardState::readable = false;
    NextFrame();
    EXPECT_EQ(Keyboard::KeysDown(), Keys{87});
    EXPECT_TRUE(Keyboard::KeysPressed().empty());
}

// When input is taken

TEST_F(KeyboardTest, KeysAreLetGoWhenTheWindowStopsTakingInputAndMessagesAreIgnoredMeanwhile)
{
    for (const InputTestSupport::InputGateCase& gate : InputTestSupport::inputGateCases) {
        Press('W');
        gate.stop();
        ASSERT_FALSE(Unified::WindowTakesInput()) << gate.what;
        NextFrame();
        EXPECT_TRUE(Keyboard::KeysDown().empty()) << gate.what;

        Press('S');
        EXPECT_FALSE(Send(WindowMessage::Char, 'x', plainKey)) << gate.what;
        EXPECT_TRUE(Keyboard::KeysDown().empty()) << gate.what;
        EXPECT_TRUE(Keyboard::TypedChars().empty()) << gate.what;

        // W is released while the window is away, so its key-up never comes.
        gate.resume();
        ASSERT_TRUE(Unified::WindowTakesInput()) << gate.what;
        NextFrame();
        EXPECT_FALSE(Keyboard::IsButtonDown(87)) << gate.what;
        EXPECT_TRUE(Keyboard::KeysDown().empty()) << gate.what;
    }
}

TEST_F(KeyboardTest, DeactivationTakesEffectAtTheNextFrame)
{
    Press('W');
    SetActive(false);
    EXPECT_EQ(Keyboard::KeysDown(), Keys{87});
    NextFrame();
    EXPECT_EQ(Keyboard::KeysDownLastFrame(), Keys{87});
    EXPECT_TRUE(Keyboard::KeysDown().empty());
}

// Through the window

TEST_F(KeyboardTest, WindowDeliversKeyMessagesAndItsPumpStartsTheFrame)
{
    WindowProc(GetWindowHandle(), WindowMessage::KeyDown, 'W', plainKey);
    WindowProc(GetWindowHandle(), WindowMessage::Char, 'w', plainKey);
    EXPECT_EQ(Keyboard::KeysPressed(), Keys{87});
    EXPECT_EQ(Keyboard::TypedChars(), std::vector<uint8_t>{'w'});

    PumpWindow();
    EXPECT_EQ(Keyboard::KeysDownLastFrame(), Keys{87});
    EXPECT_TRUE(Keyboard::KeysPressed().empty());
    EXPECT_TRUE(Keyboard::TypedChars().empty());
}

}  // namespace
}  // namespace KLYX
