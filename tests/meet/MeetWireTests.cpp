// The messages between a game and the meeting point, byte for byte as
// docs/meeting-wire.md gives them.
#include "meet/MeetWire.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Checks WriteMeetMessage and ReadMeetMessage against bytes written out in hexadecimal and against
// each other. Bytes turns such text into input for the reader, and Hex turns results back, so that
// a mismatch prints as readable bytes. The documented messages and OneOfEachKind supply the
// samples for the round trips, the prefixes and the changed bytes. The reader is held to three
// outcomes: Complete with the count of bytes it used, Incomplete while more bytes could still make
// a message, and Unfit as soon as none could.
std::string Hex(const std::vector<uint8_t>& bytes)
{
    std::string text;
    // Exactly two digits, the blank and the terminator.
    char digits[4];
    for (const uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02X ", byte);
        text += digits;
    }
    // Drops the blank after the last pair. An empty string has none, and pop_back on it would be
    // undefined.
    if (!text.empty())
        text.pop_back();
    return text;
}

// "4C 56 ..." to bytes; blanks between the pairs are ignored.
std::vector<uint8_t> Bytes(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    std::string pair;
    for (const char c : hex) {
        if (c == ' ')
            continue;
        pair += c;
        if (pair.size() == 2) {
            // Two digits make one byte: "4C" gives 76. Text that does not start as a hexadecimal
            // number makes stoul throw, which fails the test.
            bytes.push_back(static_cast<uint8_t>(std::stoul(pair, nullptr, 16)));
            pair.clear();
        }
    }
    // A digit left without its partner would otherwise be dropped silently, and the test would run
    // on fewer bytes than the text seems to give.
    EXPECT_TRUE(pair.empty()) << hex;
    return bytes;
}

MeetReading Read(const std::vector<uint8_t>& bytes)
{
    return ReadMeetMessage(bytes.data(), bytes.size());
}

// Sets four bytes and leaves the rest at their default, which the reader must do too for the
// messages to compare equal.
MeetAddress IPv4(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port)
{
    MeetAddress address;
    address.bytes[0] = a;
    address.bytes[1] = b;
    address.bytes[2] = c;
    address.bytes[3] = d;
    address.port = port;
    return address;
}

// 2001:db8::<last>
MeetAddress IPv6(uint8_t last, uint16_t port)
{
    MeetAddress address;
    address.ipv6 = true;
    address.bytes = {0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, last};
    address.port = port;
    return address;
}

// A failed parse gives an empty code instead of reading from an empty optional; the comparison
// with the documented bytes then fails.
InviteCode TheCode()
{
    return InviteCodeFromSymbols("K7QMXP3DRT").value_or(InviteCode{});
}

// Consecutive values, so that a ticket read from the wrong place is seen at once. The cast wraps:
// from 0xF8 the bytes run to 0xFF and go on from 0x00 to 0x07.
MeetTicket CountingTicket(uint8_t first)
{
    MeetTicket ticket{};
    for (size_t i = 0; i < ticket.size(); ++i)
        ticket[i] = static_cast<uint8_t>(first + i);
    return ticket;
}

// The three messages that docs/meeting-wire.md writes out in full.
MeetMessage DocumentedCode()
{
    MeetMessage message;
    message.kind = MeetKind::Code;
    message.code = TheCode();
    // 600 is 0x0258 and goes out low byte first, as 58 02.
    message.lifetimeSeconds = 600;
    return message;
}

MeetMessage DocumentedJoin()
{
    MeetMessage message;
    message.kind = MeetKind::Join;
    message.code = TheCode();
    message.localAddresses = {IPv4(192, 168, 1, 20, 4523), IPv6(0x20, 4523)};
    return message;
}

MeetMessage DocumentedMeet()
{
    MeetMessage message;
    message.kind = MeetKind::Meet;
    // 258 is 0x0102, written 02 01 00 00: two different bytes, so a wrong byte order cannot go
    // unseen.
    message.attempt = 258;
    message.peer = IPv4(198, 51, 100, 7, 50123);
    message.localAddresses = {IPv4(10, 0, 0, 5, 4523)};
    message.ticket = CountingTicket(0xA0);
    return message;
}

