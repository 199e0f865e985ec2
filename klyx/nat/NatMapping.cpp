// Port mappings asked of the default gateway with PCP, and with NAT-PMP when
// the router speaks only that. Each exchange is a datagram, sent again a few
// times while no answer comes, within a short budget per protocol: the
// player's dialogue waits meanwhile, so the RFCs' schedule of up to a minute
// is not used.
#include "klyx/nat/NatMapping.h"

#include "klyx/base/ErrorLog.h"
#include "klyx/nat/GatewayInternal.h"
#include "klyx/nat/NatExchange.h"
#include "klyx/nat/NatMappingWire.h"
#include "klyx/net/UDPClient.h"
#include "klyx/platform/Clock.h"
#include "klyx/platform/Routes.h"

#include <functional>

namespace KLYX {

namespace {

// Chooses the wording of the log lines; what the router is asked depends on the request's fields,
// above all its lifetime.
enum class Step { Map, Renew, Remove };

const char* ProtocolName(NatMappingProtocol protocol)
{
    return protocol == NatMappingProtocol::PCP ? "PCP" : "NAT-PMP";
}

std::string Subject(GatewayProtocol transport, uint16_t port)
{
    return std::string(transport == GatewayProtocol::TCP ? "TCP" : "UDP") + " port " + std::to_string(port);
}

void LogGranted(const NatMapping& mapping, Step step)
{
    const std::string name = ProtocolName(mapping.protocol);
    const std::string subject = Subject(mapping.transport, mapping.internalPort);
    if (step == Step::Remove) {
        LogError(name + ": the router removed the mapping of " + subject + ".\n");
        return;
    }
    const char* verb = step == Step::Map ? ": the router maps " : ": the router renews the mapping of ";
    LogError(name + verb + subject + " to " + IPToText(mapping.externalIP) + ":" + std::to_string(mapping.externalPort) +
             " for " + std::to_string(mapping.lifetimeSeconds) + " seconds.\n");
}

void LogRefused(NatMappingProtocol protocol, GatewayProtocol transport, uint16_t port, Step step,
                const std::string& result)
{
    const char* what = step == Step::Map     ? ": the router refused the mapping of "
                       : step == Step::Renew ? ": the router refused to renew the mapping of "
                                             : ": the router refused to remove the mapping of ";
    LogError(ProtocolName(protocol) + std::string(what) + Subject(transport, port) + ": " + result + ".\n");
}

void LogNoAnswer(NatMappingProtocol protocol, const NetAddress& router)
{
    LogError(ProtocolName(protocol) + std::string(": no answer from the router at ") + router.GetIPText() + " port " +
             std::to_string(router.port) + ".\n");
}

// The router's address and the address this machine has toward it; none
// (logged) when there is no way there.
struct Route {
    NetAddress router;
    // Goes into each PCP request, as a PCP server compares it with the packet's source address;
    // the NAT-PMP requests here do not carry it.
    uint32_t clientIP = 0;
};

std::optional<Route> RouteTo(uint32_t gateway)
{
    Route route;
    route.router.ip = gateway;
    route.router.addressText = route.router.GetIPText();
    route.router.port = CurrentGatewaySettings().natServerPort;
    if (!Platform::LocalAddressToward(gateway, route.router.port, route.clientIP)) {
        LogError("PCP and NAT-PMP: no way to the router at ", route.router.GetIPText(), ": ", GetNetErrorText(), "\n");
        return std::nullopt;
    }
    return route;
}

std::optional<uint32_t> GatewayToAsk()
{
    // A configured address takes precedence over the system's default gateway. An unusable one is
    // not replaced by the default: RequestNatMapping gives up on none or zero.
    const std::string& configured = CurrentGatewaySettings().natGatewayAddress;
    if (!configured.empty())
        return DottedToIP(configured);
    return Platform::DefaultGatewayAddress();
}

// One socket for one operation's exchanges, on a port the system chooses.
struct ExchangeSocket {
    // Creation may fail and leave client null, so each operation tests it before use.
    ExchangeSocket() : client(UDPClient::Create(0, false)) {}
    ~ExchangeSocket()
    {
        if (client)
            client->Close();
    }
    // A copy would close the same client a second time.
    ExchangeSocket(const ExchangeSocket&) = delete;
    ExchangeSocket& operator=(const ExchangeSocket&) = delete;

