/*
 * Brings two players together through a meeting point, from both ends. The host asks for an invite
 * code over a control connection, keeps that connection while it waits, and is driven by repeated
 * Tend calls; once a Meet message arrives, a Rendezvous takes over and either yields the match's
 * connection or leads to a new code. The guest does the same in one blocking call: it sends the
 * code, awaits Meet, then polls its own Rendezvous. Both sides hold their control link open until
 * the race is decided.
 */
#include "game/console/MeetingDialogue.h"

#include "game/network/MeetLink.h"

#include "meet/MeetAddresses.h"

#include "klyx/base/ErrorLog.h"
#include "klyx/net/LocalIPv6.h"
#include "klyx/net/TCPClient.h"
#include "klyx/platform/Clock.h"
#include "klyx/platform/Interruption.h"

namespace {

// The pause between two polls, both when awaiting an answer and in the guest's race; an
// interruption is noticed after at most about one such pause.
constexpr uint32_t turnMilliseconds = 20;

uint64_t Now()
{
    return KLYX::Platform::ReadHighResolutionCounter();
}

// Converts seconds to counter units, so that a deadline can be compared with Now(): at 10,000,000
// ticks a second, 5.0 seconds become 50,000,000.
uint64_t Ticks(double seconds)
{
    return static_cast<uint64_t>(seconds * static_cast<double>(KLYX::Platform::HighResolutionFrequency()));
}

const char* RefusalText(MeetRefusal reason)
{
    switch (reason) {
    case MeetRefusal::UnknownCode:
        return "it knows no such code";
    case MeetRefusal::TooManyAttempts:
        return "too many attempts from this address";
    case MeetRefusal::TooBusy:
        return "it is too busy";
    case MeetRefusal::BadMessage:
        return "it does not understand this game";
    }
    // Reached only by a value that is none of the reasons above.
    return "no reason given";
}

// A connection to the meeting point, or null.
std::unique_ptr<MeetLink> ReachMeetingPoint(const std::string& meetingPoint)
{
    const std::vector<KLYX::NetAddress> addresses = MeetingPointAddressesOf(meetingPoint);
    if (addresses.empty())
        return nullptr;
    KLYX::TCPClient* connection = KLYX::TCPClient::ConnectToFirst(addresses, meetingPointConnectMilliseconds);
    if (!connection)
        return nullptr;
    return std::make_unique<MeetLink>(connection);
}

// The meeting point's next message within the answer limit; none when it
// broke, stayed silent or Ctrl+C was pressed.
std::optional<MeetMessage> AwaitAnswer(MeetLink& link, double seconds)
{
    const uint64_t ends = Now() + Ticks(seconds);
    while (!KLYX::Platform::Interrupted() && Now() < ends) {
        MeetMessage message;
        switch (link.Receive(message)) {
        case MeetLink::Arrival::Message:
            return message;
        case MeetLink::Arrival::Broken:
            return std::nullopt;
        case MeetLink::Arrival::Nothing:
            KLYX::Platform::SleepMilliseconds(turnMilliseconds);
            break;
        }
    }
    return std::nullopt;
}

// Keeps the first mostMeetLocalAddresses entries and drops the rest, so the order of the list
// decides which ones the guest learns.
std::vector<MeetAddress> WireAddresses(const std::vector<KLYX::NetAddress>& addresses)
{
    std::vector<MeetAddress> made;
    for (const KLYX::NetAddress& address : addresses)
        if (made.size() < mostMeetLocalAddresses)
            made.push_back(MeetAddressOf(address));
    return made;
}

void TellRoute(std::ostream& out, MatchRoute route)
{
    out << (route == MatchRoute::Direct ? "Connected directly." : "Connected through the meeting point.")
        << std::endl;
}

}  // namespace

