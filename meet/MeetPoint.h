#pragma once
// The meeting point's service (docs/meeting-wire.md): hands hosts invite
// codes, tells a host and its guest where the other is, and relays the two
// when no direct connection comes up.
//
// Every connection is served without waiting, by Tend: a bounded number of
// new connections is accepted each turn, and each connection is read and
// written only as far as its socket allows, so that one that floods or
// trickles holds only its own place. What one relayed side does not read is
// held only up to a bound; beyond it the other side is not read until it is
// taken. Each connection is closed after its deadline: a first whole message
// within a few seconds, then an idle time-out.
//
// Looking at a connection costs system calls, and a turn comes every few
// milliseconds: at thousands of connections, looking at each every turn
// takes more than a core. So a connection that waits for nothing urgent (a
// host for its guest, a side after Meet, a lone relay side) is looked at
// only every `quietLookSeconds`, and a relayed side that brought nothing is
// asked whether it is still there on the same pace. A new connection's
// message, and a relayed side's bytes, are read every turn.
//
// A relay ticket stays known for hours after its Meet, so that a match whose
// relay broke is put through again: any two connections that bring it are
// paired when the second comes in time, as often as they come.
//
// Refusals: Refused with reason 1 for an unknown or expired code or ticket;
// 2 for an address over its own limits (connections, open codes, wrong codes
// in the last minute); 3 when the point as a whole is full (connections,
// codes, tickets) or has no random bytes; 4 for a message that is not one or not one
// this side may send now. The connection closes after it.
//
// Log lines (through KLYX::LogError): one per connection as it ends, one per
// code handed out, one as a relay starts and one as it ends; at most
// `logLinesPerSecond`, with a count of those left out.
//
// Threads: one thread at a time (the program's main loop).
#include "meet/MeetAddresses.h"
#include "meet/MeetWire.h"

#include "klyx/net/NetAddress.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace KLYX {
class TCPClient;
class TCPServer;
}  // namespace KLYX

// The limits of the meeting point, as docs/meeting-wire.md gives them; tests
// shorten the times.
struct MeetLimits {
    size_t connectionsPerAddress = 8;
    size_t connections = 4096;
    size_t openCodesPerAddress = 4;
    size_t openCodes = 65536;
    size_t wrongCodesPerMinute = 10;
    double wrongCodeWindowSeconds = 60;
    double firstMessageSeconds = 10;
    double idleSeconds = 60;
    double codeSeconds = 600;         // an unused code; at most 65535
    double relayPairingSeconds = 30;  // from the first Relay with a ticket to its partner
    // A ticket is known this long after its Meet, and pairs again while it
    // is: a side whose relay broke comes back with it.
    double ticketSeconds = 3 * 3600;
    // Known tickets at once. Each costs about a hundred bytes, so the table
    // stays within a few megabytes; and 65536 tickets kept for 3 hours are
    // six meetings a second, every second, far more than the 4096
    // connections relay at once (2048 matches). A point that meets players
    // faster than that is busy beyond this one process, and says so
    // (reason 3) rather than forget tickets of matches still going on.
    size_t tickets = 65536;
    double relayBytesPerSecond = 16 * 1024;  // each direction
    size_t relayBacklog = 64 * 1024;  // bytes held for a side before its peer is no longer read
    double closingSeconds = 5;        // for a last message to leave before the connection closes
    int acceptsPerTend = 64;
    double quietLookSeconds = 0.1;  // a delay nobody waits on: hosts' Alive, sides that left
    int logLinesPerSecond = 20;
};

class MeetPoint {
public:
    // Takes the listening server (not null); Close or the destructor closes it.
    MeetPoint(KLYX::TCPServer* server, const MeetLimits& limits = {});
    MeetPoint(const MeetPoint&) = delete;
    MeetPoint& operator=(const MeetPoint&) = delete;
    ~MeetPoint();

    // Accepts, reads, answers, relays and ends what is due at `now` (a
    // counter of `frequency` ticks a second), without waiting.
    void Tend(uint64_t now, uint64_t frequency);
    // Closes every connection and the listening port.
    void Close();