// Four bytes of magic, the kind, then the payload's length in two bytes, low first: 0C 00 is 12,
// for ten symbols and the two bytes of the lifetime. The symbols travel as their ASCII codes, K as
// 4B.
const char* const documentedCode = "4C 56 4D 50 02 0C 00  4B 37 51 4D 58 50 33 44 52 54  58 02";
// The length 0x26 is 38: version 1, ten symbols, the count, then 7 bytes for the IPv4 address and
// 19 for the IPv6 one. Each address is its family, its bytes and its port, low byte first: 4523 is
// 0x11AB, so AB 11.
const char* const documentedJoin =
    "4C 56 4D 50 03 26 00  01  4B 37 51 4D 58 50 33 44 52 54  02"
    "  04 C0 A8 01 14 AB 11"
    "  06 20 01 0D B8 00 00 00 00 00 00 00 00 00 00 00 20 AB 11";
// The length 0x23 is 35: the attempt in 4 bytes, the peer in 7, the count, one address in 7 and
// the ticket in 16.
const char* const documentedMeet =
    "4C 56 4D 50 04 23 00  02 01 00 00  04 C6 33 64 07 CB C3  01"
    "  04 0A 00 00 05 AB 11"
    "  A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF";

TEST(MeetWireDocumented, MessagesAreTheBytesTheDescriptionGives)
{
    const struct {
        MeetMessage message;
        const char* hex;
        size_t size;
    } cases[] = {
        {DocumentedCode(), documentedCode, 19},
        {DocumentedJoin(), documentedJoin, 45},
        {DocumentedMeet(), documentedMeet, 42},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        const std::vector<uint8_t> bytes = Bytes(c.hex);
        // The size is stated on its own, so that a slip in the hexadecimal text is told apart from
        // a fault in the writer or reader.
        ASSERT_EQ(bytes.size(), c.size);
        EXPECT_EQ(Hex(WriteMeetMessage(c.message)), Hex(bytes));
        const MeetReading reading = Read(bytes);
        ASSERT_EQ(reading.outcome, MeetRead::Complete);
        EXPECT_EQ(reading.used, c.size);
        EXPECT_EQ(reading.message, c.message);
    }
}

// One message of each kind, with every field it carries set.
std::vector<MeetMessage> OneOfEachKind()
{
    std::vector<MeetMessage> messages;
    MeetMessage host;
    host.kind = MeetKind::Host;
    // A long address between two short ones, so a reader that took all entries for the same length
    // would lose its place.
    host.localAddresses = {IPv4(192, 168, 1, 20, 4523), IPv6(0x20, 4523), IPv4(10, 0, 0, 5, 4523)};
    messages.push_back(host);

    messages.push_back(DocumentedCode());
    messages.push_back(DocumentedJoin());
    messages.push_back(DocumentedMeet());

    MeetMessage relay;
    relay.kind = MeetKind::Relay;
    relay.ticket = CountingTicket(0xF8);  // runs over 0xFF
    messages.push_back(relay);

    MeetMessage relayed;
    relayed.kind = MeetKind::Relayed;
    // The highest port there is, FF FF on the wire.
    relayed.peer = IPv6(0x99, 65535);
    messages.push_back(relayed);

    MeetMessage refused;
    refused.kind = MeetKind::Refused;
    refused.reason = MeetRefusal::TooManyAttempts;
    messages.push_back(refused);

    MeetMessage alive;
    alive.kind = MeetKind::Alive;
    messages.push_back(alive);
    return messages;
}

// Each sum starts with the 7 header bytes and adds the fields in wire order; 7 and 19 are an IPv4
// and an IPv6 address with family and port. The sizes hold for the messages of OneOfEachKind, so
// adding an address there changes the sum here.
size_t ExpectedSize(MeetKind kind)
{
    switch (kind) {
    case MeetKind::Host:
        return 7 + 1 + 1 + 7 + 19 + 7;
    case MeetKind::Code:
        return 7 + 10 + 2;
    case MeetKind::Join:
        return 7 + 1 + 10 + 1 + 7 + 19;
    case MeetKind::Meet:
        return 7 + 4 + 7 + 1 + 7 + 16;
    case MeetKind::Relay:
        return 7 + 16;
    case MeetKind::Relayed:
        return 7 + 19;
    case MeetKind::Refused:
        return 7 + 1;
    case MeetKind::Alive:
        return 7;
    }
    return 0;
}

