#pragma once
// The pieces of the text tables that Linux prints under /proc (the routing
// tables, the list of IPv6 addresses): columns, numbers, IPv6 addresses in
// hex. For the pure readers of those tables in this folder, which sit beside
// the headers so that every build's tests can feed them made-up text.
//
// Threads: any thread; pure.
#include "klyx/platform/Sockets.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace KLYX::Platform::KernelText {

// The columns of one row, split at blanks and tabs; no more than `most`.
std::vector<std::string_view> Columns(std::string_view line,
                                      size_t most = std::numeric_limits<size_t>::max());

// A whole number in the base, all of the text; none for anything else.
std::optional<uint32_t> Number(std::string_view text, int base);

// An IPv6 address as the kernel prints it: 32 hex digits, its bytes in order.
std::optional<IPv6Bytes> IPv6FromHex(std::string_view text);

}  // namespace KLYX::Platform::KernelText