std::vector<KLYX::NetAddress> GamePortAddresses(uint16_t port)
{
    std::vector<KLYX::NetAddress> addresses;
    const KLYX::NetAddress ipv4(KLYX::GetLocalIP(), port);
    if (ipv4.ip != 0 && (ipv4.ip >> 24) != 127)
        addresses.push_back(ipv4);
    if (std::optional<KLYX::NetAddress> ipv6 = KLYX::GlobalIPv6Address()) {
        ipv6->port = port;
        addresses.push_back(*ipv6);
    }
    return addresses;
}

MeetingHost::MeetingHost(std::string meetingPoint, std::vector<KLYX::NetAddress> localAddresses, std::ostream& out)
    : meetingPoint(std::move(meetingPoint)), localAddresses(std::move(localAddresses)), out(out)
{
}

MeetingHost::~MeetingHost() = default;

void MeetingHost::Start()
{
    // Start also runs again after an expired code or a failed race. Dropping the old link and code
    // first means that a failed request leaves control null, and TendControl then has nothing to
    // do while the game port goes on serving players who come by address.
    EndControl();
    std::unique_ptr<MeetLink> link = ReachMeetingPoint(meetingPoint);
    if (!link) {
        if (!KLYX::Platform::Interrupted())
            out << "No invite code: could not reach the meeting point at " << meetingPoint << "." << std::endl;
        return;
    }
    MeetMessage host;
    host.kind = MeetKind::Host;
    host.localAddresses = WireAddresses(localAddresses);
    const std::optional<MeetMessage> answer =
        link->Send(host) ? AwaitAnswer(*link, meetingPointAnswerSeconds) : std::nullopt;
    if (KLYX::Platform::Interrupted())
        return;
    if (answer && answer->kind == MeetKind::Code) {
        codeText = InviteCodeText(answer->code);
        out << "Invite code: " << codeText << std::endl;
        // Only a granted code moves the link into the member; on the other paths it is destroyed
        // when Start returns.
        control = std::move(link);
        nextAlive = Now() + Ticks(meetingPointAliveSeconds);
        return;
    }
    out << "No invite code: the meeting point at " << meetingPoint;
    if (answer && answer->kind == MeetKind::Refused)
        out << " refuses: " << RefusalText(answer->reason) << "." << std::endl;
    else
        out << " did not answer." << std::endl;
}

void MeetingHost::EndControl()
{
    control.reset();
    codeText.clear();
}

KLYX::TCPClient* MeetingHost::Tend(KLYX::TCPClient* accepted)
{
    const uint64_t now = Now();
    const uint64_t frequency = KLYX::Platform::HighResolutionFrequency();
    // The Meet first: the guest it announces may be the one at the port.
    if (!rendezvous)
        TendControl(now, frequency);
    if (!rendezvous) {
        // A player who came straight to the port has no route through the meeting point, so one
        // kept from an earlier guest must not be reported for this connection.
        wayBack.reset();
        return accepted;
    }
    // From here on a connection at the game port is a candidate in the race and no longer goes
    // straight to the caller.
    rendezvous->Offer(accepted);
    switch (rendezvous->Tend(now)) {
    case Rendezvous::Outcome::Pending:
        return nullptr;
    case Rendezvous::Outcome::Won: {
        TellRoute(out, rendezvous->Route());
        // The winner and the way back are taken out before the reset destroys the rendezvous that
        // holds them. EndControl then gives up the code, which has served its purpose.
        KLYX::TCPClient* connection = rendezvous->TakeWinner();
        wayBack = rendezvous->WayBack();
        rendezvous.reset();
        EndControl();
        return connection;
    }
    case Rendezvous::Outcome::Failed:
        break;
    }
    rendezvous.reset();
    out << "The guest of the invite code could not get through; asking for a new code." << std::endl;
    Start();
    return nullptr;
}