// Each kind comes back as it was written, from the front of a longer run of
// bytes (the next message, or a relayed match's first bytes), without taking
// any of what follows.
TEST(MeetWire, EveryKindReadsBackFromTheFrontOfLongerBytes)
{
    for (const MeetMessage& sent : OneOfEachKind()) {
        SCOPED_TRACE(static_cast<int>(sent.kind));
        std::vector<uint8_t> bytes = WriteMeetMessage(sent);
        const size_t size = bytes.size();
        ASSERT_EQ(size, ExpectedSize(sent.kind));
        // The zero before the number is part of the text, so this fits kinds of a single digit, as
        // all here are.
        EXPECT_EQ(Hex(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 5)),
                  "4C 56 4D 50 0" + std::to_string(static_cast<int>(sent.kind)));
        // The length counts the payload without the 7 header bytes. For the Join of 45 bytes it is
        // 38, in the low byte alone.
        EXPECT_EQ(bytes[5] | bytes[6] << 8, static_cast<int>(size - 7));

        // Followed by nothing, by a whole Alive, by three bytes that start no message, and by 600
        // bytes, more than the longest payload allowed. None of them may change what is read from
        // the front.
        for (const std::vector<uint8_t>& following : {std::vector<uint8_t>{}, Bytes("4C 56 4D 50 08 00 00"),
                                                      Bytes("00 01 FF"), std::vector<uint8_t>(600, 0xAB)}) {
            std::vector<uint8_t> longer = bytes;
            longer.insert(longer.end(), following.begin(), following.end());
            const MeetReading reading = Read(longer);
            ASSERT_EQ(reading.outcome, MeetRead::Complete) << Hex(following);
            EXPECT_EQ(reading.used, size);
            EXPECT_EQ(reading.message, sent);
        }
    }
}

TEST(MeetWire, EveryPrefixOfAMessageIsIncomplete)
{
    for (const MeetMessage& sent : OneOfEachKind()) {
        SCOPED_TRACE(static_cast<int>(sent.kind));
        const std::vector<uint8_t> bytes = WriteMeetMessage(sent);
        // Stops one short of the whole message. Length 0 counts as incomplete too, and a reader
        // that used any bytes here would take them from the message still on its way.
        for (size_t length = 0; length < bytes.size(); ++length) {
            const MeetReading reading = ReadMeetMessage(bytes.data(), length);
            EXPECT_EQ(reading.outcome, MeetRead::Incomplete) << "first " << length << " bytes";
            EXPECT_EQ(reading.used, 0u);
        }
    }
    // A null pointer is allowed when there are no bytes, as an empty vector may give one.
    EXPECT_EQ(ReadMeetMessage(nullptr, 0).outcome, MeetRead::Incomplete);
}

// The largest messages of the kinds that list addresses: eight addresses,
// all IPv6.
TEST(MeetWire, EightAddressesOfEitherFamilyFit)
{
    for (const MeetKind kind : {MeetKind::Host, MeetKind::Join, MeetKind::Meet}) {
        MeetMessage sent;
        sent.kind = kind;
        // Every address has its own last byte and port, so a changed order or a repeated entry
        // would be noticed.
        for (uint8_t i = 0; i < 8; ++i)
            sent.localAddresses.push_back(IPv6(i, static_cast<uint16_t>(1000 + i)));
        if (kind == MeetKind::Join)
            sent.code = TheCode();
        if (kind == MeetKind::Meet) {
            sent.attempt = 0xFFFFFFFF;
            sent.peer = IPv6(1, 1);
            sent.ticket = CountingTicket(0);
        }
        const std::vector<uint8_t> bytes = WriteMeetMessage(sent);
        const MeetReading reading = Read(bytes);
        ASSERT_EQ(reading.outcome, MeetRead::Complete) << static_cast<int>(kind);
        EXPECT_EQ(reading.message, sent);
        // The longest here is the Meet: 7 + 4 + 19 + 1 + 8 * 19 + 16 = 199 bytes.
        EXPECT_LE(bytes.size(), largestMeetMessage);
    }
}

