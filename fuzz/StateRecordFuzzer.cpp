// Any 32 bytes from the peer as a state record: decoding and encoding give the
// bytes back, and applying it either drops it or leaves the match with finite
// numbers on the table.
#include "game/match/Match.h"
#include "game/network/StateRecordWire.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

bool IsFiniteMatch(const MatchState& m)
{
    for (float value : {m.ballPos.x, m.ballPos.y, m.ballVel.x, m.ballVel.y, m.leftPaddleY, m.rightPaddleY}) {
        if (!std::isfinite(value))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < stateRecordSize)
        return 0;
    const StateRecord record = DecodeStateRecord(data);
    uint8_t again[stateRecordSize];
    EncodeStateRecord(record, again);
    if (std::memcmp(again, data, stateRecordSize) != 0)
        std::abort();

    // The connecting side, which takes the left paddle and, while it does not
    // own it, the ball.
    Scene scene;
    MatchState match;
    match.controlsLeft = false;
    match.ballAuthority = false;
    match.isHost = false;
    match.stage = static_cast<int32_t>(data[size - 1] % 5);
    match.ballVel = {6.5f, 1.0f};
    if (ApplyStateRecord(match, scene, record) && !IsFiniteMatch(match))
        std::abort();
    return 0;
}
