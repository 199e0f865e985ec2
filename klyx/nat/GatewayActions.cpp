// The three requests to the gateway's WANIPConnection service: SOAP envelopes
// in HTTP POSTs, answers read with a tag scan. The IPv6 firewall's requests
// are built here too; Pinhole.cpp sends them.
#include "klyx/base/ErrorLog.h"
#include "klyx/nat/GatewayInternal.h"
#include "klyx/nat/GatewayLogText.h"
#include "klyx/net/TCPClient.h"


namespace KLYX {

namespace {

constexpr double replySeconds = 3.0;
// An action that waits for replies has the time of its two sendings' waits,
// and its connect comes out of that time.
constexpr double askingSeconds = 2 * replySeconds;
// A removal waits for no reply; its connect gets one reply's time.
constexpr double removingSeconds = replySeconds;

const char* ActionName(GatewayAction action)
{
    switch (action) {
    case GatewayAction::GetExternalIPAddress:
        return "GetExternalIPAddress";
    case GatewayAction::AddPortMapping:
        return "AddPortMapping";
    case GatewayAction::DeletePortMapping:
        return "DeletePortMapping";
    case GatewayAction::AddPinhole:
        return "AddPinhole";
    case GatewayAction::UpdatePinhole:
        return "UpdatePinhole";
    case GatewayAction::DeletePinhole:
        return "DeletePinhole";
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
    // An empty remote host and remote port 0 let anybody in.
    case GatewayAction::AddPinhole:
        return "<RemoteHost></RemoteHost>\r\n"
               "<RemotePort>0</RemotePort>\r\n"
               "<InternalClient>" + request.localIP + "</InternalClient>\r\n" +
               "<InternalPort>" + port + "</InternalPort>\r\n" +
               "<Protocol>" + (request.protocol == GatewayProtocol::TCP ? "6" : "17") + "</Protocol>\r\n" +
               "<LeaseTime>" + std::to_string(request.leaseSeconds) + "</LeaseTime>\r\n";
    case GatewayAction::UpdatePinhole:
        return "<UniqueID>" + std::to_string(request.uniqueID) + "</UniqueID>\r\n" + "<NewLeaseTime>" +
               std::to_string(request.leaseSeconds) + "</NewLeaseTime>\r\n";
    case GatewayAction::DeletePinhole:
        return "<UniqueID>" + std::to_string(request.uniqueID) + "</UniqueID>\r\n";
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
    const std::string built =
        BuildGatewayRequest(request, gatewayState.address, gatewayState.controlURL, gatewayState.serviceType);
    return {built, "M-" + built};
}

bool SendRequest(TCPClient& client, const std::string& request)
{
    return client.Send(request.data(), static_cast<int32_t>(request.size()));
}

TCPClient* ConnectToGateway(const RouterDeadline& time, const char* failure)
{
    TCPClient* client = ConnectWithin(gatewayState.address, time);
    if (!client)
        LogError(failure);
    return client;
}

// What an asking action waits for: the rule that ends one reply wait, the
// message when the router hangs up, and whether the reply so far answers, so
// that no second sending is made.
struct Question {
    bool (*complete)(std::string_view reply);
    const char* lostConnection;
    bool (*answered)(const ActionReply& reply);
};

const Question externalAddressQuestion = {
    [](std::string_view reply) { return ParseActionReply(reply).namesExternalAddress; },
    "Lost connection while trying to receive upnp ext ip response.\n",
    // A reply that names an address, usable or not, is not asked again.
    [](const ActionReply& reply) { return reply.namesExternalAddress; },
};

const Question mappingQuestion = {
    [](std::string_view reply) { return ParseActionReply(reply).hasBody; },
    "Lost connection while trying to receive port map response.\n",
    // The reply keeps growing over both sendings, so this is the first reply's status.
    [](const ActionReply& reply) { return reply.status == 200; },
};

// Sends the request, and once more as M-POST when the reply does not answer
// yet, each sending with a reply's time at the most; the reply grows over
// both. True once it answers.
bool Ask(TCPClient& client, const Sendings& sendings, const Question& question, const RouterDeadline& time,
         std::vector<uint8_t>& reply)
{
    for (const std::string* sending : {&sendings.first, &sendings.second}) {
        if (time.Passed())
            break;
        SendRequest(client, *sending);
        if (ReceiveGatewayReply(client, reply, time.Within(replySeconds), question.complete) == ReplyEnd::Closed)
            LogError(question.lostConnection);
        if (question.answered(ParseActionReply(BytesOf(reply))))
            return true;
    }
    return false;
}

// The address the router reaches this machine at is the one this connection
// comes from; the interface list may name another (a VPN, a container bridge).
std::string InternalClient(const TCPClient& connection)
{
    const std::string local = connection.LocalIPText();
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

std::string GetExternalIP(const RouterDeadline& deadline)
{
    if (!DiscoverGateway(deadline))
        return GetLocalIP();
    std::string& cached = gatewayState.cachedExternalIP;
    if (!cached.empty())
        return cached;

    const RouterDeadline time = deadline.Within(askingSeconds);
    TCPClient* client = ConnectToGateway(time, "Failed to open connection to UPNP device to ask for our ip.\n");
    if (!client) {
        // Without time left the router was not asked: a later call may ask.
        if (time.Passed())
            return GetLocalIP();
        cached = GetLocalIP();
        return cached;
    }
    const Sendings sendings = BuildSendings({GatewayAction::GetExternalIPAddress, GatewayProtocol::TCP, 0, ""});
    std::vector<uint8_t> reply;
    if (Ask(*client, sendings, externalAddressQuestion, time, reply))
        cached = ParseActionReply(BytesOf(reply)).externalAddress;
    client->Close();

    if (cached.empty()) {
        LogError("Got ", reply.empty() ? "no" : "unexpected", " response from UPNP device in request for external IP.");
        // The request carries the router's own control URL and service type.
        LogError("We sent:\n", GatewayTextForLog(sendings.first), "\n");
        if (!reply.empty())
            LogError("We got back:\n", GatewayTextForLog(BytesOf(reply)), "\n");
        cached = GetLocalIP();
    }
    return cached;
}

bool AddPortMapping(GatewayProtocol protocol, uint16_t port, const RouterDeadline& deadline)
{
    const RouterDeadline time = deadline.Within(askingSeconds);
    TCPClient* client = ConnectToGateway(time, "Failed to open connection to UPNP device to add port mapping.\n");
    if (!client)
        return false;
    const Sendings sendings = BuildSendings({GatewayAction::AddPortMapping, protocol, port, InternalClient(*client)});
    std::vector<uint8_t> reply;
    const bool mapped = Ask(*client, sendings, mappingQuestion, time, reply);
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
    // Also after Ctrl+C: the mapping would outlive the program otherwise.
    const RouterDeadline time = RouterDeadline::Uninterruptible().Within(removingSeconds);
    TCPClient* client = ConnectToGateway(time, "Failed to open connection to UPNP device to delete port mapping.\n");
    if (!client)
        return;
    // A removal names no internal client.
    const Sendings sendings = BuildSendings({GatewayAction::DeletePortMapping, protocol, port, ""});
    SendRequest(*client, sendings.first);
    SendRequest(*client, sendings.second);
    client->Close();
}

}  // namespace KLYX
