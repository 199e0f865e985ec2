/*
 * Escapes a bounded prefix of the input byte by byte, then states how much was cut.
 */
#include "klyx/nat/GatewayLogText.h"

namespace KLYX {

std::string GatewayTextForLog(std::string_view bytes)
{
    static const char hexDigits[] = "0123456789ABCDEF";
    const std::string_view shown = bytes.substr(0, routerTextShownLimit);
    std::string text;
    text.reserve(shown.size());
    for (char c : shown) {
        // Unsigned, as a char such as 0xE9 may be negative, and its high half would then index
        // before hexDigits; this way it becomes \xE9.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\\') {
            text += "\\\\";
        } else if ((byte >= 32 && byte < 127) || byte == '\r' || byte == '\n') {
            text += c;
        } else {
            text += "\\x";
            text += hexDigits[byte >> 4];
            text += hexDigits[byte & 0xF];
        }
    }
    if (bytes.size() > shown.size())
        text += "\n(" + std::to_string(bytes.size() - shown.size()) + " more bytes left out)";
    return text;
}

}  // namespace KLYX
