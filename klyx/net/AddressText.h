#pragma once
// Reading an address as a player types it, before any lookup: the host and
// port parts, dotted quads, IPv6 literals bare or in brackets with a zone or
// a port, and the numbers in them.
//
// Threads: any thread; pure.
#include "klyx/platform/Sockets.h"

#include <cstdint>
#include <string>

namespace KLYX {

// The pure part of reading address text: "host", "host:port" or ":port"
// split at the first colon (later colons are dropped from the port), the
// dotted-quad test and the numbers.
struct AddressTextParts {
    std::string host;
    std::string portText;
};
AddressTextParts SplitAddressText(const std::string& text);

// How a text reads as an address, before any lookup: IPv4 covers dotted
// quads, names and ":port", split as SplitAddressText splits them; IPv6 a
// literal, bare or in brackets, with its zone. `error` says why the text is
// no address at all.
struct AddressTextForm {
    enum class Kind { IPv4, IPv6 };
    Kind kind = Kind::IPv4;
    std::string host;      // IPv6: the literal without its zone
    Platform::IPv6Bytes ipv6{};
    std::string zone;      // as typed after "%"
    bool hasPort = false;  // a ":" introduces a port, possibly an empty one
    std::string portText;
    std::string error;
};
AddressTextForm ReadAddressText(const std::string& text);
bool IsDottedQuad(const std::string& text);
uint32_t DottedToIP(const std::string& text);
uint16_t PortFromText(const std::string& text);  // as the decimal integer reading, cut to 16 bits
std::string IPToText(uint32_t ip);               // dotted, from host byte order

// Digits and dots only, with the number of dots: a text of that form is an
// address (or a malformed one), never a name.
bool LooksNumeric(const std::string& text, int32_t& dots);

}  // namespace KLYX
