/*
 * Sorts typed address text into host, port text and zone without any lookup. ReadAddressText tries
 * brackets first, then a stray ], then a bare IPv6 literal, and leaves the rest to
 * SplitAddressText as IPv4 or a name. Callers check `error` before the other fields, since an
 * early return leaves `kind` at its IPv4 default.
 */
#include "klyx/net/AddressText.h"

#include "klyx/base/Vary.h"
#include "klyx/net/IPv6Text.h"

#include <algorithm>

namespace KLYX {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

// Empty text counts as numeric with 0 dots. On false, `dots` holds only the dots before the
// offending character.
bool LooksNumeric(const std::string& text, int32_t& dots)
{
    dots = 0;
    for (char c : text) {
        if (c == '.')
            ++dots;
        else if (!IsDigit(c))
            return false;
    }
    return true;
}

std::string IPToText(uint32_t ip)
{
    return std::to_string((ip >> 24) & 0xFF) + "." + std::to_string((ip >> 16) & 0xFF) + "." +
           std::to_string((ip >> 8) & 0xFF) + "." + std::to_string(ip & 0xFF);
}

AddressTextParts SplitAddressText(const std::string& text)
{
    AddressTextParts parts;
    bool inPort = false;
    for (char c : text) {
        // Later colons come here too and are not copied: "host:80:90" gives the port text "8090".
        if (c == ':')
            inPort = true;
        else
            (inPort ? parts.portText : parts.host) += c;
    }
    return parts;
}

bool IsDottedQuad(const std::string& text)
{
    int32_t dots = 0;
    return LooksNumeric(text, dots) && dots == 3;
}

uint16_t PortFromText(const std::string& text)
{
    // The cut keeps the low 16 bits, so a reading of 65616 becomes port 80.
    return static_cast<uint16_t>(static_cast<uint32_t>(ParseDecimalInt(text)));
}

AddressTextForm ReadAddressText(const std::string& text)
{
    AddressTextForm form;
    std::string address;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos) {
            form.error = "Missing ] after the IPv6 address: " + text;
            return form;
        }
        const std::string rest = text.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') {
            form.error = "Only a port may follow the ] of an IPv6 address: " + text;
            return form;
        }
        // For "[::1]:80" the ] is at index 4, so 3 characters, "::1", are taken and `rest` is
        // ":80". "[::1]:" sets hasPort with an empty portText.
        address = text.substr(1, close - 1);
        if (!rest.empty()) {
            form.hasPort = true;
            form.portText = rest.substr(1);
        }
    } else if (text.find(']') != std::string::npos &&
               ParseIPv6(std::string_view(text).substr(0, std::min(text.find(']'), text.find('%'))))) {
        // Reached only when the part before the ] or % parses as IPv6; other text with a stray ]
        // is read as a name.
        form.error = "Missing [ before the IPv6 address: " + text;
        return form;
    } else if (std::count(text.begin(), text.end(), ':') >= 2 &&
               ParseIPv6(std::string_view(text).substr(0, text.find('%')))) {
        // A bare literal cannot carry a port: "::1:80" is an address as a whole, and hasPort stays
        // false.
        address = text;
    } else {
        // IPv4, a name, or a text that reads as one of them with a port.
        form.kind = AddressTextForm::Kind::IPv4;
        const AddressTextParts parts = SplitAddressText(text);
        form.host = parts.host;
        form.portText = parts.portText;
        form.hasPort = text.find(':') != std::string::npos;
        return form;
    }

    form.kind = AddressTextForm::Kind::IPv6;
    const size_t percent = address.find('%');
    form.host = address.substr(0, percent);
    // Bracketed text has not been parsed until now, so this is where a name in brackets is turned
    // down.
    const std::optional<Platform::IPv6Bytes> parsed = ParseIPv6(form.host);
    if (!parsed) {
        form.error = "Not an IPv6 address: " + form.host;
        return form;
    }
    form.ipv6 = *parsed;
    if (percent != std::string::npos) {
        form.zone = address.substr(percent + 1);
        if (form.zone.empty())
            form.error = "Missing the zone after % in: " + address;
        else if (!IsIPv6LinkLocal(form.ipv6))
            form.error = "A zone (%" + form.zone + ") belongs only to a link-local address (fe80::/10): " + address;
    } else if (IsIPv6LinkLocal(form.ipv6)) {
        form.error = "A link-local address needs the zone of its network, as in " + form.host + "%eth0: " + address;
    }
    return form;
}

uint32_t DottedToIP(const std::string& text)
{
    std::string parts[4];
    size_t index = 0;
    for (char c : text) {
        if (c == '.') {
            // Stops at a fourth dot, before `index` could run past the array: "1.2.3.4.5" reads as
            // 1.2.3.4.
            if (++index == 4)
                break;
        } else {
            parts[index] += c;
        }
    }
    uint32_t ip = 0;
    for (const std::string& part : parts)
        ip = (ip << 8) | (static_cast<uint32_t>(ParseDecimalInt(part)) & 0xFF);
    return ip;
}

}  // namespace KLYX
