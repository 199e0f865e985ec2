#include "klyx/platform/linux/SdlKeyTable.h"

#include "klyx/platform/WindowMessages.h"

namespace KLYX::Platform {

namespace {

namespace VK = VirtualKey;

struct ScancodeRow {
    SDL_Scancode scancode;
    uint8_t code;  // the virtual key of the key table
    bool extended;
};

constexpr ScancodeRow scancodes[] = {
#define KLYX_SCANCODE_OF_GAME_KEY(key, keyCode, name, virtualKey, virtualKeyCode, scancode, extended) \
    {SDL_SCANCODE_##scancode, VK::virtualKey, extended},
#define KLYX_SCANCODE(virtualKey, virtualKeyCode, scancode, extended) {SDL_SCANCODE_##scancode, VK::virtualKey, extended},
    KLYX_KEY_TABLE(KLYX_SCANCODE_OF_GAME_KEY, KLYX_SCANCODE)
#undef KLYX_SCANCODE_OF_GAME_KEY
#undef KLYX_SCANCODE
};

const ScancodeRow* RowOf(SDL_Scancode scancode)
{
    if (scancode == SDL_SCANCODE_UNKNOWN)
        return nullptr;
    for (const ScancodeRow& row : scancodes) {
        if (row.scancode == scancode)
            return &row;
    }
    return nullptr;
}

// The key messages name no side of a modifier, and keypad Enter as Return;
// only the keyboard snapshot has the codes of the table for them.
uint8_t MessageCodeOf(uint8_t code)
{
    switch (code) {
    case VK::LeftShift:
    case VK::RightShift:
        return VK::Shift;
    case VK::LeftControl:
    case VK::RightControl:
        return VK::Control;
    case VK::LeftAlt:
    case VK::RightAlt:
        return VK::Alt;
    case VK::NumpadSeparator:
        return VK::Return;
    default:
        return code;
    }
}

bool IsSidedModifier(uint8_t code)
{
    return code >= VK::LeftShift && code <= VK::RightAlt;
}

// With Num Lock off the keypad's digits and point report the navigation keys
// printed on them, not extended; 0 for every other key.
uint8_t NavigationKeyOf(uint8_t keypadKey)
{
    for (const KeypadNavigationKey& pair : keypadNavigationKeys) {
        if (pair.keypadKey == keypadKey)
            return pair.navigationKey;
    }
    return 0;
}

}  // namespace

MessageKey VirtualKeyOf(SDL_Scancode scancode, bool numLockOn)
{
    const ScancodeRow* row = RowOf(scancode);
    if (!row)
        return {};
    if (const uint8_t navigationKey = NavigationKeyOf(row->code))
        return {numLockOn ? row->code : navigationKey, false};
    return {MessageCodeOf(row->code), row->extended};
}

uint8_t SidedVirtualKeyOf(SDL_Scancode scancode)
{
    const ScancodeRow* row = RowOf(scancode);
    return row && IsSidedModifier(row->code) ? row->code : 0;
}

}  // namespace KLYX::Platform
