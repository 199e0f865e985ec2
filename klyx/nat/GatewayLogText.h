#pragma once
// Router bytes as the log may show them. The log ends on the player's console,
// so a router must not be able to move the cursor, retitle the window or
// flood the screen: only printable ASCII, CR and LF pass through, everything
// else is written as \xHH (a backslash as \\, so that the form is never
// ambiguous), and only the first routerTextShownLimit bytes are shown.
//
// Threads: any thread; no state is kept.
#include <cstddef>
#include <string>
#include <string_view>

namespace KLYX {

constexpr size_t routerTextShownLimit = 4096;

// The first routerTextShownLimit bytes, escaped; when there were more, a line
// "(N more bytes left out)" follows.
std::string GatewayTextForLog(std::string_view bytes);

}  // namespace KLYX
