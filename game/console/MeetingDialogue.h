#pragma once
// The console side of meeting through a meeting point (docs/meeting-wire.md):
// the host's invite code, kept while it waits for its guest, and a guest's
// join by a code. Only a game given a meeting point (--meet or
// LUMIVOLLEY_MEET) says or asks any of this.
//
// Every step has a limit, and Ctrl+C ends any of them at once.
//
// Threads: main thread only.
#include "game/network/Rendezvous.h"

#include "meet/InviteCode.h"
#include "meet/MeetWire.h"

#include "klyx/net/NetAddress.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace KLYX {
class TCPClient;
}

// How long reaching the meeting point, and then its answer, may take.
constexpr uint32_t meetingPointConnectMilliseconds = 5000;
constexpr double meetingPointAnswerSeconds = 5.0;
// How often a host with a code tells the meeting point that it still waits.
constexpr double meetingPointAliveSeconds = 20.0;

// The host's side, beside its own listening port: it holds a code while it
// waits, and meets the guest who brings it.
class MeetingHost {
public:
    // `meetingPoint` as the player gave it; `localAddresses`, where this
    // game listens, go to the guest for a player on the same network.
    MeetingHost(std::string meetingPoint, std::vector<KLYX::NetAddress> localAddresses, std::ostream& out);
    MeetingHost(const MeetingHost&) = delete;
    MeetingHost& operator=(const MeetingHost&) = delete;
    ~MeetingHost();

    // Asks the meeting point for a code and shows it ("Invite code: ..."),
    // or says why there is none; waits for at most the limits above.
    void Start();
    // One turn of the host's wait, without waiting: `accepted` is what came
    // to the game port this turn (null for none), which the host then owns.
    // Gives the connection to run the handshake on: the accepted one at
    // once while no guest of the code is on its way; otherwise the one
    // its guest came by (told on the console), once there.
    KLYX::TCPClient* Tend(KLYX::TCPClient* accepted);
    // Whether a guest of the code is on its way: the wait turns faster.
    bool Meeting() const { return rendezvous != nullptr; }
    // Set when the last connection Tend gave came through the meeting: how
    // the two find each other again after a lost connection.
    const std::optional<MeetRoute>& WayBack() const { return wayBack; }

private:
    void EndControl();
    void TendControl(uint64_t now, uint64_t frequency);

    std::string meetingPoint;
    std::vector<KLYX::NetAddress> localAddresses;
    std::ostream& out;
    std::unique_ptr<MeetLink> control;
    std::string codeText;
    uint64_t nextAlive = 0;
    std::unique_ptr<Rendezvous> rendezvous;
    std::optional<MeetRoute> wayBack;
};

// The guest's side: asks the meeting point for the host of the code and
// runs the race for a connection, telling the player each step. The match's
// connection, or null when the reason has been shown or Ctrl+C was pressed;
// with it, how the two find each other again after a lost connection.
KLYX::TCPClient* JoinByInviteCode(const InviteCode& code, const std::string& meetingPoint, std::ostream& out,
                                  MeetRoute& wayBack);

// This machine's addresses a guest on the same network can reach the game
// port at: the local IPv4 address and the global IPv6 one, where there are.
std::vector<KLYX::NetAddress> GamePortAddresses(uint16_t port);
