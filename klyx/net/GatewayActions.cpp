// The three requests to the gateway's WANIPConnection service: SOAP envelopes
// in HTTP POSTs, answers read with a tag scan.
#include "klyx/base/ErrorLog.h"
#include "klyx/base/Profiler.h"
#include "klyx/net/GatewayInternal.h"
#include "klyx/net/GatewayLogText.h"
#include "klyx/net/TCPClient.h"
#include "klyx/net/TCPServer.h"

#include <algorithm>

namespace KLYX {

std::string CachedExternalIP;

namespace {

constexpr double replySeconds = 3.0;
// An action that waits for replies has the time of its two sendings' waits,
// and its connect comes out of that time: a router that answered the search
// and then drops every connection request (a firewall, a crashed web server,
// a router starting up) would otherwise hold the caller for the system's
// connect time-out, minutes on some systems.
constexpr double askingSeconds = 2 * replySeconds;
// A removal waits for no reply; its connect gets one reply's time.
constexpr double removingSeconds = replySeconds;

// The time one action may still take, from its connect on.
class ActionTime {
public:
    explicit ActionTime(double seconds) : seconds(seconds) { ElapsedSeconds(clock, true); }

    double Left() { return std::max(0.0, seconds - ElapsedSeconds(clock, false)); }

    TCPClient* Connect()
    {
        // Never 0, which would mean no limit at all.
        const auto limit = std::max<uint32_t>(static_cast<uint32_t>(Left() * 1000.0), 1);
        return TCPClient::Connect(GatewayAddress, 0, limit);
    }

