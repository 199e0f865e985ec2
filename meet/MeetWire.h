#pragma once
// The messages between a game and the meeting point (docs/meeting-wire.md
// gives every byte). Each is a header, the magic "LVMP", the kind and the
// payload's length (16 bits, little-endian, at most 512), then a payload
// whose form the kind fixes exactly.
//
// The reader takes the bytes of a connection as far as they have arrived. It
// tells a message that has not all arrived from bytes that can never become
// one, as soon as the bytes show it (a wrong first byte, a length out of
// bounds once the header is there), so that such a connection can be closed
// at once instead of waited for. Which kinds a side accepts from the other
// is the side's own matter: the reader knows no directions.
//
// Threads: any thread; pure functions of their arguments.
#include "meet/InviteCode.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

enum class MeetKind : uint8_t {
    Host = 1,     // game to meeting point: hosts a match, asks for a code
    Code = 2,     // meeting point to host: the code for its guest
    Join = 3,     // game to meeting point: joins the match of a code
    Meet = 4,     // meeting point to both: where the other is
    Relay = 5,    // game to meeting point: carry the match instead
    Relayed = 6,  // meeting point to game: from the next byte on, the peer's bytes
    Refused = 7,  // meeting point to game: and the connection closes
    Alive = 8,    // game to meeting point: the host still waits
};

enum class MeetRefusal : uint8_t {
    UnknownCode = 1,      // unknown or expired
    TooManyAttempts = 2,  // too many wrong codes from this address in the last minute
    TooBusy = 3,
    BadMessage = 4,
};

constexpr std::array<uint8_t, 4> meetMagic = {'L', 'V', 'M', 'P'};
constexpr size_t meetHeaderSize = meetMagic.size() + 1 + 2;
constexpr size_t largestMeetPayload = 512;
constexpr size_t largestMeetMessage = meetHeaderSize + largestMeetPayload;
constexpr uint8_t meetProtocolVersion = 1;
constexpr size_t mostMeetLocalAddresses = 8;
constexpr size_t meetTicketSize = 16;
constexpr uint16_t defaultMeetPort = 4524;

using MeetTicket = std::array<uint8_t, meetTicketSize>;

struct MeetAddress {
    bool ipv6 = false;
    // In network order; an IPv4 address in the first 4 bytes, the rest zero.
    std::array<uint8_t, 16> bytes{};
    uint16_t port = 0;

    bool operator==(const MeetAddress&) const = default;
};

// A message of any kind: the fields its kind carries; the others keep their
// defaults when read and are not written.
struct MeetMessage {
    MeetKind kind = MeetKind::Alive;
    uint8_t version = meetProtocolVersion;    // Host, Join
    std::vector<MeetAddress> localAddresses;  // Host, Join: the sender's; Meet: the peer's
    InviteCode code;                          // Code, Join
    uint16_t lifetimeSeconds = 0;             // Code: how long the code stays valid while unused
    uint32_t attempt = 0;                     // Meet
    MeetAddress peer;                         // Meet, Relayed: the peer as the meeting point sees it
    MeetTicket ticket{};                      // Meet, Relay
    MeetRefusal reason = MeetRefusal::BadMessage;  // Refused

    bool operator==(const MeetMessage&) const = default;
};

enum class MeetRead {
    Incomplete,  // the start of a message, or nothing yet: more bytes may make it whole
    Complete,    // a whole message at the front
    Unfit,       // no bytes that may follow make a message of these: end the connection
};

struct MeetReading {
    MeetRead outcome = MeetRead::Incomplete;
    MeetMessage message;  // Complete only
    size_t used = 0;      // Complete only: the message's size, never more than the length given
};

// The message at the front of `bytes` (the first `length` of them; `bytes`
// may be null when `length` is 0). Reads nothing at or past `length`. A
// Complete reading uses only its message's bytes; what follows is left for
// the next reading.
MeetReading ReadMeetMessage(const uint8_t* bytes, size_t length);

// The message's bytes. The fields must be ones a reader accepts (version 1,
// a code of the alphabet, a refusal reason of the list); of the local
// addresses, only the first mostMeetLocalAddresses are written.
std::vector<uint8_t> WriteMeetMessage(const MeetMessage& message);
