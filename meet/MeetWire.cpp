#include "meet/MeetWire.h"

#include <algorithm>
#include <optional>

namespace {

constexpr uint8_t ipv4Family = 4;
constexpr uint8_t ipv6Family = 6;
constexpr size_t ipv4Size = 4;
constexpr size_t ipv6Size = 16;
constexpr size_t smallestAddressSize = 1 + ipv4Size + 2;
constexpr size_t largestAddressSize = 1 + ipv6Size + 2;
constexpr size_t attemptSize = 4;
constexpr size_t lifetimeSize = 2;

struct PayloadBounds {
    size_t smallest;
    size_t largest;
};

// A count byte and that many addresses of the size.
constexpr size_t AddressListSize(size_t count, size_t addressSize)
{
    return 1 + count * addressSize;
}

// The payload lengths a kind's form can have, whatever it holds.
std::optional<PayloadBounds> BoundsOf(uint8_t kind)
{
    switch (static_cast<MeetKind>(kind)) {
    case MeetKind::Host:
        return PayloadBounds{1 + AddressListSize(0, smallestAddressSize),
                             1 + AddressListSize(mostMeetLocalAddresses, largestAddressSize)};
    case MeetKind::Code:
        return PayloadBounds{inviteCodeLength + lifetimeSize, inviteCodeLength + lifetimeSize};
    case MeetKind::Join:
        return PayloadBounds{1 + inviteCodeLength + AddressListSize(0, smallestAddressSize),
                             1 + inviteCodeLength + AddressListSize(mostMeetLocalAddresses, largestAddressSize)};
    case MeetKind::Meet:
        return PayloadBounds{
            attemptSize + smallestAddressSize + AddressListSize(0, smallestAddressSize) + meetTicketSize,
            attemptSize + largestAddressSize + AddressListSize(mostMeetLocalAddresses, largestAddressSize) +
                meetTicketSize};
    case MeetKind::Relay:
        return PayloadBounds{meetTicketSize, meetTicketSize};
    case MeetKind::Relayed:
        return PayloadBounds{smallestAddressSize, largestAddressSize};
    case MeetKind::Refused:
        return PayloadBounds{1, 1};
    case MeetKind::Alive:
        return PayloadBounds{0, 0};
    }
    return std::nullopt;  // a kind nobody sends
}

// Walks a payload of which `available` bytes have arrived out of the
// `declared` ones. A step that runs past the declared end makes the message
// unfit; one that runs past the arrived bytes, incomplete. Once either has
// happened, every later step fails as well, so a reader stops at its first
// failed step and the cursor says why.
class PayloadCursor {
public:
    PayloadCursor(const uint8_t* payload, size_t declared, size_t available)
        : payload_(payload), declared_(declared), available_(available)
    {
    }

    MeetRead Outcome() const { return outcome_; }
    size_t Remaining() const { return declared_ - at_; }

    // The next `count` bytes, or false.
    bool Take(size_t count, const uint8_t*& bytes)
    {
        if (outcome_ != MeetRead::Complete)
            return false;
        if (count > declared_ - at_)
            return Refuse();
        if (count > available_ - at_) {
            outcome_ = MeetRead::Incomplete;
            return false;
        }
        bytes = payload_ + at_;
        at_ += count;
        return true;
    }

    bool TakeByte(uint8_t& value)
    {
        const uint8_t* bytes = nullptr;
        if (!Take(1, bytes))
            return false;
        value = bytes[0];
        return true;
    }

    // Little-endian.
    template <typename Number>
    bool TakeNumber(Number& value)
    {
        const uint8_t* bytes = nullptr;
        if (!Take(sizeof(Number), bytes))
            return false;
        value = 0;
        for (size_t i = 0; i < sizeof(Number); ++i)
            value = static_cast<Number>(value | static_cast<Number>(bytes[i]) << (8 * i));
        return true;
    }

    // The payload still has room for `count` bytes (exactly that many), or
    // false: known before they arrive.
    bool Expect(size_t count) { return outcome_ == MeetRead::Complete && (count <= Remaining() || Refuse()); }
    bool ExpectExactly(size_t count) { return outcome_ == MeetRead::Complete && (count == Remaining() || Refuse()); }

