// Reading the text of Linux's list of IPv6 addresses. It sits beside the
// headers, not in linux/, so that every build's tests can feed it made-up
// lists.
#include "klyx/platform/IPv6Addresses.h"

#include "klyx/platform/KernelText.h"

#include <optional>

namespace KLYX::Platform {

namespace {

using KernelText::Columns;
using KernelText::Number;

// Address flags of the list (IFA_F_*).
constexpr uint32_t flagTemporary = 0x01;
constexpr uint32_t flagDuplicate = 0x08;  // IFA_F_DADFAILED
constexpr uint32_t flagDeprecated = 0x20;
constexpr uint32_t flagTentative = 0x40;

// Linux interface names have at most 15 bytes (IFNAMSIZ less the end).
constexpr size_t longestInterfaceName = 15;

// A name as the kernel allows it: no control characters, no "/".
bool IsInterfaceName(std::string_view name)
{
    if (name.empty() || name.size() > longestInterfaceName)
        return false;
    for (const char letter : name) {
        const auto byte = static_cast<unsigned char>(letter);
        if (byte < 0x21 || byte == 0x7F || letter == '/')
            return false;
    }
    return true;
}

std::optional<IPv6InterfaceAddress> ReadLine(std::string_view line)
{
    // address ifindex prefix-length scope flags name
    // One more than there should be tells a line with too many.
    const std::vector<std::string_view> columns = Columns(line, 7);
    if (columns.size() != 6)
        return std::nullopt;
    const std::optional<IPv6Bytes> address = KernelText::IPv6FromHex(columns[0]);
    const std::optional<uint32_t> index = Number(columns[1], 16);
    const std::optional<uint32_t> prefixLength = Number(columns[2], 16);
    const std::optional<uint32_t> scope = Number(columns[3], 16);
    const std::optional<uint32_t> flags = Number(columns[4], 16);
    const std::string_view name = columns[5];
    if (!address || !index || *index == 0 || !prefixLength || *prefixLength > 128 || !scope || !flags ||
        !IsInterfaceName(name))
        return std::nullopt;

    IPv6InterfaceAddress found;
    found.address = *address;
    found.interfaceIndex = *index;
    found.prefixLength = static_cast<uint8_t>(*prefixLength);
    found.interfaceName = std::string(name);
    found.temporary = (*flags & flagTemporary) != 0;
    found.duplicate = (*flags & flagDuplicate) != 0;
    found.deprecated = (*flags & flagDeprecated) != 0;
    found.tentative = (*flags & flagTentative) != 0;
    return found;
}

}  // namespace

std::vector<IPv6InterfaceAddress> IPv6AddressesFromIfInet6Text(std::string_view text)
{
    std::vector<IPv6InterfaceAddress> addresses;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        if (std::optional<IPv6InterfaceAddress> found = ReadLine(text.substr(start, end - start)))
            addresses.push_back(std::move(*found));
        start = end + 1;
    }
    return addresses;
}

}  // namespace KLYX::Platform
