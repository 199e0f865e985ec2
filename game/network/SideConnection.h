#pragma once
// One connection that carries the resume messages (ResumeWire.h) between the
// two games, with a deadline for the whole exchange: a peer that connects and
// then says nothing, or too little, holds nothing for longer than that.
//
// Threads: main thread only; nothing here waits.
#include "game/network/ResumeWire.h"

#include <cstdint>

namespace KLYX {
class TCPClient;
}

// How long either side gives a side connection for its messages.
constexpr double sideConnectionSeconds = 5.0;

class SideConnection {
public:
    // Takes the connection; `deadline` is a counter value, after which every
    // Receive fails.
    SideConnection(KLYX::TCPClient* connection, uint64_t deadline);
    SideConnection(SideConnection&& other) noexcept;
    SideConnection& operator=(SideConnection&& other) noexcept;
    SideConnection(const SideConnection&) = delete;
    SideConnection& operator=(const SideConnection&) = delete;
    ~SideConnection();

    enum class Outcome { Waiting, Got, Failed };
    // The next whole message once it has arrived. Failed when the bytes are
    // no such message, the connection is gone, or the deadline has passed.
    // Reads no byte past the message: what follows a Welcome is the game's.
    Outcome Receive(ResumeMessage& message, uint64_t now);
    // Hands the whole message to the system; false when it takes less (a
    // few dozen bytes on a fresh connection always fit) or the connection failed.
    bool Send(const ResumeMessage& message);

    const KLYX::TCPClient& Connection() const { return *connection; }
    // The connection, for the game to keep; this then holds none.
    KLYX::TCPClient* Release();

private:
    KLYX::TCPClient* connection;
    uint64_t deadline;
    std::optional<ResumeKind> kind;  // of the message whose header has arrived
};