    size_t Connections() const { return connections.size(); }
    size_t OpenCodes() const { return codes.size(); }
    size_t KnownTickets() const { return tickets.size(); }
    // Bytes received and held for a relayed side that has not taken them yet.
    size_t HeldBytes() const;

private:
    enum class Role {
        New,           // before its first message
        Host,          // a host's control connection, with its code
        Met,           // after Meet: kept open for the side's NAT, unread by the game
        RelayWaiting,  // brought a ticket; its peer has not yet
        Relaying,
        Draining,      // a relayed side whose peer left: what is held for it, then the end
    };

    struct Connection {
        uint64_t id = 0;
        KLYX::TCPClient* client = nullptr;
        std::string hostKey;  // the remote address without the port
        Role role = Role::New;
        uint64_t started = 0;
        uint64_t lastHeard = 0;
        uint64_t nextLook = 0;  // a quiet connection's next look
        std::vector<uint8_t> incoming;
        std::vector<uint8_t> outgoing;
        size_t outgoingSent = 0;
        bool closeWhenSent = false;
        uint64_t closeBy = 0;
        bool ended = false;
        std::string endWhy;
        bool endQuietly = false;  // a refusal: its line was written, rate-limited
        // Host
        std::vector<MeetAddress> localAddresses;
        std::string code;
        // Relay
        MeetTicket ticket{};
        uint64_t peer = 0;
        double allowance = 0;
        uint64_t allowanceAt = 0;
        uint64_t bytesCarried = 0;
    };

    // What falls due when, earliest first, so that a turn looks only at what
    // is due. A code's entry and a wait's go at once with what they time: a
    // flood of hosts that leave, or of relays paired at once, leaves nothing
    // behind to be passed over later.
    template <typename Key>
    using Deadlines = std::multimap<uint64_t, Key>;

    struct OpenCode {
        uint64_t host = 0;
        Deadlines<uint64_t>::iterator expiry;  // in codeExpiries
    };

    struct Ticket {
        uint64_t waiting = 0;  // the connection that brought it and waits for a partner; 0 none
        std::optional<Deadlines<MeetTicket>::iterator> waitEnds;  // in relayWaits, while one waits
    };

    struct WrongCodes {
        uint64_t windowStart = 0;
        size_t count = 0;
    };

    void AcceptNew(uint64_t now);
    void Serve(Connection& connection, uint64_t now);
    void ReadMessages(Connection& connection, uint64_t now);
    void Handle(Connection& connection, const MeetMessage& message, uint64_t now);
    void HandleHost(Connection& connection, const MeetMessage& message, uint64_t now);
    void HandleJoin(Connection& connection, const MeetMessage& message, uint64_t now);
    void HandleRelay(Connection& connection, const MeetMessage& message, uint64_t now);
    void Pump(Connection& from, uint64_t now);
    bool LookDue(Connection& connection, uint64_t now);
    void Flush(Connection& connection, uint64_t now);
    void Refuse(Connection& connection, MeetRefusal reason, const std::string& why, uint64_t now);
    void Send(Connection& connection, const MeetMessage& message);
    void End(Connection& connection, const std::string& why);
    void Sweep(uint64_t now);
    void ExpireWhatIsDue(uint64_t now);
    void DropCode(Connection& host);
    void EndWait(Ticket& ticket);
    void RefuseWaiting(Ticket& ticket, const std::string& why, uint64_t now);
    void Note(uint64_t now, const std::string& line);
    size_t Pending(const Connection& connection) const;
    uint64_t Ticks(double seconds) const;
    Connection* Find(uint64_t id);

    KLYX::TCPServer* server;
    MeetLimits limits;
    uint64_t frequency = 1;
    uint64_t nextId = 1;
    uint32_t nextAttempt = 1;
    std::map<uint64_t, Connection> connections;
    std::map<std::string, size_t> connectionsPerHost;
    std::map<std::string, OpenCode> codes;
    std::map<std::string, size_t> codesPerHost;
    std::map<MeetTicket, Ticket> tickets;
    std::map<std::string, WrongCodes> wrongCodes;
    Deadlines<uint64_t> codeExpiries;           // the host of the code
    Deadlines<MeetTicket> ticketsForgotten;
    Deadlines<MeetTicket> relayWaits;           // a ticket whose first connection waits
    // An address's window of wrong codes. A new window may start before the
    // old one's entry is taken, so the window is looked at when it is.
    Deadlines<std::string> wrongCodeWindows;
    uint64_t logSecondStart = 0;
    int logLinesThisSecond = 0;
    int logLinesLeftOut = 0;
};
