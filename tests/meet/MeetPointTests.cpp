// The meeting point's service on the loopback, driven turn by turn. Its clock
// is the test's own (a tick a millisecond, advanced by the test), so that
// deadlines and rates are exact whatever the machine's speed; only the waits
// for bytes to cross the loopback are bounded in turns.
#include "meet/MeetPoint.h"
#include "sockets/SocketTestSupport.h"
#include "support/FrameworkTestEnvironment.h"

#include "klyx/net/TCPClient.h"
#include "klyx/net/TCPServer.h"
#include "klyx/platform/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Drives a MeetPoint over real loopback sockets: a test opens the point with Start, connects Sides
// with Dial, sends messages with Put, and lets the point work by calling Turn, which moves the
// clock and runs Tend once. The Await helpers alternate a read on the client with a Turn, so
// waiting for an answer is also what lets the point produce it. Meet and Relay bring a scenario to
// where host and guest share a ticket and two further connections are paired by it. Limits have to
// be set before Start, which hands them to the point. At 1000 ticks a second, Turn(5000) is five
// seconds to the point.
constexpr uint64_t frequency = 1000;
// Enough turns for bytes to cross the loopback many times over.
constexpr int patientTurns = 3000;
// What one read from a socket may take at most (TCPClient's chunk): the most
// a relayed side may run ahead of its rate, or past the bound of what is held.
constexpr size_t oneRead = 32 * 1024;

// One game's connection to the meeting point, with what it has received.
struct Side {
    // Closed together with the side. A test that closes it by hand sets it to null afterwards, so
    // that the destructor does not close it a second time.
    KLYX::TCPClient* client = nullptr;
    // Bytes read from the socket that Await has not taken yet. What follows a message stays here
    // for the next look.
    std::vector<uint8_t> received;

    Side() = default;
    // Two copies would both close the same client, so a side is passed by reference or pointer.
    Side(const Side&) = delete;
    Side& operator=(const Side&) = delete;
    ~Side()
    {
        if (client)
            client->Close();
    }
};

// The braced list fills the first four of the sixteen bytes and leaves the others zero, so that
// whole addresses can be compared.
MeetAddress Address4(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port)
{
    MeetAddress address;
    address.bytes = {a, b, c, d};
    address.port = port;
    return address;
}

// The address the point sees the side come from, and so the peer it reports to the other party.
// The side must be connected, as the port is the one its own socket was given.
MeetAddress LoopbackFrom(const Side& side)
{
    return Address4(127, 0, 0, 1, side.client->LocalPort());
}

// The list may be empty: several tests host without any local address.
MeetMessage HostMessage(std::vector<MeetAddress> locals)
{
    MeetMessage message;
    message.kind = MeetKind::Host;
    message.localAddresses = std::move(locals);
    return message;
}

MeetMessage JoinMessage(const InviteCode& code, std::vector<MeetAddress> locals)
{
    MeetMessage message;
    message.kind = MeetKind::Join;
    message.code = code;
    message.localAddresses = std::move(locals);
    return message;
}

MeetMessage RelayMessage(const MeetTicket& ticket)
{
    MeetMessage message;
    message.kind = MeetKind::Relay;
    message.ticket = ticket;
    return message;
}

// The bytes step by 7 and wrap at 256; the index / 251 term shifts them so that they do not simply
// repeat every 256 bytes. With seed 1, index 0 gives 1 and index 256 gives 1792 + 1 + 1, which
// wraps to 2. Bytes lost, repeated or out of order in a relay therefore show in a comparison.
std::vector<uint8_t> Pattern(size_t count, uint8_t seed)
{
    std::vector<uint8_t> bytes(count);
    for (size_t index = 0; index < count; ++index)
        bytes[index] = static_cast<uint8_t>(index * 7 + seed + index / 251);
    return bytes;
}

class MeetPointTest : public testing::Test {
protected:
    MeetLimits limits;
    // Lives from Start to TearDown. The sides are locals of the test body, so they have closed by
    // the time the point is destroyed.
    std::unique_ptr<MeetPoint> point;
    uint16_t port = 0;
    // The point's time in ticks. It moves by Turn, and by hand in the backlog test, so nothing
    // expires while a test merely computes.
    uint64_t now = 1;

    // Opens the point with the limits as the test has set them.
    void Start()
    {
        port = SocketTestSupport::FreePort(true);
        KLYX::TCPServer* server = KLYX::TCPServer::Listen(port);
        ASSERT_NE(server, nullptr);
        point = std::make_unique<MeetPoint>(server, limits);
    }

    void TearDown() override { point.reset(); }

