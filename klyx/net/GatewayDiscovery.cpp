// Finding the router: an SSDP search on the local network, then each answering
// device's description, scanned for a WANIPConnection service.
#include "klyx/base/ErrorLog.h"
#include "klyx/base/Profiler.h"
#include "klyx/base/StartupRegistry.h"
#include "klyx/base/TextOps.h"
#include "klyx/net/Gateway.h"
#include "klyx/net/TCPClient.h"
#include "klyx/net/UDPClient.h"
#include "klyx/platform/Clock.h"

namespace KLYX {

// Read without the lock as the quick way out of DiscoverGateway, hence atomic; the plain fields
// below are written while GatewayLock is held.
std::atomic<bool> GatewaySearched{false};
bool GatewayFound = false;
NetAddress GatewayAddress;
std::string GatewayControlURL;
std::string GatewayServiceType;
std::string GatewayDescription;
MutexLock* GatewayLock = nullptr;

namespace {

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

void CreateGatewayLock()
{
    GatewayLock = new MutexLock();
}

void DestroyGatewayLock()
{
    delete GatewayLock;
    // Null again after shutdown, so the null tests in DiscoverGateway and ResetGatewayForTests
    // refuse late calls instead of using a deleted lock.
    GatewayLock = nullptr;
}

StartupRegistration registration(CreateGatewayLock, DestroyGatewayLock, 1010);

// One device to ask for its description. The location text as received serves to spot repeated
// answers; the parsed form is what FetchDescription connects with.
struct Candidate {
    std::string location;
    DescriptionLocation parsed;
};

// Four groups of one to three digits, each at most 255.
bool IsNumericAddress(const std::string& host)
{
    const std::vector<std::string> groups = SplitAny(host, ".");
    // The count is tested first, so front() and back() are not reached for an empty host. Stray
    // dots are tested on the text itself: "1.2.3.4." and "1..2.3.4" fail whatever the split makes
    // of empty pieces.
    if (groups.size() != 4 || host.front() == '.' || host.back() == '.' || host.find("..") != std::string::npos)
        return false;
    for (const std::string& group : groups) {
        if (group.size() > 3)
            return false;
        for (char c : group)
            if (c < '0' || c > '9')
                return false;
        // At most three digits get here, so the conversion cannot overflow: "255" passes, "256"
        // and "999" are refused.
        if (std::stoi(group) > 255)
            return false;
    }
    return true;
}

// The location of one answer, or empty; a later location line replaces an earlier one.
std::string LocationOf(const std::vector<uint8_t>& datagram)
{
    std::string location;
    for (const std::string& line : SplitAny(ReplyText(datagram), "\n\r")) {
        const std::string trimmed = Trim(line);
        // The lower-case copy is only for the comparison, so "LOCATION:" matches too. The prefix
        // is nine characters long, which is where the value starts.
        if (StartsWith("location:", ToLowerCopy(trimmed)))
            location = Trim(trimmed.substr(9));
    }
    return location;
}

void CollectAnswers(UDPClient& client, std::vector<Candidate>& candidates)
{
    std::vector<uint8_t> datagram;
    NetAddress sender;
    // Drains the answers that are waiting now and returns when Receive has no more; Search calls
    // it again and again while it listens.
    while (client.Receive(datagram, &sender)) {
        const std::string location = LocationOf(datagram);
        datagram.clear();
        if (location.empty())
            continue;
        bool known = false;
        for (const Candidate& candidate : candidates)
            known = known || candidate.location == location;
        Candidate candidate{location, {}};
        // A device may answer both searches, so a location already in the list is not added again.
        // One that fails the parse, for instance because it names another host than the sender, is
        // dropped.
        if (!known && ParseDescriptionLocation(location, sender.ip, candidate.parsed))
            candidates.push_back(candidate);
    }
}

// Two searches, each followed by a quarter second of listening.
std::vector<Candidate> Search(UDPClient& client)
{
    std::vector<Candidate> candidates;
    const NetAddress group(SSDPGroupAddress, SSDPGroupPort);
    for (int round = 0; round < 2; ++round) {
        // A failed send ends the rounds, but answers collected in an earlier round are still
        // returned.
        if (!client.Send(group, searchDatagram.data(), static_cast<int32_t>(searchDatagram.size()))) {
            LogError("Failed to broadcast UPNP search packet.\n");
            break;
        }
        uint64_t clock = 0;
        ElapsedSeconds(clock, true);
        // The test stands at the end, so each search that was sent is followed by at least one
        // look for answers.
        do {
            CollectAnswers(client, candidates);
            Platform::SleepMilliseconds(1);
        } while (ElapsedSeconds(clock, false) < listenSeconds);
    }
    return candidates;
}

// Fetches one device's description as text. A failed connection gives an empty string, in which
// ScanDescription finds no service, so the search moves on to the next candidate.
std::string FetchDescription(const DescriptionLocation& location)
{
    TCPClient* client = TCPClient::Connect(location.address, 0);
    if (!client)
        return "";
    // One CR LF more than HTTP needs: devices have been seen to expect it.
    const std::string request = "GET " + location.path + " HTTP/1.1\r\n" + "Host: " + location.hostPart + "\r\n" +
                                "Accept-Language: en-us,en\r\n" + "User-Agent: KLYX/1.0\r\n" + "\r\n" + "\r\n";
    client->Send(request.data(), static_cast<int32_t>(request.size()));
    std::vector<uint8_t> reply;
    // How the reply ended is not looked at: text cut off by the time limit, the cap or a closed
    // connection is still returned and scanned as far as it goes.
    ReceiveGatewayReply(*client, reply, descriptionSeconds,
                        [](const std::string& lowered) { return EndsWith("</root>", lowered); });
    client->Close();
    return ReplyText(reply);
}

// Writes the gateway fields for every WANIPConnection service type met; true
// once one with a control URL was found.
bool ScanDescription(const std::string& description, const NetAddress& address)
{
    // GatewayFound must be false on entry, because the test after each service reads the shared
    // flag; DiscoverGateway clears it before the first scan.
    for (const std::string& device : FindAllTags(description, "device")) {
        for (const std::string& service : FindAllTags(device, "service")) {
            for (const std::string& serviceType : FindAllTags(service, "serviceType")) {
                // Compared in lower case and as a part of the text, so any version number after
                // the service name is accepted.
                if (FindText(ToLowerCopy(serviceType), "service:wanipconnection", 0) < 0)
                    continue;
                // Maker and model are looked up in the whole description, not in the nested device
                // that offers the service.
                const std::string manufacturer = FindFirstTag(description, "manufacturer");
                GatewayDescription =
                    manufacturer + (manufacturer.empty() ? "" : " ") + FindFirstTag(description, "modelName");
                GatewayServiceType = Trim(serviceType);
                GatewayControlURL = Trim(FindFirstTag(service, "controlURL"));
                GatewayAddress = address;
                // The fields above are overwritten even by a service without a control URL, so
                // filled fields alone prove nothing; this flag tells that they are usable.
                if (!GatewayControlURL.empty())
                    GatewayFound = true;
            }
            if (GatewayFound)
                return true;
        }
    }
    return false;
}

}  // namespace

bool ParseDescriptionLocation(const std::string& location, uint32_t senderIp, DescriptionLocation& parsed)
{
    std::string rest = ToLowerCopy(location);
    if (StartsWith("http://", rest))
        rest = rest.substr(7);
    const size_t slash = rest.find('/');
    parsed.hostPart = (slash == std::string::npos) ? rest : rest.substr(0, slash);
    parsed.path = (slash == std::string::npos) ? "/" : rest.substr(slash);

    const std::string host = parsed.hostPart.substr(0, parsed.hostPart.find(':'));
    if (!IsNumericAddress(host) || DottedToIP(host) != senderIp)
        return false;
    parsed.address = NetAddress();
    // The HTTP default, set before the text is read so that a port in hostPart can take its place.
    parsed.address.port = 80;
    parsed.address.SetFromText(parsed.hostPart);
    return true;
}

bool DiscoverGateway()
{
    if (GatewaySearched)
        return GatewayFound;
    if (!GatewayLock) {
        LogError("DiscoverGateway: called outside the framework's lifetime.\n");
        return false;
    }
    MutexLockHolder hold(*GatewayLock);
    GatewayFound = false;

    UDPClient* client = UDPClient::Create(0, true, false);
    if (!client) {
        LogError("Failed to create UDPClient for UPNP use.\n");
    } else {
        // Candidates are tried in the order their answers arrived, and the first with a usable
        // service ends the loop. The lock is held through all the fetches.
        for (const Candidate& candidate : Search(*client)) {
            if (ScanDescription(FetchDescription(candidate.parsed), candidate.parsed.address))
                break;
        }
        client->Close();
    }

    // Set whatever the outcome, even when no socket could be created, so a failed search is
    // remembered and later calls return false at once.
    GatewaySearched = true;
    return GatewayFound;
}

void ResetGatewayForTests()
{
    if (!GatewayLock)
        return;
    // The same lock as the search, so a reset waits for a running search to finish. The cached
    // external address goes too, since it was learned through the gateway being forgotten.
    MutexLockHolder hold(*GatewayLock);
    GatewaySearched = false;
    GatewayFound = false;
    GatewayAddress = NetAddress();
    GatewayControlURL.clear();
    GatewayServiceType.clear();
    GatewayDescription.clear();
    CachedExternalIP.clear();
}

}  // namespace KLYX
