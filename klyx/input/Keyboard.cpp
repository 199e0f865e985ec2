#include "klyx/input/Keyboard.h"

#include "klyx/base/ErrorLog.h"
#include "klyx/base/StartupRegistry.h"
#include "klyx/input/Unified.h"
#include "klyx/platform/KeyboardState.h"

#include <algorithm>
#include <array>
#include <map>

namespace KLYX::Keyboard {

namespace {

struct KeyRow {
    KeyCode code;
    const char* name;
    uint8_t virtualKey;  // the Windows virtual-key code the key is read from
};

// Every key, in the order its name goes into keyNames.
const KeyRow keyTable[] = {
    {65, "A", 65}, {66, "B", 66}, {67, "C", 67}, {68, "D", 68}, {69, "E", 69}, {70, "F", 70}, {71, "G", 71},
    {72, "H", 72}, {73, "I", 73}, {74, "J", 74}, {75, "K", 75}, {76, "L", 76}, {77, "M", 77}, {78, "N", 78},
    {79, "O", 79}, {80, "P", 80}, {81, "Q", 81}, {82, "R", 82}, {83, "S", 83}, {84, "T", 84}, {85, "U", 85},
    {86, "V", 86}, {87, "W", 87}, {88, "X", 88}, {89, "Y", 89}, {90, "Z", 90},
    {48, "0", 48}, {49, "1", 49}, {50, "2", 50}, {51, "3", 51}, {52, "4", 52},
    {53, "5", 53}, {54, "6", 54}, {55, "7", 55}, {56, "8", 56}, {57, "9", 57},
    {32, "Space", 32}, {96, "~", 192}, {91, "[", 219}, {93, "]", 221},
    {39, "'", 222}, {44, ", ", 188}, {46, ".", 190}, {47, "/", 191},
    {92, "\\", 220}, {61, "=", 187}, {45, "-", 189}, {59, ";", 186},
    {10, "Enter", 13}, {9, "Tab", 9}, {130, "Backspace", 8}, {131, "Escape", 27},
    {140, "Up", 38}, {141, "Down", 40}, {142, "Left", 37}, {143, "Right", 39},
    {150, "Insert", 45}, {151, "Delete", 46}, {152, "Home", 36},
    {153, "End", 35}, {154, "Page Up", 33}, {155, "Page Down", 34},
    {161, "F1", 112}, {162, "F2", 113}, {163, "F3", 114}, {164, "F4", 115},
    {165, "F5", 116}, {166, "F6", 117}, {167, "F7", 118}, {168, "F8", 119},
    {169, "F9", 120}, {170, "F10", 121}, {171, "F11", 122}, {172, "F12", 123},
    {200, "Numpad 0", 96}, {201, "Numpad 1", 97}, {202, "Numpad 2", 98}, {203, "Numpad 3", 99}, {204, "Numpad 4", 100},
    {205, "Numpad 5", 101}, {206, "Numpad 6", 102}, {207, "Numpad 7", 103}, {208, "Numpad 8", 104}, {209, "Numpad 9", 105},
    {210, "Numpad /", 111}, {211, "Numpad *", 106}, {212, "Numpad -", 109},
    {213, "Numpad +", 107}, {214, "Numpad .", 110}, {215, "Numpad Enter", 108},
    {230, "Left Shift", 160}, {231, "Right Shift", 161}, {232, "Left Control", 162},
    {233, "Right Control", 163}, {234, "Left Alt", 164}, {235, "Right Alt", 165},
};

// Keys read from the keyboard snapshot every frame instead of from messages:
// the messages name only "Shift", "Control" and "Alt", not which side, and
// F10 arrives as a system key, which the listener leaves alone.
struct PolledKey {
    uint8_t virtualKey;
    KeyCode code;
};
const PolledKey polledKeys[] = {{121, 170}, {160, 230}, {161, 231}, {162, 232}, {163, 233}, {164, 234}, {165, 235}};

// With Num Lock off the keypad reports the navigation keys printed on it, but
// without the extended flag that the dedicated navigation keys carry.
struct KeypadNavigation {
    uint8_t navigationKey;
    uint8_t keypadKey;
};
const KeypadNavigation keypadNavigation[] = {{45, 96},  {35, 97},  {40, 98},  {34, 99},  {37, 100}, {12, 101},
                                             {39, 102}, {36, 103}, {38, 104}, {33, 105}, {46, 110}};

// Keypad Enter reports the Return key's code with the extended flag; the
// separator code stands for it in the key table.
const uint8_t returnVirtualKey = 13;
const uint8_t keypadEnterVirtualKey = 108;

const uint8_t heldBit = 0x80;
const char unknownKeyName[] = "??? Unknown ???";

std::array<KeyCode, 256> MapVirtualKeys()
{
    std::array<KeyCode, 256> map{};
    for (const KeyRow& row : keyTable)
        map[row.virtualKey] = row.code;
    return map;
}

const std::array<KeyCode, 256> vkToKey = MapVirtualKeys();  // 0: no key

std::vector<KeyCode> keysDown;
std::vector<KeyCode> keysDownLastFrame;
std::vector<KeyCode> keysPressed;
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

StartupRegistration keyNameRegistration(BuildKeyNames, FreeKeyNames, 8500);

bool Contains(const std::vector<KeyCode>& keys, KeyCode key)
{
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

uint8_t NormalisedVirtualKey(uint8_t virtualKey, bool extended)
{
    if (extended)
        return virtualKey == returnVirtualKey ? keypadEnterVirtualKey : virtualKey;
    for (const KeypadNavigation& pair : keypadNavigation) {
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
    return vkToKey[NormalisedVirtualKey(static_cast<uint8_t>(first), extended)];
}

void PressKey(KeyCode key)
{
    if (!Contains(keysDownLastFrame, key) && !Contains(keysPressed, key))
        keysPressed.push_back(key);
    keysDown.push_back(key);
}

void PollKeys()
{
    for (const PolledKey& polled : polledKeys)
        std::erase(keysDown, polled.code);
    uint8_t state[256] = {};
    if (!snapshotReader(state))
        return;
    for (const PolledKey& polled : polledKeys) {
        if (!(state[polled.virtualKey] & heldBit))
            continue;
        keysDown.push_back(polled.code);
        if (!Contains(keysDownLastFrame, polled.code))
            keysPressed.push_back(polled.code);
    }
}

}  // namespace

bool IsButtonDown(KeyCode code)
{
    return Contains(keysDown, code);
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
    return keysDown;
}

const std::vector<KeyCode>& KeysDownLastFrame()
{
    return keysDownLastFrame;
}

const std::vector<KeyCode>& KeysPressed()
{
    return keysPressed;
}

const std::vector<uint8_t>& TypedChars()
{
    return typedChars;
}

SnapshotReader SetSnapshotReader(SnapshotReader reader)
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
        const KeyCode key = KeyOfMessage(first, second);
        // Auto-repeat sends further key-downs of a key already held.
        if (key != 0 && !Contains(keysDown, key))
            PressKey(key);
        return false;
    }
    case WindowMessage::KeyUp:
        if (const KeyCode key = KeyOfMessage(first, second))
            std::erase(keysDown, key);
        return false;
    default:
        return false;
    }
}

void FrameHook()
{
    keysDownLastFrame = keysDown;
    typedChars.clear();
    keysPressed.clear();
    // Key-ups sent while the window does not take input never arrive here.
    if (!Unified::WindowTakesInput())
        keysDown.clear();
    PollKeys();
}

}  // namespace KLYX::Keyboard
