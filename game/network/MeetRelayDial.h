#pragma once
// Asking the meeting point to relay: a connection to it, the Relay message
// with the ticket of the two games' meeting, and the wait for its Relayed,
// after which the connection carries the other game's bytes
// (docs/meeting-wire.md). The meeting point pairs the two connections that
// bring the same ticket; one whose partner does not come within its pairing
// time is refused, and this attempt then fails.
//
// Threads: main thread only; nothing here waits.
#include "game/network/MeetLink.h"

#include "meet/MeetWire.h"

#include "klyx/net/NetAddress.h"

#include <memory>

namespace KLYX {
class PendingConnect;
class TCPClient;
}  // namespace KLYX

// Where two games that met through a meeting point find each other again: the
// meeting point, and the ticket of their meeting.
struct MeetRoute {
    KLYX::NetAddress meetingPoint;
    MeetTicket ticket{};
};

class MeetRelayDial {
public:
    explicit MeetRelayDial(const MeetRoute& route);
    MeetRelayDial(const MeetRelayDial&) = delete;
    MeetRelayDial& operator=(const MeetRelayDial&) = delete;
    // Closes what was not taken.
    ~MeetRelayDial();

    enum class State { Waiting, Relayed, Failed };
    // Moves the attempt on. Once Relayed or Failed it stays so.
    State Tend();
    // Once Relayed: the connection, now the other game's, which the caller
    // then owns; null before, and after a first call.
    KLYX::TCPClient* TakeConnection();

private:
    State state = State::Waiting;
    MeetTicket ticket;
    KLYX::PendingConnect* dialing = nullptr;
    std::unique_ptr<MeetLink> link;
};