    // One call of Tend, however many ticks pass: Turn(5000) is a single jump of five seconds, not
    // 5000 looks at the sockets. A test that needs messages read while time passes takes several
    // smaller turns instead.
    void Turn(uint64_t ticks = 1)
    {
        now += ticks;
        point->Tend(now, frequency);
        // Real time for the loopback to deliver. It is the same millisecond whatever the ticks,
        // and does not count on the point's clock.
        KLYX::Platform::SleepMilliseconds(1);
    }

    // No turn is run here, so the point can take the connection up no sooner than the next Tend.
    void Dial(Side& side)
    {
        side.client = KLYX::TCPClient::Connect(SocketTestSupport::Loopback(port), 0, 2000);
        ASSERT_NE(side.client, nullptr);
    }

    // Sends one whole message. A default MeetMessage is an Alive, which is how the tests keep a
    // host from falling silent.
    static void Put(Side& side, const MeetMessage& message)
    {
        const std::vector<uint8_t> bytes = WriteMeetMessage(message);
        ASSERT_TRUE(side.client->Send(bytes.data(), static_cast<int32_t>(bytes.size())));
    }

    // The next whole message the side receives, within the turns, each of
    // `ticks` on the point's clock; none when it does not come.
    std::optional<MeetMessage> Await(Side& side, uint64_t ticks = 1)
    {
        // Looks before it turns, so a message that is already here costs no time on the point's
        // clock. At one tick a turn the whole wait is at most 3 s of that clock; at 100 ticks it
        // is 300 s.
        for (int turn = 0; turn < patientTurns; ++turn) {
            side.client->Receive(side.received, 0);
            const MeetReading reading = ReadMeetMessage(side.received.data(), side.received.size());
            if (reading.outcome == MeetRead::Complete) {
                // Takes off just the bytes of this message. If a Meet of 42 bytes came right
                // behind a Code of 19, those 42 stay and the next Await returns them without a
                // turn.
                side.received.erase(side.received.begin(), side.received.begin() + static_cast<std::ptrdiff_t>(reading.used));
                return reading.message;
            }
            // No further bytes can mend an unfit start, so waiting on would only use up the turns.
            if (reading.outcome == MeetRead::Unfit)
                return std::nullopt;
            Turn(ticks);
        }
        return std::nullopt;
    }

    // No message and a message of another kind both give none, which compares unequal to any
    // reason, so the caller's EXPECT_EQ fails in either case. The message is consumed all the
    // same.
    std::optional<MeetRefusal> AwaitRefusal(Side& side, uint64_t ticks = 1)
    {
        const std::optional<MeetMessage> message = Await(side, ticks);
        if (!message || message->kind != MeetKind::Refused)
            return std::nullopt;
        return message->reason;
    }

    // Whether the point ends the side's connection, within the turns, each
    // of `ticks` on the point's clock.
    bool AwaitClosed(Side& side, uint64_t ticks = 1)
    {
        for (int turn = 0; turn < patientTurns; ++turn) {
            // The end of a TCP stream shows to the one who reads, so the read comes before the
            // question. Bytes that arrive meanwhile are kept in received.
            side.client->Receive(side.received, 0);
            if (!side.client->IsConnected())
                return true;
            Turn(ticks);
        }
        return false;
    }

    // Bytes the side receives until it has `count`, as far as they come.
    std::vector<uint8_t> AwaitBytes(Side& side, size_t count)
    {
        // Returns all that is held, which may be fewer bytes than asked for when the turns run
        // out, or more when extra ones came; comparing with the expected bytes catches both.
        // Nothing is taken out of received, so a later check still sees these bytes.
        for (int turn = 0; turn < patientTurns && side.received.size() < count; ++turn) {
            side.client->Receive(side.received, 0);
            Turn();
        }
        return side.received;
    }

    // A host with a code and a guest that used it, both having had Meet.
    void Meet(Side& host, Side& guest, MeetMessage& hostMeet, MeetMessage& guestMeet)
    {
        // The order is fixed by the code: the guest can join only with what the host was answered.
        // Host and guest list different local addresses, one against two, so that a mix-up of the
        // lists would show.
        Dial(host);
        Put(host, HostMessage({Address4(10, 0, 0, 5, 4523)}));
        const std::optional<MeetMessage> code = Await(host);
        ASSERT_TRUE(code && code->kind == MeetKind::Code);
        Dial(guest);
        Put(guest, JoinMessage(code->code, {Address4(192, 168, 1, 20, 4523), Address4(192, 168, 1, 21, 4524)}));
        // The turns taken while waiting for the host serve the guest as well; its Meet lies in its
        // socket until the next line reads it.
        const std::optional<MeetMessage> toHost = Await(host);
        const std::optional<MeetMessage> toGuest = Await(guest);
        ASSERT_TRUE(toHost && toHost->kind == MeetKind::Meet);
        ASSERT_TRUE(toGuest && toGuest->kind == MeetKind::Meet);
        hostMeet = *toHost;
        guestMeet = *toGuest;
    }

