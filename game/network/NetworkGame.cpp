#include "game/network/NetworkGame.h"

#include "game/match/Match.h"
#include "game/network/HandshakeWire.h"
#include "game/network/ResumeWire.h"
#include "game/network/StateRecordWire.h"
#include "klyx/base/ErrorLog.h"
#include "klyx/base/Profiler.h"
#include "klyx/net/TCPClient.h"
#include "klyx/platform/Clock.h"
#include "klyx/platform/Interruption.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <ctime>
#include <vector>

namespace {

// A peer sends about 30 records a second: this many cover two seconds in which
// this side did not look, and bound the work one frame spends on a peer that
// floods the connection.
const int mostRecordsPerFrame = 64;

void StartWatchingTheLink(NetworkGame& network)
{
    const uint64_t now = KLYX::Platform::ReadHighResolutionCounter();
    network.sendSchedule.Start(now, KLYX::Platform::HighResolutionFrequency());
    network.outbox = RecordOutbox();
    network.heardFromPeer.Progressed(now);
    network.takenBySystem.Progressed(now);
    network.linkStopped = false;
}

std::string TimeOfDay()
{
    const std::time_t now = std::time(nullptr);
    char text[16] = "";
    if (const std::tm* local = std::localtime(&now))
        std::strftime(text, sizeof text, "%H:%M:%S", local);
    return text;
}

// Says why the match gives up on the peer, and gives up.
bool StopLink(NetworkGame& network, const char* what, double seconds)
{
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.1f", seconds);
    KLYX::LogError("Lost the connection to ", network.connection->Remote().GetIPAndPortText(), " at ", TimeOfDay(),
                   ": ", what, " for ", duration, " seconds.\n");
    network.linkStopped = true;
    return false;
}

// How long a leaving game lets its notice reach the peer before it closes.
constexpr uint32_t leaveLingerMilliseconds = 500;

int32_t PumpOutbox(NetworkGame& network);

// The leave notice after the record that is leaving, if any; true when all
// of it has gone to the system.
bool SendLeaveNotice(NetworkGame& network)
{
    RecordOutbox::Record notice;
    EncodeLeaveRecord(notice.data());
    network.outbox.Put(notice);
    PumpOutbox(network);
    return network.outbox.Empty();
}

int32_t PumpOutbox(NetworkGame& network)
{
    if (network.recordSender)
        return network.outbox.Pump(network.recordSender);
    return network.outbox.Pump([&network](const uint8_t* data, int32_t length) {
        return network.connection->SendWithoutWaiting(data, length);
    });
}

// Queues this side's state when it is due and sends what the system takes
// without waiting. False when the system has taken nothing for too long.
bool QueueAndSend(NetworkGame& network, MatchState& match, bool forceSend, uint64_t now, uint64_t frequency)
{
    // A forced record (a point) comes on top of the schedule, which keeps its pace.
    if (forceSend || network.sendSchedule.Due(now, frequency)) {
        RecordOutbox::Record record;
        EncodeStateRecord(PackStateRecord(match), record.data());
        network.outbox.Put(record);
    }
    // A failure that loses the connection shows in IsConnected; any other
    // leaves the record queued for the next frame.
    const int32_t sent = PumpOutbox(network);
    if (sent > 0 || network.outbox.Empty())
        network.takenBySystem.Progressed(now);
    if (network.takenBySystem.Expired(now, frequency, network.linkLimits.nothingTaken))
        return StopLink(network, "it took none of our data", network.takenBySystem.SecondsStill(now, frequency));
    return true;
}

// Applies the whole records that have arrived, a bounded number. False when
// nothing has come from the peer for too long.
bool ApplyArrivedRecords(NetworkGame& network, MatchState& match, Scene& scene, uint64_t now, uint64_t frequency)
{
    KLYX::TCPClient& connection = *network.connection;
    const uint64_t receivedBefore = connection.BytesReceived();
    std::vector<uint8_t> bytes;
    for (int applied = 0; applied < mostRecordsPerFrame; ++applied) {
        if (connection.Receive(bytes, stateRecordSize) != stateRecordSize)
            break;
        if (IsLeaveRecord(bytes.data())) {
            network.peerLeft = true;
            return false;
        }
        ApplyStateRecord(match, scene, DecodeStateRecord(bytes.data()));
        bytes.clear();
    }
    if (connection.BytesReceived() != receivedBefore)
        network.heardFromPeer.Progressed(now);
    if (network.heardFromPeer.Expired(now, frequency, network.linkLimits.nothingHeard))
        return StopLink(network, "nothing came from it", network.heardFromPeer.SecondsStill(now, frequency));
    return true;
}

// A leave notice among the records that a closed connection left unread.
bool LeftBeforeClosing(NetworkGame& network)
{
    std::vector<uint8_t> bytes;
    while (network.connection->Receive(bytes, stateRecordSize) == stateRecordSize) {
        if (IsLeaveRecord(bytes.data()))
            return true;
        bytes.clear();
    }
    return false;
}

bool LinkUsable(const NetworkGame& network)
{
    return network.connection && !network.linkStopped && network.connection->IsConnected();
}

// Exactly n bytes of the peer, waiting for them while the connection lives,
// at most the handshake's time limit: a peer that connects and never speaks
// must not hold the game forever.
bool ReceiveExactly(const NetworkGame& network, int32_t n, std::vector<uint8_t>& bytes, std::ostream& out)
{
    KLYX::TCPClient& connection = *network.connection;
    bytes.clear();
    if (connection.Receive(bytes, n) == n)
        return true;
    uint64_t start = KLYX::Platform::ReadHighResolutionCounter();
    while (connection.IsConnected()) {
        if (KLYX::Platform::Interrupted())
            return false;
        if (KLYX::ElapsedSeconds(start, false) > network.handshakeTimeLimit) {
            out << "The other player did not answer in time." << std::endl;
            return false;
        }
        KLYX::Platform::SleepMilliseconds(1);
        if (connection.Receive(bytes, n) == n)
            return true;
    }
    return false;
}

void SetRoles(NetworkGame& network, MatchState& match, NetworkRole role, const std::string& ownName,
              const std::string& peerName)
{
    if (role == NetworkRole::Listener) {
        match.controlsLeft = true;
        match.controlsRight = false;
        match.leftPlayerName = ownName;
        match.rightPlayerName = peerName;
    } else {
        match.controlsLeft = false;
        match.controlsRight = true;
        match.leftPlayerName = peerName;
        match.rightPlayerName = ownName;
        match.ballAuthority = false;
        match.isHost = false;
    }
    // Both live as long as the entry point; a point sends without receiving.
    match.afterPoint = [&network, &match] { SendState(network, match, true); };
}

uint64_t RegistrationEnds(uint64_t now)
{
    return now + static_cast<uint64_t>(registrationSeconds *
                                       static_cast<double>(KLYX::Platform::HighResolutionFrequency()));
}

// The host's port stays open for the guest's registration and return; the
// guest registers. A peer that does not answer keeps the match as it was:
// lost with its connection.
// Where the guest's registration comes from: the match's connection, or, for
// a match made through a meeting point, that meeting point, whose relay
// carries it.
KLYX::NetAddress GuestComesFrom(const NetworkGame& network)
{
    return network.meetRoute ? network.meetRoute->meetingPoint : network.connection->Remote();
}

void OfferToKeepTheMatch(NetworkGame& network, NetworkRole role)
{
    const uint64_t now = KLYX::Platform::ReadHighResolutionCounter();
    if (role == NetworkRole::Listener && network.gate) {
        network.gate->ExpectGuest(GuestComesFrom(network), RegistrationEnds(now));
    } else if (role == NetworkRole::Connector) {
        if (network.meetRoute)
            network.dial.AlsoThrough(*network.meetRoute);
        network.dial.Register(network.connection->Remote(), now, RegistrationEnds(now));
    }
}

bool CanWaitForPeer(const NetworkGame& network)
{
    return (network.gate && network.gate->Secret()) || network.dial.Secret();
}

void Resume(NetworkGame& network, KLYX::TCPClient* connection)
{
    if (network.connection)
        network.connection->Close();  // gone, whether this side had noticed or not
    network.connection = connection;
    connection->SendSmallWritesAtOnce(false);
    StartWatchingTheLink(network);
    network.paused = false;
    *network.console << network.peerName << " is back: the match goes on." << std::endl;
}

}  // namespace

