/*
 * Replaces what a name must not show with question marks: PrintableName decodes one UTF-8
 * character at a time and asks IsHidden, which searches a sorted table of ranges, whether to keep
 * it.
 */
#include "game/match/PlayerName.h"

#include "klyx/base/Utf8.h"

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
    // U+200E stops the search at 200B to 200F, which holds it; U+0041 stops at 007F to 009F, which
    // starts after it, so the letter is kept. Beyond E007F no range is found.
    return range != std::end(hiddenCharacters) && range->first <= character;
}

}  // namespace

std::string PrintableName(const std::string& name)
{
    std::string shown;
    for (size_t at = 0; at < name.size();) {
        uint32_t character = 0;
        const size_t length = KLYX::DecodeUtf8(name, at, character);
        if (length == 0) {
            shown += '?';
            // Only one byte is skipped, so the loop always advances and a valid character right
            // after a bad byte is still found.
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