    // Two relay connections paired by the ticket, both having had Relayed.
    void Relay(const MeetTicket& ticket, Side& first, Side& second)
    {
        // Both tickets are sent before either answer is awaited, because a lone side gets no
        // Relayed: it waits for its partner and is refused when none comes in time.
        Dial(first);
        Put(first, RelayMessage(ticket));
        Dial(second);
        Put(second, RelayMessage(ticket));
        const std::optional<MeetMessage> toFirst = Await(first);
        const std::optional<MeetMessage> toSecond = Await(second);
        ASSERT_TRUE(toFirst && toFirst->kind == MeetKind::Relayed);
        ASSERT_TRUE(toSecond && toSecond->kind == MeetKind::Relayed);
        // Each side is told the other's address, which also shows that these two were paired with
        // each other and not with some older connection of the same ticket.
        EXPECT_EQ(toFirst->peer, LoopbackFrom(second));
        EXPECT_EQ(toSecond->peer, LoopbackFrom(first));
    }

    // A host and guest that met, and the two relay connections of their ticket.
    void RelayedPair(Side& host, Side& guest, Side& first, Side& second)
    {
        MeetMessage hostMeet;
        MeetMessage guestMeet;
        // A fatal assertion leaves only the helper in which it fires. The wrapper passes the
        // failure on, so that Relay is not tried with a ticket that was never received.
        ASSERT_NO_FATAL_FAILURE(Meet(host, guest, hostMeet, guestMeet));
        ASSERT_NO_FATAL_FAILURE(Relay(hostMeet.ticket, first, second));
    }
};

TEST(MeetAddressOf, GivesTheAddressInNetworkOrderWithItsPort)
{
    EXPECT_EQ(MeetAddressOf(KLYX::NetAddress("198.51.100.7", 50123)), Address4(198, 51, 100, 7, 50123));
    MeetAddress six;
    six.ipv6 = true;
    // 2001:db8::20 in full: four bytes of prefix, eleven zeros for the gap, and 0x20 last, as the
    // groups are hexadecimal.
    six.bytes = {0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20};
    six.port = 4523;
    EXPECT_EQ(MeetAddressOf(KLYX::NetAddress("[2001:db8::20]:4523")), six);
}

// Runs with the default limits, so the 600 seconds checked here are the default lifetime of a
// code.
TEST_F(MeetPointTest, HostGetsACodeValidForTenMinutes)
{
    Start();
    Side host;
    Dial(host);
    Put(host, HostMessage({Address4(10, 0, 0, 5, 4523)}));
    const std::optional<MeetMessage> answer = Await(host);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->kind, MeetKind::Code);
    EXPECT_EQ(answer->lifetimeSeconds, 600);
    // The symbols are passed with their length, so the check does not rely on a terminator after
    // them.
    EXPECT_TRUE(InviteCodeFromSymbols(std::string_view(answer->code.symbols.data(), inviteCodeLength)));
    EXPECT_EQ(point->OpenCodes(), 1u);
}

TEST_F(MeetPointTest, GuestAndHostMeetWithOneTicketAndEachOthersAddresses)
{
    Start();
    Side host;
    Side guest;
    MeetMessage toHost;
    MeetMessage toGuest;
    ASSERT_NO_FATAL_FAILURE(Meet(host, guest, toHost, toGuest));

    EXPECT_EQ(toHost.ticket, toGuest.ticket);
    EXPECT_NE(toHost.ticket, MeetTicket{});
    EXPECT_EQ(toHost.attempt, toGuest.attempt);
    // The peers cross over: the host is given the address the guest connected from, and the guest
    // the host's. The local addresses cross in the same way below, in the order they were sent.
    EXPECT_EQ(toHost.peer, LoopbackFrom(guest));
    EXPECT_EQ(toGuest.peer, LoopbackFrom(host));
    EXPECT_EQ(toHost.localAddresses,
              (std::vector<MeetAddress>{Address4(192, 168, 1, 20, 4523), Address4(192, 168, 1, 21, 4524)}));
    EXPECT_EQ(toGuest.localAddresses, std::vector<MeetAddress>{Address4(10, 0, 0, 5, 4523)});
    // Once used, the code is gone.
    EXPECT_EQ(point->OpenCodes(), 0u);
}

