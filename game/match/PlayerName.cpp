#include "game/match/PlayerName.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace {

struct CodePointRange {
    uint32_t first;
    uint32_t last;
};

// Unicode's general categories Cc (controls) and Cf (format), as of
// Unicode 15.
const CodePointRange hiddenCharacters[] = {
    {0x0000, 0x001F}, {0x007F, 0x009F}, {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},
    {0x06DD, 0x06DD}, {0x070F, 0x070F}, {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
    {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},
    {0xFFF9, 0xFFFB}, {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
};

bool IsHidden(uint32_t character)
{
    // The ranges are in order: the first that does not end before it.
    const auto* range = std::lower_bound(std::begin(hiddenCharacters), std::end(hiddenCharacters), character,
                                         [](const CodePointRange& r, uint32_t c) { return r.last < c; });
    return range != std::end(hiddenCharacters) && range->first <= character;
}

// The length of the UTF-8 sequence that starts at `at` and the character it
// encodes, or length 0 when the bytes there are no whole, shortest-form
// sequence of a character.
size_t DecodeUtf8(const std::string& text, size_t at, uint32_t& character)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    if (lead < 0x80) {
        character = lead;
        return 1;
    }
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
    if (at + length > text.size())
        return 0;
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        character = (character << 6) | (next & 0x3F);
    }
    const bool overlong = (length == 3 && character < 0x800) || (length == 4 && character < 0x10000);
    const bool surrogate = character >= 0xD800 && character <= 0xDFFF;
    if (overlong || surrogate || character > 0x10FFFF)
        return 0;
    return length;
}

}  // namespace

std::string PrintableName(const std::string& name)
{
    std::string shown;
    for (size_t at = 0; at < name.size();) {
        uint32_t character = 0;
        const size_t length = DecodeUtf8(name, at, character);
        if (length == 0) {
            shown += '?';
            at += 1;
        } else {
            if (IsHidden(character))
                shown += '?';
            else
                shown.append(name, at, length);
            at += length;
        }
    }
    return shown;
}
