// The console dialogue that sets up a network match.
#include "game/console/NetworkSetupDialogue.h"

#include "game/console/ConsoleInput.h"
#include "game/console/ListeningAdvice.h"
#include "game/console/MeetingDialogue.h"
#include "game/console/RemoteAddress.h"

#include "klyx/base/ErrorLog.h"
#include "klyx/base/Vary.h"
#include "klyx/nat/Gateway.h"
#include "klyx/nat/PortOpening.h"
#include "klyx/nat/RouterDeadline.h"
#include "klyx/net/LocalIPv6.h"
#include "klyx/net/NetAddress.h"
#include "klyx/net/TCPClient.h"
#include "klyx/net/TCPServer.h"
#include "klyx/platform/Clock.h"
#include "klyx/platform/Interruption.h"

#include "meet/InviteCode.h"

#include <iostream>
#include <memory>

namespace {

// Asks until the answer is not empty; a non-empty preset answers at once.
bool AskNonEmpty(std::istream& in, std::ostream& out, const char* prompt, const std::optional<std::string>& preset,
                 std::string& answer)
{
    if (preset && !preset->empty()) {
        answer = *preset;
        return true;
    }
    do {
        out << prompt << std::flush;
        if (!ReadAnswer(in, answer))
            return false;
    } while (answer.empty());
    return true;
}

bool AskName(std::istream& in, std::ostream& out, const std::optional<std::string>& preset, std::string& name)
{
    if (!AskNonEmpty(in, out, "Enter your name: ", preset, name))
        return false;
    if (name.size() > longestPlayerName) {
        name.resize(longestPlayerName);
        out << "Name truncated to: " << name << std::endl;
    }
    return true;
}

bool AskRole(std::istream& in, std::ostream& out, const std::optional<NetworkRole>& preset, NetworkRole& role)
{
    if (preset) {
        role = *preset;
        return true;
    }
    while (true) {
        out << "\nNetwork Setup:\n" << " 1. Listen for connection.\n" << " 2. Connect to remote player." << std::endl;
        std::string line;
        if (!ReadAnswer(in, line))
            return false;
        switch (KLYX::Vary(line).GetInt()) {
        case 1:
            role = NetworkRole::Listener;
            return true;
        case 2:
            role = NetworkRole::Connector;
            return true;
        default:
            break;
        }
    }
}

// What the router steps of listening (the search, the mappings, the probe and
// the internet address) may take together, however many of them a router
// leaves waiting: the player sees nothing until they are done. Each step's
// own limit still applies within it.
constexpr double routerStepsSeconds = 20.0;

// Waits for the other player and runs the handshake with it.
bool WaitForPlayer(NetworkGame& network, MatchState& match, const std::string& name, std::ostream& out,
                   const std::optional<std::string>& meetingPoint)
{
    const KLYX::RouterDeadline routerSteps = KLYX::RouterDeadline::In(routerStepsSeconds);
    KLYX::OpenedPort opened;
    KLYX::TCPServer* server = KLYX::ListenOnOpenPort(GamePort, opened, routerSteps);
    if (!server) {
        out << "Not able to listen on game port: " << GamePort << std::endl;
        return false;
    }
    // Every lookup is made before anything is printed.
    const bool gatewayFound = KLYX::DiscoverGateway(routerSteps);
    std::string externalIP;
    if (gatewayFound)
        externalIP = KLYX::GetExternalIP(routerSteps);
    else if (opened.natMapping && opened.natMapping->externalIP != 0)
        externalIP = KLYX::IPToText(opened.natMapping->externalIP);
    // Ctrl+C during the router steps ended them; addresses found by then
    // would only be printed for nobody. Closing removes what was mapped.
    if (KLYX::Platform::Interrupted()) {
        KLYX::CloseOpenPort(server, opened);
        return false;
    }
    const std::string localIP = KLYX::GetLocalIP();
    const std::optional<KLYX::NetAddress> ipv6 = KLYX::GlobalIPv6Address();
    const std::string ipv6Address = ipv6 ? ipv6->GetIPText() : "";

    if (!externalIP.empty())
        out << "Internet IP: " << externalIP << "\n";
    else
        out << "UPNP is not available, so unable to determine internet IP." << std::endl;
    out << "Local IP: " << localIP << "\n";
    if (!ipv6Address.empty())
        out << "IPv6 address: " << ipv6Address << "\n";
    out << "Listening for connection on port " << GamePort << std::endl;
    out << ListeningAdvice(opened, externalIP, localIP, ipv6Address) << std::flush;

    // With a meeting point, an invite code besides: the port stays open for
    // whoever comes by address.
    std::unique_ptr<MeetingHost> meeting;
    if (meetingPoint) {
        meeting = std::make_unique<MeetingHost>(*meetingPoint, GamePortAddresses(server->Port()), out);
        meeting->Start();
    }

    // Waiting for a player has no time limit, so a mapping with a lifetime
    // is renewed meanwhile. A guest of an earlier match, still trying to come
    // back to it, is sent away, and the wait goes on.
    while (true) {
        while (!(network.connection = meeting ? meeting->Tend(server->Accept()) : server->Accept()) &&
               !KLYX::Platform::Interrupted()) {
            KLYX::RenewRouterPort(opened);
            // A guest on its way through the meeting point is answered quickly.
            KLYX::Platform::SleepMilliseconds(meeting && meeting->Meeting() ? 20 : 100);
        }
        network.meetRoute = meeting ? meeting->WayBack() : std::nullopt;
        if (network.connection && ExchangeInitialInformation(network, match, NetworkRole::Listener, name, out)) {
            // The port stays open, and mapped, for the whole match: the guest
            // may need it to come back.
            KeepGamePort(network, server, opened);
            return true;
        }
        if (!network.strayReturn)
            break;
        KLYX::LogError("Refused a connection from ", network.connection->Remote().GetIPAndPortText(),
                       ": it came back to a match that is over.\n");
        network.strayReturn = false;
        CloseGameConnection(network, false);
    }
    // Closing removes the router's port mappings, also when the wait was cut short.
    KLYX::CloseOpenPort(server, opened);
    return false;
}

// How long one round of attempts may take before it counts as failed and the
// next round starts: about what a system lets one connect wait for an answer
// before it gives up.
constexpr uint32_t connectRoundMilliseconds = 20000;

// Joins by an invite code through the meeting point. False when it did not
// work (the reason has been shown).
bool JoinByCode(NetworkGame& network, const std::string& typed, const std::optional<std::string>& meetingPoint,
                std::ostream& out)
{
    const std::optional<InviteCode> code = ReadInviteCode(typed);
    if (!code) {
        out << "Not an invite code: a plus sign and ten letters and digits, such as +K7QMX-P3DRT." << std::endl;
        return false;
    }
    if (!meetingPoint) {
        out << "An invite code needs a meeting point: start the game with --meet HOST[:PORT]." << std::endl;
        return false;
    }
    MeetRoute wayBack;
    network.connection = JoinByInviteCode(*code, *meetingPoint, out, wayBack);
    if (!network.connection)
        return false;
    network.meetRoute = wayBack;
    return true;
}

bool ConnectToPlayer(NetworkGame& network, std::istream& in, std::ostream& out,
                     const std::optional<std::string>& presetHost, const std::optional<std::string>& meetingPoint)
{
    std::string host;
    while (true) {
        if (!AskNonEmpty(in, out, "Enter remote host IP: ", presetHost, host))
            return false;
        if (LooksLikeInviteCode(host)) {
            if (JoinByCode(network, host, meetingPoint, out))
                return true;
            if (presetHost || KLYX::Platform::Interrupted())
                return false;
            continue;
        }
        const std::string problem = RemoteAddressProblem(host);
        if (problem.empty())
            break;
        out << problem << std::endl;
        // A preset address was checked on the command line.
        if (presetHost)
            return false;
    }
    const std::vector<KLYX::NetAddress> remotes = RemoteAddressesOf(host);
    while (!KLYX::Platform::Interrupted()) {
        out << "Attempting to connect to remote: " << RemoteAddressesText(remotes) << "..." << std::endl;
        network.connection = KLYX::TCPClient::ConnectToFirst(remotes, connectRoundMilliseconds);
        if (network.connection)
            return true;
        if (KLYX::Platform::Interrupted())
            break;
        out << "Connection attempt failed." << std::endl;
        // A second's pause, which Ctrl+C ends at once.
        for (int slice = 0; slice < 20 && !KLYX::Platform::Interrupted(); ++slice)
            KLYX::Platform::SleepMilliseconds(50);
    }
    return false;
}

}  // namespace

bool SetupNetworkGame(NetworkGame& network, MatchState& match, std::istream& in, std::ostream& out,
                      const NetworkSetupAnswers& preset)
{
    std::string name;
    NetworkRole role;
    if (!AskName(in, out, preset.name, name) || !AskRole(in, out, preset.role, role))
        return false;
    if (role == NetworkRole::Listener)
        return WaitForPlayer(network, match, name, out, preset.meetingPoint);
    return ConnectToPlayer(network, in, out, preset.remoteHost, preset.meetingPoint) &&
           ExchangeInitialInformation(network, match, role, name, out);
}

bool SetupNetworkGame(NetworkGame& network, MatchState& match, const NetworkSetupAnswers& preset)
{
    return SetupNetworkGame(network, match, std::cin, std::cout, preset);
}
