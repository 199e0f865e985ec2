// Finding the router: an SSDP search on the local network, then each answering
// device's description, scanned for a WANIPConnection service; the IPv6
// firewall control service of the description that has one is kept beside it.
#include "klyx/base/ErrorLog.h"
#include "klyx/base/MutexLock.h"
#include "klyx/base/StartupRegistry.h"
#include "klyx/nat/GatewayInternal.h"
#include "klyx/net/TCPClient.h"
#include "klyx/net/UDPClient.h"
#include "klyx/platform/Clock.h"

#include <optional>

namespace KLYX {

GatewayState gatewayState;

namespace {

// Held while a search runs; exists from start-up to shutdown.
MutexLock* GatewayLock = nullptr;

// The Host line names the standard group whatever the setting says: devices
// expect these exact bytes.
const std::string searchDatagram =
    "M-SEARCH * HTTP/1.1\r\n"
    "Host:239.255.255.250:1900\r\n"
    "ST:upnp:rootdevice\r\n"
    "Man:\"ssdp:discover\"\r\n"
    "MX:3\r\n"
    "\r\n"
    "\r\n";

constexpr double listenSeconds = 0.25;
constexpr double descriptionSeconds = 5.0;
// Every candidate costs a connection and a wait for its description, and a
// device may name any number of locations of its own: the candidates are
// limited, and the fetches of one search share one budget. Each fetch's
// connect comes out of the fetch's time, so a DiscoverGateway ends after about
// 0.5 + 10 seconds whatever the devices send or leave unanswered.
constexpr size_t maxCandidates = 16;
constexpr double fetchingSeconds = 10.0;

void CreateGatewayLock()
{
    GatewayLock = new MutexLock();
}

void DestroyGatewayLock()
{
    delete GatewayLock;
    GatewayLock = nullptr;
}

StartupRegistration registration(CreateGatewayLock, DestroyGatewayLock, StartupPriority::gatewayLock);

struct Candidate {
    std::string location;
    DescriptionLocation parsed;
    NetAddress address;
};

bool IsKnown(const std::vector<Candidate>& candidates, const std::string& location)
{
    for (const Candidate& candidate : candidates)
        if (candidate.location == location)
            return true;
    return false;
}

// Reads the answers that are waiting until the listening time is over, however
// many keep arriving.
void CollectAnswers(UDPClient& client, const RouterDeadline& listening, std::vector<Candidate>& candidates)
{
    std::vector<uint8_t> datagram;
    NetAddress sender;
    while (!listening.Passed() && client.Receive(datagram, &sender)) {
        const std::optional<std::string> location = LocationFromSSDPAnswer(BytesOf(datagram));
        datagram.clear();
        if (!location || candidates.size() >= maxCandidates || IsKnown(candidates, *location))
            continue;
        if (std::optional<DescriptionLocation> parsed = ParseDescriptionLocation(*location, sender.ip)) {
            NetAddress address;
            address.ip = parsed->ip;
            address.port = parsed->port;
            candidates.push_back({*location, std::move(*parsed), address});
        }
    }
}

// Two searches, each followed by a quarter second of listening; none once
// the deadline has passed.
std::vector<Candidate> Search(UDPClient& client, const RouterDeadline& deadline)
{
    std::vector<Candidate> candidates;
    const GatewaySettings& settings = CurrentGatewaySettings();
    const NetAddress group(settings.SSDPGroupAddress, settings.SSDPGroupPort);
    for (int round = 0; round < 2 && !deadline.Passed(); ++round) {
        if (!client.Send(group, searchDatagram.data(), static_cast<int32_t>(searchDatagram.size()))) {
            LogError("Failed to broadcast UPNP search packet.\n");
            break;
        }
        const RouterDeadline listening = deadline.Within(listenSeconds);
        do {
            CollectAnswers(client, listening, candidates);
            Platform::SleepMilliseconds(1);
        } while (!listening.Passed());
    }
    return candidates;
}

// The connect and the reply share the fetch's time.
std::vector<uint8_t> FetchDescription(const Candidate& candidate, const RouterDeadline& fetch)
{
    const DescriptionLocation& location = candidate.parsed;
    std::vector<uint8_t> reply;
    TCPClient* client = ConnectWithin(candidate.address, fetch);
    if (!client)
        return reply;
    // One CR LF more than HTTP needs: devices have been seen to expect it.
    const std::string request = "GET " + location.path + " HTTP/1.1\r\n" + "Host: " + location.hostPart + "\r\n" +
                                "Accept-Language: en-us,en\r\n" + "User-Agent: KLYX/1.0\r\n" + "\r\n" + "\r\n";
    client->Send(request.data(), static_cast<int32_t>(request.size()));
    ReceiveGatewayReply(*client, reply, fetch, DescriptionIsComplete);
    client->Close();
    return reply;
}

void TakeGateway(const WANIPConnectionService& service, const std::optional<UPnPService>& firewall,
                 const NetAddress& address)
{
    gatewayState.firewallControlURL = firewall ? firewall->controlURL : "";
    gatewayState.firewallServiceType = firewall ? firewall->serviceType : "";
    gatewayState.description = service.manufacturer + (service.manufacturer.empty() ? "" : " ") + service.modelName;
    gatewayState.serviceType = service.serviceType;
    gatewayState.controlURL = service.controlURL;
    gatewayState.address = address;
    gatewayState.found = true;
}

// The candidates in the order they answered, until one describes a gateway or
// the fetching time is spent.
void ExamineCandidates(const std::vector<Candidate>& candidates, const RouterDeadline& deadline)
{
    const RouterDeadline fetching = deadline.Within(fetchingSeconds);
    for (const Candidate& candidate : candidates) {
        if (fetching.Passed())
            break;
        const std::vector<uint8_t> description = FetchDescription(candidate, fetching.Within(descriptionSeconds));
        if (const std::optional<WANIPConnectionService> service = FindWANIPConnectionService(BytesOf(description))) {
            TakeGateway(*service, FindFirewallControlService(BytesOf(description)), candidate.address);
            return;
        }
    }
}

}  // namespace

bool DiscoverGateway(const RouterDeadline& deadline)
{
    if (gatewayState.searched)
        return gatewayState.found;
    if (!GatewayLock) {
        LogError("DiscoverGateway: called outside the framework's lifetime.\n");
        return false;
    }
    MutexLockHolder hold(*GatewayLock);
    gatewayState.found = false;

    UDPClient* client = UDPClient::Create(0, true);
    if (!client) {
        LogError("Failed to create UDPClient for UPNP use.\n");
    } else {
        ExamineCandidates(Search(*client, deadline), deadline);
        client->Close();
    }

    gatewayState.searched = true;
    return gatewayState.found;
}

void ResetGatewayForTests()
{
    if (!GatewayLock)
        return;
    MutexLockHolder hold(*GatewayLock);
    gatewayState.searched = false;
    gatewayState.found = false;
    gatewayState.address = NetAddress();
    gatewayState.controlURL.clear();
    gatewayState.serviceType.clear();
    gatewayState.description.clear();
    gatewayState.firewallControlURL.clear();
    gatewayState.firewallServiceType.clear();
    gatewayState.cachedExternalIP.clear();
}

}  // namespace KLYX
