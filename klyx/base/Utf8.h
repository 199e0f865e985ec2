#pragma once
// Reading UTF-8 one character at a time, for text whose bytes may come from
// anywhere: another player's name, a message on the screen.
//
// Threads: any thread; no state is kept.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace KLYX {

// The length of the UTF-8 sequence that starts at `at` (which must be less
// than text.size()) and the character it encodes, or length 0 when the bytes
// there are no whole, shortest-form sequence of a character: a stray
// continuation byte, a lead byte that no character begins with, a sequence
// cut short by the end of the text, an overlong form, a surrogate, or a value
// beyond U+10FFFF. Nothing past the end of the text is read. `character` is
// meaningful only when the length is not 0.
size_t DecodeUtf8(std::string_view text, size_t at, uint32_t& character);

// True for a byte that continues a character (10xxxxxx) rather than starting
// one: where text may be cut or erased without splitting a character.
inline bool IsUtf8Continuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace KLYX
