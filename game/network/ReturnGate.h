#pragma once
// The host's game port while a match runs. It stays open, and the router's
// mapping and pinhole for it stay alive, so that the guest can register for
// a return and, after a lost connection, come back from wherever it is now.
// Whoever else connects is refused, with a log line.
//
// Registering (ResumeWire.h) is the guest's one chance to agree on the
// secret: only from the address the match's connection came from, only once,
// and only early in the match. A return must prove the secret; the
// connection that does is handed to the game.
//
// A stranger holds nothing: at most a few connections are looked at at once,
// one per address (a newer one replaces the older), each for at most a few
// seconds, and each frame accepts a bounded number; the rest are closed at
// once. Refusals are logged at most once a second,
// with a count of those that went unlogged.
//
// Threads: main thread only; Tend never waits, apart from renewing a
// router's mapping when it is due (Gateway.h).
#include "game/network/MeetRelayDial.h"
#include "game/network/ResumeProof.h"
#include "game/network/SideConnection.h"
#include "klyx/nat/PortOpening.h"
#include "klyx/net/NetAddress.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace KLYX {
class TCPClient;
class TCPServer;
}  // namespace KLYX

class ReturnGate {
public:
    static constexpr size_t mostArrivalsAtOnce = 4;
    static constexpr int mostAcceptsPerTend = 8;
    // How long one connection may take over its messages; tests shorten it.
    double sideSeconds = sideConnectionSeconds;

    // Takes the listening server and what opening its port asked of the
    // routers (none: nothing was asked, and closing asks nothing either).
    ReturnGate(KLYX::TCPServer* server, const std::optional<KLYX::OpenedPort>& opened);
    ReturnGate(const ReturnGate&) = delete;
    ReturnGate& operator=(const ReturnGate&) = delete;
    ~ReturnGate();

    // From the handshake on: the guest's address, and until when (a counter
    // value) it may register.
    void ExpectGuest(const KLYX::NetAddress& guest, uint64_t registrationEnds);
    // A match made through a meeting point: its guest registers, and comes
    // back, through the meeting point's relay, under the ticket of the two
    // games' meeting, since the host's port may be out of its reach. While
    // one is awaited (registration is open, or AwaitReturn), the gate keeps
    // one relay request waiting there, and serves what it brings like a
    // connection to the port.
    void AlsoThrough(const MeetRoute& route);
    // Whether the guest is awaited back now (the match is held or paused).
    void AwaitReturn(bool awaited) { returnAwaited = awaited; }
    // Accepts and serves what has come, without waiting.
    void Tend(uint64_t now, uint64_t frequency);
    // Set once the guest has registered: a lost connection then waits for it.
    const std::optional<ResumeSecret>& Secret() const { return secret; }
    // The connection of a guest that has proved the secret, now the game's;
    // null when none came.
    KLYX::TCPClient* TakeReturn();
    // Ends what is in progress, removes the router's mapping and closes the port.
    void Close();

private:
    struct Arrival {
        SideConnection side;
        bool challenged = false;
        ResumeNonce guestNonce{};
        ResumeNonce hostNonce{};
        bool throughMeetingPoint = false;
    };
    // False when the arrival is finished, either way.
    bool Serve(Arrival& arrival, uint64_t now);
    bool Greet(Arrival& arrival, const ResumeMessage& message, uint64_t now);
    bool Register(Arrival& arrival, const ResumeMessage& message, uint64_t now);
    bool Challenge(Arrival& arrival, const ResumeMessage& message);
    bool CheckAnswer(Arrival& arrival, const ResumeMessage& message);
    void Refuse(const KLYX::NetAddress& from, const char* why, uint64_t now);
    // A connection to serve: the newest from an address replaces an older one.
    void Admit(KLYX::TCPClient* connection, uint64_t now, bool throughMeetingPoint = false);
    void TendMeetingPoint(uint64_t now);

    KLYX::TCPServer* server;
    std::optional<KLYX::OpenedPort> opened;
    std::optional<KLYX::NetAddress> guest;
    uint64_t registrationEnds = 0;
    uint64_t frequency = 1;
    std::optional<ResumeSecret> secret;
    std::vector<Arrival> arrivals;
    std::optional<MeetRoute> meetRoute;
    std::unique_ptr<MeetRelayDial> relayWait;
    uint64_t nextRelayWait = 0;
    bool returnAwaited = false;
    KLYX::TCPClient* returned = nullptr;
    uint64_t lastRefusalLogged = 0;
    bool anyRefusalLogged = false;
    unsigned refusalsUnlogged = 0;
};