bool ExchangeInitialInformation(NetworkGame& network, MatchState& match, NetworkRole role, const std::string& ownName,
                                std::ostream& out)
{
    KLYX::TCPClient& connection = *network.connection;
    out << "Exchanging protocol...\n";
    uint8_t version[2];
    EncodeProtocolVersion(ProtocolVersion, version);
    connection.Send(version, 2);
    std::vector<uint8_t> received;
    if (!ReceiveExactly(network, 2, received, out)) {
        if (!KLYX::Platform::Interrupted())
            out << "Lost connection exchanging protocol version.\n";
        return false;
    }
    // A guest of an earlier match, coming back to it: no player of a new one.
    if (role == NetworkRole::Listener && ReadsAsResumeMagic(received.data())) {
        network.strayReturn = true;
        return false;
    }
    const unsigned peerVersion = DecodeProtocolVersion(received.data());
    if (peerVersion != ProtocolVersion) {
        out << "Not able to play with remote side because they are using protocol version " << peerVersion
            << " but we are using protocol version " << ProtocolVersion << std::endl;
        CloseGameConnection(network);
        return false;
    }

    out << "Exchanging name...\n";
    const uint8_t nameLength = static_cast<uint8_t>(ownName.size());
    connection.Send(&nameLength, 1);
    connection.Send(ownName.data(), static_cast<int32_t>(ownName.size()));

    if (!ReceiveExactly(network, 1, received, out))
        return false;
    const uint8_t peerNameLength = received[0];
    if (!IsValidNameLength(peerNameLength)) {
        out << "Other side sent a bad name length.\n";
        return false;
    }
    if (!ReceiveExactly(network, peerNameLength, received, out))
        return false;
    const std::string peerName = PrintableName(std::string(received.begin(), received.end()));

    SetRoles(network, match, role, ownName, peerName);
    network.ready = true;
    network.peerName = peerName;
    connection.SendSmallWritesAtOnce(false);
    StartWatchingTheLink(network);
    OfferToKeepTheMatch(network, role);
    out << "Done exchanging initial information." << std::endl;
    return true;
}

