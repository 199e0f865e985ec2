// IPv6 pinholes: PCP over IPv6 to the IPv6 default router, then UPnP's
// WANIPv6FirewallControl service. Both leave from the global address that the
// pinhole is for, so that a router in secure mode grants it.
#include "klyx/nat/Pinhole.h"

#include "klyx/base/ErrorLog.h"
#include "klyx/nat/GatewayInternal.h"
#include "klyx/nat/GatewayLogText.h"
#include "klyx/nat/GatewayParsers.h"
#include "klyx/nat/NatExchange.h"
#include "klyx/net/IPv6Text.h"
#include "klyx/net/LocalIPv6.h"
#include "klyx/net/TCPClient.h"
#include "klyx/net/UDPClient.h"
#include "klyx/platform/Clock.h"
#include "klyx/platform/Routes.h"

namespace KLYX {

namespace {

// A UPnP action that waits for its reply: the connect and the reply share it.
constexpr double upnpAskingSeconds = 6.0;
// The closing waits for its reply too, for the log, and also after Ctrl+C.
constexpr double upnpClosingSeconds = 3.0;
// What a router that will not close a pinhole is asked to keep it for
// instead: RFC 6887 lets a server raise a lifetime to the least it grants,
// which it then names in its answer.
constexpr uint32_t shortestLifetimeSeconds = 1;

enum class Step { Open, Renew, Close };

const char* ProtocolName(PinholeProtocol protocol)
{
    return protocol == PinholeProtocol::PCP ? "PCP" : "UPnP";
}

// "the IPv6 pinhole for TCP port 4523 to 2001:db8:1::10"
std::string Subject(const Pinhole& pinhole)
{
    return std::string("the IPv6 pinhole for ") + (pinhole.transport == GatewayProtocol::TCP ? "TCP" : "UDP") +
           " port " + std::to_string(pinhole.port) + " to " + pinhole.address.GetIPText();
}

const char* Verb(Step step)
{
    return step == Step::Open ? "open" : step == Step::Renew ? "renew" : "close";
}

void LogGranted(const Pinhole& pinhole, Step step)
{
    const std::string name = ProtocolName(pinhole.protocol);
    if (step == Step::Close) {
        LogError(name + ": the router closed " + Subject(pinhole) + ".\n");
        return;
    }
    LogError(name + (step == Step::Open ? ": the router opened " : ": the router renews ") + Subject(pinhole) +
             " for " + std::to_string(pinhole.lifetimeSeconds) + " seconds.\n");
}

// The reason's line, then what the router sent when that says more.
void LogRefused(const Pinhole& pinhole, Step step, const std::string& reason, const std::string& sent = "")
{
    const std::string what = step == Step::Open ? ": the router refused " : std::string(": the router refused to ") +
                                                                                 Verb(step) + " ";
    LogError(ProtocolName(pinhole.protocol) + what + Subject(pinhole) + ": " + reason + ".\n");
    if (!sent.empty())
        LogError("The router sent:\n", GatewayTextForLog(sent), "\n");
}

void LogPcpNoAnswer(const NetAddress& router)
{
    LogError("PCP: no answer from the router at ", router.GetIPText(), " port ", router.port, ".\n");
}

void LogUPnPNoAnswer(const Pinhole& pinhole, Step step)
{
    LogError("UPnP: no answer from the router at ", pinhole.router.GetIPAndPortText(), " to ", Verb(step), " ",
             Subject(pinhole), ".\n");
}

// An IPv6 address from a setting; none for "::" or anything but IPv6.
std::optional<NetAddress> IPv6FromSetting(const std::string& text)
{
    const NetAddress address(text);
    if (!address.IsIPv6() || address.ipv6 == Platform::IPv6Bytes{})
        return std::nullopt;
    return address;
}

std::optional<NetAddress> AddressToOpen()
{
    const std::string& configured = CurrentGatewaySettings().pinholeAddress;
    std::optional<NetAddress> address = configured.empty() ? GlobalIPv6Address() : IPv6FromSetting(configured);
    if (address)
        address->port = 0;
    return address;
}

// The IPv6 default router, with the zone of a link-local address.
std::optional<NetAddress> IPv6Router()
{
    const std::string& configured = CurrentGatewaySettings().ipv6GatewayAddress;
    if (!configured.empty())
        return IPv6FromSetting(configured);
    const std::optional<Platform::IPv6DefaultRoute> route = Platform::DefaultIPv6Route();
    if (!route)
        return std::nullopt;
    NetAddress router;
    router.family = Platform::AddressFamily::IPv6;
    router.ipv6 = route->nextHop;
    router.scope = IsIPv6LinkLocal(route->nextHop) ? route->interfaceIndex : 0;
    router.addressText = router.GetIPText();
    return router;
}

// A datagram socket bound to the pinhole's own address, so that the router
// sees the request come from the address it is about.
struct PcpSocket {
    explicit PcpSocket(const NetAddress& local) : client(UDPClient::Open(false, Platform::AddressFamily::IPv6))
    {
        if (client && !client->Bind(local)) {
            client->Close();
            client = nullptr;
        }
    }
    ~PcpSocket()
    {
        if (client)
            client->Close();
    }
    PcpSocket(const PcpSocket&) = delete;
    PcpSocket& operator=(const PcpSocket&) = delete;