    // What was read is no field of these messages.
    bool Refuse()
    {
        outcome_ = MeetRead::Unfit;
        return false;
    }

private:
    const uint8_t* payload_;
    size_t declared_;
    size_t available_;
    size_t at_ = 0;
    MeetRead outcome_ = MeetRead::Complete;
};

bool TakeVersion(PayloadCursor& cursor, uint8_t& version)
{
    return cursor.TakeByte(version) && (version == meetProtocolVersion || cursor.Refuse());
}

// Symbol by symbol, so that a stray byte ends the message as it arrives. The
// wire holds upper case only: whatever is read is written back unchanged.
bool TakeCode(PayloadCursor& cursor, InviteCode& code)
{
    for (char& symbol : code.symbols) {
        uint8_t byte = 0;
        if (!cursor.TakeByte(byte))
            return false;
        if (inviteCodeSymbols.find(static_cast<char>(byte)) == std::string_view::npos)
            return cursor.Refuse();
        symbol = static_cast<char>(byte);
    }
    return true;
}

// `formEndsAfter`: the bytes the form holds after this address, when they
// are known; the family then fixes where the payload must end.
bool TakeAddress(PayloadCursor& cursor, MeetAddress& address, std::optional<size_t> formEndsAfter = std::nullopt)
{
    uint8_t family = 0;
    if (!cursor.TakeByte(family))
        return false;
    if (family != ipv4Family && family != ipv6Family)
        return cursor.Refuse();
    address.ipv6 = family == ipv6Family;
    const size_t size = address.ipv6 ? ipv6Size : ipv4Size;
    if (formEndsAfter && !cursor.ExpectExactly(size + sizeof address.port + *formEndsAfter))
        return false;
    const uint8_t* bytes = nullptr;
    if (!cursor.Take(size, bytes))
        return false;
    std::copy(bytes, bytes + size, address.bytes.begin());
    return cursor.TakeNumber(address.port);
}

// A count and that many addresses; `after` is what the form holds after them.
bool TakeAddresses(PayloadCursor& cursor, std::vector<MeetAddress>& addresses, size_t after)
{
    uint8_t count = 0;
    if (!cursor.TakeByte(count))
        return false;
    if (count > mostMeetLocalAddresses)
        return cursor.Refuse();
    const bool roomLeft = count == 0 ? cursor.ExpectExactly(after) : cursor.Expect(count * smallestAddressSize + after);
    if (!roomLeft)
        return false;
    addresses.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const bool last = i + 1 == count;
        if (!TakeAddress(cursor, addresses[i], last ? std::optional<size_t>(after) : std::nullopt))
            return false;
    }
    return true;
}

bool TakeTicket(PayloadCursor& cursor, MeetTicket& ticket)
{
    const uint8_t* bytes = nullptr;
    if (!cursor.Take(ticket.size(), bytes))
        return false;
    std::copy(bytes, bytes + ticket.size(), ticket.begin());
    return true;
}

bool TakeReason(PayloadCursor& cursor, MeetRefusal& reason)
{
    uint8_t byte = 0;
    if (!cursor.TakeByte(byte))
        return false;
    if (byte < static_cast<uint8_t>(MeetRefusal::UnknownCode) || byte > static_cast<uint8_t>(MeetRefusal::BadMessage))
        return cursor.Refuse();
    reason = static_cast<MeetRefusal>(byte);
    return true;
}

// The kind's form, field by field, as far as the bytes go; false where it
// stops (the cursor says why).
bool TakePayload(PayloadCursor& cursor, MeetMessage& message)
{
    switch (message.kind) {
    case MeetKind::Host:
        return TakeVersion(cursor, message.version) && TakeAddresses(cursor, message.localAddresses, 0);
    case MeetKind::Code:
        return TakeCode(cursor, message.code) && cursor.TakeNumber(message.lifetimeSeconds);
    case MeetKind::Join:
        return TakeVersion(cursor, message.version) && TakeCode(cursor, message.code) &&
               TakeAddresses(cursor, message.localAddresses, 0);
    case MeetKind::Meet:
        return cursor.TakeNumber(message.attempt) && TakeAddress(cursor, message.peer) &&
               TakeAddresses(cursor, message.localAddresses, meetTicketSize) && TakeTicket(cursor, message.ticket);
    case MeetKind::Relay:
        return TakeTicket(cursor, message.ticket);
    case MeetKind::Relayed:
        return TakeAddress(cursor, message.peer, 0);
    case MeetKind::Refused:
        return TakeReason(cursor, message.reason);
    case MeetKind::Alive:
        return true;
    }
    return cursor.Refuse();
}

