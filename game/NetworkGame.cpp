#include "game/NetworkGame.h"

#include "game/HandshakeWire.h"
#include "game/Match.h"
#include "game/StateRecordWire.h"
#include "klyx/base/Profiler.h"
#include "klyx/net/TCPClient.h"
#include "klyx/platform/Clock.h"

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

bool ExchangeInitialInformation(NetworkRole role, const std::string& ownName, std::ostream& out)
{
    out << "Exchanging protocol...\n";
    uint8_t version[2];
    EncodeProtocolVersion(ProtocolVersion, version);
    gameConnection->Send(version, 2);
    std::vector<uint8_t> received;
    if (!ReceiveExactly(2, received, out)) {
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
    out << "Done exchanging initial information." << std::endl;
    return true;
}

bool ExchangeState(bool forceSend, bool receive)
{
    if (!gameConnection || !gameConnection->IsConnected())
        return false;

    if (forceSend || KLYX::ElapsedSeconds(lastSendTime, false) >= sendInterval) {
        lastSendTime = KLYX::Platform::ReadHighResolutionCounter();
        uint8_t bytes[stateRecordSize];
        EncodeStateRecord(PackStateRecord(matchState), bytes);
        gameConnection->Send(bytes, stateRecordSize);
    }

    if (receive) {
        std::vector<uint8_t> bytes;
        for (int applied = 0; applied < mostRecordsPerFrame; ++applied) {
            if (gameConnection->Receive(bytes, stateRecordSize) != stateRecordSize)
                break;
            ApplyStateRecord(matchState, DecodeStateRecord(bytes.data()));
            bytes.clear();
        }
    }
    return gameConnection->IsConnected();
}

void CloseGameConnection()
{
    if (gameConnection) {
        gameConnection->Close();
        gameConnection = nullptr;
    }
}