TEST_F(MeetPointTest, AUsedCodeIsRefusedToTheNextGuest)
{
    Start();
    Side host;
    Dial(host);
    Put(host, HostMessage({}));
    const std::optional<MeetMessage> code = Await(host);
    ASSERT_TRUE(code);
    Side guest;
    Dial(guest);
    Put(guest, JoinMessage(code->code, {}));
    // The guest's answer has to be here before the late one dials, so that the code is used up by
    // then. The late guest is told the same as one with a code that was never given out.
    ASSERT_TRUE(Await(guest));
    Side late;
    Dial(late);
    Put(late, JoinMessage(code->code, {}));
    EXPECT_EQ(AwaitRefusal(late), MeetRefusal::UnknownCode);
    EXPECT_TRUE(AwaitClosed(late));
}

// All sides come from the loopback address and so share one count of wrong codes. Three are each
// answered with UnknownCode; the fourth join is turned away before its code counts, and the host's
// code stays open.
TEST_F(MeetPointTest, WrongCodesAreRefusedAndTooManyShutTheAddressOutUntilTheWindowEnds)
{
    limits.wrongCodesPerMinute = 3;
    limits.wrongCodeWindowSeconds = 5;
    Start();
    Side host;
    Dial(host);
    Put(host, HostMessage({}));
    const std::optional<MeetMessage> code = Await(host);
    ASSERT_TRUE(code);
    // Differs from the host's code in the first symbol at least: a code that begins with A is met
    // with Cs, any other with As.
    const InviteCode wrong = *InviteCodeFromSymbols(code->code.symbols[0] == 'A' ? "CCCCCCCCCC" : "AAAAAAAAAA");

    for (size_t attempt = 0; attempt < limits.wrongCodesPerMinute; ++attempt) {
        Side guest;
        Dial(guest);
        Put(guest, JoinMessage(wrong, {}));
        EXPECT_EQ(AwaitRefusal(guest), MeetRefusal::UnknownCode) << attempt;
        EXPECT_TRUE(AwaitClosed(guest)) << attempt;
    }
    // Even the right code, until the window is over.
    {
        Side guest;
        Dial(guest);
        Put(guest, JoinMessage(code->code, {}));
        EXPECT_EQ(AwaitRefusal(guest), MeetRefusal::TooManyAttempts);
        EXPECT_TRUE(AwaitClosed(guest));
        EXPECT_EQ(point->OpenCodes(), 1u);
    }
    Put(host, MeetMessage{});  // Alive, as the window passes
    // 5000 ticks are the whole window of 5 s. It began before this turn, so it is over whichever
    // wrong code opened it.
    Turn(5000);
    Side guest;
    Dial(guest);
    Put(guest, JoinMessage(code->code, {}));
    const std::optional<MeetMessage> meet = Await(guest);
    ASSERT_TRUE(meet);
    EXPECT_EQ(meet->kind, MeetKind::Meet);
}

// Each start gets a connection of its own, because the refusal ends the connection. The first two
// cannot be read as messages; the last two can, but are of kinds that may not open a conversation.
TEST_F(MeetPointTest, MessagesThatAreNotOnesAGameMaySendFirstAreRefusedAsBad)
{
    Start();
    MeetMessage code;
    code.kind = MeetKind::Code;
    code.code = *InviteCodeFromSymbols("K7QMXP3DRT");
    MeetMessage alive;
    alive.kind = MeetKind::Alive;
    const std::vector<std::vector<uint8_t>> firsts = {
        {'L', 'V', 'M', 'Q'},  // not the magic
        {'L', 'V', 'M', 'P', 9, 0, 0},  // no such kind
        WriteMeetMessage(code),  // the point's to send
        WriteMeetMessage(alive),  // nothing to keep alive yet
    };
    for (size_t index = 0; index < firsts.size(); ++index) {
        Side side;
        Dial(side);
        // Sent raw instead of with Put, since not every entry is a message that could be written
        // from a MeetMessage.
        ASSERT_TRUE(side.client->Send(firsts[index].data(), static_cast<int32_t>(firsts[index].size())));
        EXPECT_EQ(AwaitRefusal(side), MeetRefusal::BadMessage) << index;
        EXPECT_TRUE(AwaitClosed(side)) << index;
    }
    EXPECT_EQ(point->Connections(), 0u);
}

// No host and guest have met here, so the point has no ticket at all. The reason is the one given
// for an unknown code.
TEST_F(MeetPointTest, UnknownRelayTicketIsRefused)
{
    Start();
    Side side;
    Dial(side);
    Put(side, RelayMessage(MeetTicket{1, 2, 3}));
    EXPECT_EQ(AwaitRefusal(side), MeetRefusal::UnknownCode);
    EXPECT_TRUE(AwaitClosed(side));
}

