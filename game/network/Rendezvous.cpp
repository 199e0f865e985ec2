/*
 * Races several connection attempts and settles on one. The constructor starts the direct dials;
 * Tend, called again and again, polls them, brings in the relay once the direct time is over, and
 * fails at the whole limit. Whatever comes up, by dial, relay or Offer, passes through Consider: a
 * guest wins with it at once, a host parks it until PickSpokenCandidate finds bytes on it. Winning
 * and failing both go through CloseAll and are final, and the winner stays owned here until
 * TakeWinner.
 */
#include "game/network/Rendezvous.h"

#include "meet/MeetAddresses.h"

#include "klyx/net/PendingConnect.h"
#include "klyx/net/TCPClient.h"

Rendezvous::Rendezvous(RendezvousRole role, const MeetMessage& meet, uint16_t controlPort,
                       const KLYX::NetAddress& meetingPoint, uint64_t now, uint64_t frequency,
                       const RendezvousLimits& limits)
    : role(role), wayBack{meetingPoint, meet.ticket}, frequency(frequency), started(now), limits(limits)
{
    // The local dials below keep `from` at 0; TendDials takes a nonzero `from` as the mark of the
    // one dial it retries.
    Dial crossing;
    crossing.to = NetAddressOf(meet.peer);
    crossing.from = controlPort;
    dials.push_back(crossing);
    for (const MeetAddress& local : meet.localAddresses) {
        Dial dial;
        dial.to = NetAddressOf(local);
        dials.push_back(dial);
    }
    for (Dial& dial : dials) {
        dial.attempt = KLYX::PendingConnect::StartFrom(dial.to, dial.from);
        // The crossing request fails whenever the other side's has not yet
        // left its NAT; the local ones fail wherever the other is elsewhere.
        if (dial.attempt)
            dial.attempt->LogFailures(false);
    }
}

Rendezvous::~Rendezvous()
{
    CloseAll();
    if (winner)
        winner->Close();
}

uint64_t Rendezvous::Ticks(double seconds) const
{
    return static_cast<uint64_t>(seconds * static_cast<double>(frequency));
}

Rendezvous::Outcome Rendezvous::Tend(uint64_t now)
{
    // Asks `won`, not `winner`, since TakeWinner empties `winner` and the outcome must stay Won.
    if (won)
        return Outcome::Won;
    if (failed)
        return Outcome::Failed;
    TendDials(now);
    // The difference is unsigned, so `now` must never be earlier than the constructor's.
    if (!winner && now - started >= Ticks(limits.directSeconds))
        TendRelay();
    // Runs after both kinds of attempt, so a connection parked in this call can be picked in it
    // too.
    if (!winner && role == RendezvousRole::Host)
        PickSpokenCandidate();
    if (winner)
        return Outcome::Won;
    // With the default limits, a relay refused at 5 seconds with no dial or candidate left fails
    // the join then, not at 20. Before 3 seconds an empty list ends nothing, as a redial may still
    // be due.
    const bool directOver = now - started >= Ticks(limits.directSeconds);
    if (now - started >= Ticks(limits.wholeSeconds) || (directOver && !AnythingLeft())) {
        failed = true;
        CloseAll();
        return Outcome::Failed;
    }
    return Outcome::Pending;
}

void Rendezvous::TendDials(uint64_t now)
{
    const bool directOpen = now - started < Ticks(limits.directSeconds);
    for (Dial& dial : dials) {
        // A guest's Win has already closed the remaining dials.
        if (winner)
            return;
        if (!dial.attempt) {
            // Only the crossing request is tried again, and only while the
            // direct way is open.
            if (dial.from != 0 && directOpen && dial.redialAt != 0 && now >= dial.redialAt) {
                dial.redialAt = 0;
                dial.attempt = KLYX::PendingConnect::StartFrom(dial.to, dial.from);
                if (dial.attempt)
                    dial.attempt->LogFailures(false);
            }
            continue;
        }
        switch (dial.attempt->Check()) {
        case KLYX::PendingConnect::State::Pending:
            break;
        case KLYX::PendingConnect::State::Connected: {
            KLYX::TCPClient* connection = dial.attempt->TakeConnection();
            // Closed and cleared before Consider, whose CloseAll would otherwise close the same
            // attempt a second time.
            dial.attempt->Close();
            dial.attempt = nullptr;
            if (connection)
                Consider(connection, MatchRoute::Direct);
            break;
        }
        case KLYX::PendingConnect::State::Failed:
            dial.attempt->Close();
            dial.attempt = nullptr;
            // The added tick keeps the time nonzero, as 0 means no redial is due. At 1000 ticks a
            // second, a failure at 5000 is retried from 5251.
            if (dial.from != 0)
                dial.redialAt = now + Ticks(limits.redialSeconds) + 1;
            break;
        }
    }
}

void Rendezvous::TendRelay()
{
    if (relayOver)
        return;
    if (!relayAsked) {
        relayAsked = true;
        relay = std::make_unique<MeetRelayDial>(wayBack);
    }
    switch (relay->Tend()) {
    case MeetRelayDial::State::Waiting:
        return;
    case MeetRelayDial::State::Relayed:
        // For a guest this already drops `relay` through CloseAll; the reset below then changes
        // nothing.
        Consider(relay->TakeConnection(), MatchRoute::Relayed);
        break;
    case MeetRelayDial::State::Failed:
        break;
    }
    relay.reset();
    relayOver = true;
}

void Rendezvous::Offer(KLYX::TCPClient* connection)
{
    if (!connection)
        return;
    // Offer owns the connection from the call on, so one that comes too late is closed here.
    if (won || failed) {
        connection->Close();
        return;
    }
    Consider(connection, MatchRoute::Direct);
}

void Rendezvous::Consider(KLYX::TCPClient* connection, MatchRoute how)
{
    if (!connection)
        return;
    if (role == RendezvousRole::Guest) {
        Win(connection, how);
        return;
    }
    candidates.push_back({connection, how});
}

void Rendezvous::PickSpokenCandidate()
{
    for (size_t i = 0; i < candidates.size();) {
        Candidate& candidate = candidates[i];
        // Bytes are looked for before the connection's state, so a guest that spoke counts even if
        // the link has since dropped.
        if (candidate.connection->ReadAhead() > 0) {
            // Copied and taken off the list first: Win closes every candidate still on it, and the
            // erase invalidates the reference.
            const Candidate chosen = candidate;
            candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(i));
            Win(chosen.connection, chosen.route);
            return;
        }
        if (!candidate.connection->IsConnected()) {
            candidate.connection->Close();
            candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
    }
}

void Rendezvous::Win(KLYX::TCPClient* connection, MatchRoute how)
{
    winner = connection;
    won = true;
    route = how;
    CloseAll();
}

void Rendezvous::CloseAll()
{
    for (Dial& dial : dials) {
        if (dial.attempt)
            dial.attempt->Close();
        dial.attempt = nullptr;
        dial.redialAt = 0;
    }
    for (Candidate& candidate : candidates)
        candidate.connection->Close();
    candidates.clear();
    relay.reset();
    relayOver = true;
}

// A redial that is only scheduled does not count: Tend relies on this answer only after the direct
// time, when no redial starts any more.
bool Rendezvous::AnythingLeft() const
{
    if (!candidates.empty() || !relayOver)
        return true;
    for (const Dial& dial : dials)
        if (dial.attempt)
            return true;
    return false;
}

KLYX::TCPClient* Rendezvous::TakeWinner()
{
    KLYX::TCPClient* taken = winner;
    winner = nullptr;
    return taken;
}
