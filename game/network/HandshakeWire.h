#pragma once
// The bytes of the handshake, before the state records: a 16-bit protocol
// version (little-endian), then a name length of 1 to 30 and the name's bytes.
// Pure functions of bytes, so that anything a peer sends can be tried on them.
//
// Threads: any thread.
#include "game/match/PlayerName.h"

#include <cstdint>

constexpr uint16_t ProtocolVersion = 1;

void EncodeProtocolVersion(uint16_t version, uint8_t bytes[2]);
uint16_t DecodeProtocolVersion(const uint8_t bytes[2]);

bool IsValidNameLength(uint8_t length);