TEST_F(MeetPointTest, RelayCarriesBytesBothWaysUnchanged)
{
    Start();
    Side host;
    Side guest;
    Side first;
    Side second;
    ASSERT_NO_FATAL_FAILURE(RelayedPair(host, guest, first, second));

    // Lengths and seeds differ between the two ways, so bytes echoed to their sender or sent the
    // wrong way would not match.
    const std::vector<uint8_t> there = Pattern(5000, 1);
    const std::vector<uint8_t> back = Pattern(3000, 2);
    ASSERT_TRUE(first.client->Send(there.data(), static_cast<int32_t>(there.size())));
    ASSERT_TRUE(second.client->Send(back.data(), static_cast<int32_t>(back.size())));
    EXPECT_EQ(AwaitBytes(second, there.size()), there);
    EXPECT_EQ(AwaitBytes(first, back.size()), back);

    // One side leaving ends the other.
    first.client->Close();
    first.client = nullptr;
    EXPECT_TRUE(AwaitClosed(second));
}

// The wait starts when the point reads the Relay, which may be in the jump of 2000 ticks or after
// it. In the later case AwaitRefusal still adds up to 3000 ticks, more than the 2 s the wait
// lasts.
TEST_F(MeetPointTest, ARelayTicketUnpairedInTimeIsRefused)
{
    limits.relayPairingSeconds = 2;
    Start();
    Side host;
    Side guest;
    MeetMessage hostMeet;
    MeetMessage guestMeet;
    ASSERT_NO_FATAL_FAILURE(Meet(host, guest, hostMeet, guestMeet));
    Side alone;
    Dial(alone);
    Put(alone, RelayMessage(hostMeet.ticket));
    Turn(2000);
    EXPECT_EQ(AwaitRefusal(alone), MeetRefusal::UnknownCode);
    EXPECT_TRUE(AwaitClosed(alone));
}

// A ticket is not used up by pairing: within its time it pairs two new connections, whether the
// earlier relay is gone or still runs.
TEST_F(MeetPointTest, ATicketPairsAgainAfterItsRelayEndedAndBesideOneStillOpen)
{
    limits.connectionsPerAddress = 64;  // each round's connections may not all be swept yet
    Start();
    for (const bool olderEnds : {true, false}) {
        SCOPED_TRACE(olderEnds ? "after the relay ended" : "beside the relay still open");
        Side host;
        Side guest;
        MeetMessage hostMeet;
        MeetMessage guestMeet;
        ASSERT_NO_FATAL_FAILURE(Meet(host, guest, hostMeet, guestMeet));
        Side first;
        Side second;
        ASSERT_NO_FATAL_FAILURE(Relay(hostMeet.ticket, first, second));
        if (olderEnds) {
            first.client->Close();
            first.client = nullptr;
            // Waiting for the partner's end makes sure the point has taken the older relay down
            // before the new connections bring the ticket.
            ASSERT_TRUE(AwaitClosed(second));
        }

        Side hostAgain;
        Side guestAgain;
        ASSERT_NO_FATAL_FAILURE(Relay(hostMeet.ticket, hostAgain, guestAgain));
        const std::vector<uint8_t> there = Pattern(700, 6);
        const std::vector<uint8_t> back = Pattern(900, 7);
        ASSERT_TRUE(hostAgain.client->Send(there.data(), static_cast<int32_t>(there.size())));
        ASSERT_TRUE(guestAgain.client->Send(back.data(), static_cast<int32_t>(back.size())));
        EXPECT_EQ(AwaitBytes(guestAgain, there.size()), there);
        EXPECT_EQ(AwaitBytes(hostAgain, back.size()), back);
        if (!olderEnds) {
            // Neither relay takes the other's bytes.
            const std::vector<uint8_t> older = Pattern(500, 8);
            ASSERT_TRUE(first.client->Send(older.data(), static_cast<int32_t>(older.size())));
            EXPECT_EQ(AwaitBytes(second, older.size()), older);
            // One more read, to pick up anything the older relay may have put here. AwaitBytes
            // left the earlier bytes in received, so the whole must still equal what was sent on
            // the newer relay.
            guestAgain.client->Receive(guestAgain.received, 0);
            EXPECT_EQ(guestAgain.received, there);
        }
    }
}

