#include "klyx/base/Utf8.h"

namespace KLYX {

size_t DecodeUtf8(std::string_view text, size_t at, uint32_t& character)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    if (lead < 0x80) {
        character = lead;
        return 1;
    }
    // 0xC0 and 0xC1 could only begin overlong forms of ASCII; 0xF5 and above
    // only values beyond U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        character = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        character = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        character = lead & 0x07;
    } else {
        return 0;
    }
    if (length > text.size() - at)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        const char next = text[at + i];
        if (!IsUtf8Continuation(next))
            return 0;
        character = (character << 6) | (static_cast<unsigned char>(next) & 0x3F);
    }
    const bool overlong = (length == 3 && character < 0x800) || (length == 4 && character < 0x10000);
    const bool surrogate = character >= 0xD800 && character <= 0xDFFF;
    if (overlong || surrogate || character > 0x10FFFF)
        return 0;
    return length;
}

}  // namespace KLYX
