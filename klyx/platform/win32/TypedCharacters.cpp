/*
 * Turns UTF-16 code units, one per call, into UTF-8, keeping a high surrogate between calls.
 */
#include "klyx/platform/win32/TypedCharacters.h"

#include <windows.h>

namespace KLYX::Platform {

std::string TypedCharacters::Take(wchar_t unit)
{
    wchar_t character[2] = {unit, 0};
    int units = 1;
    if (IS_HIGH_SURROGATE(unit)) {
        pendingHigh = unit;
        return std::string();
    }
    if (IS_LOW_SURROGATE(unit)) {
        if (!pendingHigh)
            return std::string();
        character[0] = pendingHigh;
        character[1] = unit;
        units = 2;
    }
    // An ordinary character also clears a waiting half, so no later low surrogate pairs with it.
    pendingHigh = 0;
    // Four bytes suffice: D83D then DE00 gives F0 9F 98 80.
    char bytes[4];
    const int length = WideCharToMultiByte(CP_UTF8, 0, character, units, bytes, sizeof bytes, nullptr, nullptr);
    return std::string(bytes, static_cast<size_t>(length > 0 ? length : 0));
}

}  // namespace KLYX::Platform