TEST_F(MeetPointTest, ALoneRelayIsRefusedAfterItsWaitAndTheTicketPairsLater)
{
    limits.relayPairingSeconds = 2;
    Start();
    Side host;
    Side guest;
    MeetMessage hostMeet;
    MeetMessage guestMeet;
    ASSERT_NO_FATAL_FAILURE(Meet(host, guest, hostMeet, guestMeet));
    // Longer than a wait since Meet: the wait runs from the first Relay.
    Turn(3000);
    Side alone;
    Dial(alone);
    Put(alone, RelayMessage(hostMeet.ticket));
    // At 100 ticks a turn the 2 s are over after about 20 turns, far within the bound.
    EXPECT_EQ(AwaitRefusal(alone, 100), MeetRefusal::UnknownCode);
    EXPECT_TRUE(AwaitClosed(alone));

    // A new wait: a partner that comes a second after the next Relay is paired.
    Side first;
    Dial(first);
    Put(first, RelayMessage(hostMeet.ticket));
    // Ten turns of 100 ticks make 1 s, half of the pairing wait. Small turns also let the point
    // read the Relay early in that second, so that the wait really runs before the partner comes.
    for (int turn = 0; turn < 10; ++turn)
        Turn(100);
    Side second;
    Dial(second);
    Put(second, RelayMessage(hostMeet.ticket));
    const std::optional<MeetMessage> toFirst = Await(first);
    const std::optional<MeetMessage> toSecond = Await(second);
    ASSERT_TRUE(toFirst);
    ASSERT_TRUE(toSecond);
    EXPECT_EQ(toFirst->kind, MeetKind::Relayed);
    EXPECT_EQ(toSecond->kind, MeetKind::Relayed);
}

// The ticket is needed to pair, not to carry. Once its 10 s are over a newcomer with it is
// refused, while the pair it made still passes bytes.
TEST_F(MeetPointTest, ATicketIsForgottenAfterItsTimeWhileItsOpenRelayGoesOn)
{
    limits.ticketSeconds = 10;
    Start();
    Side host;
    Side guest;
    MeetMessage hostMeet;
    MeetMessage guestMeet;
    ASSERT_NO_FATAL_FAILURE(Meet(host, guest, hostMeet, guestMeet));
    Side first;
    Side second;
    ASSERT_NO_FATAL_FAILURE(Relay(hostMeet.ticket, first, second));
    EXPECT_EQ(point->KnownTickets(), 1u);
    Turn(10000);
    EXPECT_EQ(point->KnownTickets(), 0u);

    Side late;
    Dial(late);
    Put(late, RelayMessage(hostMeet.ticket));
    EXPECT_EQ(AwaitRefusal(late), MeetRefusal::UnknownCode);
    EXPECT_TRUE(AwaitClosed(late));
    const std::vector<uint8_t> record = Pattern(32, 9);
    ASSERT_TRUE(first.client->Send(record.data(), static_cast<int32_t>(record.size())));
    EXPECT_EQ(AwaitBytes(second, record.size()), record);
}

// One ticket fills the table, so the second host can still get a code but its guest cannot meet
// it. TooBusy must not use the code up, or the host would wait for nobody.
TEST_F(MeetPointTest, AFullTableOfTicketsRefusesAJoinAsTooBusyAndTheCodeStaysUsable)
{
    limits.tickets = 1;
    limits.ticketSeconds = 10;
    Start();
    Side host;
    Side guest;
    MeetMessage hostMeet;
    MeetMessage guestMeet;
    ASSERT_NO_FATAL_FAILURE(Meet(host, guest, hostMeet, guestMeet));

    Side waitingHost;
    Dial(waitingHost);
    Put(waitingHost, HostMessage({}));
    const std::optional<MeetMessage> code = Await(waitingHost);
    ASSERT_TRUE(code && code->kind == MeetKind::Code);
    {
        Side turnedAway;
        Dial(turnedAway);
        Put(turnedAway, JoinMessage(code->code, {}));
        EXPECT_EQ(AwaitRefusal(turnedAway), MeetRefusal::TooBusy);
        EXPECT_TRUE(AwaitClosed(turnedAway));
    }
    EXPECT_EQ(point->OpenCodes(), 1u);

    // Once the first ticket is forgotten, the code meets its guest.
    Put(waitingHost, MeetMessage{});  // Alive
    // Ten seconds see the first ticket out and free its place. The code, with its default lifetime
    // of 600 s, is still good.
    Turn(10000);
    Side laterGuest;
    Dial(laterGuest);
    Put(laterGuest, JoinMessage(code->code, {}));
    const std::optional<MeetMessage> meet = Await(laterGuest);
    ASSERT_TRUE(meet);
    EXPECT_EQ(meet->kind, MeetKind::Meet);
    const std::optional<MeetMessage> toHost = Await(waitingHost);
    ASSERT_TRUE(toHost);
    EXPECT_EQ(toHost->kind, MeetKind::Meet);
}

