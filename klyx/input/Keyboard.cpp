#include "klyx/input/Keyboard.h"
#include "klyx/input/KeyboardInternal.h"

#include "klyx/base/ErrorLog.h"
#include "klyx/base/StartupRegistry.h"
#include "klyx/input/ButtonStates.h"
#include "klyx/input/Unified.h"
#include "klyx/platform/KeyboardState.h"

#include <array>
#include <iterator>
#include <map>

namespace KLYX::Keyboard {

namespace {

struct KeyRow {
    KeyCode code;
    const char* name;
    uint8_t virtualKey;  // the one the key is read from
};

namespace VK = VirtualKey;

// Every key the game takes, as the key table lists it.
constexpr KeyRow keyTable[] = {
#define KLYX_KEY_ROW(key, keyCode, name, virtualKey, virtualKeyCode, scancode, extended) \
    {Key::key, name, VK::virtualKey},
#define KLYX_NO_KEY_ROW(virtualKey, virtualKeyCode, scancode, extended)
    KLYX_KEY_TABLE(KLYX_KEY_ROW, KLYX_NO_KEY_ROW)
#undef KLYX_KEY_ROW
#undef KLYX_NO_KEY_ROW
};

// The maps below take each key by its virtual key and back; a virtual key
// listed twice would hide a key.
constexpr bool EachKeyListedOnce()
{
    for (size_t i = 0; i < std::size(keyTable); ++i) {
        for (size_t j = i + 1; j < std::size(keyTable); ++j) {
            if (keyTable[i].virtualKey == keyTable[j].virtualKey || keyTable[i].code == keyTable[j].code)
                return false;
        }
    }
    return true;
}
static_assert(EachKeyListedOnce(), "two keys share a virtual key or a key code");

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