// A writer given more local addresses than a message holds sends the first
// eight: what it writes is always a message.
TEST(MeetWire, WritesAtMostEightLocalAddresses)
{
    MeetMessage sent;
    sent.kind = MeetKind::Host;
    for (uint8_t i = 0; i < 10; ++i)
        sent.localAddresses.push_back(IPv4(10, 0, 0, i, 4523));
    const MeetReading reading = Read(WriteMeetMessage(sent));
    ASSERT_EQ(reading.outcome, MeetRead::Complete);
    sent.localAddresses.resize(8);
    EXPECT_EQ(reading.message, sent);
}

// Bytes that no continuation makes a message, and the first length at which
// the reader knows it: the bytes before are still a possible start.
TEST(MeetWire, UnfitBytesAreToldAsSoonAsTheyShow)
{
    struct Case {
        const char* what;
        std::string hex;
        // The number of bytes at which the outcome turns to Unfit. For kind 9 it is 5: the four of
        // the magic are fine, and the fifth gives it away.
        size_t unfitFrom;
    };
    // Some cases cut the documented text just before a byte and put another in its place. The
    // searches go by its spacing and digits, so a change to that text can move the cuts.
    const std::string join = documentedJoin;
    const std::string meet = documentedMeet;
    // A length that no payload of the kind can have is told at byte 7: a Meet needs at least 4 + 7
    // + 1 + 16 = 28, so 0x1B, 27, is unfit. Counts are weighed against the room as soon as they
    // are read: with length 15, version and count leave 13 bytes, and two addresses need at least
    // 14. Families are weighed likewise: with length 9 there are 7 bytes for the last address, too
    // few for family 6.
    const Case cases[] = {
        {"another first byte", "4D 56 4D 50 08 00 00", 1},
        {"a game's handshake", "01 00 03 41 6E 6E", 1},
        {"an HTTP request", "47 45 54 20 2F", 1},
        {"the magic in lower case", "6C 76 6D 70 08 00 00", 1},
        {"the magic's last byte", "4C 56 4D 51 08 00 00", 4},
        {"the resume magic", "4C 56 52 53 01", 3},
        {"kind 0", "4C 56 4D 50 00 00 00", 5},
        {"kind 9", "4C 56 4D 50 09 00 00", 5},
        {"kind 255", "4C 56 4D 50 FF 00 00", 5},
        {"a length over 512", "4C 56 4D 50 01 01 02", 7},
        {"the largest length", "4C 56 4D 50 01 FF FF", 7},
        {"Alive with a payload", "4C 56 4D 50 08 01 00 00", 7},
        {"Code one byte short", "4C 56 4D 50 02 0B 00 4B 37 51 4D 58 50 33 44 52 54 58", 7},
        {"Code one byte long", "4C 56 4D 50 02 0D 00 4B 37 51 4D 58 50 33 44 52 54 58 02 00", 7},
        {"Relay without a ticket", "4C 56 4D 50 05 00 00", 7},
        {"Refused with two bytes", "4C 56 4D 50 07 02 00 01 00", 7},
        {"Relayed shorter than an address", "4C 56 4D 50 06 06 00 04 01 02 03 04 05", 7},
        {"Relayed longer than an address", "4C 56 4D 50 06 14 00", 7},
        {"Host without addresses' count", "4C 56 4D 50 01 01 00 01", 7},
        {"Meet too short for a ticket", "4C 56 4D 50 04 1B 00", 7},
        {"Host of version 2", "4C 56 4D 50 01 02 00 02 00", 8},
        {"Host of version 0", "4C 56 4D 50 01 02 00 00 00", 8},
        {"Join of version 2", "4C 56 4D 50 03 0C 00 02 4B 37 51 4D 58 50 33 44 52 54 00", 8},
        {"Host with nine addresses", "4C 56 4D 50 01 9A 00 01 09", 9},
        {"Host with 255 addresses", "4C 56 4D 50 01 9A 00 01 FF", 9},
        {"Host with room for fewer addresses than it counts", "4C 56 4D 50 01 0F 00 01 02 04 01 02 03 04 05 06",
         9},
        {"Host with bytes after no addresses", "4C 56 4D 50 01 03 00 01 00 00", 9},
        {"Host with family 5", "4C 56 4D 50 01 09 00 01 01 05 01 02 03 04 05 06", 10},
        {"Host with family 0", "4C 56 4D 50 01 09 00 01 01 00 01 02 03 04 05 06", 10},
        {"Host with family 46", "4C 56 4D 50 01 09 00 01 01 2E 01 02 03 04 05 06", 10},
        {"Host's last address IPv6 in the room of an IPv4 one", "4C 56 4D 50 01 09 00 01 01 06", 10},
        {"Host's last address IPv4 with a byte after it", "4C 56 4D 50 01 0A 00 01 01 04 01 02 03 04 05 06 00",
         10},
        {"Relayed IPv4 in the room of an IPv6 address", "4C 56 4D 50 06 13 00 04", 8},
        {"a code with a lower-case letter", "4C 56 4D 50 02 0C 00 4B 37 71 4D 58 50 33 44 52 54 58 02", 10},
        {"a code with a look-alike", "4C 56 4D 50 02 0C 00 4B 37 51 4D 58 50 33 44 52 30 58 02", 17},
        {"a code with a dash", "4C 56 4D 50 02 0C 00 2D 37 51 4D 58 50 33 44 52 54 58 02", 8},
        {"Join with the code's plus", "4C 56 4D 50 03 0C 00 01 2B 4B 37 51 4D 58 50 33 44 52 00", 9},
        {"refusal reason 0", "4C 56 4D 50 07 01 00 00", 8},
        {"refusal reason 5", "4C 56 4D 50 07 01 00 05", 8},
        {"Join with nine addresses", join.substr(0, join.find("  02")) + " 09", 19},
        {"Join's IPv6 address of family 5", join.substr(0, join.rfind("06 20")) + "05", 27},
        {"Meet's peer of family 7", meet.substr(0, meet.find("04 C6")) + "07", 12},
        {"Meet with nine addresses of the peer", meet.substr(0, meet.rfind("01")) + "09", 19},
        // One address fills the rest but the ticket: an IPv4 one leaves 12 bytes over.
        {"Meet with an IPv6 room for an IPv4 address",
         "4C 56 4D 50 04 2F 00 02 01 00 00 04 C6 33 64 07 CB C3 01 04", 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = Bytes(c.hex);
        // A larger value would make the first loop read past the vector and leave the second one
        // nothing to check.
        ASSERT_LE(c.unfitFrom, bytes.size());
        for (size_t length = 0; length < c.unfitFrom; ++length)
            EXPECT_EQ(ReadMeetMessage(bytes.data(), length).outcome, MeetRead::Incomplete) << length << " bytes";
        // Once unfit, the bytes stay unfit however many more arrive, and none are used.
        for (size_t length = c.unfitFrom; length <= bytes.size(); ++length) {
            const MeetReading reading = ReadMeetMessage(bytes.data(), length);
            EXPECT_EQ(reading.outcome, MeetRead::Unfit) << length << " bytes";
            EXPECT_EQ(reading.used, 0u);
        }
    }
}

// Every single byte of a valid message changed to every other value gives a
// message, an unfit one, or one still waiting for bytes (a longer length or
// count); never a different message of the same size that reads back to
// other bytes.
TEST(MeetWire, ChangedBytesNeverReadAsOtherBytes)
{
    for (const MeetMessage& sent : OneOfEachKind()) {
        const std::vector<uint8_t> bytes = WriteMeetMessage(sent);
        for (size_t at = 0; at < bytes.size(); ++at) {
            // One of the 256 values is the byte already there, so the unchanged message is checked
            // as well.
            for (int value = 0; value < 256; ++value) {
                std::vector<uint8_t> changed = bytes;
                changed[at] = static_cast<uint8_t>(value);
                const MeetReading reading = Read(changed);
                // Incomplete and unfit outcomes are both fine here, as when a larger length waits
                // for bytes that do not come.
                if (reading.outcome != MeetRead::Complete)
                    continue;
                // Writing the message again must give the very bytes that were read, so no byte is
                // ignored by the reader and no message has two spellings. A changed port byte, for
                // one, reads as another port and is written back as such.
                const std::vector<uint8_t> written = WriteMeetMessage(reading.message);
                EXPECT_EQ(Hex(written), Hex(std::vector<uint8_t>(changed.begin(), changed.begin() + reading.used)))
                    << "kind " << static_cast<int>(sent.kind) << ", byte " << at << " = " << value;
            }
        }
    }
}

}  // namespace
