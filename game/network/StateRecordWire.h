#pragma once
// The 32 bytes of a state record on the wire: little-endian integers and
// IEEE-754 single-precision floats, in field order.
//
// Threads: any thread; pure functions of their arguments.
#include "game/match/StateRecord.h"

#include <cstdint>

constexpr int32_t stateRecordSize = 32;

void EncodeStateRecord(const StateRecord& record, uint8_t bytes[stateRecordSize]);
StateRecord DecodeStateRecord(const uint8_t bytes[stateRecordSize]);
