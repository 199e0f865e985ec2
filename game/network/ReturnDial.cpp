#include "game/network/ReturnDial.h"

#include "klyx/net/PendingConnect.h"
#include "klyx/net/TCPClient.h"

#include <cstdlib>

namespace {

// A registration that the host does not answer within this long is tried
// again, as long as registering is worth trying.
constexpr double registerRetrySeconds = 2.0;

uint64_t Ticks(double seconds, uint64_t frequency)
{
    return static_cast<uint64_t>(seconds * static_cast<double>(frequency));
}

// Longer than the meeting point waits for the other side of a relay: it
// refuses first, and the attempt ends on that.
constexpr double relayAttemptSeconds = 40.0;

// One to two seconds, so that two guests who lost their host at the same
// moment do not come back in step.
uint64_t RedialInterval(uint64_t frequency)
{
    return frequency + static_cast<uint64_t>(std::rand() % 1000) * frequency / 1000;
}

}  // namespace

ReturnDial::~ReturnDial()
{
    Stop();
}

void ReturnDial::Register(const KLYX::NetAddress& hostAddress, uint64_t now, uint64_t until)
{
    const std::optional<ResumeHalf> half = DrawRandom16();
    if (!half)
        return;  // no secret can be had: the match ends on a lost connection
    Stop();
    host = hostAddress;
    guestHalf = *half;
    registrationEnds = until;
    purpose = Purpose::Register;
    nextAttempt = now;
}

void ReturnDial::BeginReturn(uint64_t now)
{
    if (!secret)
        return;
    Stop();
    purpose = Purpose::Return;
    nextAttempt = now;
}

void ReturnDial::Stop()
{
    EndAttempt();
    purpose = Purpose::None;
}

void ReturnDial::EndAttempt()
{
    if (dialing) {
        dialing->Close();
        dialing = nullptr;
    }
    relaying.reset();
    side.reset();
}

void ReturnDial::StartAttempt(uint64_t now, uint64_t frequency)
{
    EndAttempt();
    const bool registering = purpose == Purpose::Register;
    nextAttempt = now + (registering ? Ticks(registerRetrySeconds, frequency) : RedialInterval(frequency));
    dialingEnds = nextAttempt;
    if (meetRoute) {
        dialingEnds = now + Ticks(relayAttemptSeconds, frequency);
        relaying = std::make_unique<MeetRelayDial>(*meetRoute);
        return;
    }
    dialing = KLYX::PendingConnect::Start(host);
    if (dialing)
        dialing->LogFailures(false);
}

KLYX::TCPClient* ReturnDial::TendAttempt(uint64_t now, bool& ended)
{
    ended = false;
    if (relaying) {
        switch (relaying->Tend()) {
        case MeetRelayDial::State::Waiting:
            ended = now >= dialingEnds;
            return nullptr;
        case MeetRelayDial::State::Relayed:
            return relaying->TakeConnection();
        case MeetRelayDial::State::Failed:
            // The host's request did not come in the meeting point's time:
            // the next attempt starts when due.
            ended = true;
            return nullptr;
        }
    }
    switch (dialing->Check()) {
    case KLYX::PendingConnect::State::Pending:
        ended = now >= dialingEnds;
        return nullptr;
    case KLYX::PendingConnect::State::Failed:
        ended = true;
        // Nobody listens there during a match: the host's game does not
        // keep matches, and registering again will not change that.
        if (purpose == Purpose::Register)
            purpose = Purpose::None;
        return nullptr;
    case KLYX::PendingConnect::State::Connected:
        return dialing->TakeConnection();
    }
    return nullptr;
}

KLYX::TCPClient* ReturnDial::Tend(uint64_t now, uint64_t frequency)
{
    if (purpose == Purpose::None)
        return nullptr;
    if (purpose == Purpose::Register && now > registrationEnds) {
        Stop();
        return nullptr;
    }
    if (dialing || relaying) {
        bool ended = false;
        KLYX::TCPClient* connection = TendAttempt(now, ended);
        if (connection) {
            EndAttempt();
            side.emplace(connection, now + Ticks(sideConnectionSeconds, frequency));
            sentFirst = false;
            answered = false;
        } else if (ended) {
            EndAttempt();
            return nullptr;
        }
    }
    if (side) {
        KLYX::TCPClient* welcomed = nullptr;
        if (!Exchange(now, welcomed))
            side.reset();
        if (welcomed) {
            purpose = Purpose::None;
            return welcomed;
        }
        return nullptr;
    }
    if (!dialing && !relaying && now >= nextAttempt)
        StartAttempt(now, frequency);
    return nullptr;
}

bool ReturnDial::Exchange(uint64_t now, KLYX::TCPClient*& welcomed)
{
    if (!sentFirst) {
        ResumeMessage first;
        if (purpose == Purpose::Register) {
            first.kind = ResumeKind::Register;
            first.value = guestHalf;
        } else {
            const std::optional<ResumeNonce> nonce = DrawRandom16();
            if (!nonce)
                return false;
            guestNonce = *nonce;
            first.kind = ResumeKind::Return;
            first.value = guestNonce;
        }
        if (!side->Send(first))
            return false;
        sentFirst = true;
    }
    ResumeMessage message;
    switch (side->Receive(message, now)) {
    case SideConnection::Outcome::Waiting:
        return true;
    case SideConnection::Outcome::Failed:
        return false;
    case SideConnection::Outcome::Got:
        break;
    }
    if (purpose == Purpose::Register) {
        if (message.kind == ResumeKind::Registered)
            secret = CombineHalves(message.value, guestHalf);
        purpose = Purpose::None;
        return false;
    }
    if (message.kind == ResumeKind::Challenge) {
        // Only the host that holds the secret gets this side's proof.
        if (!ProofHolds(message.proof, HostProof(*secret, guestNonce, message.value)))
            return false;
        ResumeMessage answer;
        answer.kind = ResumeKind::Answer;
        answer.proof = GuestProof(*secret, guestNonce, message.value);
        answered = side->Send(answer);
        return answered;
    }
    if (message.kind == ResumeKind::Welcome && answered) {
        welcomed = side->Release();
        return false;
    }
    return false;
}