// An unused code ends its host at its deadline; a used one is no longer timed.
TEST_F(MeetPointTest, AnUnusedCodeClosesItsHostWhenItExpiresAndAUsedOneDoesNot)
{
    limits.codeSeconds = 5;
    Start();
    for (const bool used : {false, true}) {
        SCOPED_TRACE(used ? "used" : "unused");
        Side host;
        Dial(host);
        Put(host, HostMessage({}));
        const std::optional<MeetMessage> code = Await(host);
        ASSERT_TRUE(code && code->kind == MeetKind::Code);
        // Declared outside the branch so that the guest stays connected until the end of the
        // round. In the unused round it has no client, which its destructor allows for.
        Side guest;
        if (used) {
            Dial(guest);
            Put(guest, JoinMessage(code->code, {}));
            // The host's Meet shows that the code was used before the clock jumps over its
            // deadline.
            ASSERT_TRUE(Await(host));
        }
        Turn(5000);
        if (!used) {
            EXPECT_TRUE(AwaitClosed(host));
            EXPECT_EQ(point->OpenCodes(), 0u);
            continue;
        }
        for (int turn = 0; turn < 20; ++turn)
            Turn();
        host.client->Receive(host.received, 0);
        EXPECT_TRUE(host.client->IsConnected());
    }
}

// Connections that wait quietly are looked at less often than every turn,
// but their leaving still frees their place: a host's code, a lone relay
// side's wait.
TEST_F(MeetPointTest, AQuietConnectionThatLeavesIsNoticed)
{
    Start();
    Side host;
    Side guest;
    MeetMessage hostMeet;
    MeetMessage guestMeet;
    ASSERT_NO_FATAL_FAILURE(Meet(host, guest, hostMeet, guestMeet));
    Side waitingHost;
    Dial(waitingHost);
    Put(waitingHost, HostMessage({}));
    ASSERT_TRUE(Await(waitingHost));
    Side alone;
    Dial(alone);
    Put(alone, RelayMessage(hostMeet.ticket));
    for (int turn = 0; turn < 10; ++turn)
        Turn();
    // Host, guest, waiting host and lone relay side. The ten turns before give the point time to
    // take up the last Relay, so that a side really is waiting when it leaves.
    ASSERT_EQ(point->Connections(), 4u);

    for (Side* leaving : {&waitingHost, &alone, &host, &guest}) {
        leaving->client->Close();
        leaving->client = nullptr;
    }
    for (int turn = 0; turn < patientTurns && point->Connections() > 0; ++turn)
        Turn();
    EXPECT_EQ(point->Connections(), 0u);
    EXPECT_EQ(point->OpenCodes(), 0u);
    // The ticket waits anew: the next two that bring it are paired.
    Side first;
    Side second;
    // Were the side that left still held as the waiting one, the first newcomer would be paired
    // with it, and the two would not be told each other's addresses.
    ASSERT_NO_FATAL_FAILURE(Relay(hostMeet.ticket, first, second));
}

TEST_F(MeetPointTest, AConnectionWithoutAWholeMessageIsClosedAtItsDeadline)
{
    Start();
    Side silent;
    Dial(silent);
    // Five of the seven header bytes: a possible start of a Host message, so the point has to wait
    // for more instead of refusing it as bad.
    const std::vector<uint8_t> half = {'L', 'V', 'M', 'P', 1};
    ASSERT_TRUE(silent.client->Send(half.data(), static_cast<int32_t>(half.size())));
    for (int turn = 0; turn < 50; ++turn)
        Turn(100);  // 5 s
    silent.client->Receive(silent.received, 0);
    EXPECT_TRUE(silent.client->IsConnected());
    EXPECT_EQ(point->Connections(), 1u);
    // Brings the silent time to about 10 s. AwaitClosed then adds up to 3 s more, for a connection
    // that the point took up a turn or two late.
    Turn(5000);
    EXPECT_TRUE(AwaitClosed(silent));
    EXPECT_EQ(point->Connections(), 0u);
}

// Four rounds of 20 s: the kept host sends an Alive in each, the silent one nothing for all 80 s.
// The time passes in turns of 1 s, so an Alive that needs a few turns to cross is still read only
// seconds after it was sent.
TEST_F(MeetPointTest, AHostKeptAliveStaysAndASilentOneIsClosed)
{
    Start();
    Side kept;
    Side silent;
    Dial(kept);
    Dial(silent);
    Put(kept, HostMessage({}));
    Put(silent, HostMessage({}));
    ASSERT_TRUE(Await(kept));
    ASSERT_TRUE(Await(silent));
    for (int alive = 0; alive < 4; ++alive) {
        Put(kept, MeetMessage{});
        for (int turn = 0; turn < 20; ++turn)
            Turn(1000);
    }
    EXPECT_TRUE(AwaitClosed(silent));
    kept.client->Receive(kept.received, 0);
    EXPECT_TRUE(kept.client->IsConnected());
    // The one code left is the kept host's; the silent host's went with its connection.
    EXPECT_EQ(point->OpenCodes(), 1u);
}

