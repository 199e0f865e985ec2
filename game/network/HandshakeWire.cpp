/*
 * Converts the handshake's version by shifts, so the machine's byte order does not matter: 0x0102
 * travels as 02, 01.
 */
#include "game/network/HandshakeWire.h"

void EncodeProtocolVersion(uint16_t version, uint8_t bytes[2])
{
    bytes[0] = static_cast<uint8_t>(version & 0xFF);
    bytes[1] = static_cast<uint8_t>(version >> 8);
}

uint16_t DecodeProtocolVersion(const uint8_t bytes[2])
{
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

bool IsValidNameLength(uint8_t length)
{
    return length >= 1 && length <= longestPlayerName;
}