void AppendNumber(std::vector<uint8_t>& bytes, uint64_t value, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void AppendAddress(std::vector<uint8_t>& bytes, const MeetAddress& address)
{
    bytes.push_back(address.ipv6 ? ipv6Family : ipv4Family);
    const size_t size = address.ipv6 ? ipv6Size : ipv4Size;
    bytes.insert(bytes.end(), address.bytes.begin(), address.bytes.begin() + size);
    AppendNumber(bytes, address.port, sizeof address.port);
}

void AppendAddresses(std::vector<uint8_t>& bytes, const std::vector<MeetAddress>& addresses)
{
    const size_t count = std::min(addresses.size(), mostMeetLocalAddresses);
    bytes.push_back(static_cast<uint8_t>(count));
    for (size_t i = 0; i < count; ++i)
        AppendAddress(bytes, addresses[i]);
}

void AppendPayload(std::vector<uint8_t>& bytes, const MeetMessage& message)
{
    const auto append = [&bytes](const auto& field) { bytes.insert(bytes.end(), field.begin(), field.end()); };
    switch (message.kind) {
    case MeetKind::Host:
        bytes.push_back(message.version);
        AppendAddresses(bytes, message.localAddresses);
        break;
    case MeetKind::Code:
        append(message.code.symbols);
        AppendNumber(bytes, message.lifetimeSeconds, sizeof message.lifetimeSeconds);
        break;
    case MeetKind::Join:
        bytes.push_back(message.version);
        append(message.code.symbols);
        AppendAddresses(bytes, message.localAddresses);
        break;
    case MeetKind::Meet:
        AppendNumber(bytes, message.attempt, sizeof message.attempt);
        AppendAddress(bytes, message.peer);
        AppendAddresses(bytes, message.localAddresses);
        append(message.ticket);
        break;
    case MeetKind::Relay:
        append(message.ticket);
        break;
    case MeetKind::Relayed:
        AppendAddress(bytes, message.peer);
        break;
    case MeetKind::Refused:
        bytes.push_back(static_cast<uint8_t>(message.reason));
        break;
    case MeetKind::Alive:
        break;
    }
}

}  // namespace

MeetReading ReadMeetMessage(const uint8_t* bytes, size_t length)
{
    MeetReading reading;
    const auto unfit = [&reading] {
        reading.outcome = MeetRead::Unfit;
        return reading;
    };

    if (length == 0)
        return reading;
    // The header, byte by byte as it arrives.
    const size_t magicArrived = std::min(length, meetMagic.size());
    if (!std::equal(bytes, bytes + magicArrived, meetMagic.begin()))
        return unfit();
    if (length <= meetMagic.size())
        return reading;
    const uint8_t kind = bytes[meetMagic.size()];
    const std::optional<PayloadBounds> bounds = BoundsOf(kind);
    if (!bounds)
        return unfit();
    if (length < meetHeaderSize)
        return reading;
    const size_t declared = bytes[meetMagic.size() + 1] | size_t{bytes[meetMagic.size() + 2]} << 8;
    if (declared > largestMeetPayload || declared < bounds->smallest || declared > bounds->largest)
        return unfit();

    reading.message.kind = static_cast<MeetKind>(kind);
    const size_t available = std::min(length - meetHeaderSize, declared);
    PayloadCursor cursor(bytes + meetHeaderSize, declared, available);
    if (TakePayload(cursor, reading.message) && cursor.Remaining() != 0)
        cursor.Refuse();  // the form ends before the payload does
    if (cursor.Outcome() != MeetRead::Complete) {
        MeetReading unfinished;
        unfinished.outcome = cursor.Outcome();
        return unfinished;
    }
    reading.outcome = MeetRead::Complete;
    reading.used = meetHeaderSize + declared;
    return reading;
}

std::vector<uint8_t> WriteMeetMessage(const MeetMessage& message)
{
    std::vector<uint8_t> bytes(meetMagic.begin(), meetMagic.end());
    bytes.push_back(static_cast<uint8_t>(message.kind));
    AppendNumber(bytes, 0, 2);  // the payload's length, once it is known
    AppendPayload(bytes, message);
    const size_t payloadLength = bytes.size() - meetHeaderSize;
    bytes[meetMagic.size() + 1] = static_cast<uint8_t>(payloadLength);
    bytes[meetMagic.size() + 2] = static_cast<uint8_t>(payloadLength >> 8);
    return bytes;
}
