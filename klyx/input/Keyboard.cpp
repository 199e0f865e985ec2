#include "klyx/input/Keyboard.h"
#include "klyx/input/KeyboardInternal.h"

#include "klyx/base/ErrorLog.h"
#include "klyx/base/StartupRegistry.h"
#include "klyx/input/ButtonStates.h"
#include "klyx/input/Unified.h"
#include "klyx/platform/KeyboardState.h"

#include <array>
#include <map>

namespace KLYX::Keyboard {

namespace {

struct KeyRow {
    KeyCode code;
    const char* name;
    uint8_t virtualKey;  // the one the key is read from
};

namespace VK = VirtualKey;

// Every key, in the order its name goes into keyNames.
const KeyRow keyTable[] = {
    {Key::A, "A", VK::A}, {Key::B, "B", VK::B}, {Key::C, "C", VK::C}, {Key::D, "D", VK::D},
    {Key::E, "E", VK::E}, {Key::F, "F", VK::F}, {Key::G, "G", VK::G}, {Key::H, "H", VK::H},
    {Key::I, "I", VK::I}, {Key::J, "J", VK::J}, {Key::K, "K", VK::K}, {Key::L, "L", VK::L},
    {Key::M, "M", VK::M}, {Key::N, "N", VK::N}, {Key::O, "O", VK::O}, {Key::P, "P", VK::P},
    {Key::Q, "Q", VK::Q}, {Key::R, "R", VK::R}, {Key::S, "S", VK::S}, {Key::T, "T", VK::T},
    {Key::U, "U", VK::U}, {Key::V, "V", VK::V}, {Key::W, "W", VK::W}, {Key::X, "X", VK::X},
    {Key::Y, "Y", VK::Y}, {Key::Z, "Z", VK::Z},
    {Key::Digit0, "0", VK::Digit0}, {Key::Digit1, "1", VK::Digit1}, {Key::Digit2, "2", VK::Digit2},
    {Key::Digit3, "3", VK::Digit3}, {Key::Digit4, "4", VK::Digit4}, {Key::Digit5, "5", VK::Digit5},
    {Key::Digit6, "6", VK::Digit6}, {Key::Digit7, "7", VK::Digit7}, {Key::Digit8, "8", VK::Digit8},
    {Key::Digit9, "9", VK::Digit9},
    {Key::Space, "Space", VK::Space}, {Key::Grave, "~", VK::Grave},
    {Key::LeftBracket, "[", VK::LeftBracket}, {Key::RightBracket, "]", VK::RightBracket},
    {Key::Apostrophe, "'", VK::Apostrophe}, {Key::Comma, ", ", VK::Comma},
    {Key::Period, ".", VK::Period}, {Key::Slash, "/", VK::Slash},
    {Key::Backslash, "\\", VK::Backslash}, {Key::Equals, "=", VK::Equals},
    {Key::Minus, "-", VK::Minus}, {Key::Semicolon, ";", VK::Semicolon},
    {Key::Enter, "Enter", VK::Return}, {Key::Tab, "Tab", VK::Tab},
    {Key::Backspace, "Backspace", VK::Backspace}, {Key::Escape, "Escape", VK::Escape},
    {Key::Up, "Up", VK::Up}, {Key::Down, "Down", VK::Down},
    {Key::Left, "Left", VK::Left}, {Key::Right, "Right", VK::Right},
    {Key::Insert, "Insert", VK::Insert}, {Key::Delete, "Delete", VK::Delete},
    {Key::Home, "Home", VK::Home}, {Key::End, "End", VK::End},
    {Key::PageUp, "Page Up", VK::PageUp}, {Key::PageDown, "Page Down", VK::PageDown},
    {Key::F1, "F1", VK::F1}, {Key::F2, "F2", VK::F2}, {Key::F3, "F3", VK::F3}, {Key::F4, "F4", VK::F4},
    {Key::F5, "F5", VK::F5}, {Key::F6, "F6", VK::F6}, {Key::F7, "F7", VK::F7}, {Key::F8, "F8", VK::F8},
    {Key::F9, "F9", VK::F9}, {Key::F10, "F10", VK::F10}, {Key::F11, "F11", VK::F11}, {Key::F12, "F12", VK::F12},
    {Key::Numpad0, "Numpad 0", VK::Numpad0}, {Key::Numpad1, "Numpad 1", VK::Numpad1},
    {Key::Numpad2, "Numpad 2", VK::Numpad2}, {Key::Numpad3, "Numpad 3", VK::Numpad3},
    {Key::Numpad4, "Numpad 4", VK::Numpad4}, {Key::Numpad5, "Numpad 5", VK::Numpad5},
    {Key::Numpad6, "Numpad 6", VK::Numpad6}, {Key::Numpad7, "Numpad 7", VK::Numpad7},
    {Key::Numpad8, "Numpad 8", VK::Numpad8}, {Key::Numpad9, "Numpad 9", VK::Numpad9},
    {Key::NumpadDivide, "Numpad /", VK::NumpadDivide}, {Key::NumpadMultiply, "Numpad *", VK::NumpadMultiply},
    {Key::NumpadMinus, "Numpad -", VK::NumpadMinus}, {Key::NumpadPlus, "Numpad +", VK::NumpadPlus},
    {Key::NumpadPoint, "Numpad .", VK::NumpadPoint}, {Key::NumpadEnter, "Numpad Enter", VK::NumpadSeparator},
    {Key::LeftShift, "Left Shift", VK::LeftShift}, {Key::RightShift, "Right Shift", VK::RightShift},
    {Key::LeftControl, "Left Control", VK::LeftControl}, {Key::RightControl, "Right Control", VK::RightControl},
    {Key::LeftAlt, "Left Alt", VK::LeftAlt}, {Key::RightAlt, "Right Alt", VK::RightAlt},
};

// Keys read from the keyboard snapshot every frame instead of from messages:
// the messages name only "Shift", "Control" and "Alt", not which side, and
// F10 arrives as a system key, which the listener leaves alone.
const KeyCode polledKeys[] = {Key::F10,         Key::LeftShift, Key::RightShift, Key::LeftControl,
                              Key::RightControl, Key::LeftAlt,   Key::RightAlt};

const char unknownKeyName[] = "??? Unknown ???";

struct VirtualKeyMaps {
    std::array<KeyCode, 256> keyOf{};        // 0: no key
    std::array<uint8_t, 256> virtualKeyOf{};  // of each key code
};

VirtualKeyMaps MapVirtualKeys()
{
    VirtualKeyMaps maps;
    for (const KeyRow& row : keyTable) {
        maps.keyOf[row.virtualKey] = row.code;
        maps.virtualKeyOf[row.code] = row.virtualKey;
    }
    return maps;
}

const VirtualKeyMaps virtualKeyMaps = MapVirtualKeys();

ButtonStates keys;
std::vector<uint8_t> typedChars;
std::map<KeyCode, std::string>* keyNames = nullptr;  // from start-up to shutdown
SnapshotReader snapshotReader = Platform::ReadKeyboardState;

void BuildKeyNames()
{
    keyNames = new std::map<KeyCode, std::string>;
    for (const KeyRow& row : keyTable)
        keyNames->emplace(row.code, row.name);
}

void FreeKeyNames()
{
    delete keyNames;
    keyNames = nullptr;
}

StartupRegistration keyNameRegistration(BuildKeyNames, FreeKeyNames, StartupPriority::keyNames);

// Keypad Enter reports the Return key's code with the extended flag; the
// separator code stands for it in the key table. A keypad key with Num Lock
// off is told from its dedicated twin by the missing extended flag.
uint8_t NormalisedVirtualKey(uint8_t virtualKey, bool extended)
{
    if (extended)
        return virtualKey == VK::Return ? uint8_t{VK::NumpadSeparator} : virtualKey;
    for (const KeypadNavigationKey& pair : keypadNavigationKeys) {
        if (pair.navigationKey == virtualKey)
            return pair.keypadKey;
    }
    return virtualKey;
}

// The key of a key message; 0 when it is none of ours.
KeyCode KeyOfMessage(uintptr_t first, intptr_t second)
{
    if (first > 0xFF)
        return 0;
    const bool extended = (static_cast<uintptr_t>(second) & KeyFlag::Extended) != 0;
    return virtualKeyMaps.keyOf[NormalisedVirtualKey(static_cast<uint8_t>(first), extended)];
}

void PollKeys()
{
    for (KeyCode polled : polledKeys)
        keys.Release(polled);
    uint8_t state[256] = {};
    if (!snapshotReader(state))
        return;
    for (KeyCode polled : polledKeys) {
        if (state[virtualKeyMaps.virtualKeyOf[polled]] & KeyHeldBit)
            keys.Press(polled);
    }
}

}  // namespace

bool IsButtonDown(KeyCode code)
{
    return keys.IsDown(code);
}

std::string GetFriendlyName(KeyCode code)
{
    if (keyNames) {
        auto found = keyNames->find(code);
        if (found != keyNames->end())
            return found->second;
    }
    LogError("Unknown value passed to Keyboard's GetFriendlyName: ", static_cast<int32_t>(code), "\n");
    return unknownKeyName;
}

const std::vector<KeyCode>& KeysDown()
{
    return keys.Down();
}

const std::vector<KeyCode>& KeysDownLastFrame()
{
    return keys.DownLastFrame();
}

const std::vector<KeyCode>& KeysPressed()
{
    return keys.Pressed();
}

const std::vector<uint8_t>& TypedChars()
{
    return typedChars;
}

SnapshotReader ReplaceSnapshotReaderForTests(SnapshotReader reader)
{
    SnapshotReader previous = snapshotReader;
    snapshotReader = reader;
    return previous;
}

bool MessageListener(WindowHandle, uint32_t message, uintptr_t first, intptr_t second)
{
    if (!Unified::WindowTakesInput())
        return false;
    switch (message) {
    case WindowMessage::Char: {
        const uint8_t typed = static_cast<uint8_t>(first & 0xFF);
        typedChars.push_back(typed == '\r' ? '\n' : typed);
        return true;
    }
    case WindowMessage::KeyDown: {
        // Auto-repeat sends further key-downs of a key already held.
        if (const KeyCode key = KeyOfMessage(first, second))
            keys.Press(key);
        return false;
    }
    case WindowMessage::KeyUp:
        if (const KeyCode key = KeyOfMessage(first, second))
            keys.Release(key);
        return false;
    default:
        return false;
    }
}

void FrameHook()
{
    keys.StartFrame(Unified::WindowTakesInput());
    typedChars.clear();
    PollKeys();
}

}  // namespace KLYX::Keyboard
