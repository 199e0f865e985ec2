#include "game/network/NetworkGame.h"

#include "game/match/Match.h"
#include "game/network/HandshakeWire.h"
#include "game/network/StateRecordWire.h"
#include "klyx/base/ErrorLog.h"
#include "klyx/base/Profiler.h"
#include "klyx/net/TCPClient.h"
#include "klyx/platform/Clock.h"
#include "klyx/platform/Interruption.h"

#include <cstdio>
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
        ApplyStateRecord(match, scene, DecodeStateRecord(bytes.data()));
        bytes.clear();
    }
    if (connection.BytesReceived() != receivedBefore)
        network.heardFromPeer.Progressed(now);
    if (network.heardFromPeer.Expired(now, frequency, network.linkLimits.nothingHeard))
        return StopLink(network, "nothing came from it", network.heardFromPeer.SecondsStill(now, frequency));
    return true;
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
    connection.SendSmallWritesAtOnce(false);
    StartWatchingTheLink(network);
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

void CloseGameConnection(NetworkGame& network)
{
    if (network.connection) {
        network.connection->Close();
        network.connection = nullptr;
    }
}
