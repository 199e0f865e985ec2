// SDL's key, text and mouse events as the window messages a Windows system
// would send for the same input, and the keys they come to in the keyboard
// module. Linux build only: these tests speak SDL.
#include "klyx/graphics/Window.h"
#include "klyx/input/Keyboard.h"
#include "klyx/input/KeyboardInternal.h"
#include "klyx/platform/linux/SdlEventTranslation.h"
#include "klyx/platform/linux/SdlKeyTable.h"

#include "base/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

namespace KLYX {
namespace {

// One message as the translation hands it to its sink. The defaulted comparison covers all three
// fields, so a wrong flag fails a test just as a wrong message does.
struct Message {
    uint32_t message;
    uintptr_t first;
    intptr_t second;
    bool operator==(const Message&) const = default;
};

// GoogleTest uses this to print messages that differ. The stream is set back to decimal so that
// numbers written to it afterwards don't come out in hex.
std::ostream& operator<<(std::ostream& out, const Message& m)
{
    return out << std::hex << "{0x" << m.message << ", 0x" << m.first << ", 0x" << m.second << "}" << std::dec;
}

using Messages = std::vector<Message>;

// Collect is a plain function with no object to store into, so its results go here. Translate
// empties the list before each event.
Messages delivered;

void Collect(uint32_t message, uintptr_t first, intptr_t second)
{
    delivered.push_back({message, first, second});
}

// The second sink: it passes messages on to the real window procedure, for the tests that look at
// the keyboard module instead of the messages.
void DeliverToWindow(uint32_t message, uintptr_t first, intptr_t second)
{
    WindowProc(GetWindowHandle(), message, first, second);
}

namespace VK = VirtualKey;

const intptr_t plain = 1;  // repeat count 1
const intptr_t extended = plain | KeyFlag::Extended;
const intptr_t repeated = plain | KeyFlag::PreviouslyDown;
// A key that goes up was down before, so a release carries both flags, as on Windows.
const intptr_t released = plain | KeyFlag::PreviouslyDown | KeyFlag::Released;
const intptr_t extendedReleased = released | KeyFlag::Extended;

const uint32_t keyDown = WindowMessage::KeyDown;
const uint32_t keyUp = WindowMessage::KeyUp;
// Windows sends the Sys variants for keys pressed with Alt, for Alt itself and for F10.
const uint32_t sysKeyDown = WindowMessage::SysKeyDown;
const uint32_t sysKeyUp = WindowMessage::SysKeyUp;
const uint32_t character = WindowMessage::Char;

class SdlInputTranslationTest : public testing::Test {
protected:
    void SetUp() override
    {
        delivered.clear();
        WindowSettings settings;
        settings.width = 400;
        settings.height = 400;
        settings.title = "Translation";
        ASSERT_TRUE(ApplyWindowSettings(settings));
        // Another program's window on the display may have taken the focus.
        WindowProc(GetWindowHandle(), WindowMessage::Activate, ActivateState::Active, 0);
        // On this platform the window handle is the SDL window itself. Its id goes into every
        // event built here, because the translation drops events that carry another id.
        window = static_cast<SDL_Window*>(GetWindowHandle());
        windowId = SDL_GetWindowID(window);
    }

    void TearDown() override
    {
        ShutdownWindow();
        // The keyboard's state belongs to the module and not to the window, so a key left down
        // would leak into the next test.
        Keyboard::FrameHook();  // lets go of every key
    }

    // Only the scancode and the modifiers describe the key. The keysym's key code stays 0, so the
    // translation must not depend on it or on the keyboard layout.
    SDL_Event KeyEvent(SDL_Scancode scancode, bool down, Uint16 modifiers = KMOD_NONE, bool repeat = false) const
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = windowId;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat ? 1 : 0;
        event.key.keysym.scancode = scancode;
        event.key.keysym.mod = modifiers;
        return event;
    }

    Messages Translate(const SDL_Event& event)
    {
        // Without this, the result would still hold the messages of the event before.
        delivered.clear();
        Platform::TranslateSdlEvent(event, window, Collect);
        return delivered;
    }