    UDPClient* client;
};

PcpMapRequest PcpRequest(const Pinhole& pinhole, uint32_t lifetimeSeconds, const Platform::IPv6Bytes& suggested)
{
    PcpMapRequest request;
    request.family = Platform::AddressFamily::IPv6;
    request.transport = pinhole.transport;
    request.clientIPv6 = pinhole.address.ipv6;
    request.internalPort = pinhole.port;
    request.suggestedExternalPort = pinhole.port;
    request.suggestedExternalIPv6 = suggested;
    request.lifetimeSeconds = lifetimeSeconds;
    request.nonce = pinhole.nonce;
    return request;
}

PcpMapAnswer AskPcp(const Pinhole& pinhole, const PcpMapRequest& request, const RouterDeadline& deadline)
{
    PcpMapAnswer answer;
    PcpSocket socket(pinhole.address);
    if (!socket.client)
        return answer;
    ExchangeWithRouter(*socket.client, pinhole.router, BuildPcpMapRequest(request), deadline,
                       [&](std::string_view datagram) {
                           answer = ReadPcpMapAnswer(datagram, request);
                           return answer.kind != NatAnswerKind::Dropped;
                       });
    return answer;
}

// The pinhole as granted from now on; logged.
Pinhole Grant(const Pinhole& wanted, uint32_t lifetimeSeconds, Step step)
{
    Pinhole granted = wanted;
    granted.lifetimeSeconds = lifetimeSeconds;
    granted.grantedAt = Platform::ReadHighResolutionCounter();
    granted.renewalFailedAt = 0;
    LogGranted(granted, step);
    return granted;
}

// The PCP exchange of an opening or a renewal: the pinhole as granted, or
// none (logged). A router that speaks no PCP version 2 refuses with
// UNSUPP_VERSION; over IPv6 there is no NAT-PMP to fall back on.
std::optional<Pinhole> OpenWithPcp(const Pinhole& wanted, Step step, const RouterDeadline& deadline)
{
    // The opening suggests this machine's own address, the one a firewall's
    // pinhole keeps (routers take that or :: alike); a renewal names what the
    // router granted.
    const Platform::IPv6Bytes suggested = step == Step::Open ? wanted.address.ipv6 : wanted.externalAddress;
    const PcpMapAnswer answer = AskPcp(wanted, PcpRequest(wanted, pinholeLifetimeSeconds, suggested), deadline);
    if (answer.kind == NatAnswerKind::Dropped) {
        LogPcpNoAnswer(wanted.router);
        return std::nullopt;
    }
    if (answer.kind != NatAnswerKind::Granted) {
        LogRefused(wanted, step, PcpResultText(answer.resultCode));
        return std::nullopt;
    }
    Pinhole granted = wanted;
    granted.externalAddress = answer.externalIPv6;
    return Grant(granted, answer.lifetimeSeconds, step);
}

void CloseWithPcp(const Pinhole& pinhole)
{
    // Also after Ctrl+C: the pinhole would outlive the program otherwise.
    const RouterDeadline removal = RouterDeadline::Uninterruptible().Within(natRemovalSeconds);
    const PcpMapAnswer answer = AskPcp(pinhole, PcpRequest(pinhole, 0, pinhole.externalAddress), removal);
    if (answer.kind == NatAnswerKind::Granted) {
        LogGranted(pinhole, Step::Close);
        return;
    }
    if (answer.kind == NatAnswerKind::Dropped) {
        LogPcpNoAnswer(pinhole.router);
        return;
    }
    LogRefused(pinhole, Step::Close, PcpResultText(answer.resultCode));
    if (answer.kind != NatAnswerKind::Refused)
        return;
    // Some routers will not close a pinhole they have renewed, but still
    // take a renewal: the shortest one leaves it open for as little as they
    // allow.
    const PcpMapAnswer shortened =
        AskPcp(pinhole, PcpRequest(pinhole, shortestLifetimeSeconds, pinhole.externalAddress), removal);
    if (shortened.kind == NatAnswerKind::Granted)
        LogError("PCP: the router keeps ", Subject(pinhole), " open for ", std::to_string(shortened.lifetimeSeconds),
                 " more seconds.\n");
    else if (shortened.kind == NatAnswerKind::Dropped)
        LogPcpNoAnswer(pinhole.router);
    else
        LogError("PCP: the router refused to shorten ", Subject(pinhole), ": ", PcpResultText(shortened.resultCode),
                 ".\n");
}

// One request to the IPv6 firewall control service, sent once from the
// pinhole's address; the reply as far as it came within the time.
struct FirewallReply {
    bool connected = false;
    std::vector<uint8_t> bytes;
    ActionReply parsed;
};

FirewallReply AskFirewall(const Pinhole& pinhole, const GatewayRequest& request, const RouterDeadline& time)
{
    FirewallReply reply;
    TCPClient* client = ConnectWithin(pinhole.router, time, pinhole.address);
    if (!client)
        return reply;
    reply.connected = true;
    // The Host line names the address without its zone, which means nothing
    // to the router.
    NetAddress host = pinhole.router;
    host.scope = 0;
    const std::string sending = BuildGatewayRequest(request, host, pinhole.controlURL, pinhole.serviceType);
    client->Send(sending.data(), static_cast<int32_t>(sending.size()));
    ReceiveGatewayReply(*client, reply.bytes, time, [](std::string_view bytes) {
        return ParseActionReply(bytes).hasBody;
    });
    client->Close();
    reply.parsed = ParseActionReply(BytesOf(reply.bytes));
    return reply;
}

// Logs why a reply grants nothing: the UPnP error where there is one, else
// what the reply is, and then the reply itself.
void LogRefusal(const Pinhole& pinhole, Step step, const FirewallReply& reply)
{
    const ActionReply& parsed = reply.parsed;
    if (parsed.errorCode) {
        std::string reason = "error " + std::to_string(*parsed.errorCode);
        if (!parsed.errorDescription.empty())
            reason += " (" + GatewayTextForLog(parsed.errorDescription) + ")";
        LogRefused(pinhole, step, reason);
        return;
    }
    const std::string what = !parsed.status          ? "a reply that is not HTTP"
                             : *parsed.status != 200 ? "HTTP status " + std::to_string(*parsed.status)
                             : step == Step::Open    ? "a reply that names no pinhole"
                                                     : "a reply without an answer";
    LogRefused(pinhole, step, what, std::string(BytesOf(reply.bytes)));
}

// A connection refused, or no reply: which line the log gets.
void LogNothingFrom(const Pinhole& pinhole, Step step, const FirewallReply& reply, const RouterDeadline& time)
{
    if (!reply.connected && !time.Passed())
        LogError("UPnP: could not connect to the router at ", pinhole.router.GetIPAndPortText(), " to ", Verb(step),
                 " ", Subject(pinhole), ".\n");
    else
        LogUPnPNoAnswer(pinhole, step);
}

std::optional<Pinhole> OpenWithUPnP(const Pinhole& wanted, const RouterDeadline& deadline)
{
    const RouterDeadline time = deadline.Within(upnpAskingSeconds);
    GatewayRequest request{GatewayAction::AddPinhole, wanted.transport, wanted.port, wanted.address.GetIPText()};
    request.leaseSeconds = pinholeLifetimeSeconds;
    const FirewallReply reply = AskFirewall(wanted, request, time);
    if (reply.bytes.empty()) {
        LogNothingFrom(wanted, Step::Open, reply, time);
        return std::nullopt;
    }
    if (reply.parsed.status != 200 || !reply.parsed.uniqueID || reply.parsed.errorCode) {
        LogRefusal(wanted, Step::Open, reply);
        return std::nullopt;
    }
    Pinhole granted = wanted;
    granted.uniqueID = *reply.parsed.uniqueID;
    return Grant(granted, pinholeLifetimeSeconds, Step::Open);
}

// UpdatePinhole and DeletePinhole: true when the router did it.
bool ChangeWithUPnP(const Pinhole& pinhole, Step step, const RouterDeadline& time)
{
    GatewayRequest request;
    request.action = step == Step::Renew ? GatewayAction::UpdatePinhole : GatewayAction::DeletePinhole;
    request.protocol = pinhole.transport;
    request.port = pinhole.port;
    request.uniqueID = pinhole.uniqueID;
    request.leaseSeconds = step == Step::Renew ? pinholeLifetimeSeconds : 0;
    const FirewallReply reply = AskFirewall(pinhole, request, time);
    if (reply.bytes.empty()) {
        LogNothingFrom(pinhole, step, reply, time);
        return false;
    }
    if (reply.parsed.status != 200 || !reply.parsed.hasBody || reply.parsed.errorCode) {
        LogRefusal(pinhole, step, reply);
        return false;
    }
    return true;
}

}  // namespace

std::optional<Pinhole> RequestPinhole(GatewayProtocol transport, uint16_t port, const RouterDeadline& deadline)
{
    const std::optional<NetAddress> address = AddressToOpen();
    if (!address)
        return std::nullopt;
    const std::optional<NetAddress> router = IPv6Router();
    // No IPv6 router: the address reaches nobody outside, nothing to open.
    if (!router)
        return std::nullopt;

    Pinhole wanted;
    wanted.transport = transport;
    wanted.address = *address;
    wanted.port = port;
    wanted.nonce = NewPcpNonce();
    wanted.protocol = PinholeProtocol::PCP;
    wanted.router = *router;
    wanted.router.port = CurrentGatewaySettings().natServerPort;
    if (std::optional<Pinhole> granted = OpenWithPcp(wanted, Step::Open, deadline.Within(natProtocolSeconds)))
        return granted;

    if (!DiscoverGateway(deadline) || gatewayState.firewallControlURL.empty())
        return std::nullopt;
    wanted.protocol = PinholeProtocol::UPnP;
    wanted.router = *router;
    wanted.router.port = gatewayState.address.port;
    wanted.controlURL = gatewayState.firewallControlURL;
    wanted.serviceType = gatewayState.firewallServiceType;
    return OpenWithUPnP(wanted, deadline);
}

bool RenewPinholeIfDue(Pinhole& pinhole)
{
    if (!RenewalDue(pinhole.grantedAt, pinhole.renewalFailedAt, pinhole.lifetimeSeconds))
        return true;
    // A request to end the program cuts a renewal short; the closing that
    // follows is not.
    const RouterDeadline deadline;
    std::optional<Pinhole> renewed;
    if (pinhole.protocol == PinholeProtocol::PCP)
        renewed = OpenWithPcp(pinhole, Step::Renew, deadline.Within(natProtocolSeconds));
    else if (ChangeWithUPnP(pinhole, Step::Renew, deadline.Within(upnpAskingSeconds)))
        renewed = Grant(pinhole, pinholeLifetimeSeconds, Step::Renew);
    if (!renewed) {
        pinhole.renewalFailedAt = Platform::ReadHighResolutionCounter();
        return false;
    }
    pinhole = *renewed;
    return true;
}

void ClosePinhole(const Pinhole& pinhole)
{
    if (pinhole.protocol == PinholeProtocol::PCP) {
        CloseWithPcp(pinhole);
        return;
    }
    // Also after Ctrl+C: the pinhole would outlive the program otherwise.
    if (ChangeWithUPnP(pinhole, Step::Close, RouterDeadline::Uninterruptible().Within(upnpClosingSeconds)))
        LogGranted(pinhole, Step::Close);
}

}  // namespace KLYX
