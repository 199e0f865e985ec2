/*
 * Splits table rows into columns and parses single columns strictly, giving no value for malformed
 * text so that the table readers can skip the row.
 */
#include "klyx/platform/KernelText.h"

#include <charconv>

namespace KLYX::Platform::KernelText {

std::vector<std::string_view> Columns(std::string_view line, size_t most)
{
    std::vector<std::string_view> columns;
    size_t at = 0;
    // Text beyond `most` columns is dropped silently; a caller that must notice a surplus asks for
    // one column more than it expects.
    while (at < line.size() && columns.size() < most) {
        const size_t start = line.find_first_not_of(" \t\r", at);
        if (start == std::string_view::npos)
            break;
        size_t end = line.find_first_of(" \t\r", start);
        if (end == std::string_view::npos)
            end = line.size();
        columns.push_back(line.substr(start, end - start));
        at = end;
    }
    return columns;
}

std::optional<uint32_t> Number(std::string_view text, int base)
{
    uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, base);
    // from_chars stops at the first non-digit: "12x" in base 10 gives 12 with stop short of end,
    // and is refused here.
    if (text.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

std::optional<IPv6Bytes> IPv6FromHex(std::string_view text)
{
    if (text.size() != 32)
        return std::nullopt;
    IPv6Bytes address{};
    for (size_t index = 0; index < address.size(); ++index) {
        // At index 1, text starting "fe80" yields "80", so the second byte is 0x80.
        const std::optional<uint32_t> byte = Number(text.substr(2 * index, 2), 16);
        if (!byte)
            return std::nullopt;
        address[index] = static_cast<uint8_t>(*byte);
    }
    return address;
}

}  // namespace KLYX::Platform::KernelText
