// A peer's whole handshake as it could arrive: version, name length, name.
// The name that reaches the console holds no control byte, is no longer than
// what came, and shows the same when it is filtered again.
#include "game/network/HandshakeWire.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    uint8_t version[2];
    EncodeProtocolVersion(DecodeProtocolVersion(data), version);
    if (version[0] != data[0] || version[1] != data[1])
        std::abort();

    const uint8_t length = data[2];
    if (!IsValidNameLength(length) || size - 3 < length)
        return 0;
    const std::string shown = PrintableName(std::string(reinterpret_cast<const char*>(data + 3), length));
    if (shown.size() > length || PrintableName(shown) != shown)
        std::abort();
    for (unsigned char c : shown) {
        if (c < 32 || c == 127)
            std::abort();
    }
    return 0;
}