void MeetingHost::TendControl(uint64_t now, uint64_t frequency)
{
    if (!control)
        return;
    if (now >= nextAlive) {
        MeetMessage alive;
        alive.kind = MeetKind::Alive;
        control->Send(alive);
        // Counted from this turn and not from the missed time, so a late turn sends one message
        // instead of several in a row.
        nextAlive = now + Ticks(meetingPointAliveSeconds);
    }
    MeetMessage message;
    switch (control->Receive(message)) {
    case MeetLink::Arrival::Nothing:
        return;
    case MeetLink::Arrival::Message:
        if (message.kind == MeetKind::Meet) {
            // The control connection stays open, unread, while the two dial:
            // its NAT mapping is the one the guest's request must find.
            const KLYX::TCPClient& connection = control->Connection();
            rendezvous = std::make_unique<Rendezvous>(RendezvousRole::Host, message, connection.LocalPort(),
                                                      connection.Remote(), now, frequency);
            return;
        }
        break;
    case MeetLink::Arrival::Broken:
        break;
    }
    // Closed (the code expired), or a message out of turn.
    out << "The invite code " << codeText << " has expired; asking for a new one." << std::endl;
    Start();
}

KLYX::TCPClient* JoinByInviteCode(const InviteCode& code, const std::string& meetingPoint, std::ostream& out,
                                  MeetRoute& wayBack)
{
    out << "Asking the meeting point at " << meetingPoint << " for the match of " << InviteCodeText(code) << "..."
        << std::endl;
    std::unique_ptr<MeetLink> link = ReachMeetingPoint(meetingPoint);
    if (!link) {
        if (!KLYX::Platform::Interrupted())
            out << "Could not reach the meeting point at " << meetingPoint << "." << std::endl;
        return nullptr;
    }
    MeetMessage join;
    join.kind = MeetKind::Join;
    join.code = code;
    // A guest listens nowhere: it gives no local address, and dials the host's.
    const std::optional<MeetMessage> answer =
        link->Send(join) ? AwaitAnswer(*link, meetingPointAnswerSeconds) : std::nullopt;
    // An interrupted wait also ends without an answer, so this check comes before the meeting
    // point is blamed for silence.
    if (KLYX::Platform::Interrupted())
        return nullptr;
    // A message of another kind is treated like silence; past this test the answer is either Meet
    // or Refused.
    if (!answer || (answer->kind != MeetKind::Meet && answer->kind != MeetKind::Refused)) {
        out << "The meeting point at " << meetingPoint << " did not answer." << std::endl;
        return nullptr;
    }
    if (answer->kind == MeetKind::Refused) {
        switch (answer->reason) {
        case MeetRefusal::UnknownCode:
            out << "The meeting point knows no match by that invite code: it may be mistyped, used or expired."
                << std::endl;
            break;
        case MeetRefusal::TooManyAttempts:
            out << "The meeting point refuses: too many wrong invite codes from this address. Try again in a minute."
                << std::endl;
            break;
        default:
            out << "The meeting point refuses: " << RefusalText(answer->reason) << "." << std::endl;
            break;
        }
        return nullptr;
    }
    // The link stays in this function's scope during the whole race, which keeps the control
    // connection open until the function returns.
    const KLYX::TCPClient& control = link->Connection();
    Rendezvous rendezvous(RendezvousRole::Guest, *answer, control.LocalPort(), control.Remote(), Now(),
                          KLYX::Platform::HighResolutionFrequency());
    while (!KLYX::Platform::Interrupted()) {
        switch (rendezvous.Tend(Now())) {
        case Rendezvous::Outcome::Pending:
            KLYX::Platform::SleepMilliseconds(turnMilliseconds);
            continue;
        case Rendezvous::Outcome::Won:
            TellRoute(out, rendezvous.Route());
            // wayBack is written only on a win; on the other paths the caller's value stays
            // untouched.
            wayBack = rendezvous.WayBack();
            return rendezvous.TakeWinner();
        case Rendezvous::Outcome::Failed:
            out << "Could not reach the host of that invite code." << std::endl;
            return nullptr;
        }
    }
    return nullptr;
}
