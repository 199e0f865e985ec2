#pragma once
// A game's connection to the meeting point (docs/meeting-wire.md): the
// messages on it, sent whole and read as they arrive, never waited on.
//
// Reading takes exactly a message's bytes from the connection, never more,
// so that what follows a Relayed (the other game's first bytes) stays for
// the game's handshake.
//
// Threads: main thread only; nothing here waits.
#include "meet/MeetWire.h"
#include <string>

#include "klyx/net/NetAddress.h"

#include <cstdint>
#include <vector>

namespace KLYX {
class TCPClient;
}

// The meeting point's address and port as the command line or
// LUMIVOLLEY_MEET gives them, "HOST" or "HOST:PORT" (an IPv6 address in
// brackets with a port), with defaultMeetPort when none is named.
std::vector<KLYX::NetAddress> MeetingPointAddressesOf(const std::string& text);
// Why the text cannot name a meeting point, as a line to show, or empty.
std::string MeetingPointProblem(const std::string& text);

class MeetLink {
public:
    // Takes the connection (not null); the destructor closes it unless released.
    explicit MeetLink(KLYX::TCPClient* connection);
    MeetLink(const MeetLink&) = delete;
    MeetLink& operator=(const MeetLink&) = delete;
    ~MeetLink();

    // Hands the whole message to the system; false when the connection failed
    // or took less (a message of the game's never exceeds what a fresh
    // connection takes at once).
    bool Send(const MeetMessage& message);

    enum class Arrival { Nothing, Message, Broken };
    // The next whole message once it has arrived. Broken when the connection
    // is gone or its bytes are no message; it stays broken.
    Arrival Receive(MeetMessage& message);

    KLYX::TCPClient& Connection() const { return *connection; }
    // The connection, for the game to keep; this then holds none.
    KLYX::TCPClient* Release();

private:
    KLYX::TCPClient* connection;
    std::vector<uint8_t> pending;  // the header, once it has come
    bool broken = false;
};
