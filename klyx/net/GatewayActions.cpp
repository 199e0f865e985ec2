// The three requests to the gateway's WANIPConnection service: SOAP envelopes
// in HTTP POSTs, answers read with a tag scan.
#include "klyx/base/ErrorLog.h"
#include "klyx/base/TextOps.h"
#include "klyx/net/Gateway.h"
#include "klyx/net/TCPClient.h"

namespace KLYX {

std::string CachedExternalIP;

namespace {

constexpr double replySeconds = 3.0;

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

// A usable address is a dotted one other than 0.0.0.0 and 255.255.255.255; a
// name from the router is not looked up.
std::string UsableExternalAddress(const std::string& element)
{
    const std::string text = Trim(element);
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos)
        return "";
    const std::string dotted = NetAddress(text).GetIPText();
    if (dotted == "0.0.0.0" || dotted == "255.255.255.255")
        return "";
    return dotted;
}

bool HasExternalAddress(const std::string& lowered)
{
    return !FindFirstTag(lowered, "newexternalipaddress").empty();
}

bool HasBody(const std::string& lowered)
{
    return !FindFirstTag(lowered, "s:Body").empty();
}

bool IsStatus200(const std::vector<uint8_t>& reply)
{
    const std::vector<std::string> lines = SplitAny(ReplyText(reply), "\r\n");
    if (lines.empty())
        return false;
    const std::vector<std::string> words = SplitAny(lines.front(), " ");
    return words.size() >= 2 && words[1] == "200";
}

std::string AsReceived(const std::vector<uint8_t>& reply)
{
    return std::string(reply.begin(), reply.end());
}

// The external address from a reply, or empty.
std::string AskExternalAddress(TCPClient& client, const Sendings& sendings, std::vector<uint8_t>& reply)
{
    for (const std::string* sending : {&sendings.first, &sendings.second}) {
        SendRequest(client, *sending);
        const ReplyEnd end = ReceiveGatewayReply(client, reply, replySeconds, HasExternalAddress);
        if (end == ReplyEnd::Closed)
            LogError("Lost connection while trying to receive upnp ext ip response.\n");
        if (end == ReplyEnd::Complete || end == ReplyEnd::Capped) {
            const std::string element = FindFirstTag(ToLowerCopy(Trim(ReplyText(reply))), "newexternalipaddress");
            if (!element.empty())
                return element;
        }
    }
    return "";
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

    TCPClient* client = TCPClient::Connect(GatewayAddress, 0);
    if (!client) {
        LogError("Failed to open connection to UPNP device to ask for our ip.\n");
        CachedExternalIP = GetLocalIP();
        return CachedExternalIP;
    }
    const Sendings sendings = BuildSendings({GatewayAction::GetExternalIPAddress, GatewayProtocol::TCP, 0, ""});
    std::vector<uint8_t> reply;
    CachedExternalIP = UsableExternalAddress(AskExternalAddress(*client, sendings, reply));
    client->Close();

    if (CachedExternalIP.empty()) {
        LogError("Got ", reply.empty() ? "no" : "unexpected", " response from UPNP device in request for external IP.");
        LogError("We sent:\n", sendings.first, "\n");
        if (!reply.empty())
            LogError("We got back:\n", AsReceived(reply), "\n");
        CachedExternalIP = GetLocalIP();
    }
    return CachedExternalIP;
}

bool AddPortMapping(GatewayProtocol protocol, uint16_t port)
{
    TCPClient* client = TCPClient::Connect(GatewayAddress, 0);
    if (!client) {
        LogError("Failed to open connection to UPNP device to add port mapping.\n");
        return false;
    }
    const Sendings sendings = BuildSendings({GatewayAction::AddPortMapping, protocol, port, GetLocalIP()});
    std::vector<uint8_t> reply;
    bool mapped = false;
    for (const std::string* sending : {&sendings.first, &sendings.second}) {
        SendRequest(*client, *sending);
        if (ReceiveGatewayReply(*client, reply, replySeconds, HasBody) == ReplyEnd::Closed)
            LogError("Lost connection while trying to receive port map response.\n");
        // The reply keeps growing over both sendings, so this is the first reply's status.
        mapped = IsStatus200(reply);
        if (mapped)
            break;
    }
    client->Close();

    if (!mapped) {
        if (reply.empty())
            LogError("Failed to map port with UPNP device.  ", "No response", "\n");
        else
            LogError("Failed to map port with UPNP device.  ", "Response:\n", AsReceived(reply), "\n");
    }
    return mapped;
}

void DeletePortMapping(GatewayProtocol protocol, uint16_t port)
{
    TCPClient* client = TCPClient::Connect(GatewayAddress, 0);
    if (!client) {
        LogError("Failed to open connection to UPNP device to delete port mapping.\n");
        return;
    }
    const Sendings sendings = BuildSendings({GatewayAction::DeletePortMapping, protocol, port, GetLocalIP()});
    SendRequest(*client, sendings.first);
    SendRequest(*client, sendings.second);
    client->Close();
}

}  // namespace KLYX
