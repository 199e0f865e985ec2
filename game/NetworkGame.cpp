#include "game/NetworkGame.h"

#include "game/HandshakeWire.h"
#include "game/Match.h"
#include "game/NetworkGameInternal.h"
#include "game/ProgressWatch.h"
#include "game/RecordOutbox.h"
#include "game/StateRecordWire.h"
#include "klyx/base/ErrorLog.h"
#include "klyx/base/Profiler.h"
#include "klyx/net/TCPClient.h"
#include "klyx/platform/Clock.h"
#include "klyx/platform/Interruption.h"

#include <cstdio>
#include <ctime>
#include <utility>
#include <vector>

KLYX::TCPClient* gameConnection = nullptr;
bool networkGame = false;

namespace {

const double sendInterval = 1.0 / 30.0;
// A peer sends about 30 records a second: this many cover two seconds in which
// this side did not look, and bound the work one frame spends on a peer that
// floods the connection.
const int mostRecordsPerFrame = 64;
double handshakeTimeLimit = 10.0;
uint64_t lastSendTime = KLYX::Platform::ReadHighResolutionCounter();

// The match's side of the connection: what waits to leave, and when each
// direction last moved. A link found stopped stays stopped.
LinkLimits linkLimits{linkSilenceSeconds, linkSilenceSeconds};
RecordOutbox outbox;
RecordOutbox::SendSome recordSender = [](const uint8_t* data, int32_t length) {
    return gameConnection->SendWithoutWaiting(data, length);
};
ProgressWatch heardFromPeer;
ProgressWatch takenBySystem;
bool linkStopped = false;

void StartWatchingTheLink()
{
    const uint64_t now = KLYX::Platform::ReadHighResolutionCounter();
    outbox = RecordOutbox();
    heardFromPeer.Progressed(now);
    takenBySystem.Progressed(now);
    linkStopped = false;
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
bool StopLink(const char* what, double seconds)
{
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.1f", seconds);
    KLYX::LogError("Lost the connection to ", gameConnection->Remote().GetIPAndPortText(), " at ", TimeOfDay(), ": ",
                   what, " for ", duration, " seconds.\n");
    linkStopped = true;
    return false;
}

// Queues this side's state when it is due and sends what the system takes
// without waiting. False when the system has taken nothing for too long.
bool SendState(bool forceSend, uint64_t now, uint64_t frequency)
{
    if (forceSend || static_cast<double>(now - lastSendTime) / static_cast<double>(frequency) >= sendInterval) {
        lastSendTime = now;
        RecordOutbox::Record record;
        EncodeStateRecord(PackStateRecord(matchState), record.data());
        outbox.Put(record);
    }
    // A failure that loses the connection shows in IsConnected; any other
    // leaves the record queued for the next frame.
    const int32_t sent = outbox.Pump(recordSender);
    if (sent > 0 || outbox.Empty())
        takenBySystem.Progressed(now);
    if (takenBySystem.Expired(now, frequency, linkLimits.nothingTaken))
        return StopLink("it took none of our data", takenBySystem.SecondsStill(now, frequency));
    return true;
}

// Applies the whole records that have arrived, a bounded number. False when
// nothing has come from the peer for too long.
bool ReceiveState(uint64_t now, uint64_t frequency)
{
    const uint64_t receivedBefore = gameConnection->BytesReceived();
    std::vector<uint8_t> bytes;
    for (int applied = 0; applied < mostRecordsPerFrame; ++applied) {
        if (gameConnection->Receive(bytes, stateRecordSize) != stateRecordSize)
            break;
        ApplyStateRecord(matchState, DecodeStateRecord(bytes.data()));
        bytes.clear();
    }
    if (gameConnection->BytesReceived() != receivedBefore)
        heardFromPeer.Progressed(now);
    if (heardFromPeer.Expired(now, frequency, linkLimits.nothingHeard))
        return StopLink("nothing came from it", heardFromPeer.SecondsStill(now, frequency));
    return true;
}

// Exactly n bytes of the peer, waiting for them while the connection lives,
// at most the handshake's time limit: a peer that connects and never speaks
// must not hold the game forever.
bool ReceiveExactly(int32_t n, std::vector<uint8_t>& bytes, std::ostream& out)
{
    bytes.clear();
    if (gameConnection->Receive(bytes, n) == n)
        return true;
    uint64_t start = KLYX::Platform::ReadHighResolutionCounter();
    while (gameConnection->IsConnected()) {
        if (KLYX::Platform::Interrupted())
            return false;
        if (KLYX::ElapsedSeconds(start, false) > handshakeTimeLimit) {
            out << "The other player did not answer in time." << std::endl;
            return false;
        }
        KLYX::Platform::SleepMilliseconds(1);
        if (gameConnection->Receive(bytes, n) == n)
            return true;
    }
    return false;
}

void SetRoles(NetworkRole role, const std::string& ownName, const std::string& peerName)
{
    if (role == NetworkRole::Listener) {
        matchState.controlsLeft = true;
        matchState.controlsRight = false;
        matchState.leftPlayerName = ownName;
        matchState.rightPlayerName = peerName;
    } else {
        matchState.controlsLeft = false;
        matchState.controlsRight = true;
        matchState.leftPlayerName = peerName;
        matchState.rightPlayerName = ownName;
        matchState.ballAuthority = false;
        matchState.isHost = false;
    }
    matchState.afterPoint = [] { ExchangeState(true, false); };
}

}  // namespace

double ReplaceHandshakeTimeLimitForTests(double seconds)
{
    double previous = handshakeTimeLimit;
    handshakeTimeLimit = seconds;
    return previous;
}

RecordOutbox::SendSome ReplaceRecordSenderForTests(RecordOutbox::SendSome sender)
{
    std::swap(recordSender, sender);
    return sender;
}

LinkLimits ReplaceLinkLimitsForTests(const LinkLimits& limits)
{
    const LinkLimits previous = linkLimits;
    linkLimits = limits;
    return previous;
}

bool ExchangeInitialInformation(NetworkRole role, const std::string& ownName, std::ostream& out)
{
    out << "Exchanging protocol...\n";
    uint8_t version[2];
    EncodeProtocolVersion(ProtocolVersion, version);
    gameConnection->Send(version, 2);
    std::vector<uint8_t> received;
    if (!ReceiveExactly(2, received, out)) {
        if (!KLYX::Platform::Interrupted())
            out << "Lost connection exchanging protocol version.\n";
        return false;
    }
    const unsigned peerVersion = DecodeProtocolVersion(received.data());
    if (peerVersion != ProtocolVersion) {
        out << "Not able to play with remote side because they are using protocol version " << peerVersion
            << " but we are using protocol version " << ProtocolVersion << std::endl;
        CloseGameConnection();
        return false;
    }

    out << "Exchanging name...\n";
    const uint8_t nameLength = static_cast<uint8_t>(ownName.size());
    gameConnection->Send(&nameLength, 1);
    gameConnection->Send(ownName.data(), static_cast<int32_t>(ownName.size()));

    if (!ReceiveExactly(1, received, out))
        return false;
    const uint8_t peerNameLength = received[0];
    if (!IsValidNameLength(peerNameLength)) {
        out << "Other side sent a bad name length.\n";
        return false;
    }
    if (!ReceiveExactly(peerNameLength, received, out))
        return false;
    const std::string peerName = PrintableName(std::string(received.begin(), received.end()));

    SetRoles(role, ownName, peerName);
    networkGame = true;
    gameConnection->SendSmallWritesAtOnce(false);
    StartWatchingTheLink();
    out << "Done exchanging initial information." << std::endl;
    return true;
}

bool ExchangeState(bool forceSend, bool receive)
{
    if (!gameConnection || linkStopped || !gameConnection->IsConnected())
        return false;

    const uint64_t now = KLYX::Platform::ReadHighResolutionCounter();
    const uint64_t frequency = KLYX::Platform::HighResolutionFrequency();
    if (!SendState(forceSend, now, frequency))
        return false;
    if (receive && !ReceiveState(now, frequency))
        return false;
    return gameConnection->IsConnected();
}

void CloseGameConnection()
{
    if (gameConnection) {
        gameConnection->Close();
        gameConnection = nullptr;
    }
}
