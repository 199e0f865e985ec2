#pragma once
// The state records on their way to the peer, for a connection whose sends
// must never hold a frame. A record that the system takes only in part is
// finished before anything else leaves, so the peer never sees half a record
// or two mixed. Of the records that have not started to leave only the newest
// is kept: each carries the whole state, and makes the older ones worthless.
// So at most two records wait, one leaving and one not yet started.
//
// Threads: one thread at a time.
#include "game/network/StateRecordWire.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class RecordOutbox {
public:
    using Record = std::array<uint8_t, stateRecordSize>;
    // Hands the system what it takes of the bytes now: the count taken, 0
    // when none fit, -1 when the connection failed.
    using SendSome = std::function<int32_t(const uint8_t* data, int32_t length)>;

    // Queues a record in place of one that has not started to leave.
    void Put(const Record& record);
    // Sends what the system takes now. The number of bytes that left, or -1
    // when the connection failed; what did not leave stays queued.
    int32_t Pump(const SendSome& send);
    bool Empty() const { return !leaving && !waiting; }

private:
    std::optional<Record> leaving;
    int32_t leftOfLeaving = 0;  // its bytes that the system has taken
    std::optional<Record> waiting;
};
