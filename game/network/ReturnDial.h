#pragma once
// The guest's side of keeping a match: it registers with the host as the
// match starts, agreeing on the secret; after a lost connection it redials
// the host every one to two seconds, from whatever address this machine has
// now, and proves the secret until the host welcomes it back.
//
// A host that does not listen during the match (a game that knows nothing of
// this) refuses the registration, or lets it go unanswered; the match then
// ends on a lost connection as it always has.
//
// Threads: main thread only; nothing here waits.
#include "game/network/MeetRelayDial.h"
#include "game/network/ResumeProof.h"
#include "game/network/SideConnection.h"
#include "klyx/net/NetAddress.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace KLYX {
class PendingConnect;
class TCPClient;
}  // namespace KLYX

class ReturnDial {
public:
    ReturnDial() = default;
    ReturnDial(const ReturnDial&) = delete;
    ReturnDial& operator=(const ReturnDial&) = delete;
    ~ReturnDial();

    // From the handshake: the host as the guest joined it, and until when (a
    // counter value) registering is worth trying.
    void Register(const KLYX::NetAddress& host, uint64_t now, uint64_t until);
    // A match made through a meeting point: registering and coming back go
    // through its relay, under the ticket of the two games' meeting, instead
    // of to the host's address, which may be out of reach. Each attempt then
    // lasts until the meeting point pairs it with the host's, or refuses it.
    void AlsoThrough(const MeetRoute& route) { meetRoute = route; }
    // Set once the host has answered the registration.
    const std::optional<ResumeSecret>& Secret() const { return secret; }
    // Starts redialing now; the first attempt at once.
    void BeginReturn(uint64_t now);
    // Moves the registration or the return on, without waiting. The return's
    // connection, welcomed by the host and now the game's, once it is there;
    // null until then.
    KLYX::TCPClient* Tend(uint64_t now, uint64_t frequency);
    // Ends every attempt.
    void Stop();

private:
    enum class Purpose { None, Register, Return };
    void StartAttempt(uint64_t now, uint64_t frequency);
    void EndAttempt();
    // The connection of the attempt under way, once it is there; null until
    // then, and when the attempt ended without one (`ended`).
    KLYX::TCPClient* TendAttempt(uint64_t now, bool& ended);
    // The exchange on a connected attempt: false when it has ended.
    bool Exchange(uint64_t now, KLYX::TCPClient*& welcomed);

    Purpose purpose = Purpose::None;
    KLYX::NetAddress host;
    uint64_t registrationEnds = 0;
    uint64_t nextAttempt = 0;
    KLYX::PendingConnect* dialing = nullptr;
    std::optional<MeetRoute> meetRoute;
    std::unique_ptr<MeetRelayDial> relaying;
    uint64_t dialingEnds = 0;
    std::optional<SideConnection> side;
    bool sentFirst = false;
    bool answered = false;  // the host proved the secret and got this side's proof
    ResumeHalf guestHalf{};
    ResumeNonce guestNonce{};
    std::optional<ResumeSecret> secret;
};
