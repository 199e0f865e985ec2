/*
 * Packs a state record into eight 4-byte fields and unpacks it again, using shifts, so the bytes
 * come out the same whatever the processor's own byte order. Floats travel as their bit patterns
 * through the integer helpers. Encoder and decoder must agree on the offsets, 0 to 28, which fill
 * the 32 bytes exactly.
 */
#include "game/network/StateRecordWire.h"

#include <cstring>

namespace {

void PutUint32(uint8_t* at, uint32_t value)
{
    // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetUint32(const uint8_t* at)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(at[i]) << (8 * i);
    return value;
}

void PutFloat(uint8_t* at, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    PutUint32(at, bits);
}

float GetFloat(const uint8_t* at)
{
    uint32_t bits = GetUint32(at);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

void EncodeStateRecord(const StateRecord& record, uint8_t bytes[stateRecordSize])
{
    PutUint32(bytes + 0, record.ownerFlag);
    // A negative stage survives the trip: -1 leaves as 0xFFFFFFFF and is cast back to -1.
    PutUint32(bytes + 4, static_cast<uint32_t>(record.stage));
    PutFloat(bytes + 8, record.ballX);
    PutFloat(bytes + 12, record.ballY);
    PutFloat(bytes + 16, record.ballVelX);
    PutFloat(bytes + 20, record.ballVelY);
    PutFloat(bytes + 24, record.leftPaddleY);
    PutFloat(bytes + 28, record.rightPaddleY);
}

StateRecord DecodeStateRecord(const uint8_t bytes[stateRecordSize])
{
    StateRecord record;
    record.ownerFlag = GetUint32(bytes + 0);
    record.stage = static_cast<int32_t>(GetUint32(bytes + 4));
    record.ballX = GetFloat(bytes + 8);
    record.ballY = GetFloat(bytes + 12);
    record.ballVelX = GetFloat(bytes + 16);
    record.ballVelY = GetFloat(bytes + 20);
    record.leftPaddleY = GetFloat(bytes + 24);
    record.rightPaddleY = GetFloat(bytes + 28);
    return record;
}