    // One sending's wait: a reply's time, or what is left when that is less.
    double NextWait() { return std::min(replySeconds, Left()); }

private:
    double seconds;
    uint64_t clock = 0;
};

const char* ActionName(GatewayAction action)
{
    switch (action) {
    case GatewayAction::GetExternalIPAddress:
        return "GetExternalIPAddress";
    case GatewayAction::AddPortMapping:
        return "AddPortMapping";
    case GatewayAction::DeletePortMapping:
        return "DeletePortMapping";
    }
    return "";
}

std::string ActionArguments(const GatewayRequest& request)
{
    const std::string port = std::to_string(request.port);
    const std::string protocol = request.protocol == GatewayProtocol::TCP ? "TCP" : "UDP";
    const std::string portAndProtocol = "<NewRemoteHost></NewRemoteHost>\r\n"
                                        "<NewExternalPort>" + port + "</NewExternalPort>\r\n"
                                        "<NewProtocol>" + protocol + "</NewProtocol>\r\n";
    switch (request.action) {
    case GatewayAction::GetExternalIPAddress:
        return "";
    case GatewayAction::AddPortMapping:
        return portAndProtocol + "<NewInternalPort>" + port + "</NewInternalPort>\r\n" + "<NewInternalClient>" +
               request.localIP + "</NewInternalClient>\r\n" + "<NewEnabled>1</NewEnabled>\r\n" +
               "<NewPortMappingDescription>KLYX " + request.localIP + ":" + port + " " + protocol +
               "</NewPortMappingDescription>\r\n" + "<NewLeaseDuration>0</NewLeaseDuration>\r\n";
    case GatewayAction::DeletePortMapping:
        return portAndProtocol;
    }
    return "";
}

// The request as sent first, and with its method turned into M-POST for the second sending.
struct Sendings {
    std::string first;
    std::string second;
};

Sendings BuildSendings(const GatewayRequest& request)
{
    const std::string built = BuildGatewayRequest(request, GatewayAddress, GatewayControlURL, GatewayServiceType);
    return {built, "M-" + built};
}

bool SendRequest(TCPClient& client, const std::string& request)
{
    return client.Send(request.data(), static_cast<int32_t>(request.size()));
}

bool NamesExternalAddress(std::string_view reply)
{
    return ParseActionReply(reply).namesExternalAddress;
}

bool HasBody(std::string_view reply)
{
    return ParseActionReply(reply).hasBody;
}

// The usable external address from the replies, or empty. A reply that names
// an address, usable or not, is not asked again.
std::string AskExternalAddress(TCPClient& client, const Sendings& sendings, std::vector<uint8_t>& reply,
                               ActionTime& time)
{
    for (const std::string* sending : {&sendings.first, &sendings.second}) {
        const double wait = time.NextWait();
        if (wait <= 0)
            break;
        SendRequest(client, *sending);
        const ReplyEnd end = ReceiveGatewayReply(client, reply, wait, NamesExternalAddress);
        if (end == ReplyEnd::Closed)
            LogError("Lost connection while trying to receive upnp ext ip response.\n");
        const ActionReply parsed = ParseActionReply(BytesOf(reply));
        if (parsed.namesExternalAddress)
            return parsed.externalAddress;
    }
    return "";
}

// The address the router reaches this machine at is the one this connection
// comes from; the interface list may name another (a VPN, a container bridge).
std::string InternalClient(const TCPClient& connection)
{
    const std::string local = TCPServer::LocalAddressOf(connection);
    return local.empty() ? GetLocalIP() : local;
}

}  // namespace

std::string BuildGatewayRequest(const GatewayRequest& request, const NetAddress& gateway,
                                const std::string& controlURL, const std::string& serviceType)
{
    const std::string action = ActionName(request.action);
    const std::string body = "<s:Envelope\r\n"
                             "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"\r\n"
                             "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\r\n"
                             "<s:Body>\r\n"
                             "<u:" + action + "\r\n" +
                             "xmlns:u=\"" + serviceType + "\">\r\n" + ActionArguments(request) + "</u:" + action +
                             ">\r\n" + "</s:Body>\r\n" + "</s:Envelope>\r\n" + "\r\n";
    return "POST " + controlURL + " HTTP/1.1\r\n" + "Host: " + gateway.GetIPAndPortText() + "\r\n" +
           "User-Agent: KLYX/1.0\r\n" + "Content-Length: " + std::to_string(body.size()) + "\r\n" +
           "SOAPACTION: \"" + serviceType + "#" + action + "\"\r\n" + "\r\n" + body;
}

std::string GetExternalIP()
{
    if (!DiscoverGateway())
        return GetLocalIP();
    if (!CachedExternalIP.empty())
        return CachedExternalIP;

    ActionTime time(askingSeconds);
    TCPClient* client = time.Connect();
    if (!client) {
        LogError("Failed to open connection to UPNP device to ask for our ip.\n");
        CachedExternalIP = GetLocalIP();
        return CachedExternalIP;
    }
    const Sendings sendings = BuildSendings({GatewayAction::GetExternalIPAddress, GatewayProtocol::TCP, 0, ""});
    std::vector<uint8_t> reply;
    CachedExternalIP = AskExternalAddress(*client, sendings, reply, time);
    client->Close();

    if (CachedExternalIP.empty()) {
        LogError("Got ", reply.empty() ? "no" : "unexpected", " response from UPNP device in request for external IP.");
        // The request carries the router's own control URL and service type.
        LogError("We sent:\n", GatewayTextForLog(sendings.first), "\n");
        if (!reply.empty())
            LogError("We got back:\n", GatewayTextForLog(BytesOf(reply)), "\n");
        CachedExternalIP = GetLocalIP();
    }
    return CachedExternalIP;
}

bool AddPortMapping(GatewayProtocol protocol, uint16_t port)
{
    ActionTime time(askingSeconds);
    TCPClient* client = time.Connect();
    if (!client) {
        LogError("Failed to open connection to UPNP device to add port mapping.\n");
        return false;
    }
    const Sendings sendings = BuildSendings({GatewayAction::AddPortMapping, protocol, port, InternalClient(*client)});
    std::vector<uint8_t> reply;
    bool mapped = false;
    for (const std::string* sending : {&sendings.first, &sendings.second}) {
        const double wait = time.NextWait();
        if (wait <= 0)
            break;
        SendRequest(*client, *sending);
        if (ReceiveGatewayReply(*client, reply, wait, HasBody) == ReplyEnd::Closed)
            LogError("Lost connection while trying to receive port map response.\n");
        // The reply keeps growing over both sendings, so this is the first reply's status.
        mapped = ParseActionReply(BytesOf(reply)).status == 200;
        if (mapped)
            break;
    }
    client->Close();

    if (!mapped) {
        if (reply.empty())
            LogError("Failed to map port with UPNP device.  ", "No response", "\n");
        else
            LogError("Failed to map port with UPNP device.  ", "Response:\n", GatewayTextForLog(BytesOf(reply)), "\n");
    }
    return mapped;
}

void DeletePortMapping(GatewayProtocol protocol, uint16_t port)
{
    TCPClient* client = ActionTime(removingSeconds).Connect();
    if (!client) {
        LogError("Failed to open connection to UPNP device to delete port mapping.\n");
        return;
    }
    // A removal names no internal client.
    const Sendings sendings = BuildSendings({GatewayAction::DeletePortMapping, protocol, port, ""});
    SendRequest(*client, sendings.first);
    SendRequest(*client, sendings.second);
    client->Close();
}

}  // namespace KLYX