bool ReceiveState(NetworkGame& network, MatchState& match, Scene& scene)
{
    if (!LinkUsable(network))
        return false;
    const uint64_t now = KLYX::Platform::ReadHighResolutionCounter();
    if (!ApplyArrivedRecords(network, match, scene, now, KLYX::Platform::HighResolutionFrequency()))
        return false;
    return network.connection->IsConnected();
}

bool SendState(NetworkGame& network, MatchState& match, bool forceSend)
{
    if (!LinkUsable(network))
        return false;
    const uint64_t now = KLYX::Platform::ReadHighResolutionCounter();
    if (!QueueAndSend(network, match, forceSend, now, KLYX::Platform::HighResolutionFrequency()))
        return false;
    return network.connection->IsConnected();
}

bool ExchangeState(NetworkGame& network, MatchState& match, Scene& scene, bool forceSend, bool receive)
{
    if (!SendState(network, match, forceSend))
        return false;
    return !receive || ReceiveState(network, match, scene);
}

void KeepGamePort(NetworkGame& network, KLYX::TCPServer* server, const std::optional<KLYX::OpenedPort>& opened)
{
    network.gate = std::make_unique<ReturnGate>(server, opened);
    if (network.meetRoute)
        network.gate->AlsoThrough(*network.meetRoute);
    if (network.ready && network.connection)
        network.gate->ExpectGuest(GuestComesFrom(network),
                                  RegistrationEnds(KLYX::Platform::ReadHighResolutionCounter()));
}

LinkState PauseOrLose(NetworkGame& network)
{
    if (network.peerLeft || (network.connection && LeftBeforeClosing(network))) {
        network.peerLeft = true;
        *network.console << network.peerName << " left the match." << std::endl;
        return LinkState::Lost;
    }
    if (network.paused)
        return LinkState::Paused;
    if (!CanWaitForPeer(network))
        return LinkState::Lost;
    // A silence or a deaf peer has said why already.
    if (network.connection && !network.linkStopped)
        KLYX::LogError("Lost the connection to ", network.connection->Remote().GetIPAndPortText(), " at ",
                       TimeOfDay(), ": it was closed or reset.\n");
    CloseGameConnection(network, false);
    network.paused = true;
    const uint64_t now = KLYX::Platform::ReadHighResolutionCounter();
    network.pause.Progressed(now);
    *network.console << "The match is paused: waiting up to " << static_cast<int>(network.pauseLimit)
                     << " seconds for " << network.peerName << " to come back." << std::endl;
    network.dial.BeginReturn(now);
    return LinkState::Paused;
}

LinkState TendLink(NetworkGame& network, MatchState& match, Scene& scene)
{
    const uint64_t now = KLYX::Platform::ReadHighResolutionCounter();
    const uint64_t frequency = KLYX::Platform::HighResolutionFrequency();
    KLYX::TCPClient* returned = nullptr;
    if (network.gate) {
        network.gate->AwaitReturn(MatchHeld(network));
        network.gate->Tend(now, frequency);
        returned = network.gate->TakeReturn();
    } else {
        returned = network.dial.Tend(now, frequency);
    }
    if (returned)
        Resume(network, returned);
    if (network.paused) {
        if (!network.pause.Expired(now, frequency, network.pauseLimit))
            return LinkState::Paused;
        *network.console << network.peerName << " did not come back within " << static_cast<int>(network.pauseLimit)
                         << " seconds." << std::endl;
        network.dial.Stop();
        return LinkState::Lost;
    }
    if (!ReceiveState(network, match, scene))
        return PauseOrLose(network);
    return LinkState::Up;
}

bool MatchHeld(const NetworkGame& network)
{
    if (network.paused)
        return true;
    if (!network.connection || !CanWaitForPeer(network))
        return false;
    return network.heardFromPeer.SecondsStill(KLYX::Platform::ReadHighResolutionCounter(),
                                              KLYX::Platform::HighResolutionFrequency()) > holdAfterSilenceSeconds;
}

int PauseSecondsLeft(const NetworkGame& network)
{
    const double waited = network.pause.SecondsStill(KLYX::Platform::ReadHighResolutionCounter(),
                                                     KLYX::Platform::HighResolutionFrequency());
    return static_cast<int>(std::ceil(std::max(0.0, network.pauseLimit - waited)));
}

void CloseGameConnection(NetworkGame& network, bool leaving)
{
    if (network.connection) {
        if (leaving && CanWaitForPeer(network) && !network.peerLeft && !network.paused && SendLeaveNotice(network))
            network.connection->CloseAfterSending(leaveLingerMilliseconds);
        else
            network.connection->Close();
        network.connection = nullptr;
    }
    if (leaving) {
        network.dial.Stop();
        if (network.gate)
            network.gate->Close();
    }
}
