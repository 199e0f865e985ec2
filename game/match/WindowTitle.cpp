#include "game/match/WindowTitle.h"

const char* const gameTitle = "Lumivolley";

namespace {

// The length of the UTF-8 sequence that starts at `at`, or 0 when the bytes
// there are no whole, shortest-form sequence of a character.
size_t Utf8SequenceLength(const std::string& text, size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    uint32_t character = 0;
    if (lead < 0x80)
        return 1;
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

std::string Printable(const std::string& name)
{
    std::string shown;
    for (size_t at = 0; at < name.size();) {
        const size_t length = Utf8SequenceLength(name, at);
        const auto byte = static_cast<unsigned char>(name[at]);
        if (length == 0 || byte < 0x20 || byte == 0x7F) {
            shown += '?';
            at += 1;
            continue;
        }
        shown.append(name, at, length);
        at += length;
    }
    return shown;
}

}  // namespace

std::string ScoreTitle(const MatchState& match)
{
    const bool singlePlayer = match.controlsLeft && match.controlsRight;
    const std::string left = singlePlayer ? "Left" : Printable(match.leftPlayerName);
    const std::string right = singlePlayer ? "Right" : Printable(match.rightPlayerName);
    return std::string(gameTitle) + " \u2014 " + left + " " + std::to_string(match.leftPlayerScore) + " : " +
           std::to_string(match.rightPlayerScore) + " " + right;
}