    UDPClient* client;
};

PcpMapAnswer AskPcp(UDPClient& socket, const NetAddress& router, const PcpMapRequest& request,
                    const RouterDeadline& deadline)
{
    PcpMapAnswer answer;
    // The callback fills `answer` while the exchange runs. A Dropped reading returns false, so the
    // exchange keeps waiting instead of ending on a stray datagram. The exchange's own result is
    // unused, as the callers judge by kind.
    ExchangeWithRouter(socket, router, BuildPcpMapRequest(request), deadline, [&](std::string_view datagram) {
        answer = ReadPcpMapAnswer(datagram, request);
        return answer.kind != NatAnswerKind::Dropped;
    });
    return answer;
}

// Shared by the address and the mapping exchange, which differ in how a datagram is read. When
// `read` gives Dropped, the datagram does not count as the answer and the wait goes on.
NatPmpAnswer AskNatPmp(UDPClient& socket, const NetAddress& router, const std::vector<uint8_t>& request,
                       const RouterDeadline& deadline, const std::function<NatPmpAnswer(std::string_view)>& read)
{
    NatPmpAnswer answer;
    ExchangeWithRouter(socket, router, request, deadline, [&](std::string_view datagram) {
        answer = read(datagram);
        return answer.kind != NatAnswerKind::Dropped;
    });
    return answer;
}

NatPmpAnswer AskNatPmpMapping(UDPClient& socket, const NetAddress& router, const NatPmpMapRequest& request,
                              const RouterDeadline& deadline)
{
    // The reader gets the request too, to judge an answer against what was asked; capturing it by
    // reference works because the exchange ends before this call returns.
    return AskNatPmp(socket, router, BuildNatPmpMapRequest(request), deadline,
                     [&](std::string_view datagram) { return ReadNatPmpMapAnswer(datagram, request); });
}

// The mapping as the router granted it, from now on; logged.
NatMapping Grant(const NatMapping& wanted, NatMappingProtocol protocol, uint32_t externalIP, uint16_t externalPort,
                 uint32_t lifetimeSeconds, Step step)
{
    // The copy carries over what the router does not decide: transport, gateway, internal port and
    // the nonce, which renewals and the removal need again.
    NatMapping granted = wanted;
    granted.protocol = protocol;
    granted.externalIP = externalIP;
    granted.externalPort = externalPort;
    granted.lifetimeSeconds = lifetimeSeconds;
    granted.grantedAt = Platform::ReadHighResolutionCounter();
    // In a renewal `wanted` may still hold the time of an earlier failure; 0 tells RenewalDue that
    // there is none.
    granted.renewalFailedAt = 0;
    LogGranted(granted, step);
    return granted;
}

// The PCP exchange of a mapping or a renewal, within one protocol's time and
// the deadline: the mapping as granted, or none (logged). `useNatPmp` is set
// when the router asks for NAT-PMP instead.
std::optional<NatMapping> MapWithPcp(UDPClient& socket, const Route& route, const NatMapping& wanted, Step step,
                                     const RouterDeadline& deadline, bool& useNatPmp)
{
    PcpMapRequest request;
    request.transport = wanted.transport;
    request.clientIP = route.clientIP;
    request.internalPort = wanted.internalPort;
    // For a new mapping this is the internal port; for a renewal it is the port last granted, as
    // is the address below, so that the router is asked to keep them.
    request.suggestedExternalPort = wanted.externalPort;
    request.suggestedExternalIP = wanted.externalIP;
    request.lifetimeSeconds = natMappingLifetimeSeconds;
    // PCP ties a mapping to the nonce that created it, so a renewal has to repeat that nonce; a
    // fresh one would not be accepted.
    request.nonce = wanted.nonce;
    const PcpMapAnswer answer = AskPcp(socket, route.router, request, deadline.Within(natProtocolSeconds));
    switch (answer.kind) {
    case NatAnswerKind::Dropped:
        LogNoAnswer(NatMappingProtocol::PCP, route.router);
        return std::nullopt;
    case NatAnswerKind::Refused:
        LogRefused(NatMappingProtocol::PCP, wanted.transport, wanted.internalPort, step,
                   PcpResultText(answer.resultCode));
        return std::nullopt;
    case NatAnswerKind::UseNatPmp:
        LogError("PCP: the router at ", route.router.GetIPText(), " does not speak PCP version 2; asking with NAT-PMP.\n");
        // Not a final failure for RequestNatMapping, which goes on with NAT-PMP; silence and
        // refusals leave the flag alone and end the attempt.
        useNatPmp = true;
        return std::nullopt;
    case NatAnswerKind::Granted:
        break;
    }
    return Grant(wanted, NatMappingProtocol::PCP, answer.externalIP, answer.externalPort, answer.lifetimeSeconds, step);
}

// The NAT-PMP exchanges of a mapping or a renewal: the external address, then
// the mapping, together within one protocol's time and the deadline.
std::optional<NatMapping> MapWithNatPmp(UDPClient& socket, const Route& route, const NatMapping& wanted, Step step,
                                        const RouterDeadline& deadline)
{
    // One budget covers both exchanges: when the address takes 0.8 s, 1.2 s of the 2 s remain for
    // the mapping.
    const RouterDeadline budget = deadline.Within(natProtocolSeconds);
    // Asked first because a NAT-PMP mapping answer carries a port and a lifetime but no address;
    // if this fails, no mapping is made that nobody could be told of.
    const NatPmpAnswer address = AskNatPmp(socket, route.router, BuildNatPmpAddressRequest(), budget,
                                           [](std::string_view datagram) { return ReadNatPmpAddressAnswer(datagram); });
    if (address.kind == NatAnswerKind::Dropped) {
        LogNoAnswer(NatMappingProtocol::NATPMP, route.router);
        return std::nullopt;
    }
    if (address.kind != NatAnswerKind::Granted) {
        LogError("NAT-PMP: the router refused to tell its external address: ", NatPmpResultText(address.resultCode),
                 ".\n");
        return std::nullopt;
    }

    // Unlike PCP, no nonce or client address is set: NAT-PMP goes by the packet's source address.
    NatPmpMapRequest request;
    request.transport = wanted.transport;
    request.internalPort = wanted.internalPort;
    request.suggestedExternalPort = wanted.externalPort;
    request.lifetimeSeconds = natMappingLifetimeSeconds;
    const NatPmpAnswer answer = AskNatPmpMapping(socket, route.router, request, budget);
    if (answer.kind == NatAnswerKind::Dropped) {
        LogNoAnswer(NatMappingProtocol::NATPMP, route.router);
        return std::nullopt;
    }
    if (answer.kind != NatAnswerKind::Granted) {
        LogRefused(NatMappingProtocol::NATPMP, wanted.transport, wanted.internalPort, step,
                   NatPmpResultText(answer.resultCode));
        return std::nullopt;
    }
    return Grant(wanted, NatMappingProtocol::NATPMP, address.externalIP, answer.externalPort, answer.lifetimeSeconds,
                 step);
}

}  // namespace

std::optional<NatMapping> RequestNatMapping(GatewayProtocol transport, uint16_t port, const RouterDeadline& deadline)
{
    const std::optional<uint32_t> gateway = GatewayToAsk();
    // No router at all: nothing to ask and nothing worth a line, as before
    // these protocols were asked.
    if (!gateway || *gateway == 0)
        return std::nullopt;
    const std::optional<Route> route = RouteTo(*gateway);
    if (!route)
        return std::nullopt;
    ExchangeSocket socket;
    if (!socket.client)
        return std::nullopt;

    NatMapping wanted;
    wanted.transport = transport;
    wanted.gateway = *gateway;
    wanted.internalPort = port;
    // Merely a suggestion: asked for 5000, the router may grant 40001, and the returned mapping's
    // externalPort is the one that counts.
    wanted.externalPort = port;
    wanted.nonce = NewPcpNonce();
    bool useNatPmp = false;
    std::optional<NatMapping> granted = MapWithPcp(*socket.client, *route, wanted, Step::Map, deadline, useNatPmp);
    // Each protocol has its own budget, so both together may take about 4 s unless the deadline
    // comes sooner. A router that is silent to PCP is not asked with NAT-PMP.
    if (useNatPmp)
        granted = MapWithNatPmp(*socket.client, *route, wanted, Step::Map, deadline);
    return granted;
}

// True means that nothing more is needed now, because the renewal is not due or has succeeded;
// false means that a due one failed. It can be called often, as RenewalDue spaces out the
// attempts.
bool RenewNatMappingIfDue(NatMapping& mapping)
{
    if (!RenewalDue(mapping.grantedAt, mapping.renewalFailedAt, mapping.lifetimeSeconds))
        return true;

    std::optional<NatMapping> renewed;
    // Goes to the gateway stored in the mapping, not to the current default, since the router that
    // granted the mapping is the one that holds it.
    if (const std::optional<Route> route = RouteTo(mapping.gateway)) {
        ExchangeSocket socket;
        if (socket.client) {
            // A renewal stays with the protocol that made the mapping: this flag is not read
            // afterwards, so being pointed to NAT-PMP counts as a failure.
            bool useNatPmp = false;
            // A request to end the program cuts a renewal short; the
            // removal that follows is not.
            const RouterDeadline deadline;
            renewed = mapping.protocol == NatMappingProtocol::PCP
                          ? MapWithPcp(*socket.client, *route, mapping, Step::Renew, deadline, useNatPmp)
                          : MapWithNatPmp(*socket.client, *route, mapping, Step::Renew, deadline);
        }
    }
    if (!renewed) {
        // No route, no socket, silence and refusal all end here. The rest of the mapping stays
        // untouched, as the grant may still run: with 7200 s, a failure at 3600 s leaves room for
        // further tries about every 900 s.
        mapping.renewalFailedAt = Platform::ReadHighResolutionCounter();
        return false;
    }
    // Replaced as a whole: the external address, port or lifetime may differ now, so a caller that
    // passed on the old ones must compare.
    mapping = *renewed;
    return true;
}

void DeleteNatMapping(const NatMapping& mapping)
{
    const std::optional<Route> route = RouteTo(mapping.gateway);
    if (!route)
        return;
    ExchangeSocket socket;
    if (!socket.client)
        return;

    // Also after Ctrl+C: the mapping would outlive the program otherwise.
    const RouterDeadline removal = RouterDeadline::Uninterruptible().Within(natRemovalSeconds);
    NatAnswerKind kind = NatAnswerKind::Dropped;
    std::string result;
    if (mapping.protocol == NatMappingProtocol::PCP) {
        PcpMapRequest request;
        request.transport = mapping.transport;
        request.clientIP = route->clientIP;
        request.internalPort = mapping.internalPort;
        request.suggestedExternalPort = mapping.externalPort;
        request.suggestedExternalIP = mapping.externalIP;
        // In PCP a lifetime of 0 asks for deletion; the nonce and internal port must be those of
        // the grant for the router to match it.
        request.lifetimeSeconds = 0;
        request.nonce = mapping.nonce;
        const PcpMapAnswer answer = AskPcp(*socket.client, route->router, request, removal);
        kind = answer.kind;
        result = PcpResultText(answer.resultCode);
    } else {
        // RFC 6886 3.4: a removal names the internal port alone.
        NatPmpMapRequest request;
        request.transport = mapping.transport;
        request.internalPort = mapping.internalPort;
        const NatPmpAnswer answer = AskNatPmpMapping(*socket.client, route->router, request, removal);
        kind = answer.kind;
        result = NatPmpResultText(answer.resultCode);
    }
    // The outcome is just logged: a mapping that could not be removed lapses at the router when
    // its lifetime ends.
    if (kind == NatAnswerKind::Granted)
        LogGranted(mapping, Step::Remove);
    else if (kind == NatAnswerKind::Dropped)
        LogNoAnswer(mapping.protocol, route->router);
    else
        LogRefused(mapping.protocol, mapping.transport, mapping.internalPort, Step::Remove, result);
}

}  // namespace KLYX