    SDL_Window* window = nullptr;
    Uint32 windowId = 0;
};

TEST_F(SdlInputTranslationTest, KeysBecomeTheKeyMessagesOfAWindowsKeyboard)
{
    struct Case {
        const char* what;
        SDL_Scancode scancode;
        bool down;
        Uint16 modifiers;
        bool repeat;
        Messages expected;
    };
    // Return and Backspace bring a Char message along with the key message, since SDL's text
    // events don't carry these control characters. The Char has the same flags as its key, repeats
    // included, and is not sent on release or with Alt. The Extended flag marks the arrows, Page
    // Down, keypad Enter and / and the right-hand Control and Alt. Alt's own release is a Sys
    // message although the modifiers no longer show Alt. Control together with Alt gives ordinary
    // messages, as Windows does for AltGr. An unknown key gives an empty list.
    const std::vector<Case> cases = {
        {"W down", SDL_SCANCODE_W, true, KMOD_NONE, false, {{keyDown, VK::W, plain}}},
        {"W repeated", SDL_SCANCODE_W, true, KMOD_NONE, true, {{keyDown, VK::W, repeated}}},
        {"W up", SDL_SCANCODE_W, false, KMOD_NONE, false, {{keyUp, VK::W, released}}},
        {"Up arrow", SDL_SCANCODE_UP, true, KMOD_NUM, false, {{keyDown, VK::Up, extended}}},
        {"Up arrow up", SDL_SCANCODE_UP, false, KMOD_NONE, false, {{keyUp, VK::Up, extendedReleased}}},
        {"Page Down", SDL_SCANCODE_PAGEDOWN, true, KMOD_NONE, false, {{keyDown, VK::PageDown, extended}}},
        {"Return", SDL_SCANCODE_RETURN, true, KMOD_NONE, false,
         {{keyDown, VK::Return, plain}, {character, '\r', plain}}},
        {"Return repeated", SDL_SCANCODE_RETURN, true, KMOD_NONE, true,
         {{keyDown, VK::Return, repeated}, {character, '\r', repeated}}},
        {"Return up", SDL_SCANCODE_RETURN, false, KMOD_NONE, false, {{keyUp, VK::Return, released}}},
        {"keypad Enter", SDL_SCANCODE_KP_ENTER, true, KMOD_NUM, false,
         {{keyDown, VK::Return, extended}, {character, '\r', extended}}},
        {"Backspace", SDL_SCANCODE_BACKSPACE, true, KMOD_NONE, false,
         {{keyDown, VK::Backspace, plain}, {character, '\b', plain}}},
        {"keypad /", SDL_SCANCODE_KP_DIVIDE, true, KMOD_NONE, false, {{keyDown, VK::NumpadDivide, extended}}},
        {"keypad *", SDL_SCANCODE_KP_MULTIPLY, true, KMOD_NONE, false, {{keyDown, VK::NumpadMultiply, plain}}},
        {"left Shift", SDL_SCANCODE_LSHIFT, true, KMOD_LSHIFT, false, {{keyDown, VK::Shift, plain}}},
        {"right Control", SDL_SCANCODE_RCTRL, true, KMOD_RCTRL, false, {{keyDown, VK::Control, extended}}},
        {"left Alt", SDL_SCANCODE_LALT, true, KMOD_LALT, false, {{sysKeyDown, VK::Alt, plain}}},
        {"left Alt up", SDL_SCANCODE_LALT, false, KMOD_NONE, false, {{sysKeyUp, VK::Alt, released}}},
        {"right Alt", SDL_SCANCODE_RALT, true, KMOD_RALT, false, {{sysKeyDown, VK::Alt, extended}}},
        {"W with Alt", SDL_SCANCODE_W, true, KMOD_LALT, false, {{sysKeyDown, VK::W, plain}}},
        {"W up with Alt", SDL_SCANCODE_W, false, KMOD_LALT, false, {{sysKeyUp, VK::W, released}}},
        {"Return with Alt", SDL_SCANCODE_RETURN, true, KMOD_LALT, false, {{sysKeyDown, VK::Return, plain}}},
        {"W with Control and Alt", SDL_SCANCODE_W, true, KMOD_LCTRL | KMOD_RALT, false, {{keyDown, VK::W, plain}}},
        {"F10", SDL_SCANCODE_F10, true, KMOD_NONE, false, {{sysKeyDown, VK::F10, plain}}},
        {"F10 up", SDL_SCANCODE_F10, false, KMOD_NONE, false, {{sysKeyUp, VK::F10, released}}},
        {"F9", SDL_SCANCODE_F9, true, KMOD_NONE, false, {{keyDown, VK::F9, plain}}},
        {"a key Windows has no code for", SDL_SCANCODE_MUTE, true, KMOD_NONE, false, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Translate(KeyEvent(c.scancode, c.down, c.modifiers, c.repeat)), c.expected) << c.what;
}

TEST_F(SdlInputTranslationTest, KeypadDigitsFollowNumLock)
{
    struct Case {
        SDL_Scancode scancode;
        uint8_t numLockOn;
        uint8_t numLockOff;
    };
    // With Num Lock off, the keypad sends the codes of the navigation keys but without the
    // Extended flag. That flag is the only difference between keypad 8, which sends Up as plain,
    // and the Up arrow, which sends Up as extended.
    const std::vector<Case> cases = {
        {SDL_SCANCODE_KP_0, VK::Numpad0, VK::Insert},          {SDL_SCANCODE_KP_1, VK::Numpad1, VK::End},
        {SDL_SCANCODE_KP_2, VK::Numpad2, VK::Down},            {SDL_SCANCODE_KP_3, VK::Numpad3, VK::PageDown},
        {SDL_SCANCODE_KP_4, VK::Numpad4, VK::Left},            {SDL_SCANCODE_KP_5, VK::Numpad5, VK::Clear},
        {SDL_SCANCODE_KP_6, VK::Numpad6, VK::Right},           {SDL_SCANCODE_KP_7, VK::Numpad7, VK::Home},
        {SDL_SCANCODE_KP_8, VK::Numpad8, VK::Up},              {SDL_SCANCODE_KP_9, VK::Numpad9, VK::PageUp},
        {SDL_SCANCODE_KP_PERIOD, VK::NumpadPoint, VK::Delete},
    };
    for (const Case& c : cases) {
        // The parentheses around the expected list are needed: the preprocessor would take the
        // commas inside the braces as separators of macro arguments.
        EXPECT_EQ(Translate(KeyEvent(c.scancode, true, KMOD_NUM)), (Messages{{keyDown, c.numLockOn, plain}}))
            << SDL_GetScancodeName(c.scancode);
        EXPECT_EQ(Translate(KeyEvent(c.scancode, true, KMOD_NONE)), (Messages{{keyDown, c.numLockOff, plain}}))
            << SDL_GetScancodeName(c.scancode);
    }
}

TEST_F(SdlInputTranslationTest, TextArrivesOneByteAtATime)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = windowId;
    std::strcpy(event.text.text, "a\xC3\xA9");  // "a" and "é" in UTF-8
    // The two bytes of the accented letter arrive as two messages. They must come out as 0xC3 and
    // 0xA9, without sign extension, which a signed char would otherwise bring in.
    EXPECT_EQ(Translate(event), (Messages{{character, 'a', plain}, {character, 0xC3, plain}, {character, 0xA9, plain}}));
}

TEST_F(SdlInputTranslationTest, PointerAndButtonsReportTheirPositionRowsDown)
{
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = windowId;
    motion.motion.x = 10;
    motion.motion.y = 20;
    // The row is passed on as SDL gives it, counted down from the top, so 20 stays 20. Turning it
    // around is left to the mouse module.
    EXPECT_EQ(Translate(motion), (Messages{{WindowMessage::MouseMove, 0, PackWords(10, 20)}}));

    struct Case {
        Uint8 button;
        bool down;
        Message expected;
    };
    // Every button message carries the pointer's position, with x in the low word and y in the
    // high word.
    const intptr_t at = PackWords(3, 7);
    // SDL numbers the middle button 2 and the right one 3, so the buttons are matched by name and
    // not by number. X1 and X2 share one message pair and differ by the 1 or 2 in the high word of
    // the first argument.
    const std::vector<Case> cases = {
        {SDL_BUTTON_LEFT, true, {WindowMessage::LeftButtonDown, 0, at}},
        {SDL_BUTTON_LEFT, false, {WindowMessage::LeftButtonUp, 0, at}},
        {SDL_BUTTON_RIGHT, true, {WindowMessage::RightButtonDown, 0, at}},
        {SDL_BUTTON_RIGHT, false, {WindowMessage::RightButtonUp, 0, at}},
        {SDL_BUTTON_MIDDLE, true, {WindowMessage::MiddleButtonDown, 0, at}},
        {SDL_BUTTON_MIDDLE, false, {WindowMessage::MiddleButtonUp, 0, at}},
        {SDL_BUTTON_X1, true, {WindowMessage::ExtendedButtonDown, PackWords(0, 1), at}},
        {SDL_BUTTON_X1, false, {WindowMessage::ExtendedButtonUp, PackWords(0, 1), at}},
        {SDL_BUTTON_X2, true, {WindowMessage::ExtendedButtonDown, PackWords(0, 2), at}},
        {SDL_BUTTON_X2, false, {WindowMessage::ExtendedButtonUp, PackWords(0, 2), at}},
    };
    for (const Case& c : cases) {
        SDL_Event event{};
        // The event type and the state field both say whether the button is down, so they are set
        // to agree, as in a real SDL event.
        event.type = c.down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = windowId;
        event.button.button = c.button;
        event.button.state = c.down ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = 3;
        event.button.y = 7;
        EXPECT_EQ(Translate(event), Messages{c.expected}) << int(c.button) << (c.down ? " down" : " up");
    }
}

TEST_F(SdlInputTranslationTest, WheelReports120PerNotchAwayFromTheUser)
{
    struct Case {
        Sint32 y;
        Uint32 direction;
        int32_t expectedDelta;
    };
    // SDL counts notches and Windows counts 120 per notch, so 2 becomes 240. With the flipped
    // direction SDL has already reversed the sign, and the translation turns it back: 1 becomes
    // -120.
    const std::vector<Case> cases = {
        {1, SDL_MOUSEWHEEL_NORMAL, 120},
        {2, SDL_MOUSEWHEEL_NORMAL, 240},
        {-1, SDL_MOUSEWHEEL_NORMAL, -120},
        {1, SDL_MOUSEWHEEL_FLIPPED, -120},
    };
    for (const Case& c : cases) {
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.windowID = windowId;
        event.wheel.y = c.y;
        event.wheel.direction = c.direction;
        // The delta is signed but travels in 16 bits of the first argument: -120 is 0xFF88 in the
        // high word.
        EXPECT_EQ(Translate(event), (Messages{{WindowMessage::MouseWheel, PackWords(0, c.expectedDelta), 0}}))
            << c.y;
    }
}

TEST_F(SdlInputTranslationTest, InputOfOtherWindowsIsLeftAlone)
{
    SDL_Event key = KeyEvent(SDL_SCANCODE_W, true);
    // Apart from the window id this is the W press that gives a key message elsewhere, so the
    // empty result is due to the id alone.
    key.key.windowID = windowId + 1;
    EXPECT_TRUE(Translate(key).empty());

    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.windowID = windowId + 1;
    button.button.button = SDL_BUTTON_LEFT;
    EXPECT_TRUE(Translate(button).empty());
}

// From SDL's events through the window to the keyboard's keys: the same keys
// as on Windows, whatever Num Lock says. The events go straight to the window
// procedure, as the pump would deliver them, so that no event of the display
// comes between.
TEST_F(SdlInputTranslationTest, KeyEventsReachTheKeyboardAsOnWindows)
{
    TestSupport::FrameworkRunning framework;
    struct Case {
        SDL_Scancode scancode;
        Uint16 modifiers;
        KeyCode expected;
    };
    // The keyboard module has to undo what Num Lock does to the codes. Keypad 8 with Num Lock off
    // arrives as Up without the Extended flag and must still be Numpad8, while the arrow key has
    // the flag and is Up. In the same way the flag separates NumpadEnter from Enter.
    const std::vector<Case> cases = {
        {SDL_SCANCODE_W, KMOD_NONE, Key::W},
        {SDL_SCANCODE_UP, KMOD_NONE, Key::Up},
        {SDL_SCANCODE_UP, KMOD_NUM, Key::Up},
        {SDL_SCANCODE_KP_8, KMOD_NUM, Key::Numpad8},
        {SDL_SCANCODE_KP_8, KMOD_NONE, Key::Numpad8},
        {SDL_SCANCODE_KP_5, KMOD_NONE, Key::Numpad5},
        {SDL_SCANCODE_KP_PERIOD, KMOD_NONE, Key::NumpadPoint},
        {SDL_SCANCODE_DELETE, KMOD_NONE, Key::Delete},
        {SDL_SCANCODE_KP_ENTER, KMOD_NUM, Key::NumpadEnter},
        {SDL_SCANCODE_RETURN, KMOD_NONE, Key::Enter},
    };
    for (const Case& c : cases) {
        // Starts a new frame, so that KeysPressed holds only the key of this case.
        Keyboard::FrameHook();
        Platform::TranslateSdlEvent(KeyEvent(c.scancode, true, c.modifiers), window, DeliverToWindow);
        EXPECT_EQ(Keyboard::KeysPressed(), std::vector<KeyCode>{c.expected}) << SDL_GetScancodeName(c.scancode);
        // The release uses the same modifiers as the press. For a keypad key, a different Num Lock
        // state would change the virtual key that is sent.
        Platform::TranslateSdlEvent(KeyEvent(c.scancode, false, c.modifiers), window, DeliverToWindow);
        EXPECT_TRUE(Keyboard::KeysDown().empty()) << SDL_GetScancodeName(c.scancode);
    }

    // Return types a new line, as Windows' Char 13 does.
    Keyboard::FrameHook();
    Platform::TranslateSdlEvent(KeyEvent(SDL_SCANCODE_RETURN, true), window, DeliverToWindow);
    // The translation sends '\r' and the keyboard module records it as '\n'. The key is still down
    // at the end, and TearDown lets go of it.
    EXPECT_EQ(Keyboard::TypedChars(), std::vector<uint8_t>{'\n'});
}

// The snapshot holds the sided modifiers and F10 under the codes the
// keyboard polls.
TEST_F(SdlInputTranslationTest, HeldModifiersAndF10AreThePolledKeys)
{
    TestSupport::FrameworkRunning framework;
    struct Case {
        SDL_Scancode scancode;
        const char* name;
    };
    // A key message names only Shift, Control or Alt, and the side shows at most in its flags. The
    // polled snapshot has a separate entry for each side, so here the names can tell left from
    // right.
    const std::vector<Case> cases = {
        {SDL_SCANCODE_LSHIFT, "Left Shift"}, {SDL_SCANCODE_RSHIFT, "Right Shift"},
        {SDL_SCANCODE_LCTRL, "Left Control"}, {SDL_SCANCODE_RCTRL, "Right Control"},
        {SDL_SCANCODE_LALT, "Left Alt"},     {SDL_SCANCODE_RALT, "Right Alt"},
        {SDL_SCANCODE_F10, "F10"},
    };
    for (const Case& c : cases) {
        // Static, because the reader below is a lambda without captures and can reach only
        // variables with static storage.
        static uint8_t snapshot[256];
        // Clears the key of the case before, which would otherwise count as a second held key.
        std::memset(snapshot, 0, sizeof snapshot);
        // As ReadKeyboardState marks a held key.
        const uint8_t sided = Platform::SidedVirtualKeyOf(c.scancode);
        // A sided code of 0 means the key has no left and right version. F10 then falls back to
        // its ordinary virtual key.
        snapshot[sided != 0 ? sided : Platform::VirtualKeyOf(c.scancode, false).code] = KeyHeldBit;
        Keyboard::SnapshotReader previous = Keyboard::ReplaceSnapshotReaderForTests([](uint8_t state[256]) {
            std::memcpy(state, snapshot, sizeof snapshot);
            return true;
        });
        // No event is sent in this test: the frame step alone finds the held key, by reading the
        // snapshot.
        Keyboard::FrameHook();
        // The former reader is put back before the checks, because a failing ASSERT leaves the
        // function at once and would leave the test's reader in place for later tests.
        Keyboard::ReplaceSnapshotReaderForTests(previous);
        // Has to stop the test on failure, since the next line reads the first element.
        ASSERT_EQ(Keyboard::KeysDown().size(), 1u) << c.name;
        EXPECT_EQ(Keyboard::GetFriendlyName(Keyboard::KeysDown()[0]), c.name);
    }
}

}  // namespace
}  // namespace KLYX
