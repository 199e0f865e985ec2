#include "game/network/ReturnGate.h"

#include "klyx/base/Console.h"
#include "klyx/base/ErrorLog.h"
#include "klyx/net/TCPClient.h"
#include "klyx/net/TCPServer.h"

#include <algorithm>
#include <utility>

ReturnGate::ReturnGate(KLYX::TCPServer* server, const std::optional<KLYX::OpenedPort>& opened)
    : server(server), opened(opened)
{
}

ReturnGate::~ReturnGate()
{
    Close();
}

void ReturnGate::ExpectGuest(const KLYX::NetAddress& guestAddress, uint64_t registrationEnd)
{
    guest = guestAddress;
    registrationEnds = registrationEnd;
}

void ReturnGate::Tend(uint64_t now, uint64_t counterFrequency)
{
    if (!server)
        return;
    frequency = counterFrequency;
    if (opened)
        KLYX::RenewRouterPort(*opened);
    for (int accepted = 0; accepted < mostAcceptsPerTend; ++accepted) {
        KLYX::TCPClient* connection = server->Accept();
        if (!connection)
            break;
        Admit(connection, now);
    }
    TendMeetingPoint(now);
    for (size_t index = 0; index < arrivals.size();) {
        if (Serve(arrivals[index], now))
            ++index;
        else
            arrivals.erase(arrivals.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

void ReturnGate::Admit(KLYX::TCPClient* connection, uint64_t now, bool throughMeetingPoint)
{
    if (!connection)
        return;
    // The newest connection from an address replaces an older one still in
    // progress: a returning guest's new attempt is not held up by its last,
    // and one address never holds more than one place. What the meeting
    // point relays (one at a time, under the ticket only the two games know)
    // is never crowded out by strangers at the port.
    const auto sameHost = std::find_if(arrivals.begin(), arrivals.end(), [connection](const Arrival& arrival) {
        return arrival.side.Connection().Remote().SameHost(connection->Remote());
    });
    if (sameHost != arrivals.end()) {
        arrivals.erase(sameHost);
    } else if (arrivals.size() >= mostArrivalsAtOnce && !throughMeetingPoint) {
        Refuse(connection->Remote(), "too many connections at once", now);
        connection->Close();
        return;
    }
    const auto limit = static_cast<uint64_t>(sideSeconds * static_cast<double>(frequency));
    Arrival arrival{SideConnection(connection, now + limit)};
    arrival.throughMeetingPoint = throughMeetingPoint;
    arrivals.push_back(std::move(arrival));
}

void ReturnGate::AlsoThrough(const MeetRoute& route)
{
    meetRoute = route;
}

void ReturnGate::TendMeetingPoint(uint64_t now)
{
    const bool registrationOpen = guest && !secret && now <= registrationEnds;
    if (!meetRoute || !(registrationOpen || (secret && returnAwaited))) {
        // Nobody is awaited: a request left waiting would only pair with a
        // later one of this side's own.
        relayWait.reset();
        return;
    }
    if (!relayWait) {
        // One request at a time, and none while what the last brought is
        // still being served: the registration it carries is not done yet.
        const bool serving = std::any_of(arrivals.begin(), arrivals.end(),
                                         [](const Arrival& arrival) { return arrival.throughMeetingPoint; });
        if (now < nextRelayWait || serving)
            return;
        relayWait = std::make_unique<MeetRelayDial>(*meetRoute);
    }
    switch (relayWait->Tend()) {
    case MeetRelayDial::State::Waiting:
        return;
    case MeetRelayDial::State::Relayed:
        Admit(relayWait->TakeConnection(), now, true);
        nextRelayWait = now;
        break;
    case MeetRelayDial::State::Failed:
        // The meeting point refused after its pairing time, or is out of
        // reach: asked again a second later, not in a tight loop.
        nextRelayWait = now + frequency;
        break;
    }
    relayWait.reset();
}

bool ReturnGate::Serve(Arrival& arrival, uint64_t now)
{
    ResumeMessage message;
    switch (arrival.side.Receive(message, now)) {
    case SideConnection::Outcome::Waiting:
        return true;
    case SideConnection::Outcome::Failed:
        Refuse(arrival.side.Connection().Remote(), "a match is under way", now);
        return false;
    case SideConnection::Outcome::Got:
        break;
    }
    if (!arrival.challenged)
        return Greet(arrival, message, now);
    if (!CheckAnswer(arrival, message)) {
        Refuse(arrival.side.Connection().Remote(), "it could not prove it is the other player", now);
        return false;
    }
    return false;
}

bool ReturnGate::Greet(Arrival& arrival, const ResumeMessage& message, uint64_t now)
{
    switch (message.kind) {
    case ResumeKind::Register:
        return Register(arrival, message, now);
    case ResumeKind::Return:
        if (secret && Challenge(arrival, message))
            return true;
        Refuse(arrival.side.Connection().Remote(), "no match waits for it", now);
        return false;
    default:
        Refuse(arrival.side.Connection().Remote(), "a match is under way", now);
        return false;
    }
}

bool ReturnGate::Register(Arrival& arrival, const ResumeMessage& message, uint64_t now)
{
    const KLYX::NetAddress& from = arrival.side.Connection().Remote();
    if (secret || !guest || !from.SameHost(*guest) || now > registrationEnds) {
        Refuse(from, "only the other player may register, once, as the match starts", now);
        return false;
    }
    const std::optional<ResumeHalf> hostHalf = DrawRandom16();
    if (!hostHalf)
        return false;
    ResumeMessage answer;
    answer.kind = ResumeKind::Registered;
    answer.value = *hostHalf;
    if (arrival.side.Send(answer))
        secret = CombineHalves(*hostHalf, message.value);
    return false;
}

bool ReturnGate::Challenge(Arrival& arrival, const ResumeMessage& message)
{
    const std::optional<ResumeNonce> hostNonce = DrawRandom16();
    if (!hostNonce)
        return false;
    arrival.guestNonce = message.value;
    arrival.hostNonce = *hostNonce;
    ResumeMessage challenge;
    challenge.kind = ResumeKind::Challenge;
    challenge.value = arrival.hostNonce;
    challenge.proof = HostProof(*secret, arrival.guestNonce, arrival.hostNonce);
    arrival.challenged = true;
    return arrival.side.Send(challenge);
}

bool ReturnGate::CheckAnswer(Arrival& arrival, const ResumeMessage& message)
{
    if (message.kind != ResumeKind::Answer ||
        !ProofHolds(message.proof, GuestProof(*secret, arrival.guestNonce, arrival.hostNonce)))
        return false;
    ResumeMessage welcome;
    welcome.kind = ResumeKind::Welcome;
    if (!arrival.side.Send(welcome))
        return false;
    // A second proven return before the game took the first: the later one
    // is the guest's newest path.
    if (returned)
        returned->Close();
    returned = arrival.side.Release();
    return true;
}

void ReturnGate::Refuse(const KLYX::NetAddress& from, const char* why, uint64_t now)
{
    if (anyRefusalLogged && now - lastRefusalLogged < frequency) {
        ++refusalsUnlogged;
        return;
    }
    if (refusalsUnlogged > 0)
        KLYX::LogError("Refused a connection from ", from.GetIPAndPortText(), ": ", why, " (and ", static_cast<int32_t>(refusalsUnlogged),
                       " more in the last seconds).\n");
    else
        KLYX::LogError("Refused a connection from ", from.GetIPAndPortText(), ": ", why, ".\n");
    // Nothing else may be printed for a while: a refusal shows at once.
    KLYX::FlushConsole();
    anyRefusalLogged = true;
    lastRefusalLogged = now;
    refusalsUnlogged = 0;
}

KLYX::TCPClient* ReturnGate::TakeReturn()
{
    return std::exchange(returned, nullptr);
}

void ReturnGate::Close()
{
    relayWait.reset();
    arrivals.clear();
    if (returned)
        std::exchange(returned, nullptr)->Close();
    if (!server)
        return;
    if (opened)
        KLYX::CloseOpenPort(std::exchange(server, nullptr), *opened);
    else
        std::exchange(server, nullptr)->Close();
}