TEST_F(MeetPointTest, ConnectionsAndCodesOverAnAddresssLimitsAreRefused)
{
    limits.connectionsPerAddress = 2;
    limits.openCodesPerAddress = 1;
    Start();
    Side host;
    Dial(host);
    Put(host, HostMessage({}));
    ASSERT_TRUE(Await(host));
    Side second;
    Dial(second);
    Put(second, HostMessage({}));
    EXPECT_EQ(AwaitRefusal(second), MeetRefusal::TooManyAttempts);
    // The refused connection has to be gone, as with two places for the address the next one could
    // not be let in.
    EXPECT_TRUE(AwaitClosed(second));

    Side another;
    Dial(another);
    // Lets the point take up this connection, the second of the two allowed, before the third
    // dials. The third sends nothing: connecting alone is enough to be refused.
    Turn();
    Side third;
    Dial(third);
    EXPECT_EQ(AwaitRefusal(third), MeetRefusal::TooManyAttempts);
    EXPECT_TRUE(AwaitClosed(third));
}

TEST_F(MeetPointTest, AFloodingRelaySideIsHeldToItsRateWhileAnotherRelayMoves)
{
    Start();
    Side floodHost;
    Side floodGuest;
    Side flooder;
    Side flooded;
    ASSERT_NO_FATAL_FAILURE(RelayedPair(floodHost, floodGuest, flooder, flooded));
    Side host;
    Side guest;
    Side first;
    Side second;
    ASSERT_NO_FATAL_FAILURE(RelayedPair(host, guest, first, second));

    const std::vector<uint8_t> flood = Pattern(64 * 1024, 3);
    const std::vector<uint8_t> record = Pattern(100, 4);
    ASSERT_TRUE(first.client->Send(record.data(), static_cast<int32_t>(record.size())));
    const uint64_t floodStart = now;
    for (int turn = 0; turn < 2000; ++turn) {
        // The thread that sends also runs Tend, so a send that waited for room would stop the
        // point from ever making any.
        flooder.client->SendWithoutWaiting(flood.data(), static_cast<int32_t>(flood.size()));
        flooded.client->Receive(flooded.received, 0);
        second.client->Receive(second.received, 0);
        Turn();
    }
    const double seconds = static_cast<double>(now - floodStart) / frequency;
    // Without this, a relay that carried nothing at all would pass the upper bound.
    EXPECT_GT(flooded.received.size(), 0u);
    // 2000 turns of one tick are 2 s, so at most three seconds' worth of the rate may arrive, plus
    // one read of 32 KiB. The flood offers 2000 times 64 KiB, about 125 MiB in all.
    EXPECT_LE(flooded.received.size(), static_cast<size_t>(limits.relayBytesPerSecond * (seconds + 1)) + oneRead);
    EXPECT_EQ(second.received, record);
}

TEST_F(MeetPointTest, ASideThatDoesNotReadHoldsOnlyABoundedBacklog)
{
    // About 67 KB a tick, a little more than the 64 KiB offered each turn, so that the rate does
    // not hold the flood back and the backlog is what limits it.
    limits.relayBytesPerSecond = 64.0 * 1024 * 1024;
    limits.idleSeconds = 1000;  // the flood may take many turns to fill the system's buffers
    Start();
    Side host;
    Side guest;
    Side flooder;
    Side deaf;
    ASSERT_NO_FATAL_FAILURE(RelayedPair(host, guest, flooder, deaf));

    const std::vector<uint8_t> flood = Pattern(64 * 1024, 5);
    size_t mostHeld = 0;
    // The point's own backlog grows only after the system's buffers towards the deaf side are
    // full. That may take many turns, so Tend is called directly, without the sleep in Turn. At
    // most 60000 ticks pass, 60 s, well under the idle limit set above.
    for (int turn = 0; turn < 20 * patientTurns && mostHeld < limits.relayBacklog; ++turn) {
        flooder.client->SendWithoutWaiting(flood.data(), static_cast<int32_t>(flood.size()));
        now += 1;
        point->Tend(now, frequency);
        mostHeld = std::max(mostHeld, point->HeldBytes());
    }
    // Shows that the backlog was really filled; otherwise the upper bound below would say nothing.
    EXPECT_GE(mostHeld, limits.relayBacklog);
    // Goes on pushing with the backlog full, which is when an unbounded store would keep growing.
    for (int turn = 0; turn < 200; ++turn) {
        flooder.client->SendWithoutWaiting(flood.data(), static_cast<int32_t>(flood.size()));
        Turn();
        mostHeld = std::max(mostHeld, point->HeldBytes());
    }
    EXPECT_LE(mostHeld, limits.relayBacklog + oneRead);
    EXPECT_EQ(point->Connections(), 4u);  // nobody was dropped
}

}  // namespace
